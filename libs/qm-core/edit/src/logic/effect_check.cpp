/*
 * Decides whether a transition or clip effect keeps the rules, reporting the first one broken as a
 * `CoreError`. `check_transition_effect` checks the effect itself, then builds each variant with
 * `effect_with_variant` and puts the result through the same `check_effect_version`, so a variant
 * cannot reach a state the effect could not have. That check branches on the kind to separate clip
 * and transition rules. Variants are applied by path to the effect's JSON form and read back,
 * leaving the effect passed in unchanged.
 */
#include "logic/effect_check.hpp"

#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "logic/effect_graph_check.hpp"
#include "logic/json_pointer_edit.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::logic {

namespace {

using edit::CoreError;
using model::clip_effect::ClipEffectSettings;
using model::clip_effect::EffectKind;
using model::transition_effect::EFFECT_FORMAT;
using model::transition_effect::EffectClip;
using model::transition_effect::EffectLayer;
using model::transition_effect::MAX_EFFECT_VARIANTS;
using model::transition_effect::Value;
namespace easing = model::animation::easing;
namespace graph = model::effect_graph;
namespace kind = model::transition_effect::effect_layer_kind;

using Check = std::expected<void, CoreError>;

constexpr std::size_t max_value_keys = 64;
constexpr std::size_t max_name_chars = 80;
constexpr std::size_t max_version_name_chars = 40;
constexpr std::size_t max_layers = 32;
constexpr std::size_t max_variant_sets = 64;
// These durations are in microseconds: at least 0.1 seconds, and up to 3 seconds for a transition
// or 10 for a clip effect.
constexpr std::int64_t min_duration = 100000;
constexpr std::int64_t max_transition = 3000000;
constexpr std::int64_t max_clip_effect = 10000000;

Check fail(CoreError e) { return std::unexpected(std::move(e)); }

// Characters of the text, and of the text with white space trimmed from both ends.
std::pair<std::size_t, std::size_t> char_counts(std::string_view text) {
  std::size_t all = 0, first = 0, last = 0;
  bool seen = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = text::utf8::next(text, at);
    ++all;
    if (!text::utf8::is_white_space(c)) {
      // `all` has already counted this character, so positions start at 1. For " ab c " the total
      // is 6, `first` is 2, `last` is 5 and the trimmed length is 4; inner spaces count.
      if (!seen) first = all;
      seen = true;
      last = all;
    }
  }
  return {all, seen ? last - first + 1 : 0};
}

// A version name: not blank, and at most 40 characters before trimming.
bool version_name_ok(std::string_view name) {
  const auto [all, trimmed] = char_counts(name);
  return trimmed > 0 && all <= max_version_name_chars;
}

Check check_range(const Value& v, std::string_view name, float min, float max) {
  return check_value_range(v, name, min, max);
}

bool is_hex_colour(std::string_view c) { return model::hex_colour_digits(c, {}).has_value(); }

// Each layer kind has its own table of ranges, and the first value outside its range ends the
// check.
Check check_layer_values(const EffectLayer& layer) {
  struct Row {
    const Value* value;
    const char* name;
    float min, max;
  };
  auto run = [](std::initializer_list<Row> rows) -> Check {
    for (const Row& r : rows)
      if (auto ok = check_range(*r.value, r.name, r.min, r.max); !ok) return ok;
    return {};
  };
  return std::visit(
      [&](const auto& k) -> Check {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, kind::Clip>) {
          return run({{&k.x, "x", -4, 4},
                      {&k.y, "y", -4, 4},
                      {&k.scale, "scale", 0, 10},
                      {&k.rotation, "rotation", -3600, 3600},
                      {&k.opacity, "opacity", 0, 1},
                      {&k.blur, "blur", 0, 200}});
        } else if constexpr (std::is_same_v<K, kind::Mask>) {
          return run({{&k.amount, "amount", 0, 1},
                      {&k.angle, "angle", -3600, 3600},
                      {&k.feather, "feather", 0, 200}});
        } else if constexpr (std::is_same_v<K, kind::FilmLook>) {
          if (k.variant > 3) return fail(CoreError::out_of_range("variant", 0, 3, k.variant));
          return run({{&k.progress, "progress", 0, 1}, {&k.amount, "amount", 0, 1}});
        } else {
          // The last branch takes every kind not named above, so a new kind needs its own branch
          // unless it too has `color` and `opacity`.
          if (!is_hex_colour(k.color)) return fail(CoreError::invalid("fill colour is #RRGGBB"));
          return run({{&k.opacity, "opacity", 0, 1}});
        }
      },
      static_cast<const model::transition_effect::EffectLayerKindBase&>(layer.kind));
}

