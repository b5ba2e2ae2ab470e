// The layers one application of a catalogue item made, found again from any one of them; the
// item expanded afresh beside the rest of the project; its words typed on the layers read back
// into its values; and the item rebuilt with new values, keeping what was changed by hand.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/preset/expand.hpp"
#include "qm/core/model/project/aspect.hpp"

namespace qm_core::commands::preset {

using model::clip::Clip;

// A text layer's words; none for other layers.
const std::string* layer_text(const Clip& clip);
// Words compared as people read them: trimmed, ASCII letter case ignored.
bool same_words(std::string_view a, std::string_view b);

struct ItemLayers {
  std::vector<Clip> layers;  // copies, in timeline order
  std::size_t level = 0;     // 0: the outer group (or a loose layer)
};

// The item the clip belongs to: the level of its group whose members hold exactly one preset
// reference, else its whole outer group; a loose clip is its own item. NotFound for no clip.
std::expected<ItemLayers, CoreError> preset_item_layers(std::span<const Clip> clips,
                                                        const ClipId& id);

// The item expanded at `start` on a copy of the project without `leave_out`: the copy as the
// expansion left it (with the lanes, lane order, media and effects its commands changed) and
// the ids of the copy's clips from before it. The values are resolved first.
struct ExpandedItem {
  Project project;
  std::set<ClipId> others;
  // The clips the expansion made, in the copy's order.
  std::vector<Clip> made() const;
};
std::expected<ExpandedItem, CoreError> expand_item(const Project& project,
                                                   std::span<const Clip> leave_out,
                                                   const PresetEntry& entry,
                                                   const JsonObject& values,
                                                   const std::optional<ClipId>& target, Time start);
// The same, keeping only the clips the expansion made.
std::expected<std::vector<Clip>, CoreError> expand_item_clips(
    const Project& project, std::span<const Clip> leave_out, const PresetEntry& entry,
    const JsonObject& values, const std::optional<ClipId>& target, Time start);

// The number under "size" of a reading of an item's values, integers converted as far as a
// double allows; none when the reading failed or "size" is missing or isn't a number.
std::optional<double> preset_field_size(const JsonObject& reading);
std::optional<double> preset_field_size(const std::expected<JsonObject, CoreError>& reading);

// The item's values with the texts typed by hand on its layers; none when nothing was retyped
// or the values can't be read back.
std::optional<JsonObject> read_back_text_values(const Project& project,
                                                std::span<const Clip> layers,
                                                const catalog::presets::Catalogue& catalogue);
// The same for every grouped item of the project, written into it; how many items changed.
std::size_t sync_preset_text_values(Project& project, const catalog::presets::Catalogue& catalogue);
// The reference changes a written edit calls for: the items whose layers' words the edit
// changed, with their values read back. None when nothing is to change.
std::optional<edit::ChangeList> preset_text_follow_up(const Project& project,
                                                      const edit::ChangeList& written);

// ---- rebuilding ----

// Pairs of a layer with the layers of another expansion of its item.
struct ItemPairing {
  struct Triple {
    std::size_t current, old, fresh;
  };
  std::vector<Triple> triples;
  std::vector<std::size_t> added_by_hand;    // indices into the current layers
  std::vector<std::size_t> deleted_by_hand;  // indices into the new layers
};

// The new layers take the ids (and group id and name) of the old layers they stand for.
void carry_layer_identity(std::span<const Clip> old_layers, std::vector<Clip>& fresh, bool keep);
std::optional<std::size_t> best_layer_match(const Clip& layer,
                                            std::span<const std::size_t> candidates,
                                            std::span<const Clip> list, bool loose);
ItemPairing pair_item_layers(std::span<const Clip> current, std::span<const Clip> old_layers,
                             std::span<const Clip> fresh);
// Timing, placement and hand-changed fields carried from current over old onto new.
bool refit_rebuilt_layers(std::span<const Clip> current, std::span<const Clip> old_layers,
                          std::vector<Clip>& fresh, float canvas_w, float canvas_h, bool guard,
                          bool style);
bool merge_hand_edits(const Clip& current, const Clip& old_layer, Clip& fresh, bool size,
                      bool style, bool guard);
// A copy of `layer` with the timing of `timing`: its start and length, and per property its
// keys at `timing`'s key times when both have as many, else the keys of the second half moved
// by the change of length; every key stays within the new length.
Clip retime_layer(const Clip& layer, const Clip& timing);
// A fresh expansion's layers matched to the item's by the identity passes: a matched layer
// takes its counterpart's group path (ids stay as the expansion gave them), and when a group
// or sub-group of them has an auto layout their flex layout is solved again. Whether anything
// changed.
bool fit_rebuilt_clips(std::span<const Clip> item, std::vector<Clip>& rebuilt, float canvas_w,
                       float canvas_h);
// Whether a fresh expansion's flex layout no longer stands for the item: the canvas changed
// shape, or a layer of the item's flex layout was added or deleted by hand, or shows other
// measured words or type, or was sized by hand by half a pixel or more, than the design alone
// gives it. Layers outside flex layouts never call for it.
bool relayout_needed(std::span<const Clip> compared, std::span<const Clip> old_rebuild,
                     std::span<const Clip> fresh, float canvas_w, float canvas_h, bool same_aspect);
// The layers laid out again by the flex tree one of them holds (none: left as they are).
void relayout_by_tree(std::span<Clip> layers, float canvas_w, float canvas_h);
// Where two JSON values differ, as paths of keys and indices.
using JsonPath = std::vector<nlohmann::json>;
void collect_changed_paths(const nlohmann::json& a, const nlohmann::json& b, JsonPath& path,
                           std::vector<JsonPath>& out);

// The item `args.clip_id` belongs to, expanded again with its values and `args.values`, put
// back in place of its layers with the hand edits kept. `laid_out_for` is the aspect the item
// was last laid out for.
Result rebuild_catalogue_item(const Project& project, const apply::PresetVariablesSet& args,
                              const model::project::Aspect& laid_out_for,
                              const catalog::presets::Catalogue& catalogue);

// `preset_variables_set` against a catalogue of the caller's choosing.
Result set_preset_variables(const Project& project, const apply::PresetVariablesSet& args,
                            const catalog::presets::Catalogue& catalogue);

}  // namespace qm_core::commands::preset

