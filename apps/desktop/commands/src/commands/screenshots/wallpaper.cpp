/*
 * Finds the desktop's current wallpaper and serves built-in backgrounds as raw pixels. The search
 * takes its two settings readers as functions and the home folder as a path, so it doesn't run the
 * settings program itself; `system_wallpaper` supplies readers that do. GNOME's keys are tried
 * first, and Plasma's file is read only if they lead to no existing file. A found wallpaper is
 * allowed in the asset scope before its path is answered. The background command is separate and
 * shares no state with the search.
 */
#include "commands/screenshots/wallpaper.hpp"
#include "web/asset_scope.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/assets/builtin_pictures.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;

namespace wallpaper {

namespace {

// The digit's value, or -1 for anything else, which `uri_to_path` tests before decoding.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The result is a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view s) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A missing path, a folder and a failed lookup all give none, so callers can pass a decoding
// result straight in.
std::optional<fs::path> existing_file(const std::optional<fs::path>& p) {
  std::error_code ec;
  if (p && fs::is_regular_file(*p, ec)) return p;
  return std::nullopt;
}

// The settings program's output for the arguments, and whether it ran and succeeded.
std::optional<std::pair<std::string, bool>> run_settings(std::string_view schema,
                                                         std::string_view key) {
  // The views may lack a closing null, which the argument array needs, so they are copied.
  const std::string s(schema), k(key);
  const gchar* argv[] = {"gsettings", "get", s.c_str(), k.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  // False means the program couldn't be started, which gives none; one that ran and failed still
  // yields its text, paired with false.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL |
                                             G_SPAWN_STDIN_FROM_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, &status, nullptr))
    return std::nullopt;
  std::string text = qm_core::text::utf8::lossy(out ? out : "");
  g_free(out);
  return std::pair{std::move(text), static_cast<bool>(g_spawn_check_wait_status(status, nullptr))};
}

}  // namespace

std::optional<fs::path> uri_to_path(std::string_view text) {
  if (text.size() > 6 && text.starts_with("file://")) text.remove_prefix(7);
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after the sign: "%20" becomes 2 * 16 + 0 = 32, a space. Any other "%"
    // is kept as it stands, as in "50%.png".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Checked after decoding, because escapes can produce any byte.
  if (!qm_core::text::utf8::valid(bytes)) return std::nullopt;
  return fs::path(bytes);
}

std::optional<fs::path> find_wallpaper(const SchemeRead& scheme, const SettingsRead& read,
                                       const fs::path& home) {
  constexpr std::string_view schema = "org.gnome.desktop.background";
  const auto dark_scheme = scheme();
  // Searched as a substring because the scheme arrives raw, with quotes and a line end, such as
  // "'prefer-dark'".
  const bool dark = dark_scheme && dark_scheme->find("dark") != std::string::npos;
  std::optional<std::string> candidate;
  if (dark)
    if (auto v = read(schema, "picture-uri-dark"); v && !v->empty()) candidate = std::move(v);
  // Used when the scheme isn't dark or the dark key is unset or empty. A dark picture that is set
  // but whose file is gone doesn't come back here; the search goes on to Plasma.
  if (!candidate) candidate = read(schema, "picture-uri");
  if (candidate)
    if (auto found = existing_file(uri_to_path(*candidate))) return found;

  // KDE Plasma: the first "Image=" line of a wallpaper section decides.
  std::ifstream in(home / ".config" / "plasma-org.kde.plasma.desktop-appletsrc", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  bool in_wallpaper = false;
  // `from` ends one past the size, so a last line without a line end is still read and the loop
  // then stops.
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::string_view line(text.data() + from, to - from);
    from = to + 1;
    line = trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Section names are nested, so the part may stand anywhere in the header; the next header
      // without it closes the section.
      in_wallpaper = line.find("[Wallpaper]") != std::string_view::npos;
      continue;
    }
    // Returns even if the file is gone; later sections aren't tried.
    if (in_wallpaper && line.starts_with("Image="))
      return existing_file(uri_to_path(line.substr(6)));
  }
  return std::nullopt;
}

}  // namespace wallpaper

Result system_wallpaper(WallpaperContext& c) {
  const auto scheme = []() -> std::optional<std::string> {
    auto r = wallpaper::run_settings("org.gnome.desktop.interface", "color-scheme");
    if (!r) return std::nullopt;
    return r->first;
  };
  const auto read = [](std::string_view schema,
                       std::string_view key) -> std::optional<std::string> {
    auto r = wallpaper::run_settings(schema, key);
    if (!r || !r->second) return std::nullopt;
    // Trimmed before the quotes go: the output ends in a line end, which would otherwise shield
    // the closing quote.
    std::string_view v = wallpaper::trim(r->first);
    while (!v.empty() && v.front() == '\'') v.remove_prefix(1);
    while (!v.empty() && v.back() == '\'') v.remove_suffix(1);
    return std::string(v);
  };
  const auto found = wallpaper::find_wallpaper(scheme, read, qm_core::folders::home_dir());
  if (!found) return Answer{};
  c.assets.allow_file(*found);
  return Answer{qm_core::text::utf8::lossy(found->string())};
}

Result background_pixels(WallpaperContext& c) {
  // A request for 10 is served as 64, one for 9000 as 4096.
  const std::uint32_t limit = std::clamp<std::uint32_t>(c.args.at<std::uint32_t>("max"), 64, 4096);
  auto picture = qm_engine::assets::builtin_picture("qm:bg/" + c.args.at<std::string>("id"), limit);
  if (!picture) return reject_text("unknown background");
  // Never enlarged, and the longer side within the limit.
  if (std::max(picture->width, picture->height) > limit)
    *picture =
        qm_engine::assets::shrink_picture(picture->width, picture->height, picture->pixels, limit);
  // Eight bytes precede the pixels: width, then height, each four bytes with the lowest first. The
  // shifts fix that order on any machine: a width of 640 is written 80 02 00 00 in hex.
  std::string block(8, '\0');
  for (int i = 0; i < 4; ++i) {
    block[i] = static_cast<char>((picture->width >> (8 * i)) & 0xff);
    block[4 + i] = static_cast<char>((picture->height >> (8 * i)) & 0xff);
  }
  block.append(reinterpret_cast<const char*>(picture->pixels.data()), picture->pixels.size());
  Answer a;
  a.bytes = base::RawBody{std::move(block), {}};
  return a;
}

}  // namespace qm_desktop::commands
