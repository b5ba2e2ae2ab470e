/*
 * Builds effects in three steps: a test lists layers in a vector, clip_effect wraps them in an
 * immutable shared effect, and on_video binds that effect to a video input for drawing. The
 * picture, solid and shader builders all go through layer, so a layer's name equals its id.
 */
#pragma once

// Effect stacks for the effect pass's tests, built from the model's own records.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/engine/draw_list/scene.hpp"

namespace qm_engine::effects::testing {

namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;

inline eg::EffectGraphLayer layer(std::string id, eg::LayerKind kind,
                                  std::vector<eg::Filter> filters = {}) {
  // The id is copied first and only then moved into the name; swapping the two would leave the id
  // with a moved-from string.
  eg::EffectGraphLayer l;
  l.id = id;
  l.name = std::move(id);
  l.kind = std::move(kind);
  for (auto& f : filters) l.filters.push_back({std::move(f), false});
  return l;
}

// The id is fixed, so two of these in one stack share it.
inline eg::EffectGraphLayer picture(std::vector<eg::Filter> filters = {}) {
  return layer("picture", eg::LayerKind::Clip{}, std::move(filters));
}

inline eg::EffectGraphLayer solid(std::string id, const char* color, float opacity = 1,
                                  eg::LayerBlend blend = eg::LayerBlend::normal) {
  auto l = layer(std::move(id), eg::LayerKind::Solid{color});
  l.opacity = te::fixed(opacity);
  l.blend = blend;
  return l;
}

// A shader layer of `code` with named parameters.
inline eg::EffectGraphLayer shader(std::string id, std::string code,
                                   std::vector<std::pair<std::string, te::Value>> params = {}) {
  eg::LayerKind::Shader k;
  k.code = std::move(code);
  for (auto& [name, value] : params) k.params.push_back({name, value, 0, 1});
  return layer(std::move(id), std::move(k));
}

// Each call draws a random id, so effects made from equal stacks stay distinct. The result is
// const: to set a duration or assets, copy it first.
inline std::shared_ptr<const te::TransitionEffect> clip_effect(
    std::vector<eg::EffectGraphLayer> stack) {
  te::TransitionEffect e;
  e.format = 3;
  e.id = qm_core::EffectId::random();
  e.name = "Test effect";
  e.kind = qm_core::model::clip_effect::EffectKind::clip;
  e.stack = std::move(stack);
  return std::make_shared<const te::TransitionEffect>(std::move(e));
}

// Progress and seconds are set independently; neither is derived from the other.
inline draw_list::EffectLayer on_video(std::shared_ptr<const te::TransitionEffect> effect,
                                       float progress = 0.5f, float seconds = 0) {
  draw_list::EffectLayer e;
  e.effect = std::move(effect);
  e.a = {draw_list::EffectInput::Tag::Video, 0};
  e.progress = progress;
  e.seconds = seconds;
  return e;
}

}  // namespace qm_engine::effects::testing
