/*
 * Works out timing for a scene plan from plain values, with free functions that share no state and
 * change none of their inputs. Reading time comes from word and list counts, the wanted length
 * from a scan of the brief, and sound cuts from scene roles and the total length. The remaining
 * helpers move a time onto a beat, pick from a list by seed and turn loose JSON into checked
 * values. Bad input comes back as an empty optional or an error value, so callers must test for
 * it.
 */
#include "tools/choose/scenes/cues.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose::scenes {

namespace presets = qm_core::catalog::presets;
namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

std::size_t word_count(std::string_view text) { return utf8::split_white_space(text).size(); }

}  // namespace

// Takes the longest of three times: a 2 second floor, 0.8 s plus 0.3 s a word, and the item's own
// length capped at 3 s. Ten words on a 5 second item give max(2, 3.8, 3) = 3.8. A null or
// non-object fill counts as no words, and values other than strings and arrays add nothing.
double reading_seconds(const presets::PresetEntry& item, const json* fill) {
  std::size_t words = 0;
  std::size_t list_words = 0;
  std::size_t entries = 0;
  if (fill && fill->is_object()) {
    for (const auto& [_, value] : fill->items()) {
      if (value.is_string()) {
        words += word_count(value.get_ref<const std::string&>());
      } else if (value.is_array()) {
        for (const json& e : value) {
          if (!e.is_string()) continue;
          list_words += word_count(e.get_ref<const std::string&>());
          ++entries;
        }
      }
    }
  }
  // A recap's list counts for a third of its words, in whole numbers: 11 list words become 3.
  // Words outside the list keep full weight, which is why the two are counted apart.
  if (item.id == "text.explainer.recap") list_words /= 3;
  const double own = std::min(static_cast<double>(item.seconds), 3.0);
  const double t = std::max({2.0, 0.8 + 0.3 * static_cast<double>(words + list_words), own});
  // Here the number of entries sets a second floor, however short they are: four entries need at
  // least 1.4 + 4.4 = 5.8 s.
  if (item.id == "text.explainer.how_it_works")
    return std::max(t, 1.4 + 1.1 * static_cast<double>(entries));
  return t;
}

// Returns the first number followed by a unit of seconds and skips numbers with other units, so "3
// tips in 20 sec" gives 20. A word is looked at only when it starts with an ASCII digit.
std::optional<double> seconds_in_brief(std::string_view text) {
  const std::string lowered = text::lower(text);
  const auto words = utf8::split_white_space(lowered);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    std::size_t n = 0;
    while (n < word.size() && word[n] >= '0' && word[n] <= '9') ++n;
    if (n == 0) continue;
    // A word made only of digits takes its unit from the next word ("30 second"); otherwise the
    // unit is the rest of the same word ("30s", "30-sec"). A number at the very end gets an empty
    // unit, which fails the test below.
    std::string_view unit = n == word.size()
                                ? (i + 1 < words.size() ? words[i + 1] : std::string_view{})
                                : word.substr(n);
    while (!unit.empty() && unit.front() == '-') unit.remove_prefix(1);
    // Letters and digits in the Unicode sense stay; everything else is cut from the ends.
    auto kept = [](std::string_view u, bool front) {
      while (!u.empty()) {
        std::size_t at = 0;
        char32_t c;
        std::size_t len;
        if (front) {
          c = utf8::next(u, at);
          len = at;
        } else {
          // Steps back over UTF-8 continuation bytes to the start of the last character, so that
          // the cut never splits one.
          std::size_t start = u.size() - 1;
          while (start > 0 && utf8::is_continuation(u[start])) --start;
          at = start;
          c = utf8::next(u, at);
          len = u.size() - start;
        }
        if (text::is_alphabetic(c) || text::is_numeric(c)) break;
        u = front ? u.substr(len) : u.substr(0, u.size() - len);
      }
      return u;
    };
    unit = kept(kept(unit, true), false);
    const bool counts = unit == "s" || (text::char_count(unit) >= 3 && unit.starts_with("sec"));
    if (!counts) continue;
    const std::string digits(word.substr(0, n));
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // A run of digits too long for a double becomes infinity; it is passed over and the search
    // goes on.
    if (end && *end == '\0' && std::isfinite(value)) return value;
  }
  return std::nullopt;
}

