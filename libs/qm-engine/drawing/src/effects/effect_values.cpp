/*
 * Reads numbers and colours out of effect definitions at a given time and explains in words why
 * parts of a layer stack would not draw. Colours blend between hex keys, with white standing in
 * for text that does not parse. The explaining functions walk the stack, go into groups, skip
 * hidden layers and list each message once. Shader checks share a process-wide cache behind a
 * mutex, so repeated questions about the same code do not build it again.
 */
#include "qm/engine/effects/effect_values.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "qm/core/model/clip_effect/effect_context.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/wgsl/shader_layer.hpp"

namespace qm_engine::effects {

float keyed_value(const te::Value& value, float t) { return value.keyed_value_at(t); }

float value_at(const te::Value& value, const ValueScope& scope) {
  return value.value_at(scope.progress);
}

// NaN and both infinities become the fallback, so infinity does not turn into hi. The fallback is
// clamped too: a NaN with the range 0 to 10 and fallback 12 gives 10. lo must not be above hi.
float checked(float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) v = fallback;
  return std::clamp(v, lo, hi);
}

namespace {

std::array<float, 3> rgb_of(const std::string& text) {
  if (const auto c = layers::parse_hex_rgb_ignoring_alpha(text)) return *c;
  return {1, 1, 1};
}

}  // namespace

// Colour at time t. Outside the keys the nearest end colour holds; between two keys each channel
// is blended on its own. The keys must be in order of time.
std::array<float, 3> color_at(const eg::ColorValue& color, float t) {
  if (const auto* plain = color.plain()) return rgb_of(*plain);
  const auto* keyed = color.keyed();
  if (!keyed || keyed->keys.empty()) return keyed ? rgb_of(keyed->value) : rgb_of("");
  const auto& keys = keyed->keys;
  // The negated comparison also sends a NaN time to the first key.
  if (!(t > keys.front().at)) return rgb_of(keys.front().value);
  if (t >= keys.back().at) return rgb_of(keys.back().value);
  // Finds the key that ends the current stretch. With keys at 0, 1 and 2 and t at 1.5, i moves
  // from 1 to 2, and the blend runs from the second key to the third.
  std::size_t i = 1;
  while (i + 1 < keys.size() && keys[i].at < t) ++i;
  const auto& k0 = keys[i - 1];
  const auto& k1 = keys[i];
  const float span = k1.at - k0.at;
  // The easing belongs to the key being left. Two keys at the same time would divide by zero, so
  // the later colour is taken whole.
  const float f = span > 0 ? k0.ease.apply((t - k0.at) / span) : 1.0f;
  const auto a = rgb_of(k0.value), b = rgb_of(k1.value);
  return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}

namespace {

void add_once(std::vector<std::string>& out, std::string name) {
  if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
}

void walk(const std::vector<eg::EffectGraphLayer>& layers, std::vector<std::string>& out) {
  static constexpr const char* kLayerNames[] = {
      "clip",  "subject", "media", "solid",  "gradient",  "noise",  "shape",
      "paint", "edge",    "film",  "adjust", "particles", "shader", "group"};
  for (const auto& layer : layers) {
    if (layer.hidden) continue;
    const std::size_t kind = layer.kind.index();
    // The numbers are positions in the layer kind's variant, and 13 has to be the group: std::get
    // throws if it is not. A change to the variant's order has to be carried over here.
    switch (kind) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
        break;  // every kind but the group, whose kids are looked at
      case 13:
        walk(std::get<eg::LayerKind::Group>(layer.kind).layers, out);
        break;
      default:
        add_once(out, std::string("layer ") + kLayerNames[kind]);
        break;
    }
  }
}

}  // namespace

std::vector<std::string> undrawn_parts(const std::vector<eg::EffectGraphLayer>& stack) {
  std::vector<std::string> out;
  walk(stack, out);
  return out;
}

// An empty answer means nothing stands in the way of drawing. Otherwise the parts follow one
// another after the colon, separated by commas.
std::string why_not_drawn(const std::vector<eg::EffectGraphLayer>& stack) {
  if (stack.empty()) return "it has no layers";
  const auto missing = undrawn_parts(stack);
  if (missing.empty()) return {};
  std::string why = "not drawn yet:";
  for (std::size_t i = 0; i < missing.size(); ++i) why += (i ? ", " : " ") + missing[i];
  return why;
}

namespace {

// Why a shader layer's code does not build, empty when it does. Checking means translating the
// whole shader library with the code, so answers are kept by the code's hash: frames ask again
// and again for the same few shaders.
std::string shader_build_error(const eg::LayerKind::Shader& layer) {
  std::vector<std::string> names;
  for (const auto& p : layer.params) names.push_back(p.name);
  // The parameter names are part of the key because they go into the build along with the code.
  const std::uint64_t key = shader_layer::shader_key(layer.code, names);
  static std::mutex lock;
  static std::unordered_map<std::uint64_t, std::string> known;
  {
    const std::scoped_lock hold(lock);
    // The text is copied out while the lock is held, so a later clear cannot pull it away.
    if (const auto it = known.find(key); it != known.end()) return it->second;
  }
  // Built without the lock, so a slow translation does not hold up other threads. Two threads may
  // build the same shader at once; emplace then keeps the first answer.
  const auto built = shader_layer::build_source(shader_layer::effect_source(), layer.code, names);
  std::string error;
  if (!built) {
    // One line for an answer: the diagnostic's lines joined.
    for (char ch : built.error()) error += ch == '\n' ? ' ' : ch;
    while (!error.empty() && error.back() == ' ') error.pop_back();
    // An empty string means success, so a failure with a blank diagnostic needs some text of its
    // own.
    if (error.empty()) error = "the shader does not build";
  }
  const std::scoped_lock hold(lock);
  // Bounds the cache: once it holds 257 answers, the next new one empties it first, and dropped
  // answers are worked out again when asked for.
  if (known.size() > 256) known.clear();
  known.emplace(key, error);
  return error;
}

void walk_shaders(const std::vector<eg::EffectGraphLayer>& layers, std::vector<std::string>& out) {
  for (const auto& layer : layers) {
    if (layer.hidden) continue;
    if (const auto* s = std::get_if<eg::LayerKind::Shader>(&layer.kind)) {
      // A layer without a name is reported by its id. Layers with the same name and the same error
      // give one line.
      if (auto error = shader_build_error(*s); !error.empty())
        add_once(out, "shader layer \"" + (layer.name.empty() ? layer.id : layer.name) +
                          "\" draws nothing: " + error);
    } else if (const auto* g = std::get_if<eg::LayerKind::Group>(&layer.kind)) {
      walk_shaders(g->layers, out);
    }
  }
}

}  // namespace

std::vector<std::string> shader_errors(const std::vector<eg::EffectGraphLayer>& stack) {
  std::vector<std::string> out;
  walk_shaders(stack, out);
  return out;
}

}  // namespace qm_engine::effects