namespace qm_core::commands::preset {

// The first pass of laying a project out again on a new canvas (the project holds the new
// aspect already): every catalogue item among `filter` (all when none) rebuilt for the canvas,
// or, when it can't be, its group's flex layout solved again. What the later passes may still
// move: the clips of `filter` that no item took.
std::expected<std::optional<std::set<ClipId>>, CoreError> reflow_catalogue_items(
    Project& project, const model::project::Aspect& old_aspect,
    const std::optional<std::set<ClipId>>& filter);

}  // namespace qm_core::commands::preset

namespace qm_core::commands::preset {

// ---- media values ----

// The `pictures` value an item needs when the layer labelled "Picture N" shows `media_id`
// instead; none unless exactly one new media item is given and the layer holds such a place.
std::optional<std::pair<ClipId, JsonObject>> pictures_value_after_replace(
    const Project& project, const ClipId& layer, std::size_t new_media,
    const std::string& media_id);
// The one `media_list` value the layers stand for (by their labels), with the last layer's id.
std::optional<std::pair<ClipId, std::string>> media_list_value_for_clips(
    const Project& project, std::span<const ClipId> layers,
    const catalog::presets::Catalogue& catalogue);
// A media swap on a layer that holds a picture place of a catalogue item: the item's value
// set and the item rebuilt. None when no such place is named.
std::optional<Result> fill_preset_media(const Project& project, std::span<const ClipId> layers,
                                        const MediaId& media);

}  // namespace qm_core::commands::preset
