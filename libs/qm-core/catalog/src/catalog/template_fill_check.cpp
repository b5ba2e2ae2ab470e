/*
 * Checks a filled-in project template against its scenes, the spoken lines, the brief and the
 * available media, and collects the problems found instead of stopping at the first. Unknown scene
 * ids come first, then each template scene has its members, slot values and chosen lines checked.
 * Two things carry over between scenes: which scene last used a line, and the running total of
 * spoken time. The total is judged at the end, and only when no other issue was raised.
 */
#include "qm/core/catalog/template_fill_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "qm/core/model/catalog/match.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::catalog::project_template {

namespace utf8 = qm_core::text::utf8;

// The `action` member is keyed "do", which C++ reserves and so can't be a member name.
const rec::RecordDesc& describe(const FillIssue*) {
  using F = FillIssue;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&F::slot>("slot", rec::required, "Where the problem is."),
      rec::field<&F::problem>("problem", rec::required, "The issue code."),
      rec::field<&F::have>("have", rec::optional_defaulted, "What the fill has.", rec::skip_none),
      rec::field<&F::max>("max", rec::optional_defaulted, "The limit it broke.", rec::skip_none),
      rec::field<&F::action>("do", rec::required, "What to do about it."),
  };
  static constexpr rec::RecordDesc desc{"FillIssue", fields, "One problem of a template fill.",
                                        "qm_core::catalog::project_template::FillIssue"};
  return desc;
}

