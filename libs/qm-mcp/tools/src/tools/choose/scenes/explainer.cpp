/*
 * Rewrites a scene plan so that its steps read as a numbered series with a closing recap. The
 * passes depend on their order: step lists are expanded first, the resulting runs are numbered,
 * and the steps are then collected for the recap. The cut helpers use the same icon-step test to
 * keep such a run together. They expect the expanded list, since their indices refer to positions
 * in it.
 */
#include "tools/choose/scenes/explainer.hpp"

#include <string>
#include <vector>

#include "tools/choose/scenes/decisions.hpp"
#include "tools/choose/facts.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose::scenes {

using nlohmann::json;

namespace {

constexpr const char* kIconStep = "text.explainer.icon_step";
constexpr const char* kHowItWorks = "text.explainer.how_it_works";
constexpr const char* kRecap = "text.explainer.recap";

bool has_id(const json& scene, const char* id) {
  if (!scene.is_object()) return false;
  auto it = scene.find("id");
  return it != scene.end() && it->is_string() && *it == id;
}

// The pointer leads into `scene`, so it must not be used after that scene has been moved or
// changed.
const json* fill_member(const json& scene, const char* key) {
  if (!scene.is_object()) return nullptr;
  auto f = scene.find("fill");
  if (f == scene.end() || !f->is_object()) return nullptr;
  auto it = f->find(key);
  return it == f->end() ? nullptr : &*it;
}

json as_array(const std::vector<std::string>& items) {
  json out = json::array();
  for (const auto& s : items) out.push_back(s);
  return out;
}

}  // namespace

// Takes the list by value and moves scenes out of it; anything but an array comes back as it was.
// Lists of fewer than two collected steps get no recap work.
json expand_explainer_steps(json scenes, bool explainer) {
  if (!scenes.is_array()) return scenes;
  // Expansion: a step list in one icon step becomes one scene per step.
  json expanded = json::array();
  for (json& scene : scenes) {
    if (!has_id(scene, kIconStep)) {
      expanded.push_back(std::move(scene));
      continue;
    }
    std::vector<std::string> steps;
    // "steps" takes precedence over an array in "text". A plain string in "text" is already a
    // single step, so that scene passes through unexpanded.
    if (const json* s = fill_member(scene, "steps")) {
      steps = json_items_of(*s);
    } else if (const json* t = fill_member(scene, "text"); t && t->is_array()) {
      steps = json_items_of(*t);
    }
    if (steps.empty()) {
      expanded.push_back(std::move(scene));
      continue;
    }
    const json* icons_value = fill_member(scene, "icons");
    const std::vector<std::string> icons =
        icons_value ? json_items_of(*icons_value) : std::vector<std::string>{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
      json fill = {{"text", steps[i]}};
      // Icons pair with steps by position, and steps beyond the last icon get none: three steps
      // with two icons leave the third without.
      if (i < icons.size()) fill["icon"] = icons[i];
      expanded.push_back(json{{"id", kIconStep}, {"role", "steps"}, {"fill", std::move(fill)}});
    }
  }
  scenes = std::move(expanded);

  // Numbering: each run of icon steps counts from 1.
  for (std::size_t i = 0; i < scenes.size();) {
    if (!has_id(scenes[i], kIconStep)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < scenes.size() && has_id(scenes[end], kIconStep)) ++end;
    const std::size_t run = end - i;
    // A run of three gets places 1, 2 and 3, each of 3. A scene without an object as its fill gets
    // no numbers but still takes up a place, and any other scene in between starts the count
    // again.
    for (std::size_t k = i; k < end; ++k) {
      auto f = scenes[k].find("fill");
      if (f == scenes[k].end() || !f->is_object()) continue;
      (*f)["place"] = k - i + 1;
      (*f)["of"] = run;
    }
    i = end;
  }

  // Collection.
  std::vector<std::string> steps;
  // Icons are gathered only from how-it-works scenes, while steps come from both kinds. The counts
  // can therefore differ, and the recap takes icons only when they are equal, so that none lands
  // beside the wrong step.
  std::vector<std::string> icons;
  for (const json& scene : scenes) {
    if (has_id(scene, kIconStep)) {
      if (const json* t = fill_member(scene, "text"); t && t->is_string())
        steps.push_back(t->get<std::string>());
    } else if (has_id(scene, kHowItWorks)) {
      if (const json* s = fill_member(scene, "steps"))
        for (auto& item : json_items_of(*s)) steps.push_back(std::move(item));
      if (const json* c = fill_member(scene, "icons"))
        for (auto& item : json_items_of(*c)) icons.push_back(std::move(item));
    }
  }
  if (steps.size() < 2) return scenes;

  // Recap.
  const bool icons_match = icons.size() == steps.size();
  // Only blanks that the first usable recap leaves empty are filled; its own steps and text stay.
  // The early return keeps a second recap from being added.
  for (json& scene : scenes) {
    if (!has_id(scene, kRecap)) continue;
    auto f = scene.find("fill");
    if (f == scene.end() || !f->is_object()) continue;
    json& fill = *f;
    if (!fill.contains("steps") || json_items_of(fill["steps"]).empty()) {
      fill["steps"] = as_array(steps);
      if (icons_match) fill["icons"] = as_array(icons);
    }
    const json* t = fill_member(scene, "text");
    if (!t || !t->is_string() || text::trim(t->get_ref<const std::string&>()).empty())
      fill["text"] = first_then_last(steps);
    return scenes;
  }
  if (!explainer) return scenes;
  json fill = {{"text", first_then_last(steps)}, {"steps", as_array(steps)}};
  if (icons_match) fill["icons"] = as_array(icons);
  json recap = {{"id", kRecap}, {"role", "recap"}, {"fill", std::move(fill)}};
  // The recap goes in front of a closing "cta" scene so that the call to action remains last. The
  // object check comes first because `value` throws on other types.
  const bool ends_in_cta =
      !scenes.empty() && scenes.back().is_object() && scenes.back().value("role", json()) == "cta";
  if (ends_in_cta)
    scenes.insert(scenes.end() - 1, std::move(recap));
  else
    scenes.push_back(std::move(recap));
  return scenes;
}

// Both limits are tested, so a `count` larger than the list can't lead to a read past its end.
bool icon_steps_joined(const json& scenes, std::size_t count, std::size_t i) {
  if (i + 1 >= count || !scenes.is_array() || i + 1 >= scenes.size()) return false;
  return has_id(scenes[i], kIconStep) && has_id(scenes[i + 1], kIconStep);
}

// For hook, step, step, cta and an end of 3, repeated calls return cuts 0 and 2 and skip 1. The
// caller's cursor carries the progress, so no cut is returned twice. If `scenes` isn't an array,
// no cut counts as joined.
std::optional<std::size_t> next_separable_cut(const json& scenes, std::size_t& cursor,
                                              std::size_t end) {
  while (cursor < end) {
    const std::size_t cut = cursor++;
    if (!icon_steps_joined(scenes, scenes.is_array() ? scenes.size() : 0, cut)) return cut;
  }
  return std::nullopt;
}

}  // namespace qm_mcp::choose::scenes
