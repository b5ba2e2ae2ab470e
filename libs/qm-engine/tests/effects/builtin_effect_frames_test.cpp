// The program's built-in clip effects and transition effects seen in frames, on lavapipe with one
// small renderer: each drawn at three times of its run against the clip (or the plain cut)
// without it, with no GPU message. The middle frames are written as two contact sheets into the
// test output folder.

#include <gtest/gtest.h>

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace builtin_effect_frames_test {

using namespace qm_engine::scene::testing;
namespace fs = std::filesystem;
using qm_core::model::clip_effect::EffectKind;
using Frame = std::vector<std::uint8_t>;

constexpr std::uint32_t W = 160, H = 90;
// Clip A runs 0–2 s and clip B 2–4 s on one screen lane: the cut is at 2 s.
const Time kCut = ms(2000);

// How far apart two frames are: the mean absolute difference over every channel.
double difference(const Frame& a, const Frame& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  long sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return double(sum) / double(a.size());
}

// A grid of posters, eight a row, each with its place kept even when the entry drew nothing.
class ContactSheet {
 public:
  void add(const Frame& f) { posters_.push_back(f); }
  void write(const fs::path& path) const {
    if (posters_.empty()) return;
    const int columns = 8, rows = int((posters_.size() + 7) / 8), gap = 4;
    const int sw = columns * int(W + gap) + gap, sh = rows * int(H + gap) + gap;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::memset(data, 40, std::size_t(stride) * std::size_t(sh));
    for (std::size_t n = 0; n < posters_.size(); ++n) {
      const Frame& f = posters_[n];
      if (f.size() != std::size_t(W) * H * 4) continue;
      const int x0 = gap + int(n % 8) * int(W + gap), y0 = gap + int(n / 8) * int(H + gap);
      for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
          const std::uint8_t* p = &f[(y * W + x) * 4];
          unsigned char* q = data + (y0 + int(y)) * stride + (x0 + int(x)) * 4;
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
          q[3] = 255;
        }
    }
    cairo_surface_mark_dirty(s);
    EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(s);
  }

 private:
  std::vector<Frame> posters_;
};

// Whether any value of the stack, at any depth, reads its keys across the effect's cycle.
bool has_cycling_value(const qm_core::model::project::ProjectEffect& effect) {
  // The effect's own file text says it plainly; the record holds values in many places.
  const std::string text = qm_core::rec::to_text(effect);
  return text.find("\"cycle\":true") != std::string::npos;
}

class BuiltInEffectFrames : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    dir = qm_test::media::work_dir();
    auto r = FrameRenderer::create(W, H);
    ASSERT_TRUE(r.has_value());
    renderer = std::make_unique<FrameRenderer>(std::move(*r));
    project = qm_core::model::project::new_project("catalogue");
    const auto a_file = qm_test::media::lossless_clip(dir, "cat_a", "testsrc2=s=320x180:r=25:d=4");
    const auto b_file = qm_test::media::lossless_clip(dir, "cat_b", "testsrc=s=320x180:r=25:d=4");
    const auto ma = add_media(project, a_file.string(), 320, 180, ms(4000));
    const auto mb = add_media(project, b_file.string(), 320, 180, ms(4000));
    clip_a = add_video(project, ma, clip::TrackKind::Screen, 0, ms(0), kCut).id;
    add_video(project, mb, clip::TrackKind::Screen, 0, kCut, ms(2000)).source_in = ms(1000);
  }
  Frame rgba(const Project& p, Time t) {
    auto f = renderer->render_rgba(p, t.us);
    EXPECT_TRUE(f.has_value()) << (f ? std::string() : to_text(f.error()));
    return f ? std::move(*f) : Frame{};
  }
  // The GPU messages since the last call, for the entry that caused them.
  std::string gpu_notes() {
    std::scoped_lock lock(gpu::testing::gpu_messages().mutex);
    std::string out;
    for (const auto& line : gpu::testing::gpu_messages().lines) out += line + "\n";
    gpu::testing::gpu_messages().lines.clear();
    return out;
  }
  fs::path dir;
  std::unique_ptr<FrameRenderer> renderer;
  Project project;
  qm_core::ClipId clip_a;
};

