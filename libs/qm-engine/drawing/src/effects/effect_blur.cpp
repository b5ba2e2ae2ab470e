// The gaussian blur: halved copies for a wide one, then the two gaussian passes, and the glow's
// bright parts made on the way.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "effects/effect_parts.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

namespace {

// One gaussian pass's weights: taps out to three sigmas (1 to 32 each side), neighbours paired
// into one linear sample each (or, not `paired`, each tap a sample of its own), normalised to
// a sum of one. v[0].xy (the direction) is the caller's; the sigma and the tap count go in
// op.yz.
Fx gaussian_record(float sigma, bool paired = true) {
  sigma = std::max(sigma, 0.3f);
  auto weight = [&](int i) { return std::exp(-0.5 * double(i) * i / (double(sigma) * sigma)); };
  const int taps = gaussian_taps(sigma);
  Fx r{};
  r.op = {1, sigma, float(taps), 0};
  double total = 1;
  std::vector<std::pair<double, double>> pairs;
  for (int i = 1; i <= taps; i += paired ? 2 : 1) {
    const double w1 = weight(i), w2 = paired && i + 1 <= taps ? weight(i + 1) : 0.0;
    pairs.emplace_back((i * w1 + (i + 1) * w2) / (w1 + w2), w1 + w2);
    total += 2 * (w1 + w2);
  }
  r.v[0] = {0, 0, float(1 / total), float(pairs.size())};
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    float* slot = &r.v[1 + k / 2].x + 2 * (k % 2);
    slot[0] = float(pairs[k].first);
    slot[1] = float(pairs[k].second / total);
  }
  return r;
}

}  // namespace

int gaussian_taps(float sigma) {
  sigma = std::max(sigma, 0.3f);
  auto weight = [&](int i) { return std::exp(-0.5 * double(i) * i / (double(sigma) * sigma)); };
  // Taps whose share is under 1/512 of the whole (half an 8-bit step at each side)
  // are left out.
  const double whole = std::sqrt(2 * std::numbers::pi) * sigma;
  int taps = int(std::clamp(std::ceil(3 * sigma), 1.0f, 32.0f));
  while (taps > 1 && weight(taps) < whole / 512) --taps;
  return taps;
}

float sigma_after_halvings(float sigma, int halvings) {
  if (halvings <= 0) return sigma;
  double spread = std::pow(4.0, halvings) / 6;
  for (int j = 0; j < halvings; ++j) spread += 0.25 * std::pow(4.0, j);
  const double s2 = double(sigma) * sigma;
  return float(std::sqrt(std::max(s2 - spread, s2 / 4)) / std::exp2(halvings));
}

float blur_sigma(float radius, float scale) { return std::max(radius * 0.5f / scale, 0.01f); }

int blur_halvings(float sigma) {
  int halvings = 0;
  for (float s = sigma; s > 2 && halvings < 6; s /= 2) ++halvings;
  return halvings;
}

std::uint32_t EffectPass::blur(CommandList& list, std::uint32_t n, float radius, bool keep_small,
                               std::optional<float> bright) {
  // Picture A made smaller for this blur stands for the whole frame, those halvings done.
  if (halved_a_ && n == *halved_a_ && !bright)
    return blur_from(list, n, frame_width_, frame_height_, radius, keep_small, bright, nullptr,
                     halved_a_count_);
  return blur_from(list, n, n < pool_.size() ? pool_[n].width : 1,
                   n < pool_.size() ? pool_[n].height : 1, radius, keep_small, bright, nullptr);
}

std::uint32_t EffectPass::blur_bright_run(CommandList& list, std::uint32_t n, std::uint32_t width,
                                          std::uint32_t height, float radius, float bright,
                                          const std::vector<PointFilter>& run) {
  return blur_from(list, n, width, height, radius, true, bright, &run);
}

