/*
 * Turns a code clip into what a renderer needs: a complete HTML page, its pixel size, frame rate,
 * frame count and a key computed from all of these. `code_layer::inputs` drives the path: it
 * copies the clip's values, adjusts them for the preset or the music, has `build_code_page` fill
 * the page, and hashes the finished result last. Work is done on the copy, so the clip's stored
 * values stay as they were. Separately, `guess_code_fields` scans a page for placeholders and
 * derives a label, a default and a kind for each name it was not given.
 */
#include "qm/core/logic/code_layers.hpp"

#include "qm/core/logic/code_input_order.hpp"

#include "qm/core/catalog/emoji_artwork.hpp"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/text_cleanup.hpp"
#include "qm/core/logic/clip_beats.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

namespace {

using model::clip::CodeVar;
using Values = std::map<std::string, std::string>;
using json = nlohmann::json;
namespace utf8 = text::utf8;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is built in a second buffer, so replaced text is never searched again and a `to` that
// contains `from` cannot loop.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out.append(to);
    at = hit + from.size();
  }
  // A hit moves `at` past a non-empty `from`, so 0 here means nothing was found and the text can
  // stay untouched.
  if (at == 0) return;
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

// The full upper case of one character, for the scripts value names are written in; other
// characters stay as they are.
void append_upper(std::string& out, char32_t c) {
  if (c >= U'a' && c <= U'z') {
    c -= 0x20;
  } else if (c == U'\u00DF') {
    // The sharp s has no single-character form here, so one character can grow to two letters.
    out += "SS";
    return;
  } else if (c >= U'\u00E0' && c <= U'\u00FE' && c != U'\u00F7') {
    c -= 0x20;
  } else if (c == U'\u00FF') {
    c = U'\u0178';
  } else if (c == U'\u03C2') {
    // Final sigma shares its capital with the ordinary sigma; the plain shift by 0x20 below would
    // land on U+03A2, which is not a letter.
    c = U'\u03A3';
  } else if ((c >= U'\u03B1' && c <= U'\u03C9') || (c >= U'\u0430' && c <= U'\u044F')) {
    c -= 0x20;
  } else if (c >= U'\u0450' && c <= U'\u045F') {
    // This Cyrillic block sits 0x50 above its capitals: U+0451 becomes U+0401.
    c -= 0x50;
  }
  utf8::append(out, c);
}

// A decimal floating-point number: optional sign, digits with an optional fraction (or a
// fraction alone), optional exponent; or inf, infinity, nan in any case. Read in the C locale,
// whatever the program's own.
std::optional<double> read_decimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string word = ascii_lower(s.substr(i));
  // The three words skip the digit scan and go straight to `strtod_l`, so the result can be
  // infinite or NaN; callers that need a finite number must test for it.
  if (word != "inf" && word != "infinity" && word != "nan") {
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Refuses a lone sign or a lone dot, while "5." and ".5" both pass with one digit.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      std::size_t exp_digits = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
      if (exp_digits == 0) return std::nullopt;
    }
    // The whole text must be the number: "12px" stops at index 2 of 4 and is refused.
    if (i != s.size()) return std::nullopt;
  }
  // Created once on the first call and kept for the life of the program.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // A view need not end in a null character, which `strtod_l` relies on to stop.
  const std::string copy(s);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

// The returned view points into the map's own string, so it holds only until that entry is changed
// or erased.
std::optional<std::string_view> value_of(const Values& values, std::string_view name) {
  const auto it = values.find(std::string(name));
  if (it == values.end()) return std::nullopt;
  return std::string_view(it->second);
}

bool is_address(std::string_view v) {
  // An empty value counts as an address, which lets `guessed_kind` call an unset field an image on
  // the strength of its name alone. The prefixes are lower case, so callers lower the value first.
  return v.empty() || v.starts_with("http:") || v.starts_with("https:") || v.starts_with("file:") ||
         v.starts_with("data:image/") || v.starts_with("/");
}

bool is_picture_by_ending(std::string_view v) {
  static constexpr std::string_view endings[] = {".png", ".jpg", ".jpeg", ".webp",
                                                 ".gif", ".svg", ".avif", ".heic"};
  // The query and fragment are cut off before the ending is compared: "a.png?v=2" is tested as
  // "a.png".
  const std::string_view path = v.substr(0, v.find_first_of("?#"));
  for (std::string_view e : endings)
    if (path.ends_with(e)) return true;
  return v.starts_with("data:image/");
}

