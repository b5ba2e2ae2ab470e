/*
 * Computes optical flow in both directions between two grey pictures with compute shaders, working
 * from the coarsest size of a pyramid to the full one. The constructor creates the buffers and
 * records a fixed list of passes with their bind groups, group counts and parameter offsets. A run
 * uploads both pyramids, replays that list and unpacks the result from the readback buffer. Runs
 * share the same buffers and take no lock here, so calls on one object must not overlap.
 */
#include "qm/engine/flow/flow_gpu.hpp"

#include <algorithm>
#include <cstring>

#include "qm/engine/gpu/grey_math.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::flow {

namespace {

// Indexed by the FlowPass value in record_pass, so the order must follow that enum; the strings
// are also the shader entry points.
constexpr std::array<const char*, kFlowPassCount> kEntries = {
    "zero", "upsample", "search", "propagate", "refine", "soften", "finish", "pack"};
// A level owns 512 bytes holding two slots 256 apart, so level 2, slot 1 starts at 2 * 512 + 256 =
// 1280. The 32 bytes of Params fill just the start of a slot, because dynamic uniform offsets must
// meet a coarser alignment.
constexpr std::uint32_t kLevelParams = 512;
constexpr std::uint32_t kSlotStride = 256;
constexpr std::uint32_t kWaitMs = gpu::kReadbackWaitMs;
constexpr const char* kLabel = "optical flow";

// Mirrors the uniform block the shaders read: five 4-byte fields make 20 bytes and the zero words
// pad them to 32.
struct Params {
  std::uint32_t w, h, cw, ch;
  std::int32_t step;
  std::uint32_t zero[3];
};
static_assert(sizeof(Params) == 32);

// Rounds up so that a partly filled group of 8 still runs: 16 gives 2 and 17 gives 3.
std::uint32_t groups(std::uint32_t n) { return (n + 7) / 8; }

}  // namespace

// Halves the size until the next level's shorter side would fall below 16 or the level limit is
// reached. 120 x 68 gives 60 x 34 and 30 x 17, then stops because 15 x 8 is too small. The full
// size is kept however small it is, so the list is never empty.
std::vector<std::pair<std::uint32_t, std::uint32_t>> flow_levels(std::uint32_t width,
                                                                 std::uint32_t height) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> levels{{width, height}};
  while (levels.size() < kFlowMaxLevels) {
    // Copies the pair rather than referring to it, since emplace_back may move the vector's
    // storage.
    const auto [w, h] = levels.back();
    if (std::min(w / 2, h / 2) < 16) break;
    levels.emplace_back(w / 2, h / 2);
  }
  return levels;
}

// Sizes below 16 bytes are raised to 16, so an empty picture still gets a usable buffer.
gpu::Owned<gpu::Buffer> FlowGpu::storage(std::string_view label, std::uint64_t size,
                                         std::uint32_t extra_usage) {
  auto& d = *ctx_.device;
  return {&d, d.create_buffer({std::string(label), std::max<std::uint64_t>(size, 16),
                               gpu::buffer_usage::Storage | extra_usage})};
}

// Gives every level two flow buffers of 8 bytes per cell, which the passes read and write in turn,
// and one detail buffer of 4 bytes per cell.
FlowGpu::Direction FlowGpu::direction_buffers(std::string_view) {
  Direction dir;
  for (const auto& [w, h] : levels_) {
    const std::uint64_t n = std::uint64_t(w) * h;
    dir.first.push_back(storage("flow", n * 8));
    dir.second.push_back(storage("flow", n * 8));
    dir.detail.push_back(storage("flow detail", n * 4));
  }
  return dir;
}