std::uint32_t EffectPass::blur_from(CommandList& list, std::uint32_t n, std::uint32_t w,
                                    std::uint32_t h, float radius, bool keep_small,
                                    std::optional<float> bright,
                                    const std::vector<PointFilter>* run, int made) {
  w = std::max(w, 1u);
  h = std::max(h, 1u);
  const std::uint32_t w0 = w, h0 = h;
  const float d = float(frame_width_) / float(std::max(w, 1u));
  const float sigma0 = blur_sigma(radius, d);
  // A wide blur is made on halved copies, each pixel the mean of the four under it, while the
  // sigma left is over 2 (at most six times). The halvings and the stretch back up (linear
  // between the small pixels) blur a little themselves: their spread, in texels of `n`, is
  // taken off the sigma the gaussian passes are given.
  const int halvings = std::max(blur_halvings(sigma0), made);
  // The glow's bright parts of a run over a picture already made small (a blur left small)
  // are made at that picture's size, one per texel of it, when the halvings reach it: the
  // halvings above it would only stretch it up and average it back down.
  int level = bright && run && halvings > 0 ? 1 : 0;
  if (level > 0 && n < pool_.size()) {
    std::uint32_t sw = w0, sh = h0;
    for (int j = 1; j <= halvings; ++j) {
      sw = sw > 1 ? sw / 2 : 1;
      sh = sh > 1 ? sh / 2 : 1;
      if (sw == pool_[n].width && sh == pool_[n].height) level = j;
    }
  }
  const float sigma = sigma_after_halvings(sigma0, halvings);
  auto halve = [&] {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  };
  std::optional<std::uint32_t> small;
  int done = 0;
  for (; done < made; ++done) halve();
  if (bright && run) {
    for (; done < level; ++done) halve();
    Fx r = run_record(20, *run);
    r.v[0].y = *bright;
    small = acquire_texture(w, h);
    run_pass(list, PassKind::Point, Variant::Normal, r, *small, n);
  } else if (bright && halvings == 0) {
    // The glow's bright parts, at full size.
    Fx keep{};
    keep.op.x = 5;
    keep.v[0].x = *bright;
    small = acquire_texture(w, h);
    run_pass(list, PassKind::Filter, Variant::Normal, keep, *small, n);
  } else if (bright) {
    // The bright parts made at half size from the four texels under each pixel.
    halve();
    ++done;
    Fx copy{};
    copy.op.x = 19;
    copy.v[0].x = *bright;
    small = acquire_texture(w, h);
    run_pass(list, PassKind::Filter, Variant::Normal, copy, *small, n);
  }
  // The halvings left, two at a time where they can be. A last single one is left to the
  // first gaussian pass: its taps, one per texel of the halved size and not paired, each read
  // the four texels under it as one linear sample.
  const RenderPipeline shrink =
      halvings - done >= 2 ? entry_pipeline("shrink_fs") : RenderPipeline{};
  Fx pass = gaussian_record(sigma);
  bool fused = false;
  while (done < halvings) {
    const bool two = halvings - done >= 2 && shrink;
    if (!two && done + 1 == halvings) {
      if (const Fx own = gaussian_record(sigma, false); own.v[0].w <= 16) {
        halve();
        ++done;
        fused = true;
        break;
      }
    }
    halve();
    if (two) halve();
    done += two ? 2 : 1;
    const std::uint32_t next = acquire_texture(w, h);
    if (two) {
      record_pass(list, shrink, false, Fx{}, next, small.value_or(n), std::nullopt, std::nullopt);
    } else {
      Fx copy{};
      copy.op.x = 2;
      run_pass(list, PassKind::Filter, Variant::Normal, copy, next, small.value_or(n));
    }
    if (small) release(*small);
    small = next;
  }
  // Each pass on the entry built for its count of pairs: a loop of a fixed length is unrolled.
  auto gauss = [&](const Fx& r) {
    const RenderPipeline p =
        entry_pipeline("gauss_fs", fmt::format("#define QM_PAIRS {}\n", int(r.v[0].w)));
    return p ? p : pipeline(PassKind::Gauss);
  };
  Fx first = fused ? gaussian_record(sigma, false) : pass;
  const std::uint32_t across = acquire_texture(w, h);
  first.v[0].x = float(frame_width_) / float(w);
  record_pass(list, gauss(first), false, first, across, small.value_or(n), std::nullopt,
              std::nullopt);
  const std::uint32_t down = acquire_texture(w, h);
  pass.v[0].y = float(frame_height_) / float(h);
  record_pass(list, gauss(pass), false, pass, down, across, std::nullopt, std::nullopt);
  release(across);
  if (small) release(*small);
  if (keep_small || (w == w0 && h == h0)) return down;
  const std::uint32_t full = acquire_texture(w0, h0);
  Fx copy{};
  copy.op.x = 2;
  run_pass(list, PassKind::Filter, Variant::Normal, copy, full, down);
  release(down);
  return full;
}

}  // namespace qm_engine::effects