// Tells which layers count towards the limit of one mask per effect. Hidden layers do not, a
// visible mask does, and a film look does only when its `cut` is set.
bool cuts(const EffectLayer& layer) {
  if (layer.hidden) return false;
  if (std::holds_alternative<kind::Mask>(layer.kind)) return true;
  const auto* film = std::get_if<kind::FilmLook>(&layer.kind);
  return film && film->cut;
}

// Whether a layer of the tree, groups' layers included, reads the one picture of a clip effect.
bool reads_own_picture(const std::vector<graph::EffectGraphLayer>& layers) {
  for (const auto* layer : effect_graph_check::layers_flat(layers)) {
    const auto& k = static_cast<const graph::LayerKindBase&>(layer->kind);
    if (std::holds_alternative<graph::layer_kind::Subject>(k)) return true;
    if (const auto* clip = std::get_if<graph::layer_kind::Clip>(&k))
      if (clip->clip == EffectClip::self) return true;
  }
  return false;
}

// The stack's rules; a stack holds 1 to 128 layers, so an effect with none is refused.
Check graph_check(const TransitionEffect& e) {
  return effect_graph_check::check_stack(e.stack, e.assets);
}

Check check_clip_effect(const TransitionEffect& e) {
  if (e.duration.us < min_duration || e.duration.us > max_clip_effect)
    return fail(CoreError::out_of_range("duration", min_duration, max_clip_effect, e.duration.us));
  // Absent clip settings are checked as the defaults, here and in the stack check below.
  if (auto ok = e.clip.value_or(ClipEffectSettings{}).check(); !ok) return ok;
  if (!e.layers.empty())
    return fail(CoreError::invalid("a clip effect keeps its layers in `stack`"));
  if (auto ok = graph_check(e); !ok) return ok;
  return effect_graph_check::check_clip_effect_stack(e.stack,
                                                     e.clip.value_or(ClipEffectSettings{}));
}

Check check_transition(const TransitionEffect& e) {
  if (e.duration.us < min_duration || e.duration.us > max_transition)
    return fail(CoreError::out_of_range("duration", min_duration, max_transition, e.duration.us));
  if (e.clip) return fail(CoreError::invalid("`clip` settings are for clip effects (kind: clip)"));
  const float p = e.camera.perspective;
  // NaN would pass both comparisons, so it needs the separate test.
  if (!std::isfinite(p) || p < 0.5f || p > 10)
    return fail(CoreError::invalid("camera.perspective goes from 0.5 to 10 canvas heights"));
  // Format 2 keeps everything in `stack`; the remaining format uses `layers`. The caller has
  // already refused format 0, format 3 on a transition and formats that are too new.
  if (e.format == 2) {
    if (reads_own_picture(e.stack))
      return fail(CoreError::invalid(
          "a transition reads Clip A and Clip B: `this` and subject layers are for clip effects"));
    if (!e.layers.empty())
      return fail(CoreError::invalid("a format 2 effect keeps its layers in `stack`"));
    return graph_check(e);
  }
  if (!e.stack.empty() || !e.assets.empty())
    return fail(CoreError::invalid("`stack` and `assets` are format 2: set format to 2"));
  if (e.layers.empty() || e.layers.size() > max_layers)
    return fail(CoreError::out_of_range("layers", std::size_t{1}, max_layers, e.layers.size()));
  // Counted over the whole list, so two cutting layers are refused wherever they stand.
  std::size_t cutting = 0;
  for (const EffectLayer& layer : e.layers) {
    if (auto ok = check_layer_values(layer); !ok) return ok;
    if (cuts(layer)) ++cutting;
  }
  if (cutting > 1)
    return fail(CoreError::invalid("one mask per effect: a mask layer or a film look that cuts"));
  return {};
}