// Builds the bind group once and appends the pass; run replays passes in the order of these calls.
// All passes share one layout, so bindings left unset still need a buffer. Each gets its own
// placeholder, which keeps one buffer from being bound as read-only and writable in the same
// dispatch.
void FlowGpu::record_pass(FlowPass pass, std::uint32_t level, std::uint32_t slot,
                          const FlowBindings& b) {
  const std::array<gpu::Buffer, 9> bindings = {gpu::Buffer{}, b.i0,   b.i1,    b.fin,   b.fout,
                                               b.cin,         b.cout, b.other, b.packed};
  auto& d = *ctx_.device;
  gpu::BindGroupDesc desc{kEntries[std::size_t(pass)], layout_.get(), {}};
  desc.entries.push_back({0, gpu::BufferBinding{params_.get(), 0, sizeof(Params)}});
  // The loop's b hides the parameter b, whose buffers were copied into the array above.
  for (std::uint32_t b = 1; b < 9; ++b)
    desc.entries.push_back(
        {b, gpu::BufferBinding{bindings[b] ? bindings[b] : unused_[b - 1].get(), 0, 0}});
  const auto [w, h] = levels_[level];
  passes_.push_back({gpu::Owned<gpu::BindGroup>(&d, d.create_bind_group(desc)), std::uint32_t(pass),
                     level, groups(w), groups(h), level * kLevelParams + slot * kSlotStride});
}