std::vector<std::size_t> sound_cut_indices(const json& scenes, std::size_t count,
                                           double total_seconds) {
  // The guard keeps a count of zero from wrapping round to a huge unsigned number.
  const std::size_t cuts = count > 0 ? count - 1 : 0;
  std::vector<std::size_t> out;
  // From 10 seconds up, each cut gets a sound; the choice by role below is for shorter videos.
  if (total_seconds >= 10.0) {
    for (std::size_t i = 0; i < cuts; ++i) out.push_back(i);
    return out;
  }
  auto role_of = [&](std::size_t i) -> std::string {
    if (!scenes.is_array() || i >= scenes.size() || !scenes[i].is_object()) return {};
    auto it = scenes[i].find("role");
    return it != scenes[i].end() && it->is_string() ? it->get<std::string>() : std::string{};
  };
  auto add = [&](std::size_t cut) {
    if (std::find(out.begin(), out.end(), cut) == out.end()) out.push_back(cut);
  };
  // Cuts are added in order of importance: those leading into a "cta" scene, then into "proof",
  // then the opening cut. The role is read from scene i + 1 because the sound belongs to the scene
  // being entered.
  for (const char* role : {"cta", "proof"})
    for (std::size_t i = 0; i < cuts; ++i)
      if (role_of(i + 1) == role) add(i);
  if (count >= 2) add(0);
  // Keeps at most half the cuts, rounded up, and never more than three: 5 scenes have 4 cuts and
  // keep 2. The list must be shortened before it is sorted, or the cut would fall on late
  // positions instead of low importance.
  const std::size_t keep = std::min<std::size_t>(3, cuts - cuts / 2);
  if (out.size() > keep) out.resize(keep);
  std::sort(out.begin(), out.end());
  return out;
}

// The strict comparison keeps the first of equally near beats, so "earlier" holds when the list is
// in rising order. With beats at 1.0 and 2.0, 1.3 snaps to 1.0 while 1.5 stays, being 0.5 away
// from both.
double snap_to_beat(const std::vector<double>& beats, double t) {
  if (beats.empty()) return t;
  double best = beats.front();
  for (double b : beats)
    if (std::abs(b - t) < std::abs(best - t)) best = b;
  return std::abs(best - t) <= 0.35 ? best : t;
}

// An empty list would mean a modulo by zero, hence the precondition. The same list and seed give
// the same entry again.
std::string pick_by_seed(const std::vector<std::string>& list, std::uint64_t seed) {
  return list[seed % list.size()];
}

// One element that isn't a number rejects the whole array; an empty array gives an empty list.
// Whole numbers are converted to double.
std::expected<std::vector<double>, std::string> number_list(const json& value) {
  if (!value.is_array()) return std::unexpected(std::string("invalid type"));
  std::vector<double> out;
  for (const json& e : value) {
    if (!e.is_number()) return std::unexpected(std::string("invalid type"));
    out.push_back(e.get<double>());
  }
  return out;
}

std::optional<json> json_from_text(std::string_view text) {
  // Deeper than 128 levels is refused, as the argument readers do.
  bool too_deep = false;
  json::parser_callback_t limit = [&](int d, json::parse_event_t event, json&) {
    // An array or object opened at depth 128 would be the 129th level.
    if ((event == json::parse_event_t::array_start || event == json::parse_event_t::object_start) &&
        d >= 128)
      too_deep = true;
    // Returning true keeps each parsed value, so the callback only sets the flag and the parse
    // runs on to its end. The flag is therefore tested afterwards.
    return true;
  };
  // The last argument turns exceptions off: malformed text yields a discarded value, which the
  // next line turns into an empty result.
  json value = json::parse(text.begin(), text.end(), limit, false);
  if (value.is_discarded() || too_deep) return std::nullopt;
  return value;
}

}  // namespace qm_mcp::choose::scenes
