// `preset_variables_set`: new values by name for something put in from a preset. A saved
// preset's layers change only where a variable sets them; a catalogue item is updated in place
// when only words, fonts or colours change on layers edited by hand, and rebuilt otherwise.
#include "commands/preset/items.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_values.hpp"
#include "qm/core/model/clip/clip_steps.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/preset/variables.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_core::commands::preset {

// Gives nothing when "size" is missing or isn't a number; the range is left to the caller.
std::optional<double> preset_field_size(const JsonObject& reading) {
  const auto v = reading.find("size");
  if (v == reading.end() || !v->second.get().is_number()) return std::nullopt;
  return v->second.get().get<double>();
}

// A reading that failed counts as one without a size, so its error is dropped here.
std::optional<double> preset_field_size(const std::expected<JsonObject, CoreError>& reading) {
  return reading ? preset_field_size(*reading) : std::nullopt;
}

namespace {

using nlohmann::json;
namespace mp = model::preset;

// A given value after checking: `text` is the form stored in the binding, and `media` is set only
// for variables of the Media kind.
struct Kept {
  std::string text;
  std::optional<MediaId> media;
};

// Works in two passes. The first checks each given value and turns it into text, the second edits
// the layers, so one unknown name or bad value fails the call before any change is collected.
Result set_saved_variables(const Project& project, const std::vector<const Clip*>& layers,
                           const apply::PresetVariablesSet& args) {
  std::map<std::string, Kept> kept;
  for (const auto& [name, given] : args.values) {
    // Several layers may bind the same name; the first binding found supplies the kind and limits
    // the value is checked against.
    const mp::VarBinding* binding = nullptr;
    for (const Clip* c : layers) {
      for (const auto& b : c->preset_vars)
        if (b.name == name) {
          binding = &b;
          break;
        }
      if (binding) break;
    }
    if (!binding) {
      std::vector<std::string> names;
      for (const Clip* c : layers)
        for (const auto& b : c->preset_vars)
          if (std::find(names.begin(), names.end(), b.name) == names.end()) names.push_back(b.name);
      return std::unexpected(CoreError::invalid(fmt::format(
          "this preset has no variable \"{}\" (it has: {})", name, fmt::join(names, ", "))));
    }
    // Bindings hold text, so true becomes "true" and 1.5 becomes "1.5"; null, lists and objects
    // are refused.
    const json& v = given.get();
    std::string text;
    if (v.is_string())
      text = v.get<std::string>();
    else if (v.is_boolean())
      text = v.get<bool>() ? "true" : "false";
    else if (v.is_number())
      text = v.dump();
    else
      return std::unexpected(
          CoreError::invalid(fmt::format("\"{}\" needs words, a number or true/false", name)));
    if (auto ok = mp::check_value(name, binding->kind, binding->max, binding->range,
                                  binding->options, text);
        !ok)
      return std::unexpected(std::move(ok.error()));
    std::optional<MediaId> media;
    if (binding->kind == mp::VarKind::Media) {
      for (const auto& m : project.media)
        if (m.id.to_string() == text) media = m.id;
      if (!media)
        return std::unexpected(CoreError::invalid(
            fmt::format("\"{}\" needs the id of a picture or video in the project", name)));
    }
    kept.emplace(name, Kept{std::move(text), media});
  }

  edit::ChangeList out;
  for (const Clip* c : layers) {
    const auto differs = [&](const mp::VarBinding& b) {
      const auto k = kept.find(b.name);
      return k != kept.end() && b.value != k->second.text;
    };
    // Layers whose values stay the same are skipped before the edit check, so one that can't be
    // edited blocks the call only if it would really change.
    if (std::none_of(c->preset_vars.begin(), c->preset_vars.end(), differs)) continue;
    if (auto e = project.timeline.clip_for_edit(c->id); !e) return std::unexpected(e.error());
    Clip after = *c;
    // `write_field` gets the whole clip, so the writes wait until the loop over that clip's own
    // `preset_vars` is done. The pointers into `kept` stay valid because the map no longer
    // changes.
    std::vector<std::pair<mp::VarField, const Kept*>> writes;
    for (auto& b : after.preset_vars)
      if (differs(b)) {
        const Kept& k = kept.at(b.name);
        b.value = k.text;
        writes.emplace_back(b.field, &k);
      }
    for (const auto& [field, k] : writes) mp::write_field(after, field, k->text, k->media);
    edit::push_clip_changed(out, *c, std::move(after));
  }
  return out;
}

// The n-th layer on the same track as the n-th current one.
const Clip* counterpart(std::span<const Clip> current, std::size_t i, std::span<const Clip> built) {
  // Counts the earlier layers on the same track, then walks the built ones down to that count. For
  // tracks A, B, B and i = 2, n is 1, so the second built layer on B is returned; with fewer
  // there, null.
  std::size_t n = 0;
  for (std::size_t j = 0; j < i; ++j) n += current[j].track == current[i].track;
  for (const Clip& b : built)
    if (b.track == current[i].track && n-- == 0) return &b;
  return nullptr;
}

// A layer's JSON value at `path`, made when missing.
json* at_path(json& root, const JsonPath& path) {
  json* at = &root;
  for (const json& seg : path) {
    if (seg.is_string()) {
      if (!at->is_object()) return nullptr;
      // A missing key is inserted as null, and null is not an object, so only the last step of a
      // path can be made; a missing parent ends in nullptr. Arrays are never extended.
      at = &(*at)[seg.get<std::string>()];
    } else {
      const auto i = seg.get<std::size_t>();
      if (!at->is_array() || i >= at->size()) return nullptr;
      at = &(*at)[i];
    }
  }
  return at;
}

// What the design changed between two builds, put on the current layer; its identity, timing,
// placement in the item and reference stay its own.
std::optional<Clip> take_design_change(const Clip& current, const Clip& old_built,
                                       const Clip& new_built) {
  // Removed from both builds before comparing, so these fields can't show up as design changes and
  // overwrite the layer's own.
  static const std::set<std::string> identity{"id",    "track",      "lane_index", "start",
                                              "group", "preset_ref", "duration",   "flex"};
  json a = rec::to_tree(old_built);
  json b = rec::to_tree(new_built);
  for (const std::string& k : identity) {
    a.erase(k);
    b.erase(k);
  }
  JsonPath path;
  std::vector<JsonPath> changed;
  collect_changed_paths(a, b, path, changed);
  json c = rec::to_tree(current);
  // Only paths that differ between the builds are written, so hand edits elsewhere survive: if the
  // design goes from red to blue at size 40 and the layer was resized to 55, it ends up blue at
  // 55.
  for (const JsonPath& p : changed) {
    const json* from = at_path(b, p);
    json* to = at_path(c, p);
    if (!to) continue;
    // A field the new build no longer has is written as null rather than left at its old value.
    if (from && !from->is_null())
      *to = *from;
    else
      *to = nullptr;
  }
  // The patched tree may no longer read as a clip; the caller then falls back to a full rebuild.
  auto read = rec::from_tree<Clip>(std::move(c));
  if (!read) return std::nullopt;
  return std::move(*read);
}

Result scaled_item(const std::vector<Clip>& layers, float r, const JsonObject& values) {
  float left = 0, top = 0, right = 0, bottom = 0;
  // The first layer seeds the box; starting from zero would stretch it to the canvas origin.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const auto& t = layers[i].transform;
    left = i ? std::min(left, t.x) : t.x;
    top = i ? std::min(top, t.y) : t.y;
    right = i ? std::max(right, t.x + t.width) : t.x + t.width;
    bottom = i ? std::max(bottom, t.y + t.height) : t.y + t.height;
  }
  const float cx = (left + right) / 2;
  const float cy = (top + bottom) / 2;
  edit::ChangeList out;
  for (const Clip& c : layers) {
    Clip after = c;
    auto& t = after.transform;
    // Position scales about the shared centre and width about nothing, which keeps the layers'
    // arrangement. With a box from 0.2 to 0.6 and r = 1.5, the centre is 0.4, x 0.2 moves to 0.1
    // and the right edge to 0.7.
    t.x = cx + r * (t.x - cx);
    t.y = cy + r * (t.y - cy);
    t.width *= r;
    t.height *= r;
    if (after.content)
      if (auto* text = std::get_if<model::clip::TextContent>(&*after.content)) text->size *= r;
    // The reference must record the new size, or the next call would work out its ratio from the
    // old one.
    if (after.preset_ref) after.preset_ref->values = values;
    if (!(after == c)) edit::push_clip_changed(out, c, std::move(after));
  }
  return out;
}

