/*
 * Checks a scene plan against the catalogue and the brief and reports problems as a list of fixes,
 * leaving the plan untouched. Scenes and their extras are flattened into one list of entries, so
 * both go through the same loop. Each entry is looked up by id, tested against the rules for its
 * kind of item, and then has its blanks checked one by one. Checks go on after a problem, so one
 * entry can yield several fixes; only an unknown id or a saved preset ends its turn early.
 */
#include "tools/choose/scenes/scene_check.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/choose/scenes/brief_checks.hpp"
#include "tools/choose/scenes/decisions.hpp"
#include "tools/choose/blanks.hpp"
#include "tools/choose/facts.hpp"
#include "tools/choose/items.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose::scenes {

namespace catalog = qm_core::catalog::presets;
namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

// Each fix names the place ("scenes[2].fill.title"), a fixed problem code and the advice in words.
// `fixes` must be an array or null for the append to work.
void add_fix(json& fixes, std::string slot, std::string problem, std::string what) {
  fixes.push_back(
      json{{"do", std::move(what)}, {"problem", std::move(problem)}, {"slot", std::move(slot)}});
}

bool blank_text(const std::string& t) { return utf8::trim_white_space(t).empty(); }

// A non-empty array, or a text that is not blank.
bool filled(const json* v) {
  if (!v) return false;
  if (v->is_array()) return !v->empty();
  if (v->is_string()) return !blank_text(v->get_ref<const std::string&>());
  return false;
}

// Returns null when there is no fill object. `member_of` accepts that null, so the two can be
// chained without a test in between.
const json* fill_of(const json& entry) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find("fill");
  return it != entry.end() && it->is_object() ? &*it : nullptr;
}

const json* member_of(const json* object, const std::string& key) {
  if (!object) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

// Keeps only the part of each offered entry before its first space; an entry without a space is
// kept whole.
std::string joined_names(const std::vector<std::string>& offered) {
  std::string out;
  for (const std::string& o : offered) {
    if (!out.empty()) out += ", ";
    out += o.substr(0, o.find(' '));
  }
  return out;
}

// Whole numbers lose their decimals, so that 30.0 is compared with the brief as "30"; 2.5 stays
// "2.5". Infinite, NaN and very large values take the general format.
std::string plain_number(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15) return fmt::format("{:.0f}", v);
  return fmt::format("{}", v);
}

// One scene or extra to check. `value` points into the caller's scene list, which must stay
// unchanged while entries are in use. An extra carries the index of its parent scene.
struct Entry {
  std::string slot;
  std::size_t scene = 0;
  bool extra = false;
  const json* value = nullptr;
};

}  // namespace