bool is_link(std::string_view v) { return v.starts_with("http") || v.starts_with("file:"); }

bool name_speaks_of_picture(std::string_view name) {
  static constexpr std::string_view words[] = {
      "bg",    "img",   "pic",    "logo",   "icon",   "mark",    "logos",      "image",     "photo",
      "cover", "thumb", "screen", "avatar", "poster", "picture", "screenshot", "background"};
  auto listed = [](std::string_view w) {
    return std::find(std::begin(words), std::end(words), w) != std::end(words);
  };
  // Going through the label splits camel case and underscores into words: "heroPhotos" becomes
  // "hero photos", and "photos" then matches "photo" once its final s is dropped.
  const std::string label = ascii_lower(label_from_name(name));
  for (std::size_t i = 0; i < label.size();) {
    if (!is_ascii_letter(label[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < label.size() && is_ascii_letter(label[end])) ++end;
    std::string_view word(label.data() + i, end - i);
    std::string_view bare = word;
    while (!bare.empty() && bare.back() == 's') bare.remove_suffix(1);
    if (listed(word) || listed(bare)) return true;
    i = end;
  }
  return false;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  // `utf8::next` moves `at` forward, so this counts characters and not bytes.
  for (std::size_t at = 0; at < s.size(); ++n) utf8::next(s, at);
  return n;
}

// The first matching test wins, so the order is part of the result. File endings come before the
// name, and a colour is tried before a number, so a value that both would accept becomes "color".
// Whatever matches nothing is "text".
std::string guessed_kind(std::string_view name, std::string_view value) {
  const std::string_view v = commands::text::trim_space(value);
  const std::string lower = ascii_lower(v);
  const bool address = is_address(lower);
  const bool picture = is_picture_by_ending(lower);
  const bool link = is_link(lower);
  if (char_count(lower) > 3) {
    if (link && lower.ends_with(".json")) return "lottie";
    if (link && lower.ends_with(".riv")) return "rive";
    if (link && (lower.ends_with(".glb") || lower.ends_with(".gltf"))) return "model";
    if (picture) return "image";
  }
  if (picture) return "image";
  if (address && name_speaks_of_picture(name)) return "image";
  if (model::hex_colour_digits(v, {.three = true, .eight = true})) return "color";
  if (!v.empty() && read_decimal(v)) return "number";
  return "text";
}

// The names after each `{{`, then after each `V.` that does not continue a longer name, each
// once in first-seen order.
std::vector<std::string> placeholder_names(std::string_view page) {
  std::vector<std::string> names;
  auto take = [&](std::size_t from) {
    std::size_t end = from;
    while (end < page.size() && is_name_char(page[end])) ++end;
    // Without a name character right after the marker there is no name, which keeps built-in
    // placeholders such as `{{@lib}}` out of the list.
    if (end == from) return;
    std::string name(page.substr(from, end - from));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (std::size_t hit = page.find("{{"); hit != std::string_view::npos;
       hit = page.find("{{", hit + 2))
    take(hit + 2);
  for (std::size_t hit = page.find("V."); hit != std::string_view::npos;
       hit = page.find("V.", hit + 2)) {
    // Skips "MV.x" and also "window.V.x", since a dot before the V counts as part of a longer
    // name.
    if (hit > 0 && (is_name_char(page[hit - 1]) || page[hit - 1] == '.')) continue;
    take(hit + 2);
  }
  return names;
}

double event_time(const json& e) {
  if (!e.is_object()) return 0;
  const auto it = e.find("at");
  return it != e.end() && it->is_number() ? it->get<double>() : 0;
}

// Only a real JSON boolean matches; a 0 or the string "false" is neither true nor false here.
bool is_bool(const json& e, const char* key, bool want) {
  if (!e.is_object()) return false;
  const auto it = e.find(key);
  return it != e.end() && it->is_boolean() && it->get<bool>() == want;
}

// Keying one of the character's state inputs true turns its other state inputs off at that
// moment; the stored list gains those off keys.
void apply_exclusive_states(Values& values) {
  // The talking input is left out of the exclusion; a missing or blank "talk_input" falls back to
  // "talk".
  std::string talk = "talk";
  if (auto given = value_of(values, "talk_input")) {
    const std::string_view t = commands::text::trim_space(*given);
    if (!t.empty()) talk = std::string(t);
  }
  const auto stored = values.find("inputs");
  if (stored == values.end()) return;
  auto parsed = rec::parse_json(stored->second);
  // Text that does not parse, is not a list or is an empty list leaves the values unchanged.
  if (!parsed || !parsed->is_array() || parsed->empty()) return;
  const std::vector<json> events(parsed->begin(), parsed->end());

  // An insertion sort: the order's tolerance on `at` is not transitive, which a library sort
  // may not be given.
  std::vector<std::size_t> order(events.size());
  for (std::size_t p = 0; p < order.size(); ++p) {
    std::size_t q = p;
    // Entries before `p` are already in order; later ones shift right by one until event `p` finds
    // its place.
    while (q > 0 && code_input_order(events, p, order[q - 1])) {
      order[q] = order[q - 1];
      --q;
    }
    order[q] = p;
  }

  // Names of the state inputs that are on at this point of the walk. Each true key clears the
  // others, so it holds one name at most.
  std::vector<std::string> on;
  json out = json::array();
  bool made = false;
  for (std::size_t index : order) {
    const json& e = events[index];
    const json* input = nullptr;
    if (e.is_object())
      if (const auto it = e.find("input"); it != e.end() && it->is_string()) input = &*it;
    const std::string name = input ? input->get<std::string>() : std::string();
    // Events with no input name, the talking input and the lip sync switch are copied through;
    // they neither turn others off nor get turned off.
    if (name.empty() || name == talk || ascii_lower(name) == "manuallipsync") {
      out.push_back(e);
      continue;
    }
    if (is_bool(e, "value", false)) {
      model::media::remove_string(on, name);
    } else if (is_bool(e, "value", true)) {
      const auto at = e.find("at");
      // The time is copied as its original JSON value, so the added off keys carry exactly the
      // same "at" as the key that caused them.
      const json at_value = at != e.end() ? *at : json(0);
      const double t = event_time(e);
      // With "idle" keyed true at 1 and "walk" keyed true at 2, this inserts "idle" false at 2
      // just ahead of the "walk" key.
      for (const std::string& other : on) {
        if (other == name) continue;
        // Looks for an off key for that input already written within 0.001 of this time, so none
        // is added twice.
        const bool present = std::any_of(out.begin(), out.end(), [&](const json& o) {
          if (!o.is_object()) return false;
          const auto in = o.find("input");
          return in != o.end() && in->is_string() && in->get<std::string>() == other &&
                 is_bool(o, "value", false) && std::fabs(event_time(o) - t) < 0.001;
        });
        if (present) continue;
        json off = json::object();
        off["at"] = at_value;
        off["input"] = other;
        off["value"] = false;
        out.push_back(std::move(off));
        made = true;
      }
      std::erase_if(on, [&](const std::string& n) { return n != name; });
      if (on.empty()) on.push_back(name);
    }
    out.push_back(e);
  }
  // The stored text is replaced only when a key was added; otherwise it keeps its own order and
  // formatting.
  if (made) stored->second = rec::dump_json(out);
}

// "beats", "bars" and "bpm" from the music under the layer, unless the layer sets them.
void add_beat_values(const model::project::Project& project, const model::clip::Clip& layer,
                     Values& values) {
  const std::int64_t from = layer.start.us;
  const std::int64_t to = time::saturating_add(from, layer.duration.us);
  std::optional<float> tempo;
  std::vector<Beat> heard;
  for (const model::clip::Clip& c : project.timeline.clips) {
    if (c.muted) continue;
    // Both ranges exclude their end, so a clip that stops exactly where the layer starts does not
    // overlap it.
    if (!(c.start.us < to && time::saturating_add(c.start.us, c.duration.us) > from)) continue;
    const std::vector<Beat> beats = clip_beat_times(project, c);
    if (beats.empty()) continue;
    // The first overlapping clip whose media has beat data sets the tempo. Later clips still add
    // their beats but cannot change it.
    if (!tempo)
      for (const auto& m : project.media)
        if (c.media_id && m.id == *c.media_id && m.beats) {
          tempo = m.beats->bpm;
          break;
        }
    for (const Beat& b : beats)
      if (b.at.us >= from && b.at.us < to) heard.push_back(b);
  }
  // Without a tempo none of the three values is added, whatever beats were gathered.
  if (!tempo) return;

  std::stable_sort(heard.begin(), heard.end(), [](const Beat& a, const Beat& b) {
    if (a.at.us != b.at.us) return a.at.us < b.at.us;
    return !a.bar && b.bar;
  });
  // Beats closer than 60 ms to the one kept before them are one beat.
  std::vector<Beat> kept;
  // The distance is measured from the last beat kept, not the last one seen: beats at 0, 40 and 80
  // ms leave 0 and 80. The list has to be sorted for this to work.
  for (const Beat& b : heard)
    if (kept.empty() || time::saturating_sub(b.at.us, kept.back().at.us) >= 60'000)
      kept.push_back(b);
  const auto joined = [from](const std::vector<Beat>& list) {
    std::vector<Time> times;
    times.reserve(list.size());
    for (const Beat& b : list) times.push_back(b.at);
    std::string out;
    for (const std::string& label : model::media::seconds_labels(times, Time{from}))
      out += (out.empty() ? "" : ",") + label;
    return out;
  };
  // Bars are picked from the thinned list, so every bar time given to the page is also among its
  // beats.
  std::string beats = joined(kept), bars = joined(bar_beats(kept));
  values.try_emplace("beats", std::move(beats));
  values.try_emplace("bars", std::move(bars));
  // One decimal is always written, so a tempo of 120 reads "120.0".
  values.try_emplace("bpm", fmt::format("{:.1f}", static_cast<double>(*tempo)));
}

std::uint32_t clamp_count(double v) {
  // Written as a negation so that NaN also gives 1. The upper limit is tested before the cast
  // because converting a double outside the integer's range is undefined.
  if (!(v >= 1)) return 1;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// The font addresses are relative, so the page has to be served from a folder beside `lib`. The
// same block opens every page and also fills `{{@timerfonts}}`.
std::string fonts_block() {
  return "<style>\n"
         "@font-face { font-family: \"Inter\"; src: url(\"../lib/fonts/inter-var.woff2\") "
         "format(\"woff2\"); font-weight: 100 900; font-style: normal; }\n"
         "@font-face { font-family: \"QM Inter\"; src: url(\"../lib/fonts/inter-var.woff2\") "
         "format(\"woff2\"); font-weight: 100 900; }\n"
         "@font-face { font-family: \"QM Roboto Mono\"; src: "
         "url(\"../lib/fonts/roboto-mono-400.woff2\") format(\"woff2\"); font-weight: 400; }\n"
         "@font-face { font-family: \"QM Roboto Mono\"; src: "
         "url(\"../lib/fonts/roboto-mono-500.woff2\") format(\"woff2\"); font-weight: 500; }\n"
         "@font-face { font-family: \"QM Oswald\"; src: url(\"../lib/fonts/oswald-500.woff2\") "
         "format(\"woff2\"); font-weight: 500; }\n"
         "@font-face { font-family: \"QM Wallpoet\"; src: "
         "url(\"../lib/fonts/wallpoet-400.woff2\") format(\"woff2\"); }\n"
         "</style>";
}

std::string html_safe(std::string_view v) {
  std::string out(v);
  // The ampersand has to go first; after the others, "<" would end up as "&amp;lt;" instead of
  // "&lt;".
  replace_all(out, "&", "&amp;");
  replace_all(out, "<", "&lt;");
  replace_all(out, ">", "&gt;");
  replace_all(out, "\"", "&quot;");
  return out;
}

}  // namespace

// Returns a pointer into `presets`, or null for an unknown id; changing that list can leave the
// pointer dangling.
const CodePreset* CodeLibrary::find_preset(std::string_view id) const {
  for (const CodePreset& p : presets)
    if (p.id == id) return &p;
  return nullptr;
}

// An unknown name gives an empty view, so a placeholder for a file the library lacks is simply
// removed from the page.
std::string_view CodeLibrary::file(std::string_view name) const {
  const auto it = files.find(name);
  return it == files.end() ? std::string_view{} : std::string_view(it->second);
}

const CodeLibrary& builtin_code_library() {
  // Built on the first call and shared afterwards, so references and views into it stay usable
  // until the program ends.
  static const CodeLibrary library = [] {
    CodeLibrary l;
    l.presets = catalog::code_presets();
    for (const auto& [name, text] : catalog::code_catalogue()) l.files.emplace(name, text);
    return l;
  }();
  return library;
}

std::string build_code_page(const CodeLibrary& library, std::string_view html, const Values& values,
                            double seconds) {
  Values inputs = values;
  // A "duration" among the values wins over the computed one; otherwise 2 seconds is written as
  // "2.000".
  inputs.try_emplace("duration", fmt::format("{:.3f}", seconds));

  std::string script = "{}";
  bool writable = true;
  json object = json::object();
  for (const auto& [name, value] : inputs) {
    // One name or value that is not valid UTF-8 leaves `V` as an empty object, because `dump`
    // throws on such strings.
    writable = writable && utf8::valid(name) && utf8::valid(value);
    object[name] = value;
  }
  if (writable) script = object.dump();
  // Keeps a "</script>" inside a value from closing the script element early; in JSON and
  // JavaScript strings "\/" still reads as "/".
  replace_all(script, "</", "<\\/");

  const std::string fonts = fonts_block();
  std::string page = fonts + "\n<script>window.V = " + script + ";</script>\n";
  page.append(html);
  replace_all(page, "{{@lib}}", library.file("_lib.js"));
  replace_all(page, "{{@cursor}}", library.file("_cursor.svg.txt"));
  replace_all(page, "{{@three}}",
              "<script type=\"importmap\">{\"imports\": {\"three\": "
              "\"../lib/three.module.min.js\", \"three/addons/\": "
              "\"../lib/three-addons/\"}}</script>");
  replace_all(page, "{{@lottie}}", "<script src=\"../lib/lottie.min.js\"></script>");
  replace_all(page, "{{@rive}}", "<script src=\"../lib/rive.js\"></script>");
  // An empty object stays in place when there is no emoji or no animation for it, so the script
  // around the placeholder still gets valid JSON.
  std::string animation = "{}";
  if (const auto emoji = inputs.find("emoji"); emoji != inputs.end()) {
    const auto tone = inputs.find("tone");
    const auto text = catalog::emoji_animation_for(
        emoji->second, tone == inputs.end() ? std::nullopt : catalog::tone_from_name(tone->second));
    if (text) {
      animation = *text;
      replace_all(animation, "</", "<\\/");
    }
  }
  replace_all(page, "{{@emoji}}", animation);
  replace_all(page, "{{@timerfonts}}", fonts);
  // Values placed in the markup are escaped for HTML, whereas scripts read theirs from `V` as JSON
  // strings.
  for (const auto& [name, value] : inputs) replace_all(page, "{{" + name + "}}", html_safe(value));
  return page;
}

// Separators and inner capitals become spaces, then the first character is raised: "heroTitle"
// gives "Hero title" and "bg_color" gives "Bg color". Each inner capital starts a word, so "URL"
// gives "U r l". A name of separators alone gives an empty label.
std::string label_from_name(std::string_view name) {
  std::string spaced;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t here = at;
    const char32_t c = utf8::next(name, at);
    if (c == U'-' || c == U'_') {
      spaced += ' ';
    } else if (c >= U'A' && c <= U'Z' && here > 0) {
      spaced += ' ';
      spaced += static_cast<char>(c - U'A' + U'a');
    } else {
      spaced.append(name.substr(here, at - here));
    }
  }
  const std::string_view trimmed = commands::text::trim_space(spaced);
  if (trimmed.empty()) return {};
  std::size_t at = 0;
  const char32_t first = utf8::next(trimmed, at);
  std::string out;
  append_upper(out, first);
  out.append(trimmed.substr(at));
  return out;
}

// The given fields come first and are kept as they are; a found name is added only if no field has
// it yet. The default comes from the current value, or is empty, and the kind is guessed from it.
std::vector<CodeVar> guess_code_fields(std::string_view page, const Values& values,
                                       std::span<const CodeVar> given) {
  std::vector<CodeVar> fields(given.begin(), given.end());
  for (const std::string& name : placeholder_names(page)) {
    if (std::any_of(fields.begin(), fields.end(), [&](const CodeVar& f) { return f.name == name; }))
      continue;
    CodeVar field;
    field.name = name;
    field.label = label_from_name(name);
    field.default_value = std::string(value_of(values, name).value_or(""));
    field.kind = guessed_kind(name, field.default_value);
    fields.push_back(std::move(field));
  }
  return fields;
}

// A 64-bit FNV-1a hash over the page bytes and the four numbers, written as 16 hex digits.
// Changing the order or width of what is hashed changes every key.
std::string code_render_key(std::string_view page, std::uint32_t width, std::uint32_t height,
                            std::uint32_t fps, std::uint32_t frames) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  auto eat = [&](unsigned char byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  for (char c : page) eat(static_cast<unsigned char>(c));
  // Each number goes in as four bytes, lowest first, so the key does not depend on the machine's
  // byte order.
  for (std::uint32_t n : {width, height, fps, frames})
    for (int shift = 0; shift < 32; shift += 8) eat(static_cast<unsigned char>(n >> shift));
  return fmt::format("{:016x}", hash);
}

namespace code_layer {

std::optional<CodeRender> inputs(const model::project::Project& project,
                                 const model::clip::Clip& clip) {
  return inputs(project, clip, builtin_code_library());
}

// Gives nothing for a clip that has no content or content other than code.
std::optional<CodeRender> inputs(const model::project::Project& project,
                                 const model::clip::Clip& clip, const CodeLibrary& library) {
  const auto* code = clip.content ? std::get_if<model::clip::CodeContent>(&*clip.content) : nullptr;
  if (!code) return std::nullopt;

  Values values = code->vars;
  if (code->preset == "rive-player") apply_exclusive_states(values);
  // Only a page that mentions "beat" gets the music values, which spares the others the walk over
  // the timeline.
  if (code->html.find("beat") != std::string::npos) add_beat_values(project, clip, values);
  const std::uint32_t fps = std::max<std::uint32_t>(project.frame_rate, 1);

  const bool emoji = code->preset == "emoji-player";
  double cycle = 0;
  bool loop_off = false;
  if (emoji) {
    double speed = 1;
    if (auto given = value_of(values, "speed"))
      if (auto read = read_decimal(commands::text::trim_space(*given));
          read && std::isfinite(*read))
        speed = std::max(*read, 0.1);
    if (auto given = value_of(values, "loop")) {
      const std::string word = ascii_lower(commands::text::trim_space(*given));
      loop_off = word == "0" || word == "n" || word == "no" || word == "off" || word == "false";
    }
    cycle = 2.0 / speed;
  }

  const double length = static_cast<double>(clip.duration.us) / 1'000'000.0;
  CodeRender out;
  // An emoji page is told the length of one cycle, or of the clip if that is shorter, because only
  // that much is rendered.
  out.page = build_code_page(library, code->html, values, emoji ? std::min(length, cycle) : length);
  const auto [canvas_w, canvas_h] = project.canvas_size();
  out.width = clamp_count(std::round(canvas_w * clip.transform.width));
  out.height = clamp_count(std::round(canvas_h * clip.transform.height));
  out.fps = fps;
  // Rounding up covers a last partial frame: 1.01 seconds at 30 fps is 30.3, so 31 frames.
  out.frames = clamp_count(std::ceil(length * fps));
  if (emoji) {
    const std::uint32_t cycle_frames = clamp_count(std::round(cycle * fps));
    // At speed 1 and 30 fps a cycle is 60 frames, so a 5 second clip drops from 150 frames to 60
    // and loops unless "loop" is off. A clip no longer than its cycle keeps its own count.
    if (out.frames > cycle_frames) {
      out.frames = cycle_frames;
      out.loops = !loop_off;
    }
  }
  // Has to come after the frame count is settled, since the key covers it.
  out.key = code_render_key(out.page, out.width, out.height, out.fps, out.frames);
  return out;
}

}  // namespace code_layer

}  // namespace qm_core::logic