FlowGpu::FlowGpu(gpu::GpuContext ctx, std::uint32_t width, std::uint32_t height)
    : ctx_(std::move(ctx)), levels_(flow_levels(width, height)) {
  // Held for the whole constructor, so that GPU objects are created by one holder of this lock at
  // a time.
  std::scoped_lock creating(gpu::gpu_creation_lock());
  auto& d = *ctx_.device;
  const auto L = std::uint32_t(levels_.size());

  module_ = {&d, d.create_shader_module(kLabel, shaders::module_source("optical_flow"))};
  using gpu::BindingType;
  // The position in this array is the binding number. Shaders can write through 4, 6 and 8 alone,
  // so a pass's outputs must be bound as fout, cout or packed.
  const gpu::BindGroupLayoutEntry entries[9] = {
      {gpu::shader_stage::Compute, BindingType::UniformBufferDynamic},
      {gpu::shader_stage::Compute, BindingType::StorageBufferReadOnly},
      {gpu::shader_stage::Compute, BindingType::StorageBufferReadOnly},
      {gpu::shader_stage::Compute, BindingType::StorageBufferReadOnly},
      {gpu::shader_stage::Compute, BindingType::StorageBuffer},
      {gpu::shader_stage::Compute, BindingType::StorageBufferReadOnly},
      {gpu::shader_stage::Compute, BindingType::StorageBuffer},
      {gpu::shader_stage::Compute, BindingType::StorageBufferReadOnly},
      {gpu::shader_stage::Compute, BindingType::StorageBuffer},
  };
  layout_ = {&d, d.create_bind_group_layout(entries)};
  for (const char* entry : kEntries) {
    auto p = d.create_compute_pipeline({entry, module_.get(), entry, {layout_.get()}});
    if (!p) {
      gpu::gpu_error_handler(p.error());
      // An empty entry keeps the pipelines aligned with the pass numbers; run finds it and returns
      // an error.
      pipelines_.emplace_back();
      continue;
    }
    pipelines_.emplace_back(&d, *p);
  }

  // Parameters: per level slot 0 (step 1) and slot 1 (step 4 at the coarsest level, else 3).
  params_ = {&d, d.create_buffer({"flow params", std::uint64_t(L) * kLevelParams,
                                  gpu::buffer_usage::Uniform | gpu::buffer_usage::CopyDst})};
  // Value-initialised to zero, so the gaps between slots are defined when the whole block is
  // uploaded in one write.
  std::vector<std::byte> bytes(std::size_t(L) * kLevelParams);
  for (std::uint32_t l = 0; l < L; ++l) {
    const auto [w, h] = levels_[l];
    // cw and ch are the next coarser size; the coarsest level has none and repeats its own.
    const auto [cw, ch] = l + 1 < L ? levels_[l + 1] : levels_[l];
    const Params slot0{w, h, cw, ch, 1, {}};
    const Params slot1{w, h, cw, ch, l + 1 == L ? 4 : 3, {}};
    std::memcpy(bytes.data() + l * kLevelParams, &slot0, sizeof slot0);
    std::memcpy(bytes.data() + l * kLevelParams + kSlotStride, &slot1, sizeof slot1);
  }
  d.write_buffer(params_.get(), 0, bytes);

  for (const auto& [w, h] : levels_) {
    pictures_a_.push_back(
        storage("flow picture a", std::uint64_t(w) * h * 4, gpu::buffer_usage::CopyDst));
    pictures_b_.push_back(
        storage("flow picture b", std::uint64_t(w) * h * 4, gpu::buffer_usage::CopyDst));
  }
  forward_ = direction_buffers("forward");
  backward_ = direction_buffers("backward");
  // Twelve bytes per cell: 8 of flow, 2 of confidence and 2 that run does not read.
  const std::uint64_t packed_size = std::uint64_t(width) * height * 12;
  packed_ = storage("flow packed", packed_size, gpu::buffer_usage::CopySrc);
  readback_ = {&d, d.create_buffer({"flow readback", std::max<std::uint64_t>(packed_size, 16),
                                    gpu::buffer_usage::MapRead | gpu::buffer_usage::CopyDst})};
  // These must exist before the first record_pass, which takes their handles for unset bindings.
  for (int i = 0; i < 8; ++i) unused_.push_back(storage("flow unused", 16));

  // Bindings: 1 i0, 2 i1, 3 fin, 4 fout, 5 cin, 6 cout, 7 other, 8 packed.
  auto record_direction = [&](const Direction& dir,
                              const std::vector<gpu::Owned<gpu::Buffer>>& from,
                              const std::vector<gpu::Owned<gpu::Buffer>>& to) {
    // Expects the level's flow in first and leaves it in second: Refine writes second, one Soften
    // goes back to first and the other ends in second. The next finer level and Finish both read
    // second, so adding or removing a single pass here would hand them a stale buffer.
    auto tail = [&](std::uint32_t l) {
      const gpu::Buffer i0 = from[l].get(), i1 = to[l].get();
      const gpu::Buffer first = dir.first[l].get(), second = dir.second[l].get(),
                        detail = dir.detail[l].get();
      record_pass(FlowPass::Refine, l, 0,
                  {.i0 = i0, .i1 = i1, .fin = first, .fout = second, .cout = detail});
      record_pass(FlowPass::Soften, l, 0,
                  {.i0 = i0, .i1 = i1, .fin = second, .fout = first, .cin = detail});
      record_pass(FlowPass::Soften, l, 0,
                  {.i0 = i0, .i1 = i1, .fin = first, .fout = second, .cin = detail});
    };
    const std::uint32_t top = L - 1;
    {
      const gpu::Buffer i0 = from[top].get(), i1 = to[top].get();
      // The coarsest level has nothing to upsample, so the search starts from a zeroed field. Two
      // passes, into second and then first, leave the flow where tail expects it.
      record_pass(FlowPass::Zero, top, 0, {.i0 = i0, .i1 = i1, .fout = dir.second[top].get()});
      record_pass(FlowPass::Search, top, 1,
                  {.i0 = i0, .i1 = i1, .fin = dir.second[top].get(), .fout = dir.first[top].get()});
      tail(top);
    }
    // Tests before decrementing, so the unsigned index stops after 0: three levels visit 1 and 0,
    // and one level skips the loop.
    for (std::uint32_t l = top; l-- > 0;) {
      const gpu::Buffer i0 = from[l].get(), i1 = to[l].get();
      const gpu::Buffer first = dir.first[l].get(), second = dir.second[l].get();
      // Three passes alternate first, second, first, again ending where tail starts.
      record_pass(FlowPass::Upsample, l, 0,
                  {.i0 = i0, .i1 = i1, .fin = dir.second[l + 1].get(), .fout = first});
      record_pass(FlowPass::Search, l, 1, {.i0 = i0, .i1 = i1, .fin = first, .fout = second});
      record_pass(FlowPass::Propagate, l, 0, {.i0 = i0, .i1 = i1, .fin = second, .fout = first});
      tail(l);
    }
  };
  record_direction(forward_, pictures_a_, pictures_b_);
  // The same passes with the pictures swapped give the flow from b to a.
  record_direction(backward_, pictures_b_, pictures_a_);
  const gpu::Buffer a0 = pictures_a_[0].get(), b0 = pictures_b_[0].get();
  // Both directions must be complete by now, as each Finish reads the other's flow through other.
  // Finish writes first and leaves second alone, so the second Finish still sees the forward flow
  // that the first one read.
  record_pass(FlowPass::Finish, 0, 0,
              {.i0 = a0,
               .i1 = b0,
               .fin = forward_.second[0].get(),
               .fout = forward_.first[0].get(),
               .cout = forward_.detail[0].get(),
               .other = backward_.second[0].get()});
  record_pass(FlowPass::Finish, 0, 0,
              {.i0 = b0,
               .i1 = a0,
               .fin = backward_.second[0].get(),
               .fout = backward_.first[0].get(),
               .cout = backward_.detail[0].get(),
               .other = forward_.second[0].get()});
  // Reads first, where both Finish passes left their results.
  record_pass(FlowPass::Pack, 0, 0,
              {.fin = forward_.first[0].get(),
               .cin = forward_.detail[0].get(),
               .cout = backward_.detail[0].get(),
               .other = backward_.first[0].get(),
               .packed = packed_.get()});
}

