#pragma once

// Dense optical flow between two small grey pictures on the GPU, both ways, with a confidence
// for every pixel's move: coarse to fine over a pyramid of at most five levels, compute passes
// over storage buffers. Built once per flow picture size; every run replays the same recorded
// dispatches. Used by one thread at a time.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/flow/flow_field.hpp"
#include "qm/engine/gpu/context.hpp"

namespace qm_engine::flow {

// Pass numbers, in entry-point order.
enum class FlowPass : std::uint32_t {
  Zero,
  Upsample,
  Search,
  Propagate,
  Refine,
  Soften,
  Finish,
  Pack
};
inline constexpr std::uint32_t kFlowPassCount = 8;
inline constexpr std::uint32_t kFlowMaxLevels = 5;

// One recorded dispatch.
struct FlowDispatch {
  gpu::Owned<gpu::BindGroup> bind_group;
  std::uint32_t pass = 0;
  std::uint32_t level = 0;
  std::uint32_t groups_x = 0, groups_y = 0;  // the level's size divided by 8, rounded up
  std::uint32_t offset = 0;                  // level × 512 + slot × 256
};

// The pyramid's level sizes for a level-0 size: halved while the smaller side of the halved
// size stays at least 16, at most five levels.
std::vector<std::pair<std::uint32_t, std::uint32_t>> flow_levels(std::uint32_t width,
                                                                 std::uint32_t height);

// The storage buffers of one dispatch (bindings 1 to 8); an unset one is bound to its
// "flow unused" buffer.
struct FlowBindings {
  gpu::Buffer i0{}, i1{}, fin{}, fout{}, cin{}, cout{}, other{}, packed{};
};

class FlowGpu {
 public:
  // Everything is made under the process-wide GPU creation lock; invalid GPU use goes to the
  // device's error handler.
  FlowGpu(gpu::GpuContext ctx, std::uint32_t width, std::uint32_t height);
  FlowGpu(const FlowGpu&) = delete;
  FlowGpu& operator=(const FlowGpu&) = delete;

  // Both pictures hold width × height grey values in 0–1, row-major; `a` is the earlier frame.
  // The field comes without its id and cover. With `yield_between_levels` each level's work is
  // waited for before the next is submitted.
  std::expected<FlowField, std::string> run(std::span<const float> a, std::span<const float> b,
                                            bool yield_between_levels);

  std::uint32_t width() const { return levels_.front().first; }
  std::uint32_t height() const { return levels_.front().second; }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& levels() const { return levels_; }
  const std::vector<FlowDispatch>& passes() const { return passes_; }

 private:
  struct Direction {
    std::vector<gpu::Owned<gpu::Buffer>> first, second, detail;  // per level
  };
  Direction direction_buffers(std::string_view label);
  void record_pass(FlowPass pass, std::uint32_t level, std::uint32_t slot,
                   const FlowBindings& bindings);
  gpu::Owned<gpu::Buffer> storage(std::string_view label, std::uint64_t size,
                                  std::uint32_t extra_usage = 0);

  gpu::GpuContext ctx_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> levels_;
  std::vector<FlowDispatch> passes_;
  gpu::Owned<gpu::ShaderModule> module_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  std::vector<gpu::Owned<gpu::ComputePipeline>> pipelines_;
  gpu::Owned<gpu::Buffer> params_;
  std::vector<gpu::Owned<gpu::Buffer>> pictures_a_, pictures_b_;
  Direction forward_, backward_;
  gpu::Owned<gpu::Buffer> packed_, readback_;
  std::vector<gpu::Owned<gpu::Buffer>> unused_;
};

}  // namespace qm_engine::flow
