/*
 * Sorts media files without opening them. media_class maps the extension to video, picture or
 * audio, and guess_kind then picks a finer kind from words in the file name, with the duration as
 * a further hint for audio. The words are looked up in the lower-cased name, so the word lists
 * have to be in lower case too.
 */
#include "qm/library/assets/kinds.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "qm/core/model/clip/text.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_library::assets {

namespace utf8 = qm_core::text::utf8;

namespace {

struct ClassRow {
  std::string_view ext;
  MediaClass cls;
};

// Extensions stand without their dot and are compared whole, so "jpg" and "jpeg" each need a row.
constexpr ClassRow class_rows[] = {
    {"mp4", MediaClass::video},    {"mov", MediaClass::video},    {"m4v", MediaClass::video},
    {"mkv", MediaClass::video},    {"avi", MediaClass::video},    {"webm", MediaClass::video},
    {"png", MediaClass::picture},  {"jpg", MediaClass::picture},  {"gif", MediaClass::picture},
    {"svg", MediaClass::picture},  {"tif", MediaClass::picture},  {"jpeg", MediaClass::picture},
    {"webp", MediaClass::picture}, {"heic", MediaClass::picture}, {"avif", MediaClass::picture},
    {"tiff", MediaClass::picture}, {"mp3", MediaClass::audio},    {"wav", MediaClass::audio},
    {"m4a", MediaClass::audio},    {"aac", MediaClass::audio},    {"aif", MediaClass::audio},
    {"ogg", MediaClass::audio},    {"caf", MediaClass::audio},    {"aiff", MediaClass::audio},
    {"flac", MediaClass::audio},   {"opus", MediaClass::audio},
};

struct PictureGroup {
  std::initializer_list<std::string_view> words;
  std::string_view kind;
};

// The first group with a word in the name decides.
const PictureGroup picture_groups[] = {
    {{"logo", "wordmark", "logomark", "brandmark"}, "logo"},
    {{"icon", "favicon", "symbol"}, "icon"},
    {{"screenshot", "screen shot", "screen-shot"}, "screenshot"},
    {{"bg", "background", "wallpaper", "texture", "pattern"}, "background"},
    {{"product", "packshot", "mockup", "bottle", "box"}, "product"},
    {{"portrait", "headshot", "team", "person", "people", "founder"}, "people"},
};

// Finds words inside longer ones too: "toolbox" contains "box".
bool contains_any(const std::string& name, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return name.find(w) != std::string::npos; });
}

}  // namespace

bool is_kind(std::string_view text) {
  return std::find(kinds.begin(), kinds.end(), text) != kinds.end();
}

std::optional<MediaClass> media_class(const std::filesystem::path& path) {
  const std::string ext = path.extension().native();
  // Turns away names without an extension and those ending in a lone dot, such as "clip."; ".mp4"
  // alone also counts as a name without one.
  if (ext.size() < 2) return std::nullopt;
  std::string lower = ext.substr(1);
  // Folding A to Z is enough for the table, whose extensions are plain ASCII: "MOV" becomes "mov".
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const ClassRow& row : class_rows)
    if (row.ext == lower) return row.cls;
  return std::nullopt;
}

std::string_view guess_kind(const std::filesystem::path& path, MediaClass cls,
                            std::optional<double> duration_secs) {
  // The stem leaves the extension out of the word search.
  const std::string name = qm_core::model::clip::apply_case(utf8::path_text(path.stem()),
                                                            qm_core::model::clip::TextCase::lower);
  switch (cls) {
    case MediaClass::video:
      return contains_any(name, {"screen", "recording", "demo"}) ? "screenshot" : "broll";
    case MediaClass::picture:
      // Order decides when several groups match: "logo-background.png" is a "logo", because that
      // group stands before "background".
      for (const PictureGroup& g : picture_groups)
        if (contains_any(name, g.words)) return g.kind;
      return "other";
    // Below 10 seconds the name isn't looked at. From 10.0 on, or without a duration, the words
    // decide: "whoosh.wav" is "sfx" and "theme.wav" is "music".
    case MediaClass::audio:
      // A NaN fails the comparison and falls through to the name test.
      if (duration_secs && *duration_secs < 10.0) return "sfx";
      return contains_any(name, {"sfx", "whoosh", "click", "hit"}) ? "sfx" : "music";
  }
  // Reached only by a value outside the three cases.
  return "other";
}

}  // namespace qm_library::assets