// The members a variant may not set, nor anything below them.
bool protected_path(std::string_view path) {
  // The slash test limits the match to whole path segments: "/name/0" is protected, "/names" is
  // not.
  for (std::string_view root : {"/id", "/format", "/name", "/base_name", "/variants", "/kind"})
    if (path == root ||
        (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/'))
      return true;
  return false;
}

CoreError no_setting(std::string_view path) {
  return CoreError::invalid("no setting at " + std::string(path));
}

}  // namespace

// Checks the resting value and the keys' values first, then the keys' times and easing. The limits
// themselves are allowed, while infinities and NaN are refused.
std::expected<void, CoreError> check_value_range(const Value& v, std::string_view name, float min,
                                                 float max) {
  const std::string field(name);
  if (v.keys.size() > max_value_keys)
    return std::unexpected(
        CoreError::out_of_range(field, std::size_t{0}, max_value_keys, v.keys.size()));
  auto within = [&](float x) { return std::isfinite(x) && x >= min && x <= max; };
  const std::string range_text =
      field + ": values go from " + edit::number_text(min) + " to " + edit::number_text(max);
  if (!within(v.value)) return std::unexpected(CoreError::invalid(range_text));
  for (const auto& key : v.keys)
    if (!within(key.value)) return std::unexpected(CoreError::invalid(range_text));
  // Starting below 0 lets the first key sit at 0. Times must strictly rise, so keys at 0, 0.5 and
  // 0.5 fail on the third.
  float previous = -1;
  for (const auto& key : v.keys) {
    if (!std::isfinite(key.at) || key.at < 0 || !(key.at > previous) || key.at > 1)
      return std::unexpected(
          CoreError::invalid(field + ": keys sit at 0–1, each after the one before"));
    previous = key.at;
    if (const auto* b = std::get_if<easing::CubicBezier>(&key.ease)) {
      // Only x is confined to 0–1, which keeps the curve from running backwards in time; y may
      // overshoot but must be finite.
      auto unit = [](float x) { return x >= 0 && x <= 1; };
      if (!unit(b->x1) || !unit(b->x2) || !std::isfinite(b->y1) || !std::isfinite(b->y2))
        return std::unexpected(CoreError::invalid(field + ": bezier x values go from 0 to 1"));
    } else if (const auto* s = std::get_if<easing::SpringBounce>(&key.ease)) {
      // The negated form also refuses NaN.
      if (!(s->bounce >= 0 && s->bounce <= 0.9f))
        return std::unexpected(CoreError::invalid(field + ": bounce goes from 0 to 0.9"));
    }
  }
  return {};
}

std::expected<void, CoreError> check_effect_version(const TransitionEffect& e) {
  if (e.format == 0)
    return fail(CoreError::invalid("unknown effect format " + std::to_string(e.format)));
  if (e.format > EFFECT_FORMAT)
    return fail(CoreError::invalid("effect format " + std::to_string(e.format) +
                                   " is newer than this app reads (" +
                                   std::to_string(EFFECT_FORMAT) + "): update Quillmont"));
  // The limit applies to the trimmed name, unlike version names, whose outer spaces count towards
  // their 40.
  const std::size_t name_chars = char_counts(e.name).second;
  if (name_chars == 0 || name_chars > max_name_chars)
    return fail(CoreError::invalid("an effect needs a name of 1–80 characters"));
  // Works in both directions: a clip effect in another format and a transition in format 3 are
  // both refused.
  if ((e.kind == EffectKind::clip) != (e.format == 3))
    return fail(CoreError::invalid(
        "a clip effect is format 3 (kind: clip), and format 3 is only for clip effects"));
  return e.kind == EffectKind::clip ? check_clip_effect(e) : check_transition(e);
}

// `n` counts from 1, and 0 means the effect as it stands without its variants. The result is only
// built here, not checked against the effect rules; `check_effect_version` does that.
std::expected<TransitionEffect, CoreError> effect_with_variant(const TransitionEffect& effect,
                                                               std::uint32_t n) {
  if (n == 0) {
    TransitionEffect copy = effect;
    copy.variants.clear();
    return copy;
  }
  if (n > effect.variants.size())
    return std::unexpected(
        CoreError::out_of_range("variant", std::size_t{0}, effect.variants.size(), n));
  nlohmann::json form = rec::to_tree(effect);
  // The built version carries no variant list of its own.
  if (form.is_object()) form.erase("variants");
  std::vector<std::string_view> added;
  for (const auto& set : effect.variants[n - 1].set) {
    const std::string_view path = set.path;
    if (protected_path(path))
      return std::unexpected(CoreError::invalid("a variant can't change " + set.path));
    // The empty pointer names the whole effect, which no single setting is.
    if (path.empty()) return std::unexpected(no_setting(path));
    // A setting already present in the JSON form is overwritten in place.
    if (nlohmann::json* place = locate_pointer(form, path)) {
      *place = set.value.get();
      continue;
    }
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos) return std::unexpected(no_setting(path));
    // A setting absent from the form may still be added, provided its parent exists and is an
    // object; a variant therefore cannot append to a list this way.
    nlohmann::json* parent = locate_pointer(form, path.substr(0, last));
    if (!parent || !parent->is_object()) return std::unexpected(no_setting(path));
    auto split = split_pointer(path);
    if (!split) return std::unexpected(no_setting(path));
    (*parent)[split->second] = set.value.get();
    // These views point at the path strings inside `effect`, which outlive the loop.
    added.push_back(path);
  }
  auto read = rec::from_tree<TransitionEffect>(std::move(form));
  if (!read) return std::unexpected(CoreError::invalid(std::move(read.error().message)));
  // An added name may be one the effect type does not know. Writing the result out again shows
  // whether the setting survived the reading; if its path is gone, the variant is refused.
  if (!added.empty()) {
    nlohmann::json again = rec::to_tree(*read);
    for (std::string_view path : added)
      if (!locate_pointer(again, path)) return std::unexpected(no_setting(path));
  }
  return std::move(*read);
}