// Tries the gentlest way first: no change for equal values, then scaling for a new size, then
// patching retyped layers in place. Whatever doesn't fit these goes to `rebuild_catalogue_item`.
Result set_item_values(const Project& project, const apply::PresetVariablesSet& args,
                       const catalog::presets::Catalogue& catalogue) {
  const auto full = [&]() {
    return rebuild_catalogue_item(project, args, project.aspect, catalogue);
  };
  auto item = preset_item_layers(project.timeline.clips, args.clip_id);
  if (!item) return std::unexpected(std::move(item.error()));
  const std::vector<Clip>& layers = item->layers;
  const Clip* holder = nullptr;
  for (const Clip& c : layers)
    if (c.preset_ref) {
      holder = &c;
      break;
    }
  const PresetEntry* entry = holder ? catalogue.find(holder->preset_ref->id) : nullptr;
  // The rebuild looks up holder and entry again and returns the fitting error for whichever is
  // missing.
  if (!entry) return full();

  JsonObject old_values = holder->preset_ref->values;
  catalog::presets::extract_undeclared_preset_values(*entry, old_values);
  JsonObject new_values = old_values;
  // Names not given keep their stored value.
  for (const auto& [k, v] : args.values) new_values.insert_or_assign(k, v);
  for (const Clip& c : layers)
    if (auto e = project.timeline.clip_for_edit(c.id); !e) return std::unexpected(e.error());

  std::vector<std::string> changed;
  for (const auto& [k, v] : new_values)
    if (const auto o = old_values.find(k);
        o == old_values.end() || !rec::json_equal(o->second.get(), v.get()))
      changed.push_back(k);
  for (const auto& [k, v] : old_values)
    if (!new_values.contains(k)) changed.push_back(k);
  // The same values again: nothing to rebuild.
  if (changed.empty()) return edit::ChangeList{};

  // A new size alone scales the layers about the middle of their joint box.
  const auto size_under = [&](const JsonObject& values) -> double {
    // The stored size wins, then the catalogue's default; 0 means neither exists and rules out
    // scaling below.
    if (const auto size = preset_field_size(values)) return *size;
    for (const auto& d : entry->values)
      if (d.name == "size" && d.default_value.get().is_number())
        return d.default_value.get().get<double>();
    return 0;
  };
  if (model::clip::only_size_changed(changed)) {
    const double old_size = size_under(old_values);
    const double new_size = size_under(new_values);
    // Going from 40 to 60 gives a ratio of 1.5. Without two positive sizes and a finite ratio, the
    // call carries on with the checks below.
    if (old_size > 0 && new_size > 0 && std::isfinite(new_size / old_size))
      return scaled_item(layers, static_cast<float>(new_size / old_size), new_values);
  }

  const auto kind_of = [&](const std::string& name) -> const std::string* {
    for (const auto& v : entry->values)
      if (v.name == name) return &v.kind;
    return nullptr;
  };
  const bool looks_only = std::all_of(changed.begin(), changed.end(), [&](const std::string& n) {
    const std::string* k = kind_of(n);
    // A name the entry doesn't declare has no kind, so it forces a rebuild.
    return k && (*k == "text" || *k == "font" || *k == "color" || *k == "colour");
  });
  if (!looks_only) return full();

  Time start = layers.front().start;
  for (const Clip& c : layers) start = std::min(start, c.start);
  const auto& target = holder->preset_ref->target;
  // Building with the old values shows what the design itself produced, the baseline for spotting
  // hand edits and for the later patch.
  auto old_build = expand_item_clips(project, layers, *entry, old_values, target, start);
  if (!old_build) return std::unexpected(std::move(old_build.error()));
  bool retyped = false;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const Clip* o = counterpart(layers, i, *old_build);
    const std::string* ct = layer_text(layers[i]);
    const std::string* ot = o ? layer_text(*o) : nullptr;
    if (ct && ot && *ct != *ot) retyped = true;
  }
  // Only differing words count as a hand edit here; without any, nothing typed needs protecting
  // and the item is rebuilt.
  if (!retyped) return full();
  auto new_build = expand_item_clips(project, layers, *entry, new_values, target, start);
  if (!new_build) return std::unexpected(std::move(new_build.error()));
  // Layers are paired by their order within a track, which a different number of layers could
  // shift.
  if (new_build->size() != old_build->size()) return full();

  edit::ChangeList out;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const Clip* o = counterpart(layers, i, *old_build);
    const Clip* n = counterpart(layers, i, *new_build);
    // A layer with no partner in either build, such as an extra one on its track, can't be
    // patched; the changes gathered so far are dropped for a rebuild.
    if (!o || !n) return full();
    auto merged = take_design_change(layers[i], *o, *n);
    if (!merged) return full();
    // `take_design_change` leaves the reference alone, so the new values are stored here.
    if (merged->preset_ref) merged->preset_ref->values = new_values;
    if (!(*merged == layers[i])) edit::push_clip_changed(out, layers[i], std::move(*merged));
  }
  return out;
}

}  // namespace