// Both pictures must hold exactly width * height values. Size mismatches, unbuilt shaders and
// failed waits come back as error text.
std::expected<FlowField, std::string> FlowGpu::run(std::span<const float> a,
                                                   std::span<const float> b,
                                                   bool yield_between_levels) {
  const std::uint32_t w = width(), h = height();
  const std::size_t n = std::size_t(w) * h;
  if (a.size() != n || b.size() != n) return std::unexpected(std::string("picture size"));
  for (const auto& p : pipelines_)
    if (!p) return std::unexpected(std::string("the optical flow shaders did not build"));
  auto& d = *ctx_.device;

  // The grey pyramid: each level the 2 × 2 means of the one before.
  auto upload = [&](std::span<const float> level0, const std::vector<gpu::Owned<gpu::Buffer>>& to) {
    std::vector<float> level(level0.begin(), level0.end());
    for (std::size_t l = 0; l < levels_.size(); ++l) {
      if (l > 0)
        level = gpu::halve_grey_picture(level, levels_[l - 1].first, levels_[l - 1].second);
      d.write_buffer(to[l].get(), 0, std::as_bytes(std::span<const float>(level)));
    }
  };
  upload(a, pictures_a_);
  upload(b, pictures_b_);

  gpu::SubmissionIndex last = 0;
  for (std::size_t i = 0; i < passes_.size();) {
    // Extends over neighbouring passes of the same level, and each such group is one submission.
    // With three levels there are six: 2, 1, 0 forward, then 2, 1, 0 backward, the last also
    // holding Finish and Pack. With one level everything falls into a single group.
    std::size_t end = i + 1;
    while (end < passes_.size() && passes_[end].level == passes_[i].level) ++end;
    gpu::CommandList list;
    list.push(gpu::cmd::BeginComputePass{kLabel});
    for (std::size_t k = i; k < end; ++k) {
      const auto& p = passes_[k];
      list.push(gpu::cmd::SetComputePipeline{pipelines_[p.pass].get()});
      list.push(gpu::cmd::SetBindGroup{0, p.bind_group.get(), {p.offset}});
      list.push(gpu::cmd::Dispatch{p.groups_x, p.groups_y, 1});
    }
    list.push(gpu::cmd::EndComputePass{});
    const bool last_group = end == passes_.size();
    if (last_group)
      list.push(gpu::cmd::CopyBufferToBuffer{packed_.get(), 0, readback_.get(), 0,
                                             std::uint64_t(n) * 12});
    last = d.submit(list);
    if (yield_between_levels && !last_group) {
      // Waiting on the submission lets other work use the GPU between levels.
      auto waited = d.map_read(readback_.get(), last, kWaitMs);
      if (!waited) return std::unexpected(waited.error());
      d.unmap(readback_.get());
    }
    i = end;
  }

  auto mapped = d.map_read(readback_.get(), last, kWaitMs);
  if (!mapped) return std::unexpected(mapped.error());
  FlowField field;
  field.w = w;
  field.h = h;
  field.flow.resize(n * 8);
  field.confidence.resize(n * 2);
  const std::byte* src = mapped->data();
  if (mapped->size() >= n * 12)
    for (std::size_t k = 0; k < n; ++k) {
      // Cell 5 has its flow at byte 60 and its confidence at byte 68; bytes 70 and 71 are skipped.
      std::memcpy(field.flow.data() + k * 8, src + k * 12, 8);
      std::memcpy(field.confidence.data() + k * 2, src + k * 12 + 8, 2);
    }
  d.unmap(readback_.get());
  return field;
}

}  // namespace qm_engine::flow
