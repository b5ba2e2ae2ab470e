// What code layers' pages need from the cache around them: the pictures they name, kept in the
// cache and mirrored to the gallery, and the installed fonts they name.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "qm/core/model/clip/clip.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/text/font_packs.hpp"

namespace qm_engine::code {

namespace fs = std::filesystem;

namespace {

// Slashes, quotes and brackets aren't in the set, so a name ends there and can't take in a further
// folder.
bool name_char(char c) {
  return c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether the picture is in the cache (mirrored to the gallery) or could be put back there
// from the gallery.
bool picture_present(const fs::path& cache, const std::optional<fs::path>& gallery,
                     const std::string& name) {
  const fs::path cached = cache / "pictures" / name;
  std::error_code ec;
  const bool there = fs::exists(cached, ec);
  if (!gallery) return there;
  if (there) {
    (void)place_file(cached, *gallery / name);
    return true;
  }
  // The same helper run the other way, from the gallery back into the cache; any error counts as
  // the picture missing.
  return place_file(*gallery / name, cached).has_value();
}

}  // namespace

// More than a query: looking for a picture may copy it between cache and gallery. Each name is
// checked once, however often the page repeats it, and the result is grouped by marker, not by
// place in the page. Without a cache folder nothing is reported missing.
std::vector<std::string> missing_code_pictures(std::string_view page) {
  const auto cache = code_cache_dir();
  if (!cache) return {};
  const auto gallery = code_gallery_dir();
  std::vector<std::string> seen, missing;
  // The path may be written with slashes, with backslashes, or with backslashes doubled as inside
  // a quoted string.
  for (const std::string_view marker :
       {"code/pictures/", "code\\pictures\\", "code\\\\pictures\\\\"}) {
    for (std::size_t at = page.find(marker); at != std::string_view::npos;
         at = page.find(marker, at + 1)) {
      const std::size_t from = at + marker.size();
      std::size_t to = from;
      while (to < page.size() && name_char(page[to])) ++to;
      if (to == from) continue;
      std::string name(page.substr(from, to - from));
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      if (!picture_present(*cache, gallery, name)) missing.push_back(std::move(name));
    }
  }
  return missing;
}

// Looks through the clip's html and then the values of its variables, stopping at the first text
// with a missing picture. Clips without code content are passed over.
std::vector<qm_core::ClipId> clips_with_missing_pictures(
    const qm_core::model::timeline::Timeline& timeline) {
  std::vector<qm_core::ClipId> clips;
  for (const auto& clip : timeline.clips) {
    const auto* code =
        clip.content ? std::get_if<qm_core::model::clip::CodeContent>(&*clip.content) : nullptr;
    if (!code) continue;
    bool missing = !missing_code_pictures(code->html).empty();
    for (auto it = code->vars.begin(); !missing && it != code->vars.end(); ++it)
      missing = !missing_code_pictures(it->second).empty();
    if (missing) clips.push_back(clip.id);
  }
  return clips;
}

// Goes one way, from cache to gallery, and place_file leaves files already there alone. If the
// pictures folder can't be listed, the loop doesn't run.
void sync_code_pictures() {
  const auto cache = code_cache_dir();
  const auto gallery = code_gallery_dir();
  if (!cache || !gallery) return;
  std::error_code ec;
  for (fs::directory_iterator it(*cache / "pictures", ec), end; !ec && it != end; it.increment(ec))
    (void)place_file(it->path(), *gallery / it->path().filename());
}

// Takes each entry of the fonts folder as a family and, if its name occurs anywhere in the page in
// whatever case, copies its fonts under code_folder and puts @font-face rules in front of the
// page. The match is on plain text, so a name in ordinary wording counts too. The page comes back
// unchanged when no rule results.
std::string with_code_fonts(std::string_view page, const fs::path& code_folder) {
  const fs::path fonts = font_packs::fonts_dir();
  if (fonts.empty()) return std::string(page);
  const std::string lowered = lower_ascii(page);
  std::string rules;
  std::error_code ec;
  for (fs::directory_iterator family(fonts, ec), end; !ec && family != end; family.increment(ec)) {
    const std::string name = family->path().filename().string();
    if (lowered.find(lower_ascii(name)) == std::string::npos) continue;
    // Kept apart from ec, so an entry that can't be listed, such as a plain file, is skipped
    // without ending the outer loop.
    std::error_code listed;
    for (fs::directory_iterator file(family->path(), listed), last; !listed && file != last;
         file.increment(listed)) {
      const std::string extension = lower_ascii(file->path().extension().string());
      if (extension != ".ttf" && extension != ".otf") continue;
      const fs::path target = code_folder / "lib" / "fonts" / name / file->path().filename();
      std::error_code placed;
      if (!fs::exists(target, placed)) {
        fs::create_directories(target.parent_path(), placed);
        // A font that couldn't be put in place gets no rule, so the page isn't pointed at an
        // absent file.
        if (placed) continue;
        fs::copy_file(file->path(), target, placed);
        if (placed) continue;
      }
      const std::string stem = file->path().stem().string();
      // The digits of the file name make the weight: "inter-700italic" gives 700 and italic, while
      // "inter" gives 400 and normal. The test for italic is case-sensitive.
      std::string weight;
      for (const char c : stem)
        if (c >= '0' && c <= '9') weight += c;
      if (weight.empty()) weight = "400";
      auto spaced = [](std::string text) {
        std::string out;
        for (const char c : text) out += c == ' ' ? std::string("%20") : std::string(1, c);
        return out;
      };
      // The address climbs one folder, so the page has to lie one level below code_folder to reach
      // lib/fonts. Spaces are written as %20 in the address, but the family keeps its name as it
      // is.
      rules += "@font-face{font-family:\"" + name + "\";src:url(\"../lib/fonts/" + spaced(name) +
               "/" + spaced(file->path().filename().string()) + "\");font-weight:" + weight +
               ";font-style:" + (stem.find("italic") != std::string::npos ? "italic" : "normal") +
               "}\n";
    }
  }
  if (rules.empty()) return std::string(page);
  return "<style>" + rules + "</style>\n" + std::string(page);
}

}  // namespace qm_engine::code