std::expected<void, CoreError> check_transition_effect(const TransitionEffect& effect) {
  if (auto ok = check_effect_version(effect); !ok) return ok;
  // The count is limited before the loop, as each variant costs a full build and check.
  if (effect.variants.size() > MAX_EFFECT_VARIANTS)
    return fail(CoreError::out_of_range("variants", std::size_t{0}, MAX_EFFECT_VARIANTS,
                                        effect.variants.size()));
  if (effect.base_name && !version_name_ok(*effect.base_name))
    return fail(CoreError::invalid("base_name: 1–40 characters"));
  for (std::size_t i = 0; i < effect.variants.size(); ++i) {
    const auto& variant = effect.variants[i];
    if (!version_name_ok(variant.name))
      return fail(
          CoreError::invalid("variant " + std::to_string(i + 1) + ": a name of 1–40 characters"));
    if (variant.set.size() > max_variant_sets)
      return fail(
          CoreError::out_of_range("set", std::size_t{0}, max_variant_sets, variant.set.size()));
    // The index is shifted by one because 0 stands for the base effect.
    auto version = effect_with_variant(effect, static_cast<std::uint32_t>(i + 1));
    // A variant that cannot be built is treated like one that fails the check, so both errors get
    // the variant's name in front.
    Check ok = version ? check_effect_version(*version) : fail(std::move(version.error()));
    if (!ok)
      return fail(CoreError::invalid("variant \"" + variant.name + "\": " + ok.error().message()));
  }
  return {};
}

}  // namespace qm_core::logic
