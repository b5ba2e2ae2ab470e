/*
 * Gathers the type operations of the effect model into one constant list and hands it out as a
 * span. The list takes in clip-effect settings, keyed values, assets and brushes, filters,
 * particles, layers and transition effects, which live in several namespaces. It is built at
 * compile time and never changes, so effect_graph_types() can be called at any point, even while
 * other statics are being set up.
 */
#include "qm/core/model/effect_graph/types.hpp"

#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/model/effect_graph/asset.hpp"
#include "qm/core/model/effect_graph/brush.hpp"
#include "qm/core/model/effect_graph/color.hpp"
#include "qm/core/model/effect_graph/drawing.hpp"
#include "qm/core/model/effect_graph/filter.hpp"
#include "qm/core/model/effect_graph/layer.hpp"
#include "qm/core/model/effect_graph/particles.hpp"
#include "qm/core/model/transition_effect/kinds.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/core/model/transition_effect/value.hpp"

namespace qm_core::model::effect_graph {

namespace {

namespace rec = qm_core::rec;
namespace ce = clip_effect;
namespace te = transition_effect;

// Nothing adds itself here: a type that has a describe overload but no row is absent from the
// span, as the flex types are. A new filter or layer kind therefore needs its own row as well as a
// place in Filter or LayerKind. Short names repeat across namespaces, so mind the prefix:
// layer_kind::Clip and te::effect_layer_kind::Clip are different types with a row each. The
// array's length comes from its rows, so there is no count to keep in step.
constexpr const rec::TypeOps* types[] = {
    // clip-effect settings
    rec::ops<ce::EffectKind>(),
    rec::ops<ce::EffectNeeds>(),
    rec::ops<ce::SubjectFill>(),
    rec::ops<ce::CostClass>(),
    rec::ops<ce::EffectBounds>(),
    rec::ops<ce::ControlKind>(),
    rec::ops<ce::ControlMode>(),
    rec::ops<ce::BindSource>(),
    rec::ops<ce::EffectControl>(),
    rec::ops<ce::ClipEffectSettings>(),
    rec::ops<ce::ControlUse>(),
    rec::ops<ce::ClipTime>(),
    // keyed values and the names effect layers use
    rec::ops<te::ValueKey>(),
    rec::ops<te::Value>(),
    rec::ops<te::EffectClip>(),
    rec::ops<te::MaskShape>(),
    rec::ops<te::EffectFilmLook>(),
    // assets, colours, brushes, drawing values
    rec::ops<AssetKind>(),
    rec::ops<EffectAsset>(),
    rec::ops<ShaderParam>(),
    rec::ops<ColorKey>(),
    rec::ops<KeyedColor>(),
    rec::ops<ColorValue>(),
    rec::ops<BrushTip>(),
    rec::ops<GrainTexture>(),
    rec::ops<BrushGrain>(),
    rec::ops<PressureMap>(),
    rec::ops<Brush>(),
    rec::ops<MediaFit>(),
    rec::ops<GradientShape>(),
    rec::ops<EffectGradientStop>(),
    rec::ops<NoiseKind>(),
    rec::ops<EffectShapeKind>(),
    rec::ops<EffectPathPoint>(),
    rec::ops<PaintTiming>(),
    rec::ops<Stroke>(),
    // filters
    rec::ops<EffectWarpKind>(),
    rec::ops<filter::Blur>(),
    rec::ops<filter::DirectionalBlur>(),
    rec::ops<filter::RadialBlur>(),
    rec::ops<filter::Glow>(),
    rec::ops<filter::EdgeGlow>(),
    rec::ops<filter::Choke>(),
    rec::ops<filter::Displace>(),
    rec::ops<filter::Warp>(),
    rec::ops<filter::Levels>(),
    rec::ops<filter::Color>(),
    rec::ops<filter::Chroma>(),
    rec::ops<filter::Sharpen>(),
    rec::ops<filter::Pixelate>(),
    rec::ops<filter::Grain>(),
    rec::ops<Filter>(),
    rec::ops<LayerFilter>(),
    // particles
    rec::ops<particles::ParticleArea>(),
    rec::ops<particles::Particles>(),
    // layers
    rec::ops<GroupSpace>(),
    rec::ops<layer_kind::Clip>(),
    rec::ops<layer_kind::Subject>(),
    rec::ops<layer_kind::Media>(),
    rec::ops<layer_kind::Solid>(),
    rec::ops<layer_kind::Gradient>(),
    rec::ops<layer_kind::Noise>(),
    rec::ops<layer_kind::Shape>(),
    rec::ops<layer_kind::Paint>(),
    rec::ops<layer_kind::Edge>(),
    rec::ops<layer_kind::Film>(),
    rec::ops<layer_kind::Adjust>(),
    rec::ops<layer_kind::Shader>(),
    rec::ops<layer_kind::Group>(),
    rec::ops<LayerKind>(),
    rec::ops<LayerTransform>(),
    rec::ops<LayerBlend>(),
    rec::ops<Matte>(),
    rec::ops<Backface>(),
    rec::ops<EffectGraphLayer>(),
    // transition effects
    rec::ops<te::effect_layer_kind::Clip>(),
    rec::ops<te::effect_layer_kind::Mask>(),
    rec::ops<te::effect_layer_kind::FilmLook>(),
    rec::ops<te::effect_layer_kind::Fill>(),
    rec::ops<te::EffectLayerKind>(),
    rec::ops<te::EffectLayer>(),
    rec::ops<te::EffectCamera>(),
    rec::ops<te::VariantSet>(),
    rec::ops<te::EffectVariant>(),
    rec::ops<te::TransitionEffect>(),
};

}  // namespace

// The span points straight at the array, with no copy, and takes its length from it. The array has
// static storage, so a caller may keep the span for as long as the program runs.
std::span<const rec::TypeOps* const> effect_graph_types() { return types; }

}  // namespace qm_core::model::effect_graph
