/*
 * Gathers the rec operations of the records and enums behind a clip's attached features, such as
 * sound, skeleton, speed, effects, flex layout, blur, focus and motion tools, into one flat list.
 * Code that has to go through these types can then loop over a single span without including each
 * feature's header.
 */
#include "qm/core/model/clip/held.hpp"

#include "qm/core/model/clip/blur.hpp"
#include "qm/core/model/clip/follow.hpp"
#include "qm/core/model/clip/layer_anim.hpp"
#include "qm/core/model/clip/locks.hpp"
#include "qm/core/model/clip/preset_vars.hpp"
#include "qm/core/model/clip/repeat.hpp"
#include "qm/core/model/clip/rig.hpp"
#include "qm/core/model/clip/sound.hpp"
#include "qm/core/model/clip/speed.hpp"
#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/model/flex/flex.hpp"

namespace qm_core::model::clip {

// The span views a static array, so it stays valid after the call, and repeated calls return the
// same storage.
std::span<const rec::TypeOps* const> held_types() {
  // The list is kept by hand: a type missing here is simply absent from the span, and nothing in
  // this function notices. Add a new record or enum under its feature's heading, together with the
  // include for its header.
  static constexpr const rec::TypeOps* types[] = {
      // sound
      rec::ops<sound::FadeShape>(),
      rec::ops<sound::ChannelMode>(),
      rec::ops<sound::VoicePreset>(),
      rec::ops<sound::VoiceCharacter>(),
      rec::ops<sound::SpaceKind>(),
      rec::ops<sound::VoiceValues>(),
      rec::ops<sound::VoiceFx>(),
      rec::ops<sound::Space>(),
      // skeleton
      rec::ops<skeleton::BoneKeyframe>(),
      rec::ops<skeleton::Bone>(),
      rec::ops<skeleton::SkinVertex>(),
      rec::ops<skeleton::SkinMesh>(),
      rec::ops<skeleton::Skeleton>(),
      // speed curve
      rec::ops<speed_curve::SpeedPreset>(),
      rec::ops<speed_curve::SpeedPoint>(),
      rec::ops<speed_curve::SpeedCurve>(),
      // clip effects
      rec::ops<clip_effect::EffectSpan>(),
      rec::ops<clip_effect::ClipEffect>(),
      // layer animations
      rec::ops<layer_anim::LayerAnim>(),
      rec::ops<layer_anim::LayerAnims>(),
      // follow
      rec::ops<follow::Follow>(),
      // preset variables
      rec::ops<preset::VarKind>(),
      rec::ops<preset::VarField>(),
      rec::ops<preset::VarBinding>(),
      // flex layout
      rec::ops<flex::kid::Fixed>(),
      rec::ops<flex::kid::Text>(),
      rec::ops<flex::FlexKid>(),
      rec::ops<flex::FlexNode>(),
      rec::ops<flex::FlexRoot>(),
      rec::ops<flex::FlexLayout>(),
      rec::ops<flex::LevelRoom>(),
      rec::ops<flex::ClipFlex>(),
      // blur ramp and focus
      rec::ops<blur_ramp::BlurRampDirection>(),
      rec::ops<blur_ramp::BlurRampFalloff>(),
      rec::ops<blur_ramp::BlurRamp>(),
      rec::ops<focus::FocusShape>(),
      rec::ops<focus::FocusSpot>(),
      rec::ops<focus::FocusLook>(),
      rec::ops<focus::FocusFollow>(),
      rec::ops<focus::Focus>(),
      // motion tools
      rec::ops<effect_graph::MatteMode>(),
      rec::ops<motion_tools::RepeaterOrder>(),
      rec::ops<motion_tools::Repeater>(),
      rec::ops<motion_tools::TrackMatte>(),
      rec::ops<motion_tools::LockProp>(),
  };
  // The span takes its length from the array, so adding an entry needs no separate count.
  return types;
}

}  // namespace qm_core::model::clip
