// A compositor and footage for the benches that draw a video plane without decoding any: a frame's
// two planes (NV12) filled with a busy, repeatable pattern, and one frame drawn over them as an
// export draws it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "qm/engine/compositor/compositor.hpp"

namespace qm_bench {

struct PatternPlanes {
  std::vector<std::uint8_t> luma, chroma;
};

inline PatternPlanes pattern_planes(std::uint32_t w, std::uint32_t h) {
  PatternPlanes p{std::vector<std::uint8_t>(std::size_t(w) * h),
                  std::vector<std::uint8_t>(std::size_t(w) * h / 2)};
  for (std::size_t i = 0; i < p.luma.size(); ++i)
    p.luma[i] = std::uint8_t(16 + (i * 7 + i / w) % 219);
  for (std::size_t i = 0; i < p.chroma.size(); ++i) p.chroma[i] = std::uint8_t(64 + i % 128);
  return p;
}

// A scene of one video plane covering the frame: the footage the planes are uploaded as.
inline qm_engine::draw_list::Scene footage_scene() {
  qm_engine::draw_list::Scene scene;
  qm_engine::draw_list::Camera video;
  video.frame = {0, 0, 1, 1};
  qm_engine::draw_list::scene_push_video(scene, video);
  return scene;
}

// A compositor on the software GPU (lavapipe) unless another driver is asked for; none, with
// the benchmark skipped and why, when it can't be opened.
inline std::unique_ptr<qm_engine::compositor::Compositor> open_compositor(std::uint32_t w,
                                                                          std::uint32_t h,
                                                                          benchmark::State& state) {
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  auto comp = qm_engine::compositor::Compositor::open(w, h);
  if (!comp) {
    state.SkipWithError(comp.error().text.c_str());
    return nullptr;
  }
  return std::move(*comp);
}

// The planes uploaded as the scene's first video, the scene drawn and the frame packed as NV12.
// False, with the benchmark skipped and why, when the frame can't be packed.
inline bool draw_packed_frame(qm_engine::compositor::Compositor& comp,
                              const qm_engine::draw_list::Scene& scene,
                              const qm_engine::compositor::VideoPlanes& planes,
                              qm_engine::compositor::Nv12Frame& frame, benchmark::State& state) {
  comp.upload_video(qm_engine::compositor::PlaneTarget::video(0), planes);
  comp.render(scene);
  if (auto packed = comp.pack_nv12(frame); !packed) {
    state.SkipWithError(packed.error().c_str());
    return false;
  }
  benchmark::DoNotOptimize(frame.luma.data());
  return true;
}

}  // namespace qm_bench
