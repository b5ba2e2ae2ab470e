// Reading and writing a large model document through each source of the record engine, beside
// nlohmann's own parse and dump of the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/api.hpp"

namespace {

namespace rec = qm_core::rec;
namespace anim = qm_core::model::animation;
namespace clip = qm_core::model::clip;

// A stand-in for a clip's animated placement: the record mix of a real project file.
struct Layer {
  clip::Transform transform;
  std::vector<anim::Keyframe> keyframes;
  std::vector<anim::Expression> expressions;
  anim::Easing ease;
  bool operator==(const Layer&) const = default;
};

// The pointer is only a tag that picks the record type and is never read. Both tables are static,
// so the returned reference stays valid after the call.
const rec::RecordDesc& describe(const Layer*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Layer::transform>("transform", rec::required),
      rec::field<&Layer::keyframes>("keyframes", rec::defaulted, {}, rec::skip_empty),
      rec::field<&Layer::expressions>("expressions", rec::defaulted, {}, rec::skip_empty),
      rec::field<&Layer::ease>("ease", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{"Layer", fields};
  return desc;
}

using Doc = std::vector<Layer>;

// Every benchmark works on one document of this many layers. The keyframe count cycles through 1,
// 2, 3 and 4, so it holds 250,000 keyframes in all.
constexpr std::size_t kLayers = 100'000;

// Deterministic values with varied digits, so number formatting is exercised.
struct Lcg {
  // The fixed seed gives the same document in each run, which keeps timings from different runs
  // comparable.
  std::uint64_t s = 0x9e3779b97f4a7c15u;
  // The multiplication wraps modulo 2^64, which is defined for unsigned types. The low bits of
  // such a generator repeat quickly, so the top 31 are used and results stay below 2^31.
  std::uint32_t next() {
    s = s * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(s >> 33);
  }
  // Gives steps of 1/100000 from 0 up to 0.99999, never 1: a draw of 250000 leaves 50000 and
  // becomes 0.5.
  float unit() { return static_cast<float>(next() % 100000) / 100000.0f; }
};

// All values come from one generator in sequence, so adding, removing or reordering a draw changes
// every value after it and makes a different document to measure.
Doc make_doc() {
  Lcg r;
  Doc doc(kLayers);
  for (std::size_t i = 0; i < kLayers; ++i) {
    Layer& l = doc[i];
    l.transform.x = r.unit();
    l.transform.y = r.unit();
    // The offset keeps width and height at 0.1 or more, so no layer has an empty box.
    l.transform.width = 0.1f + r.unit();
    l.transform.height = 0.1f + r.unit();
    l.transform.rotation = r.unit() * 360 - 180;
    l.transform.opacity = r.unit();
    l.transform.flip_h = i % 7 == 0;
    // Layers outside these strides keep the defaults of z and focus_x, so the document mixes set
    // and unset values.
    if (i % 3 == 0) l.transform.z = -200 * r.unit();
    if (i % 5 == 0) l.transform.focus_x = r.unit();
    const int keys = 1 + static_cast<int>(i % 4);
    for (int k = 0; k < keys; ++k) {
      anim::Keyframe key;
      // The remainder keeps the cast below anim_prop_count. Properties are drawn independently, so
      // one layer can have several keyframes for the same property.
      key.property = static_cast<anim::AnimProp>(r.next() % anim::anim_prop_count);
      // Times are drawn independently too, so a layer's keyframes are not in time order.
      key.time = qm_core::Time{static_cast<std::int64_t>(r.next() % 60'000'000)};
      key.value = r.unit() * 100;
      // Three draws in four set an easing of a different shape; the fourth leaves the keyframe's
      // default. The braces evaluate their r.unit() calls from left to right, which keeps the four
      // curve values reproducible.
      switch (r.next() % 4) {
        case 0:
          key.easing = anim::easing::Linear{};
          break;
        case 1:
          key.easing = anim::easing::SpringBounce{r.unit()};
          break;
        case 2:
          key.easing = anim::easing::CubicBezier{r.unit(), r.unit(), r.unit(), r.unit()};
          break;
        default:
          break;
      }
      // Only a fourth keyframe is locked, so this happens just in layers where i % 4 is 3.
      key.locked = k == 3;
      l.keyframes.push_back(key);
    }
    // The two strides overlap: layer 0 gets both expressions, layer 2 only the Wiggle, layer 3
    // only the Loop, and layer 1 none, which is the case skip_empty applies to.
    if (i % 2 == 0)
      l.expressions.push_back(
          anim::expression::Wiggle{anim::AnimProp::X, r.unit() * 40, 2, r.next()});
    if (i % 3 == 0)
      l.expressions.push_back(
          anim::expression::Loop{anim::AnimProp::Opacity, anim::LoopMode::PingPong});
    if (i % 4 == 0) l.ease = anim::easing::BackOut{};
  }
  return doc;
}

// Built on the first call and then shared by reference, so benchmarks must not change it.
const Doc& doc() {
  static const Doc d = make_doc();
  return d;
}
const std::string& doc_text() {
  static const std::string t = rec::to_text(doc());
  return t;
}

// Call this after the loop, when the iteration count is final. The rate is always based on the
// length of doc_text(), whatever the benchmark itself produced, so all of them share one scale.
void count_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(doc_text().size()));
  state.counters["MB"] = static_cast<double>(doc_text().size()) / 1e6;
}