namespace {

// Entries must be lower case, since `is_generic` lowers the value before comparing. The whole
// value has to match: "Your Title" is caught, "Your title for spring" is not.
constexpr std::string_view generic_phrases[] = {
    "tagline",      "headline",     "your text",           "your title",
    "title here",   "your brand",   "click here",          "lorem ipsum",
    "make it move", "company name", "innovative solution",
};

// Fixed point with ties to the even digit, as the C library rounds an exact tie.
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Halves go away from zero here, unlike in `fixed`: 2.25 becomes 2.3, while `fixed(2.25, 1)`
// prints "2.2".
double round_tenth(double v) { return std::round(v * 10.0) / 10.0; }

std::string joined(const std::vector<std::string_view>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out;
}

// The value's digits and points in order, without trailing points.
std::string bare_number(std::string_view value) {
  std::string out;
  for (char c : value)
    if ((c >= '0' && c <= '9') || c == '.') out += c;
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool is_generic(std::string_view value) {
  const std::string lower = model::catalog::lower_text(value);
  for (std::string_view g : generic_phrases)
    if (lower == g) return true;
  return false;
}

}  // namespace

std::vector<FillIssue> check_fill(const ProjectTemplate& tpl, const TemplateFill& fill,
                                  std::span<const PhraseLine> lines, std::span<const Word> words,
                                  std::string_view brief, const MediaExists& media_exists) {
  std::vector<FillIssue> issues;
  // `have` and `max` come last and default to none, so only issues about a broken limit need to
  // pass numbers.
  auto add = [&](std::string slot, std::string_view problem, std::string action,
                 std::optional<double> have = std::nullopt,
                 std::optional<double> max = std::nullopt) {
    issues.push_back({std::move(slot), std::string(problem), have, max, std::move(action)});
  };

  std::vector<std::string_view> scene_ids;
  for (const TemplateScene& s : tpl.scenes) scene_ids.push_back(s.id);
  for (const auto& [id, _] : fill.scenes) {
    if (std::find(scene_ids.begin(), scene_ids.end(), id) == scene_ids.end())
      add(id, "unknown_scene", fmt::format("Use only these scenes: {}.", joined(scene_ids)));
  }

  // One searchable string of the spoken words, fillers included, against which number slots are
  // checked.
  std::string transcript;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) transcript += ' ';
    transcript += words[i].text;
  }

  // Maps a line number to the scene that used it last; it lives outside the loop so that reuse
  // across scenes is seen.
  std::map<std::uint64_t, std::string> used;
  double total = 0;
  for (const TemplateScene& scene : tpl.scenes) {
    const std::string lines_path = scene.id + ".lines";
    const auto entry = fill.scenes.find(scene.id);
    // A scene left out of the fill adds nothing to the total, and is an issue only when the
    // template requires it.
    if (entry == fill.scenes.end()) {
      if (scene.required) add(lines_path, "missing", "Fill this scene: it's required.");
      continue;
    }
    const JsonMap& object = entry->second;

    std::vector<std::string_view> slot_names;
    for (const auto& [name, _] : scene.slots) slot_names.push_back(name);
    for (const auto& [member, _] : object) {
      // "option" is accepted in each scene even though it is not among the slots.
      if (member == "option" || scene.slots.contains(member)) continue;
      add(scene.id + "." + member, "unknown_slot",
          fmt::format("This scene only has: {}.", joined(slot_names)));
    }

    for (const auto& [name, slot] : scene.slots) {
      const std::string path = scene.id + "." + name;
      // Blank strings, empty arrays, null and booleans give no value, so they count as missing
      // just like an absent key.
      const std::optional<std::string> value = json_text_field(object, name);
      if (!value) {
        if (slot.required) add(path, "missing", slot.hint);
        continue;
      }
      switch (slot.kind) {
        // Lines are checked after this loop from the numbers themselves. A required but empty list
        // has already been reported as missing above.
        case SlotKind::transcript_lines:
          break;
        case SlotKind::footage:
          // Without a `media_exists` callback, each footage value is reported as not found.
          if (!media_exists || !media_exists(*value))
            add(path, "no_such_footage", "Use a media id from media_overview, or leave this out.");
          break;
        case SlotKind::number: {
          // "Up 40%." is reduced to "40", which must then occur in the transcript or the brief. A
          // value without digits is reported too.
          const std::string digits = bare_number(*value);
          if (digits.empty() || (transcript.find(digits) == std::string::npos &&
                                 brief.find(digits) == std::string_view::npos))
            add(path, "not_in_brief",
                "Use a number they said or the brief gives, or leave this out.");
          break;
        }
        case SlotKind::words:
        case SlotKind::list: {
          // The same limits count white-space-separated words for one kind and comma-separated
          // items for the other. With a `max` of 5, six words give "too_long" with have 6 and max
          // 5.
          const std::size_t count = slot.kind == SlotKind::words
                                        ? utf8::split_white_space(*value).size()
                                        : model::text_lists::comma_list_items(*value).size();
          const std::uint64_t min = slot.min.value_or(1);
          if (slot.max && count > *slot.max) {
            add(path, "too_long", fmt::format("Shorten to {} or fewer.", *slot.max),
                static_cast<double>(count), static_cast<double>(*slot.max));
          } else if (count < min) {
            add(path, "too_short", fmt::format("Use at least {}, or leave this out.", min));
          }
          // Independent of the count, so one value can be reported both for its length and for its
          // wording.
          if (is_generic(*value)) add(path, "generic", "Write the real words for this product.");
          break;
        }
      }
    }

    const std::vector<std::uint64_t> listed = json_lines_field(object);
    // The count includes repeated numbers and numbers that match no line.
    if (const auto it = scene.slots.find("lines");
        it != scene.slots.end() && it->second.max && listed.size() > *it->second.max) {
      add(lines_path, "too_many", fmt::format("Pick {} lines or fewer.", *it->second.max),
          static_cast<double>(listed.size()), static_cast<double>(*it->second.max));
    }
    double seconds = 0;
    bool all_found = true;
    for (const std::uint64_t n : listed) {
      // Lines are looked up by their number, not by position in the span.
      const auto line = std::find_if(lines.begin(), lines.end(),
                                     [&](const PhraseLine& l) { return l.line_number == n; });
      if (line == lines.end()) {
        add(lines_path, "no_such_line",
            fmt::format("Line {} doesn't exist: there are {}.", n, lines.size()));
        // With a line unknown, `seconds` is only a partial sum, so the scene's length check below
        // is skipped.
        all_found = false;
        continue;
      }
      auto [held, fresh] = used.try_emplace(n, scene.id);
      if (!fresh) {
        add(lines_path, "line_used_twice",
            fmt::format("Line {} is already in {}: use it once.", n, held->second));
        held->second = scene.id;
      }
      seconds += spoken_seconds(*line, words);
    }
    total += seconds;
    // A scene without lines has no spoken length to judge. Both ends of the scene's range are
    // allowed.
    if (!listed.empty() && all_found) {
      if (seconds > scene.seconds[1]) {
        add(lines_path, "too_long",
            fmt::format("These lines run {} s: use fewer, up to {} s.", fixed(seconds, 1),
                        fixed(scene.seconds[1], 0)),
            round_tenth(seconds), scene.seconds[1]);
      } else if (seconds < scene.seconds[0]) {
        add(lines_path, "too_short",
            fmt::format("These lines run {} s: use a longer line, at least {} s.",
                        fixed(seconds, 1), fixed(scene.seconds[0], 0)));
      }
    }
  }

  // Any earlier issue will change the fill once it is dealt with, so the overall length is judged
  // only on a fill without issues.
  if (issues.empty() && (total < tpl.length_s[0] || total > tpl.length_s[1])) {
    add("scenes", "wrong_length",
        fmt::format("The video would run {} s: aim for {} to {} s.", fixed(total, 0),
                    fixed(tpl.length_s[0], 0), fixed(tpl.length_s[1], 0)),
        round_tenth(total), tpl.length_s[1]);
  }
  return issues;
}

}  // namespace qm_core::catalog::project_template
