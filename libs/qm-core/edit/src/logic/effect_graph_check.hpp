// Whether the layer tree of a format 2 or 3 effect may enter a project: its assets, its layers'
// ids, ranges, filters and kinds, how deep groups nest, what mattes and maps name, the brush
// strokes' size, and for a clip effect the pictures it reads and the controls its values use.
// Also the two walks over a tree that the checks share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/model/effect_graph/layer.hpp"

namespace qm_core::logic::effect_graph_check {

namespace graph = model::effect_graph;
using Check = std::expected<void, edit::CoreError>;

// Every layer of the tree, depth first: each layer, then a group's kids, before the next layer.
void push_layers_flat(const std::vector<graph::EffectGraphLayer>& layers,
                      std::vector<const graph::EffectGraphLayer*>& out);
std::vector<const graph::EffectGraphLayer*> layers_flat(
    const std::vector<graph::EffectGraphLayer>& layers);

// Whether following references from node i never comes back to a node on the path followed;
// marks: 0 not visited, 1 on the path, 2 finished (shared between the walks from each node).
bool references_acyclic_from(std::size_t i, const std::vector<std::vector<std::size_t>>& nodes,
                             std::vector<std::uint8_t>& marks);

// The stack with the effect's assets; the first broken rule.
Check check_stack(const std::vector<graph::EffectGraphLayer>& layers,
                  const std::vector<graph::EffectAsset>& assets);

// The first control id used in `value` that none of `known` has, depth first (an object's own
// use before its values, the values in key order); nothing when every use is known. A use is an
// object under the key "control" with a string "id".
std::optional<std::string> undeclared_control_use(
    const nlohmann::json& value, std::span<const model::clip_effect::EffectControl> known);

// What a clip effect's stack may read: its one clip, at most four other moments or subjects,
// no Clip B in a shader, and only controls its settings name.
Check check_clip_effect_stack(const std::vector<graph::EffectGraphLayer>& layers,
                              const model::clip_effect::ClipEffectSettings& settings);

// A particles layer's settings, `label` naming the layer in the messages: a rate, life and
// crowd the renderer can draw, fades and twinkle as shares, #RRGGBB colours and a size in px.
Check check_particles(const model::particles::Particles& settings, std::string_view label);

// A shader layer's code: the entry the Lab calls, no endless loops, no inputs of its own.
Check check_shader_source(std::string_view code);

}  // namespace qm_core::logic::effect_graph_check
