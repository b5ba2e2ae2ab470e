/*
 * Starts a GPU device on demand and keeps it in a slot, replacing it once it is lost, and builds
 * shader modules and blend pipelines on the device the caller passes. One process-wide creation
 * lock serialises device start, shader modules and render pipelines. get() takes that lock
 * together with the slot's own mutex, while made() takes the mutex alone and starts nothing. The
 * shared device at the end is one such slot, kept for the life of the process.
 */
#include "qm/engine/gpu/context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qm/engine/memory/shortage.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::gpu {

namespace {
std::atomic<bool> g_fallback_first{false};
std::atomic<bool> g_print_errors{false};
}  // namespace

// Both switches are read when get() makes a device, so a change leaves an existing device as it
// is.
void gpu_set_fallback_first(bool on) { g_fallback_first = on; }
void gpu_set_print_errors(bool on) { g_print_errors = on; }

// Not recursive: code that holds it must not call get(), gpu_shader_module() or
// gpu_render_pipeline(), which lock it themselves.
std::mutex& gpu_creation_lock() {
  static std::mutex lock;
  return lock;
}

// The line is put together first and written in one call, so that messages from several threads do
// not mix within a line.
void gpu_error_handler(std::string_view text) {
  std::string line = "Quillmont GPU error: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

DeviceSlot::DeviceSlot(AdapterRequest request) : request_(std::move(request)) {}

// The whole start runs under both locks, so callers that arrive together wait and then share one
// device. A failure is not remembered: the next call asks for an adapter again.
std::expected<GpuContext, GpuError> DeviceSlot::get() {
  std::scoped_lock lock(gpu_creation_lock(), mutex_);
  if (device_ && !lost_->load()) return GpuContext{device_};

  const bool fallback_first = g_fallback_first.load();
  auto adapter = request_(fallback_first);
  // When the flag was already set, a second try would only repeat the same request, so it is
  // skipped.
  if (!adapter && !fallback_first) adapter = request_(true);
  // A driver that can't find room to start says only that it failed.
  if (!adapter && memory_short())
    return std::unexpected(GpuError{
        GpuError::Kind::Device,
        "out of memory: too little was left to start the GPU driver. Close other programs or ask "
        "for less at once (a smaller frame), then try again (" +
            adapter.error() + ")"});
  // Reached only when memory was not short, so the advice to install a driver is not given for a
  // lack of memory.
  if (!adapter)
    return std::unexpected(
        GpuError{GpuError::Kind::NoAdapter,
                 "no graphics driver with Vulkan was found. Install your distro's Vulkan driver "
                 "(mesa-vulkan-drivers, or the NVIDIA driver) and open Quillmont again (" +
                     adapter.error() + ")"});
  auto device = adapter->request_device();
  if (!device) return std::unexpected(GpuError{GpuError::Kind::Device, device.error()});

  if (g_print_errors.load()) (*device)->set_uncaptured_error_handler(gpu_error_handler);
  // Each device gets a flag of its own. A late callback from a replaced device then marks only
  // that device's flag, and the shared pointer keeps the flag valid after the slot has let go of
  // it.
  auto lost = std::make_shared<std::atomic<bool>>(false);
  (*device)->set_device_lost_callback([lost](std::string_view) { lost->store(true); });
  // The members change only once everything above has succeeded. A failed replacement leaves the
  // lost device and its flag in place, and the next get() tries again.
  device_ = std::move(*device);
  lost_ = std::move(lost);
  return GpuContext{device_};
}

// Waits while a get() is under way, since that holds the mutex to its end.
std::optional<GpuContext> DeviceSlot::made() {
  std::scoped_lock lock(mutex_);
  if (device_ && !lost_->load()) return GpuContext{device_};
  return std::nullopt;
}

// The thread uses this slot, so the slot must outlive it. A jthread requests a stop and joins when
// destroyed, so a caller who drops the result waits for the start. A stop does not interrupt
// get(); it only keeps then from being called if it comes in time.
std::jthread DeviceSlot::start_ahead(ThenOnDevice then) {
  return std::jthread([this, then = std::move(then)](std::stop_token stop) {
    qm_engine::name_this_thread("qm-gpu-start");
    auto ctx = get();
    if (ctx && then && !stop.stop_requested()) then(*ctx, stop);
  });
}

namespace {

DeviceSlot& shared_slot() {
  // Never destroyed: the device lives until the process ends, and drivers tear down their own
  // state at exit before static destructors would run.
  static DeviceSlot* slot = new DeviceSlot(request_gpu_adapter);
  return *slot;
}

}  // namespace

std::expected<GpuContext, GpuError> gpu_shared_device() { return shared_slot().get(); }

std::optional<GpuContext> gpu_shared_device_if_made() { return shared_slot().made(); }

std::jthread gpu_start_shared_device(DeviceSlot::ThenOnDevice then) {
  return shared_slot().start_ahead(std::move(then));
}

ShaderModule gpu_shader_module(Device& device, std::string_view label, std::string_view source) {
  std::scoped_lock lock(gpu_creation_lock());
  return device.create_shader_module(label, source);
}

BindGroupLayout gpu_bind_group_layout(Device& device,
                                      std::span<const BindGroupLayoutEntry> entries) {
  return device.create_bind_group_layout(entries);
}

std::expected<RenderPipeline, std::string> gpu_render_pipeline(
    Device& device, ShaderModule module, std::string_view vertex_entry,
    std::string_view fragment_entry, std::span<const BindGroupLayout> layouts, TextureFormat format,
    std::optional<BlendState> blend, std::span<const VertexBufferLayout> vertex_buffers) {
  std::scoped_lock lock(gpu_creation_lock());
  RenderPipelineDesc desc{
      .label = std::string(fragment_entry),
      .module = module,
      .vertex_entry = std::string(vertex_entry),
      .fragment_entry = std::string(fragment_entry),
      .layouts = {layouts.begin(), layouts.end()},
      .format = format,
      .blend = blend,
      .vertex_buffers = {vertex_buffers.begin(), vertex_buffers.end()},
  };
  return device.create_render_pipeline(desc);
}

// Only the colour part differs between the six states; alpha blends the same way in each.
std::array<BlendState, 6> blend_mode_states(std::span<const BlendComponent, 6> colors) {
  std::array<BlendState, 6> out;
  for (std::size_t i = 0; i < 6; ++i) out[i] = BlendState{colors[i], kBlendAlpha};
  return out;
}

namespace {

// Makes one pipeline per blend state, in the order given, or none at all: at the first failure
// those already made are released and the error is returned.
Pipelines family(Device& device, ShaderModule module, std::string_view vs, std::string_view fs,
                 std::string_view fs_darken, std::span<const BindGroupLayout> layouts,
                 TextureFormat format, std::span<const BlendState> blends,
                 std::span<const VertexBufferLayout> vertex_buffers) {
  std::vector<RenderPipeline> out;
  for (std::size_t i = 0; i < blends.size(); ++i) {
    // The state at index 4 uses its own fragment entry where the family has one; an empty name
    // keeps the common entry.
    const std::string_view entry = (i == 4 && !fs_darken.empty()) ? fs_darken : fs;
    auto p =
        gpu_render_pipeline(device, module, vs, entry, layouts, format, blends[i], vertex_buffers);
    if (!p) {
      for (auto made : out) device.release(made.id);
      return std::unexpected(p.error());
    }
    out.push_back(*p);
  }
  return out;
}

}  // namespace

Pipelines video_blend_pipelines(Device& d, ShaderModule m, std::span<const BindGroupLayout> l,
                                TextureFormat f, std::span<const BlendState, 6> b) {
  return family(d, m, "video_vs", "video_fs", "", l, f, b, {});
}

Pipelines quad_blend_pipelines(Device& d, ShaderModule m, std::span<const BindGroupLayout> l,
                               TextureFormat f, std::span<const BlendState, 6> b,
                               const VertexBufferLayout& instances) {
  return family(d, m, "quad_vs", "quad_fs_pre", "quad_fs_darken", l, f, b, {&instances, 1});
}

Pipelines text_blend_pipelines(Device& d, ShaderModule m, std::span<const BindGroupLayout> l,
                               TextureFormat f, std::span<const BlendState, 6> b,
                               const VertexBufferLayout& instances) {
  return family(d, m, "text_vs", "text_fs_pre", "text_fs_darken", l, f, b, {&instances, 1});
}

Pipelines ramp_blend_pipelines(Device& d, ShaderModule m, std::span<const BindGroupLayout> l,
                               TextureFormat f, std::span<const BlendState, 6> b) {
  // The extra state goes in front, so blend state i sits at i + 1 here but at i in the other
  // families. The shift does not upset the special case for index 4, because no darken entry is
  // passed.
  std::array<BlendState, 7> all;
  all[0] = kPremultipliedOver;
  std::copy(b.begin(), b.end(), all.begin() + 1);
  return family(d, m, "ramp_vs", "ramp_fs", "", l, f, all, {});
}

std::uint32_t pack_rgba8(float r, float g, float b, float a) {
  auto byte = [](float v) -> std::uint32_t {
    // std::clamp would let a NaN through, and converting one to an integer is undefined, so NaN
    // becomes 0.
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    const float s = std::round(c * 255.0f);  // half away from zero
    return static_cast<std::uint32_t>(std::clamp(s, 0.0f, 255.0f)) & 0xffu;
  };
  return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

}  // namespace qm_engine::gpu