// A clip with a preset reference is a catalogue item. Otherwise its whole group is searched for
// variable bindings: with any, it is treated as a saved preset.
Result set_preset_variables(const Project& project, const apply::PresetVariablesSet& args,
                            const catalog::presets::Catalogue& catalogue) {
  const Clip* clip = project.timeline.find_clip(args.clip_id);
  if (!clip) return std::unexpected(CoreError::not_found("clip", args.clip_id));
  if (clip->preset_ref) return set_item_values(project, args, catalogue);
  std::vector<const Clip*> layers;
  if (!clip->group)
    layers.push_back(clip);
  else
    layers = model::clip::clips_of_group(project.timeline.clips, clip->group->id);
  const bool bound = std::any_of(layers.begin(), layers.end(),
                                 [](const Clip* c) { return !c->preset_vars.empty(); });
  // The reference may sit on another layer of the item, so a clip without one still goes the
  // catalogue way, which finds the holder or reports an error.
  if (!bound) return set_item_values(project, args, catalogue);
  return set_saved_variables(project, layers, args);
}

}  // namespace qm_core::commands::preset

namespace qm_core::commands::preset::apply {

Result run(const Project& project, const PresetVariablesSet& args) {
  return preset::set_preset_variables(project, args, catalog::presets::builtin());
}

}  // namespace qm_core::commands::preset::apply
