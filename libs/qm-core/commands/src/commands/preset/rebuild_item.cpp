// A catalogue item built again with changed values and put back in place of its layers: ids,
// lanes, the enclosing group and what was changed by hand carry over; layers added by hand stay
// and layers deleted by hand stay deleted.
#include "commands/preset/items.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "logic/group_lists.hpp"
#include "qm/core/catalog/preset_values.hpp"
#include "qm/core/model/clip/clip_steps.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::preset {

namespace {

using model::clip::TrackKind;

bool picture_track(TrackKind t) { return t <= TrackKind::Effects; }

std::string lowered(std::string_view s) {
  return model::clip::apply_case(std::string(text::utf8::trim_white_space(s)),
                                 model::clip::TextCase::lower);
}

bool has_id(std::span<const Clip> list, const ClipId& id) {
  return std::any_of(list.begin(), list.end(), [&](const Clip& c) { return c.id == id; });
}

// An item inside a larger group keeps that group's levels and layout.
std::optional<model::clip::ClipGroup> enclosing_group(const Project& project,
                                                      const std::vector<Clip>& layers,
                                                      std::size_t depth) {
  if (layers.empty() || !layers.front().group) return std::nullopt;
  const GroupId outer = layers.front().group->id;
  const auto sharing =
      std::count_if(project.timeline.clips.begin(), project.timeline.clips.end(),
                    [&](const Clip& c) { return c.group && c.group->id == outer; });
  if (depth != 0 || static_cast<std::size_t>(sharing) > layers.size()) return layers.front().group;
  return std::nullopt;
}

// The item's layers with their groups as seen from the item's own level.
std::vector<Clip> seen_from_item(const std::vector<Clip>& layers,
                                 const std::optional<model::clip::ClipGroup>& kept,
                                 std::size_t depth) {
  std::vector<Clip> prepared = layers;
  if (kept && depth > 0 && depth <= kept->parts.size()) {
    const GroupId own = kept->parts[depth - 1].id;
    for (Clip& c : prepared)
      if (c.group)
        if (auto seen = c.group->as_seen_from(own)) c.group = std::move(*seen);
  }
  return prepared;
}

// The layers as compared with the design: words the new values replace don't count as typed
// by hand where the design showed them.
std::vector<Clip> compared_with_design(const std::vector<Clip>& layers,
                                       const std::vector<Clip>& old_rebuild,
                                       const JsonObject& new_values, const JsonObject& old_values) {
  std::set<std::string> replaced;
  for (const auto& [k, v] : new_values)
    if (const auto o = old_values.find(k); o != old_values.end() && o->second.get().is_string())
      replaced.insert(lowered(o->second.get().get<std::string>()));
  std::vector<std::pair<std::uint32_t, std::string>> shown_texts;
  for (const Clip& o : old_rebuild)
    if (const std::string* shown = o.flex ? layer_text(o) : nullptr;
        shown && replaced.contains(lowered(*shown)))
      shown_texts.emplace_back(o.flex->slot, *shown);
  return model::clip::slot_texts_applied(layers, shown_texts);
}

// Layers deleted by hand stay deleted: the new ones they stand for go, the rest laid out again.
void drop_deleted_by_hand(std::vector<Clip>& news, const ItemPairing& pairs, float canvas_w,
                          float canvas_h) {
  if (pairs.deleted_by_hand.empty()) return;
  std::vector<Clip> kept_new;
  for (std::size_t i = 0; i < news.size(); ++i)
    if (std::find(pairs.deleted_by_hand.begin(), pairs.deleted_by_hand.end(), i) ==
        pairs.deleted_by_hand.end())
      kept_new.push_back(std::move(news[i]));
  news = std::move(kept_new);
  relayout_by_tree(news, canvas_w, canvas_h);
}

// Words typed on layers the catalogue doesn't make survive a new canvas shape.
void carry_typed_words(const std::vector<Clip>& layers, const std::vector<Clip>& old_rebuild,
                       std::vector<Clip>& news, std::vector<Clip>& carried_over) {
  for (const Clip& c : layers) {
    const auto* t = c.content ? std::get_if<model::clip::TextContent>(&*c.content) : nullptr;
    if (!t || has_id(carried_over, c.id)) continue;
    const bool designed = std::any_of(old_rebuild.begin(), old_rebuild.end(),
                                      [&](const Clip& o) { return o.content == c.content; });
    const bool shown = std::any_of(news.begin(), news.end(), [&](const Clip& n) {
      const auto* nt = n.content ? std::get_if<model::clip::TextContent>(&*n.content) : nullptr;
      return nt && nt->text == t->text;
    });
    if (!designed && !shown) carried_over.push_back(c);
  }
  std::erase_if(news, [&](const Clip& n) {
    const auto* nt = n.content ? std::get_if<model::clip::TextContent>(&*n.content) : nullptr;
    return nt && std::any_of(carried_over.begin(), carried_over.end(), [&](const Clip& c) {
             const auto* ct =
                 c.content ? std::get_if<model::clip::TextContent>(&*c.content) : nullptr;
             return ct && c.track == n.track && ct->text == nt->text;
           });
  });
}

// For a new length alone, every hand edit of a layer carries over onto the layer that replaces it.
void merge_all_hand_edits(const std::vector<Clip>& layers, const std::vector<Clip>& old_rebuild,
                          std::vector<Clip>& news, const ItemPairing& pairs) {
  for (Clip& n : news)
    for (const Clip& c : layers)
      if (c.id == n.id && c.track == n.track) {
        const Clip* o = nullptr;
        for (const auto& t : pairs.triples)
          if (layers[t.current].id == c.id) o = &old_rebuild[t.old];
        if (o) merge_hand_edits(c, *o, n, false, false, false);
      }
}

// Lanes: kept where the layer was; moved above the item where it would overlap.
void place_on_lanes(const Project& project, const std::vector<Clip>& layers,
                    const std::set<ClipId>& item_ids, const std::vector<Clip>& carried_over,
                    bool same_aspect, std::vector<Clip>& news) {
  std::uint16_t next_lane = 1;
  for (const Clip& c : layers) next_lane = std::max<std::uint16_t>(next_lane, c.lane_index + 1);
  const auto take_next = [&]() {
    const std::uint16_t lane = next_lane;
    if (next_lane < 0xFFFF) ++next_lane;
    return lane;
  };
  if (same_aspect)
    for (Clip& n : news) {
      const Clip* same = nullptr;
      for (const Clip& c : layers)
        if (c.id == n.id && c.track == n.track) {
          same = &c;
          break;
        }
      if (same)
        n.lane_index = same->lane_index;
      else if (std::any_of(layers.begin(), layers.end(), [&](const Clip& c) {
                 return c.track == n.track && c.lane_index == n.lane_index;
               }))
        n.lane_index = take_next();
    }
  std::vector<const Clip*> avoid;
  for (const Clip& c : project.timeline.clips)
    if (!item_ids.contains(c.id)) avoid.push_back(&c);
  for (const Clip& c : carried_over) avoid.push_back(&c);
  for (std::size_t i = 0; i < news.size(); ++i) {
    const Clip& n = news[i];
    const bool clash =
        model::clip::lane_range_taken(std::span<const Clip>(news.data(), i), n.track, n.lane_index,
                                      n.start, n.duration) ||
        model::clip::lane_range_taken(avoid, n.track, n.lane_index, n.start, n.duration);
    if (clash) news[i].lane_index = take_next();
  }
}

// The enclosing group's levels above the item and its layout go back on the new layers.
void put_back_in_group(std::vector<Clip>& news, const model::clip::ClipGroup& kept,
                       std::size_t depth) {
  for (Clip& n : news) {
    if (!n.group) continue;
    n.group->layout = kept.layout;
    const std::size_t k = std::min(depth, kept.parts.size());
    n.group->parts.insert(n.group->parts.begin(), kept.parts.begin(),
                          kept.parts.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

// One layer holds the item's preset reference: the one that stands for the old holder, else the
// first; no other keeps the old one.
void hold_reference(std::vector<Clip>& news, const ClipId& holder,
                    const model::clip::PresetRef& old_ref, const model::clip::PresetRef& new_ref) {
  Clip* ref_clip = nullptr;
  for (Clip& n : news)
    if (n.id == holder) ref_clip = &n;
  if (!ref_clip && !news.empty()) ref_clip = &news.front();
  for (Clip& n : news)
    if (&n != ref_clip && n.preset_ref && n.preset_ref->id == old_ref.id) n.preset_ref.reset();
  if (ref_clip) ref_clip->preset_ref = new_ref;
}

// Media a person swapped in on a layer stays on the layer that replaces it.
void keep_swapped_media(const std::vector<Clip>& layers, const std::vector<Clip>& old_rebuild,
                        std::vector<Clip>& news) {
  for (const auto& t : pair_item_layers(layers, old_rebuild, news).triples) {
    const Clip& c = layers[t.current];
    Clip& n = news[t.fresh];
    if (c.media_id && c.media_id != old_rebuild[t.old].media_id && picture_track(n.track) &&
        n.media_id)
      n.media_id = c.media_id;
  }
}

}  // namespace

Result rebuild_catalogue_item(const Project& project, const apply::PresetVariablesSet& args,
                              const model::project::Aspect& laid_out_for,
                              const catalog::presets::Catalogue& catalogue) {
  auto item = preset_item_layers(project.timeline.clips, args.clip_id);
  if (!item) return std::unexpected(std::move(item.error()));
  const std::vector<Clip>& layers = item->layers;
  const std::size_t depth = item->level;

  const Clip* holder = nullptr;
  for (const Clip& c : layers)
    if (c.preset_ref) {
      holder = &c;
      break;
    }
  if (!holder) return std::unexpected(CoreError::invalid("this layer wasn't added from a preset"));
  const model::clip::PresetRef ref = *holder->preset_ref;
  const PresetEntry* entry = catalogue.find(ref.id);
  if (!entry) return std::unexpected(CoreError::invalid("this layer's preset is missing"));

  JsonObject old_values = ref.values;
  catalog::presets::extract_undeclared_preset_values(*entry, old_values);
  JsonObject merged = old_values;
  for (const auto& [k, v] : args.values) merged.insert_or_assign(k, v);
  if (auto checked = catalog::presets::resolve_preset_values(*entry, merged); !checked)
    return std::unexpected(std::move(checked.error()));

  Time start = layers.empty() ? Time{} : layers.front().start;
  for (const Clip& c : layers) start = std::min(start, c.start);

  for (const Clip& c : layers)
    if (auto e = project.timeline.clip_for_edit(c.id); !e) return std::unexpected(e.error());
  std::set<ClipId> item_ids;
  logic::collect_clip_ids(layers, {}, {}, item_ids);

  const auto [canvas_w, canvas_h] = project.canvas_size();

  const std::optional<model::clip::ClipGroup> kept = enclosing_group(project, layers, depth);
  std::vector<Clip> prepared = seen_from_item(layers, kept, depth);

  auto old_rebuild = expand_item_clips(project, layers, *entry, old_values, ref.target, start);
  if (!old_rebuild) return std::unexpected(std::move(old_rebuild.error()));
  fit_rebuilt_clips(prepared, *old_rebuild, canvas_w, canvas_h);
  // The new expansion's copy of the project is what the result builds on, so the lanes, lane
  // order, media and effects its commands set stay with the rebuilt item.
  auto expanded = expand_item(project, layers, *entry, merged, ref.target, start);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  std::vector<Clip> fitted = expanded->made();
  bool changed = fit_rebuilt_clips(prepared, fitted, canvas_w, canvas_h);

  const bool same_aspect = laid_out_for == project.aspect;
  const std::vector<Clip> compared =
      compared_with_design(layers, *old_rebuild, args.values, old_values);
  changed =
      relayout_needed(compared, *old_rebuild, fitted, canvas_w, canvas_h, same_aspect) || changed;
  std::vector<Clip> news = changed ? std::move(fitted) : expanded->made();
  const model::clip::PresetRef new_ref{entry->id, merged, ref.target};

  // Layers added by hand stay as they are; layers deleted by hand stay deleted.
  const ItemPairing pairs = pair_item_layers(layers, *old_rebuild, news);
  std::vector<Clip> carried_over;
  for (std::size_t i : pairs.added_by_hand) carried_over.push_back(layers[i]);
  drop_deleted_by_hand(news, pairs, canvas_w, canvas_h);
  if (!same_aspect) carry_typed_words(layers, *old_rebuild, news, carried_over);

  // Timing, placement and fields changed by hand carry over; for a new length alone every hand
  // edit does, otherwise only where the new values leave the design as it was.
  const bool length_only = !model::clip::has_key_besides_length(args.values);
  refit_rebuilt_layers(layers, *old_rebuild, news, canvas_w, canvas_h, !length_only, false);
  carry_layer_identity(layers, news, same_aspect);
  if (same_aspect && length_only) merge_all_hand_edits(layers, *old_rebuild, news, pairs);

  place_on_lanes(project, layers, item_ids, carried_over, same_aspect, news);
  if (kept) put_back_in_group(news, *kept, depth);
  for (Clip& c : carried_over)
    if (!has_id(news, c.id)) news.push_back(std::move(c));
  hold_reference(news, holder->id, ref, new_ref);
  keep_swapped_media(layers, *old_rebuild, news);

  Project result = std::move(expanded->project);
  std::erase_if(result.timeline.clips,
                [&](const Clip& c) { return !expanded->others.contains(c.id); });
  for (Clip& n : news) result.timeline.clips.push_back(std::move(n));
  return collect_preset_changes(project, result, new_ref);
}

}  // namespace qm_core::commands::preset