TEST_F(BuiltInEffectFrames, EveryBuiltInEffectChangesTheFrameThroughItsRun) {
  const auto& library = qm_core::catalog::effect_library();
  ASSERT_FALSE(library.empty());
  ContactSheet clips, cuts;
  std::map<std::int64_t, Frame> plain;
  for (const auto& [key, effect] : library) {
    SCOPED_TRACE(key);
    Project p = project;
    p.effects.push_back(effect);
    std::vector<Time> times;
    if (effect.kind == EffectKind::clip) {
      auto& a = p.timeline.clips.front();
      qm_core::model::clip_effect::ClipEffect use;
      use.effect = effect.id;
      if (effect.clip) use.span = effect.clip->span;
      a.effects = {use};
      const auto [start, length] = qm_core::logic::effect_span_on_clip(effect, a, std::nullopt);
      for (double share : {0.2, 0.5, 0.8})
        times.push_back(Time::from_us(start.us + std::int64_t(double(length.us) * share)));
    } else {
      clip::ClipTransition tr;
      tr.kind = clip::TransitionKind::dissolve;
      tr.duration = effect.duration;
      tr.effect = effect.id;
      p.timeline.clips.back().transition_in = tr;
      for (double share : {-0.3, 0.0, 0.3})
        times.push_back(Time::from_us(kCut.us + std::int64_t(double(effect.duration.us) * share)));
    }
    int changed = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
      if (!plain.contains(times[i].us)) plain[times[i].us] = rgba(project, times[i]);
      const Frame drawn = rgba(p, times[i]);
      if (i == 1) (effect.kind == EffectKind::clip ? clips : cuts).add(drawn);
      changed += difference(drawn, plain[times[i].us]) > 0.05;
    }
    // An effect whose values run across a cycle may rest for part of it (a glitch between its
    // bursts): it must change the frame somewhere; how it repeats is checked below.
    const int wanted = has_cycling_value(effect) ? 1 : 3;
    EXPECT_GE(changed, wanted) << key << " leaves the frame as it was at " << 3 - changed
                               << " of its three times";
    EXPECT_EQ(gpu_notes(), "") << key;
  }
  clips.write(dir / "effects_clip.png");
  cuts.write(dir / "effects_transition.png");
}

