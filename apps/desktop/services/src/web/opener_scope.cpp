/*
 * Decides whether a window may open an address or a path, from the window's label and fixed lists
 * of glob patterns. Both checks first ask in_shared_window_group, so a label outside the group is
 * refused everything. glob_match serves the labels and the addresses alike. An allowed request
 * gives an empty success, a refused one the message for the caller.
 */
#include "web/opener_scope.hpp"

#include <array>

#include "qm/library/files/paths.hpp"

namespace qm_desktop::web {

namespace {

constexpr std::array<std::string_view, 14> shared_group = {
    "area-picker", "camera-bubble", "capture-bar",  "capture-steps", "countdown",
    "main",        "outline-broll", "outline-main", "pick-*",        "preview",
    "prompter",    "recorder",      "settings",     "shot-thumb",
};

// Scope 3: the product's site, the consoles where the person gets the services' keys, Figma's
// help pages, and mail links.
constexpr std::array<std::string_view, 10> named_sites = {
    "https://quillmont.app/*",         "https://elevenlabs.io/*",
    "https://console.groq.com/*",      "https://platform.stability.ai/*",
    "https://console.anthropic.com/*", "https://help.figma.com/*",
    "https://platform.openai.com/*",   "https://aistudio.google.com/*",
    "https://cloud.higgsfield.ai/*",   "mailto:*",
};

// Scope 1, for "main" alone: any web address.
constexpr std::array<std::string_view, 2> any_web = {"https://*", "http://*"};

}  // namespace

// Walks both texts once and remembers just the latest star, going back to it on a mismatch. With
// "a*bc" on "abbc", the star first takes nothing, "b" fits, "c" fails on the second "b"; the star
// then takes one "b" and "bc" fits the rest.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The latest star takes one more character, and the pattern goes on right behind it.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here, so the pattern matches just when nothing but stars was left of it.
  return p == pattern.size();
}

bool in_shared_window_group(std::string_view label) {
  for (auto pattern : shared_group)
    if (glob_match(pattern, label)) return true;
  return false;
}

std::expected<void, std::string> check_open_url(std::string_view label, std::string_view url) {
  const auto refused = [&] {
    return std::unexpected("Not allowed to open url " + std::string(url));
  };
  if (!in_shared_window_group(label)) return refused();
  for (auto pattern : named_sites)
    if (glob_match(pattern, url)) return {};
  if (label == "main")
    for (auto pattern : any_web)
      if (glob_match(pattern, url)) return {};
  return refused();
}

std::expected<void, std::string> check_open_path(std::string_view label,
                                                 const std::filesystem::path& path,
                                                 const std::filesystem::path& home) {
  // The path is normalised before the comparison, so with home "/home/me" the path "/home/me/../x"
  // counts as "/home/x" and is refused. An empty home or a relative path admits nothing, and the
  // home folder itself is refused as well.
  if (in_shared_window_group(label) && !home.empty() && path.is_absolute() &&
      qm_library::paths::starts_with(path.lexically_normal(), home) &&
      !qm_library::paths::same(path.lexically_normal(), home))
    return {};
  return std::unexpected("Not allowed to open path " + path.string());
}

}  // namespace qm_desktop::web