void BM_ReadText(benchmark::State& state) {
  for (auto _ : state) {
    auto v = rec::from_text<Doc>(doc_text());
    if (!v) state.SkipWithError(v.error().message.c_str());
    benchmark::DoNotOptimize(v);
  }
  count_bytes(state);
}

// The tree is moved into the reader and used up, so each iteration has to parse again. Subtracting
// BM_ParseJson's time leaves roughly the cost of reading the tree.
void BM_ParseJsonThenReadTree(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = rec::parse_json(doc_text());
    auto v = rec::from_tree<Doc>(std::move(*tree));
    if (!v) state.SkipWithError(v.error().message.c_str());
    benchmark::DoNotOptimize(v);
  }
  count_bytes(state);
}

void BM_ParseJson(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = rec::parse_json(doc_text());
    benchmark::DoNotOptimize(tree);
  }
  count_bytes(state);
}

// Same two steps as the tree path, with the engine's content form in between; BM_ParseContent
// measures the first step alone.
void BM_ParseContentThenReadContent(benchmark::State& state) {
  for (auto _ : state) {
    auto content = rec::parse_content(doc_text());
    auto v = rec::from_content<Doc>(std::move(*content));
    if (!v) state.SkipWithError(v.error().message.c_str());
    benchmark::DoNotOptimize(v);
  }
  count_bytes(state);
}

void BM_ParseContent(benchmark::State& state) {
  for (auto _ : state) {
    auto content = rec::parse_content(doc_text());
    benchmark::DoNotOptimize(content);
  }
  count_bytes(state);
}

void BM_WriteTextCompact(benchmark::State& state) {
  for (auto _ : state) {
    std::string s = rec::to_text(doc());
    benchmark::DoNotOptimize(s);
  }
  count_bytes(state);
}

void BM_WriteTextPretty(benchmark::State& state) {
  for (auto _ : state) {
    std::string s = rec::to_text(doc(), rec::Style::pretty);
    benchmark::DoNotOptimize(s);
  }
  count_bytes(state);
}

void BM_WriteTree(benchmark::State& state) {
  for (auto _ : state) {
    nlohmann::json j = rec::to_tree(doc());
    benchmark::DoNotOptimize(j);
  }
  count_bytes(state);
}

void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(doc_text());
    benchmark::DoNotOptimize(j);
  }
  count_bytes(state);
}

// The parse sits before the loop, so only dump() is timed.
void BM_NlohmannDump(benchmark::State& state) {
  const nlohmann::json j = nlohmann::json::parse(doc_text());
  for (auto _ : state) {
    std::string s = j.dump();
    benchmark::DoNotOptimize(s);
  }
  count_bytes(state);
}

BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJsonThenReadTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseContentThenReadContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTextCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTextPretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

}  // namespace
