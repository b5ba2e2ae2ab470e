/*
 * Describes what an Effect layer changes, which subject it reads and how its controls are stored,
 * and works out a control's value at a given moment. The describe overloads return static tables
 * for the record layer. ControlSetting::value_at does the run-time work, choosing between the
 * fixed value and the keys and easing from one key to the next.
 */
#include "qm/core/model/clip/effect_layer.hpp"

#include <algorithm>

namespace qm_core::model::clip {

// Tagged externally, unlike ClipContent: the payload of `clip` is a bare id, which has no fields
// for a tag to sit among.
const rec::VariantDesc& describe(const EffectTarget*) {
  static constexpr rec::AltDesc alts[] = {
      rec::newtype_alt<ClipId>(
          "clip",
          "One clip's picture (Applies to: This clip). The default, and the only target a\n"
          "person effect has."),
      rec::unit_alt<rec::Unit>(
          "below",
          "Everything below the Effect layer for its time (Applies to: Everything below)."),
  };
  static constexpr auto desc = rec::external<EffectTarget>(
      "EffectTarget", alts, "What an Effect layer changes.", "qm_core::model::clip::EffectTarget");
  return desc;
}

const rec::VariantDesc& describe(const EffectSubject*) {
  static constexpr rec::AltDesc alts[] = {
      rec::unit_alt<rec::Unit>("person",
                               "The person (or everyone) cut out of the clip: its media's matte\n"
                               "(Remove background)."),
      rec::newtype_alt<std::string>(
          "matte", "Chosen subjects: one of the media's named cut-outs (`MediaRef::mattes`)."),
      rec::newtype_alt<mask::LayerMask>(
          "shape",
          "Any object: a shape drawn round it in the clip's own space and tracked\n"
          "(tracked on the Effect layer), its keys in the clip's own time."),
  };
  static constexpr auto desc = rec::external<EffectSubject>(
      "EffectSubject", alts, "What a clip effect's subject layers read.",
      "qm_core::model::clip::EffectSubject");
  return desc;
}

const rec::RecordDesc& describe(const ControlKey*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ControlKey::at>("at", rec::required, "µs from the layer's start."),
      rec::field<&ControlKey::value>("value", rec::required, "The value there."),
      rec::field<&ControlKey::ease>("ease", rec::defaulted, "How it travels to the next key."),
  };
  static constexpr rec::RecordDesc desc{"ControlKey", fields,
                                        "A control's value at a moment of its Effect layer.",
                                        "qm_core::model::clip::ControlKey"};
  return desc;
}

const rec::RecordDesc& describe(const ControlSetting*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ControlSetting::id>("id", rec::required, "The control's id in the effect."),
      rec::field<&ControlSetting::value>("value", rec::required, "Its value when it has no keys."),
      rec::field<&ControlSetting::keys>("keys", rec::defaulted,
                                        "Keys over the layer's time (µs from its start), in order.",
                                        rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "ControlSetting", fields, "One control of an Effect layer, set away from its default.",
      "qm_core::model::clip::ControlSetting"};
  return desc;
}

// With linear easing and keys of 1 at 0 µs and 3 at 1000 µs, t = 250 gives progress 0.25 and a
// value of 1.5.
float ControlSetting::value_at(Time t) const {
  if (keys.empty()) return value;
  if (t <= keys.front().at) return keys.front().value;
  // A lone key always returns by here, since t is on one side of it or on it. At least two keys
  // therefore remain below, which the clamp needs for its bounds to be in order.
  if (t >= keys.back().at) return keys.back().value;
  auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                [](Time x, const ControlKey& k) { return x < k.at; });
  // Keys out of order must not walk the search off either end.
  after = std::clamp(after, keys.begin() + 1, keys.end() - 1);
  const ControlKey& k0 = *(after - 1);
  const ControlKey& k1 = *after;
  const std::int64_t span = k1.at.us - k0.at.us;
  // Keys out of order can give a zero or negative span; this avoids dividing by it.
  if (span < 1) return k1.value;
  // Subtracting as integers and dividing as double keeps microseconds exact; a float holds whole
  // numbers exactly only up to 16,777,216, under 17 seconds.
  const float progress =
      static_cast<float>(static_cast<double>(t.us - k0.at.us) / static_cast<double>(span));
  // The earlier key's easing shapes the segment, so the last key's is not used.
  const float e = k0.ease.apply(progress);
  return k0.value + e * (k1.value - k0.value);
}

}  // namespace qm_core::model::clip