// Walks the blanks the item defines, not the keys of the fill, so missing ones are noticed; a null
// `fill` makes them all absent. Blanks that are neither words nor a counter's number are skipped.
// Fixes are appended to `fixes`, and one blank can get several.
void check_item_blanks(const std::string& slot, const catalog::PresetEntry& item, const json* fill,
                       std::string_view brief, const qm_core::model::project::Aspect& aspect,
                       bool subject_mode, json& fixes) {
  const std::string empty_advice =
      subject_mode ? "Write it: accurate, widely known facts about the subject are fine; facts "
                     "about the person only if they gave them. Or \"\" to leave it empty."
                   : "Give it real words, or \"\" to leave it empty. Never invent facts.";
  const std::string items_advice =
      subject_mode ? "Give it real items: for the subject, accurate, widely known points about "
                     "it. Or pick another item."
                   : "This needs real items from the person. If you have none, pick another item.";
  const std::string lowered_brief = text::lower(brief);
  const auto shown = shown_text_blanks(item, aspect);
  for (const auto& value : item.values) {
    const bool words_kind = value.kind == "text" || value.kind == "list";
    const bool number_blank = slot_is_counter_number(value);
    if (!words_kind && !number_blank) continue;
    const std::string& n = value.name;
    const std::string at = slot + ".fill." + n;
    const json* v = member_of(fill, n);
    const json& d = value.default_value.get();
    // A null or blank default marks a blank that may be left out. With a real default, leaving it
    // out is reported, since the advice asks for words or an explicit "".
    const bool has_default =
        !d.is_null() && !(d.is_string() && blank_text(d.get_ref<const std::string&>()));
    // A blank that this aspect doesn't show needs no words, so its other checks are skipped. Only
    // text that would be lost is reported.
    if (words_kind && std::find(shown.begin(), shown.end(), n) == shown.end()) {
      if (v && v->is_string() && !blank_text(v->get_ref<const std::string&>()))
        add_fix(fixes, at, "not_shown",
                "This shape doesn't show this blank, so those words would be lost. Put them in "
                "another blank, or pick another item.");
      continue;
    }
    if (has_default && !v) add_fix(fixes, at, "missing", empty_advice);
    // Unlike a text blank, a list with a default can't be emptied on purpose: [] and "" are both
    // reported here. An absent list was already handled as missing.
    if (value.kind == "list" && has_default && v &&
        ((v->is_array() && v->empty()) ||
         (v->is_string() && blank_text(v->get_ref<const std::string&>()))))
      add_fix(fixes, at, "empty_list", items_advice);
    // One bad element is enough for a single fix on the whole list: ["Type a name", 5] is reported
    // once.
    if (value.kind == "list" && v && v->is_array() && !v->empty()) {
      const bool bad = std::any_of(v->begin(), v->end(), [](const json& e) {
        return !e.is_string() || blank_text(e.get_ref<const std::string&>());
      });
      if (bad)
        add_fix(fixes, at, "items_not_words",
                "Each item is its own line of words, as a string: [\"You type a name\", \"A "
                "resolver finds its IP\"]. Not numbers, not empty.");
    }
    // Compares single texts and numbers with the brief; arrays are not compared. An empty brief
    // offers nothing to compare with, so the check is left out.
    if (!brief.empty() && v && (v->is_string() || v->is_number())) {
      const std::string words =
          v->is_string() ? v->get<std::string>() : plain_number(v->get<double>());
      static const std::set<std::string> figure_names{"stat", "value", "values", "number",
                                                      "was",  "now",   "from"};
      // A blank counts as a figure by its name, by a statistic in its words, or by being a
      // counter's number. This matters only in subject mode.
      const bool figure = figure_names.contains(n) || has_stat_claim(words) || number_blank;
      for (const std::string& token : fact_words_missing_from(words, lowered_brief)) {
        // Outside subject mode, each fact word missing from the brief is reported. In subject mode
        // general knowledge is allowed, so only words with a digit in a figure blank are: a
        // missing "73%" in "stat" is reported, a missing place name is not.
        if (!subject_mode) {
          add_fix(fixes, at, "not_in_brief",
                  fmt::format("\"{}\" isn't in the brief. Take it out, or pick another item; "
                              "never add facts.",
                              token));
        } else if (figure && std::any_of(token.begin(), token.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
          add_fix(fixes, at, "not_in_brief",
                  fmt::format("\"{}\" isn't in the brief. Take the figure out and say it without "
                              "one: a statistic you can't source is often wrong.",
                              token));
        }
      }
    }
    if (n == "steps" && v &&
        (item.id == "text.explainer.recap" || item.id == "text.explainer.how_it_works")) {
      // The steps are split as the builder's other code does it, so a text with commas is measured
      // step by step. Eight words pass and nine don't; one fix covers the blank however many steps
      // are too long.
      const auto steps = json_items_of(*v);
      const bool long_step = std::any_of(steps.begin(), steps.end(), [](const std::string& s) {
        return utf8::split_white_space(s).size() > 8;
      });
      if (long_step)
        add_fix(fixes, at, "too_long",
                "Each step is a label under its icon: 8 words or fewer (\"DNS finds the IP\").");
    }
    // The limit counts characters, not bytes, so accented letters don't use it up faster. It
    // applies to strings only.
    if (v && v->is_string() && value.max &&
        static_cast<double>(text::char_count(v->get_ref<const std::string&>())) > *value.max)
      add_fix(fixes, at, "too_long", fmt::format("Shorten to {:.0f} characters.", *value.max));
  }
}

// Returns an empty array when nothing needs fixing, and also when `scenes` isn't an array. Fixes
// follow the order of the scenes, with each extra right after its scene.
json check_scenes(const json& scenes, std::string_view brief,
                  const qm_core::model::project::Aspect& aspect, bool subject_mode,
                  const std::vector<presets::SavedPreset>& saved) {
  json fixes = json::array();
  if (!scenes.is_array()) return fixes;
  std::size_t extras = 0;
  for (const json& s : scenes)
    if (s.is_object() && s.contains("extra")) ++extras;
  // The limit covers the whole video, so this is one fix on "scenes" rather than one for each
  // extra.
  if (extras > 2)
    add_fix(fixes, "scenes", "too_many_extras", "At most 2 extras in a video. Take the rest out.");

  std::vector<Entry> entries;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const json& s = scenes[i];
    entries.push_back({fmt::format("scenes[{}]", i), i, false, &s});
    if (s.is_object() && s.contains("extra"))
      entries.push_back({fmt::format("scenes[{}].extra", i), i, true, &s.at("extra")});
  }

  // Maps each trimmed, lower-case text to the scene that said it last. It is shared by all
  // entries, as is `used`, which holds the catalogue ids met so far.
  std::map<std::string, std::size_t> seen;
  std::set<std::string> used;
  for (const Entry& e : entries) {
    const json* fill = fill_of(*e.value);
    // Repeated words (the fill's members come in sorted key order).
    if (fill) {
      for (const auto& [key, value] : fill->items()) {
        if (!value.is_string()) continue;
        const std::string said = text::lower(text::trim(value.get_ref<const std::string&>()));
        // Texts under three words may recur, so a short label such as "Step one" isn't reported.
        if (utf8::split_white_space(said).size() < 3) continue;
        auto it = seen.find(said);
        // A scene and its own extra share an index and may repeat each other. If scenes[0] and
        // scenes[2] match, the fix sits on scenes[2] and says "Scene 1", since the message counts
        // from one.
        if (it != seen.end() && it->second != e.scene)
          add_fix(fixes, e.slot, "same_words_twice",
                  fmt::format("Scene {} already says this. Say something new here, or leave the "
                              "scene out.",
                              it->second + 1));
        seen[said] = e.scene;
      }
    }
    const json* id_value = e.value->is_object() ? member_of(e.value, "id") : nullptr;
    // A missing id or one that isn't text becomes an empty string and goes through the same
    // lookups.
    const std::string id = id_value && id_value->is_string() ? id_value->get<std::string>() : "";
    // Saved presets are not catalogue items, so only their existence and the names of their blanks
    // are checked. The `continue` below skips the catalogue rules, including the one against using
    // an item twice.
    if (id.size() >= 6 && id.starts_with("saved:")) {
      const auto preset = find_saved_preset(id, saved);
      if (!preset) {
        add_fix(fixes, e.slot, "unknown_item",
                "No saved preset by that name. Use an id from presets_choose.");
      } else if (fill) {
        std::string names;
        for (const auto& var : preset->preset.variables)
          names += (names.empty() ? "" : ", ") + var.name;
        for (const auto& [key, _] : fill->items()) {
          const auto& vars = preset->preset.variables;
          if (std::none_of(vars.begin(), vars.end(), [&](const auto& v) { return v.name == key; }))
            add_fix(fixes, e.slot + ".fill." + key, "unknown_blank",
                    "This preset's blanks are: " + names + ".");
        }
      }
      continue;
    }
    // The checks below read the item's fields, so an id that isn't found has to end this entry
    // here.
    const catalog::PresetEntry* item = catalog::find(id);
    if (!item) {
      add_fix(fixes, e.slot, "unknown_item", "Use an id from presets_choose.");
      continue;
    }
    // Size decides the place: items of these two groups may only be extras, and others may only be
    // scenes. The two tests below are the two ways to get that wrong.
    const bool small = item->group == "Chips" || item->group == "Small elements";
    if (e.extra && !small)
      add_fix(fixes, e.slot, "not_an_extra",
              "An extra is a small item: use an id from presets_choose {role: \"extra\"}.");
    if (!e.extra && small)
      add_fix(fixes, e.slot, "too_small_for_a_scene",
              fmt::format("{} is too small to carry a scene. Pick a scene item and put this in "
                          "its `extra`.",
                          item->name));
    // The insert also records the id, so it has to come first in the condition. Scenes and extras
    // share the set. Icon steps are exempt because an explainer uses one for each step.
    if (!used.insert(item->id).second && item->id != "text.explainer.icon_step")
      add_fix(fixes, e.slot, "used_twice",
              "Use a different item for each scene: presets_choose has more.");
    if (item->where_ != "playhead")
      add_fix(
          fixes, e.slot, "not_a_scene",
          fmt::format("{} works on a layer or a cut, not as a scene. Pick another.", item->name));
    if (item->needs)
      add_fix(fixes, e.slot, "needs_person",
              "scenes_build is for scenes without footage. For a person on camera, use "
              "project_template_build.");
    const auto offered = item_fill(*item, aspect);
    // A number or a boolean counts as content here; only null, an empty array and blank text
    // don't. An item that offers no blanks can't be empty in this sense and passes without a fill.
    bool any_words = false;
    if (fill)
      for (const auto& [_, value] : fill->items())
        if (!value.is_null() && !(value.is_array() && value.empty()) &&
            !(value.is_string() && blank_text(value.get_ref<const std::string&>())))
          any_words = true;
    if (!any_words && !offered.empty())
      add_fix(fixes, e.slot, "empty_scene",
              "This scene has no words, so it would be blank. Give it real words, or leave the "
              "scene out.");
    // A slider is satisfied by either picture, while the other shapes need both. With only "after"
    // given, an id ending in ".slider" passes and another one is reported.
    if (item->id.starts_with("graphic.before_after.")) {
      const bool b = filled(member_of(fill, "before"));
      const bool a = filled(member_of(fill, "after"));
      const bool slider = item->id.ends_with(".slider");
      if (!((slider && (b || a)) || (!slider && b && a)))
        add_fix(fixes, e.slot + ".fill", "needs_clips",
                "Give `before` and `after` a real clip or picture from media_overview. No two "
                "versions to show: use another item.");
    }
    if (item->id.starts_with("graphic.gallery.") && item_needs_pictures(*item) &&
        !filled(member_of(fill, "pictures")))
      add_fix(fixes, e.slot + ".fill.pictures", "needs_pictures",
              "Give it pictures or videos from media_overview, or pick another item.");
    // The comment must occur in the brief as one unbroken piece, ignoring case and outer spaces.
    // Changed punctuation or a dropped word is enough to fail it.
    if (!brief.empty() && item->id.starts_with("graphic.comment.")) {
      const json* comment = member_of(fill, "comment");
      if (comment && comment->is_string() && !blank_text(comment->get_ref<const std::string&>())) {
        const std::string quoted = text::lower(text::trim(comment->get_ref<const std::string&>()));
        if (text::lower(brief).find(quoted) == std::string::npos)
          add_fix(fixes, e.slot + ".fill.comment", "invented_comment",
                  "Quote a real comment word for word from the person's request. None given: "
                  "use another item.");
      }
    }
    // Catches a button that was given as blank text, which the general check accepts as a
    // deliberate "". A button left out altogether is not reported at this point.
    if (item->id.starts_with("graphic.cta.")) {
      const json* button = member_of(fill, "button");
      if (button && button->is_string() && blank_text(button->get_ref<const std::string&>()))
        add_fix(fixes, e.slot + ".fill.button", "empty_button",
                "Give the button the person's call to action, or pick an ending without one.");
    }
    // This goes the opposite way to the blank check below: it starts from the keys of the fill and
    // finds those the item doesn't define, such as a misspelt name.
    if (fill) {
      for (const auto& [key, _] : fill->items()) {
        const bool known = std::any_of(item->values.begin(), item->values.end(),
                                       [&](const auto& v) { return v.name == key; });
        if (!known)
          add_fix(fixes, e.slot + ".fill." + key, "unknown_blank",
                  "This item's blanks are: " + joined_names(offered) + ".");
      }
    }
    // Runs even without a fill, so that an entry with nothing filled in still gets a fix for each
    // shown blank that has a default.
    check_item_blanks(e.slot, *item, fill, brief, aspect, subject_mode, fixes);
  }
  return fixes;
}

}  // namespace qm_mcp::choose::scenes