// The largest difference of one channel between two frames.
int largest_difference(const Frame& a, const Frame& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

// The effect with its keyed values held at their first key: those that run once across the
// effect, or every one.
qm_core::model::project::ProjectEffect held_keys(
    const qm_core::model::project::ProjectEffect& effect, bool cycling_too) {
  nlohmann::json tree = nlohmann::json::parse(qm_core::rec::to_text(effect));
  const auto hold = [cycling_too](const auto& self, nlohmann::json& v) -> void {
    if (v.is_object()) {
      if (v.contains("keys") && v["keys"].is_array() && !v["keys"].empty() &&
          (cycling_too || v.value("cycle", false) != true) && v["keys"][0].is_object() &&
          v["keys"][0].contains("value")) {
        v["value"] = v["keys"][0]["value"];
        v.erase("keys");
      }
      for (auto& [k, x] : v.items()) self(self, x);
    } else if (v.is_array()) {
      for (auto& x : v) self(self, x);
    }
  };
  hold(hold, tree);
  auto read = qm_core::rec::from_text<qm_core::model::project::ProjectEffect>(tree.dump());
  EXPECT_TRUE(read.has_value()) << (read ? std::string() : read.error().message);
  return read ? *read : effect;
}

// Only the values running across the cycle move.
qm_core::model::project::ProjectEffect cycling_only(
    const qm_core::model::project::ProjectEffect& effect) {
  return held_keys(effect, false);
}

qm_core::model::project::ProjectEffect held_at_first_key(
    const qm_core::model::project::ProjectEffect& effect) {
  return held_keys(effect, true);
}

// Built-in clip effects whose values run across their cycle, each held to those values alone,
// over a still picture of colour bars 12 s long: the same phase of two later cycles draws the same
// picture, and another phase of the same cycle a different one. A cycling value read at the
// effect's overall progress instead would change from cycle to cycle and, for a short cycle, barely
// within one; one read at a phase that never moves would draw one picture all through. An effect
// that plays for less than three of its cycles (a shake at a clip's start) has nothing to repeat:
// there its first cycle must move. Grain and noise move with the clock, not the cycle: there only
// the change within a cycle counts. Every cycle-keyed effect is looked at, however short.
TEST_F(BuiltInEffectFrames, CyclingValuesRepeatWithTheEffectsCycle) {
  const auto still = qm_test::media::lossless_clip(dir, "bars", "smptebars=s=320x180:r=25:d=12");
  Project base = qm_core::model::project::new_project("cycles");
  const auto media = add_media(base, still.string(), 320, 180, ms(12000));
  add_video(base, media, clip::TrackKind::Screen, 0, ms(0), ms(12000));
  for (const auto& [key, builtin] : qm_core::catalog::effect_library()) {
    if (!has_cycling_value(builtin)) continue;
    SCOPED_TRACE(key);
    // Keys across a cycle the effect doesn't have would be read at its first key throughout.
    ASSERT_EQ(builtin.kind, EffectKind::clip);
    ASSERT_TRUE(builtin.clip && builtin.clip->cycle && builtin.clip->cycle->us > 0);
    const auto effect = cycling_only(builtin);
    const std::string text = qm_core::rec::to_text(effect);
    const bool clocked =
        text.find("grain") != std::string::npos || text.find("noise") != std::string::npos;
    Project p = base;
    p.effects.push_back(effect);
    auto& c = p.timeline.clips.front();
    qm_core::model::clip_effect::ClipEffect use;
    use.effect = effect.id;
    use.span = qm_core::model::clip_effect::EffectSpan::Whole;
    c.effects = {use};
    const auto [start, length] = qm_core::logic::effect_span_on_clip(effect, c, std::nullopt);
    const std::int64_t cycle = effect.clip->cycle->us;
    // Two whole cycles past the first, inside the effect's run and the clip; else the first.
    const bool repeats = start.us + 3 * cycle <= start.us + length.us;
    const std::int64_t first = repeats ? start.us + cycle : start.us;
    const std::int64_t span = repeats ? cycle : std::min(cycle, length.us);
    const auto at = [&](int k, double phase) {
      return Time::from_us(first + k * cycle + std::int64_t(double(span) * phase));
    };
    const int looked = repeats ? 1 : 0;
    const Frame middle = rgba(p, at(looked, 0.5));
    if (repeats && !clocked) {
      EXPECT_LE(largest_difference(rgba(p, at(0, 0.5)), middle), 2)
          << "the middles of two cycles differ";
    }
    // A flash may last a small part of its cycle: twenty points of it are looked at.
    double apart = 0;
    for (int k = 0; k < 20 && apart <= 0.005; ++k)
      apart = std::max(apart, difference(rgba(p, at(looked, k / 20.0)), middle));
    EXPECT_GT(apart, 0.005) << "one cycle draws the same picture all through";
    EXPECT_EQ(gpu_notes(), "");
  }
}

// Every built-in transition whose values are keyed, drawn at ten points of its length against
// the same transition with each keyed value held at its first key, over a still cut: the keys
// move the picture at some of those points. A keyed value read at a phase that never moves draws
// the held picture all through.
TEST_F(BuiltInEffectFrames, EveryKeyedTransitionMovesAcrossItsLength) {
  const auto a_file = qm_test::media::lossless_clip(dir, "still_a", "smptebars=s=320x180:r=25:d=4");
  const auto b_file = qm_test::media::lossless_clip(dir, "still_b", "testsrc=s=320x180:r=1:d=4");
  Project base = qm_core::model::project::new_project("keyed cuts");
  const auto ma = add_media(base, a_file.string(), 320, 180, ms(4000));
  const auto mb = add_media(base, b_file.string(), 320, 180, ms(4000));
  add_video(base, ma, clip::TrackKind::Screen, 0, ms(0), kCut);
  add_video(base, mb, clip::TrackKind::Screen, 0, kCut, ms(2000));
  const auto with = [&](const qm_core::model::project::ProjectEffect& effect) {
    Project p = base;
    p.effects.push_back(effect);
    clip::ClipTransition tr;
    tr.kind = clip::TransitionKind::dissolve;
    tr.duration = effect.duration;
    tr.effect = effect.id;
    p.timeline.clips.back().transition_in = tr;
    return p;
  };
  for (const auto& [key, effect] : qm_core::catalog::effect_library()) {
    if (effect.kind != EffectKind::transition) continue;
    const std::string text = qm_core::rec::to_text(effect);
    if (text.find("\"keys\":[{") == std::string::npos) continue;
    SCOPED_TRACE(key);
    const Project keyed = with(effect), held = with(held_at_first_key(effect));
    double moved = 0;
    for (int k = 1; k <= 10; ++k) {
      const Time t = Time::from_us(kCut.us - effect.duration.us / 2 + effect.duration.us * k / 11);
      moved = std::max(moved, difference(rgba(keyed, t), rgba(held, t)));
    }
    EXPECT_GT(moved, 0.05) << key << " draws as if its keyed values held still";
    EXPECT_EQ(gpu_notes(), "");
  }
}

// The beat flash over 8 s: the flash at the middle of every half-second beat is the same
// brightness, and the start of a beat is brighter than its middle.
TEST_F(BuiltInEffectFrames, BeatFlashFlashesOnEveryBeat) {
  const auto still =
      qm_test::media::lossless_clip(dir, "grey8", "color=c=0x606060:s=320x180:r=25:d=8");
  Project p = qm_core::model::project::new_project("beats");
  const auto media = add_media(p, still.string(), 320, 180, ms(8000));
  add_video(p, media, clip::TrackKind::Screen, 0, ms(0), ms(8000));
  const auto& library = qm_core::catalog::effect_library();
  const auto found =
      std::ranges::find_if(library, [](const auto& e) { return e.first == "beat-flash"; });
  ASSERT_NE(found, library.end());
  p.effects.push_back(found->second);
  qm_core::model::clip_effect::ClipEffect use;
  use.effect = found->second.id;
  use.span = qm_core::model::clip_effect::EffectSpan::Whole;
  p.timeline.clips.front().effects = {use};
  const auto mean = [](const Frame& f) {
    double sum = 0;
    for (std::size_t i = 0; i < f.size(); i += 4) sum += f[i];
    return f.empty() ? 0.0 : sum / double(f.size() / 4);
  };
  std::vector<double> middles, starts;
  for (int beat = 1; beat < 14; beat += 2) {
    middles.push_back(mean(rgba(p, ms(beat * 500 + 250))));
    starts.push_back(mean(rgba(p, ms(beat * 500 + 10))));
  }
  for (std::size_t i = 0; i < middles.size(); ++i) {
    EXPECT_NEAR(middles[i], middles.front(), 2.0) << "beat " << 2 * i + 1;
    EXPECT_GT(starts[i], middles[i] + 4) << "beat " << 2 * i + 1;
  }
}

}  // namespace builtin_effect_frames_test
}  // namespace qm_engine::export_
