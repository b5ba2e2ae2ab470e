#pragma once

// The one process-wide GPU device every renderer shares, the lock GPU objects are created
// under, the creation helpers, the blend states of the clip blend modes and colour packing.

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::gpu {

// Both fields refer to the one device; the queue is the device's own.
struct GpuContext {
  std::shared_ptr<Device> device;
  Device& queue() const { return *device; }
};

struct GpuError {
  enum class Kind : std::uint8_t { NoAdapter, Device };
  Kind kind = Kind::NoAdapter;
  std::string text;
};

// An adapter found by a request: what it is and how to make its device.
struct GpuAdapter {
  std::string name;
  bool software = false;
  std::function<std::expected<std::shared_ptr<Device>, std::string>()> request_device;
};
using AdapterRequest = std::function<std::expected<GpuAdapter, std::string>(bool force_fallback)>;

// Vulkan: a high-performance (non-CPU) physical device, or with force_fallback a CPU one.
std::expected<GpuAdapter, std::string> request_gpu_adapter(bool force_fallback);

// Writes "Quillmont GPU error: <text>" as one line to standard error.
void gpu_error_handler(std::string_view text);

// Process-wide switches, written once at start-up.
void gpu_set_fallback_first(bool on);
void gpu_set_print_errors(bool on);
// Where compiled shaders and the driver's pipeline cache are kept between runs: "gpu" in the
// program's cache folder unless set here; an empty path keeps nothing on disk.
void gpu_set_cache_folder(std::filesystem::path folder);
// The software driver keeps the shaders it compiles in a folder of the program's own, "driver" in
// the folder above, unless MESA_SHADER_CACHE_DIR already names one; while that folder holds none
// yet, it starts as a copy of `seed`'s, the cache the build filled (gpu_driver_cache_seed). A
// seed from another driver build or processor is never read by the driver: it compiles as if
// the folder were empty. Call before any device starts, while the process has one thread (it sets
// the driver's variable).
void gpu_use_own_driver_cache(const std::filesystem::path& seed);
// Resources/gpu-seed in the folder above the program's, when there is one, else the build's.
std::filesystem::path gpu_driver_cache_seed();
// Shader compiles this process ran: entry points found neither in memory nor on disk.
std::uint64_t gpu_shader_compiles();
// For tests: the next wait on a device's work ends at once as if its deadline had passed, as a
// wait on a driver that stopped would; the device takes the road of one that stalled.
void gpu_stall_next_wait();

// One process-wide mutex for creating devices, shader modules and pipelines. A std::mutex has
// no poisoning, which is what we want: the next taker simply gets it.
std::mutex& gpu_creation_lock();

// A slot holding the current device; made again after the device is lost. The process has one
// (gpu_shared_device); tests make their own with a fake adapter request.
class DeviceSlot {
 public:
  explicit DeviceSlot(AdapterRequest request);
  std::expected<GpuContext, GpuError> get();
  // The device when it is made and not lost, without making one (waits for one being made).
  std::optional<GpuContext> made();
  // Makes the device on a thread of its own, so that a later call finds it made and one made
  // meanwhile waits for that same device. The thread is joined when the result is dropped.
  // `then`, when given, goes on on that thread with the device made; dropping the thread asks
  // it to stop first.
  using ThenOnDevice = std::function<void(const GpuContext&, std::stop_token)>;
  std::jthread start_ahead(ThenOnDevice then = {});

 private:
  AdapterRequest request_;
  std::mutex mutex_;
  std::shared_ptr<Device> device_;
  std::shared_ptr<std::atomic<bool>> lost_;
};

std::expected<GpuContext, GpuError> gpu_shared_device();
// The shared device when it has been made, without making it.
std::optional<GpuContext> gpu_shared_device_if_made();
// Starts the shared device ahead of the first call that draws: loading the driver and starting
// it is a good part of a fresh process's first frame. Call it after the cache folder and the
// adapter choice are set, and keep the thread while the process works. `then` as for
// DeviceSlot::start_ahead.
std::jthread gpu_start_shared_device(DeviceSlot::ThenOnDevice then = {});

// Creation helpers; shader modules and pipelines are made under gpu_creation_lock.
ShaderModule gpu_shader_module(Device&, std::string_view label, std::string_view source);
BindGroupLayout gpu_bind_group_layout(Device&, std::span<const BindGroupLayoutEntry> entries);
std::expected<RenderPipeline, std::string> gpu_render_pipeline(
    Device&, ShaderModule, std::string_view vertex_entry, std::string_view fragment_entry,
    std::span<const BindGroupLayout> layouts, TextureFormat format, std::optional<BlendState> blend,
    std::span<const VertexBufferLayout> vertex_buffers);

// Clip blend modes: 0 normal, 1 screen, 2 add, 3 multiply, 4 lighten, 5 darken, 6 subtract.
enum class BlendMode : std::uint8_t { Normal, Screen, Add, Multiply, Lighten, Darken, Subtract };

inline constexpr BlendComponent kBlendAlpha{BlendFactor::One, BlendFactor::OneMinusSrcAlpha,
                                            BlendOperation::Add};
// Colour components of modes 1-6, in that order.
inline constexpr std::array<BlendComponent, 6> kBlendModeColors{{
    {BlendFactor::OneMinusDst, BlendFactor::One, BlendOperation::Add},
    {BlendFactor::One, BlendFactor::One, BlendOperation::Add},
    {BlendFactor::Dst, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add},
    {BlendFactor::One, BlendFactor::One, BlendOperation::Max},
    {BlendFactor::One, BlendFactor::One, BlendOperation::Min},
    {BlendFactor::One, BlendFactor::One, BlendOperation::ReverseSubtract},
}};
inline constexpr BlendState kPremultipliedOver{kBlendAlpha, kBlendAlpha};
inline constexpr BlendState kStraightOver{
    {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}, kBlendAlpha};

std::array<BlendState, 6> blend_mode_states(std::span<const BlendComponent, 6> colors);

using Pipelines = std::expected<std::vector<RenderPipeline>, std::string>;
// One pipeline per blend state; quads and text use their darken entry at index 4.
Pipelines video_blend_pipelines(Device&, ShaderModule, std::span<const BindGroupLayout>,
                                TextureFormat, std::span<const BlendState, 6>);
Pipelines quad_blend_pipelines(Device&, ShaderModule, std::span<const BindGroupLayout>,
                               TextureFormat, std::span<const BlendState, 6>,
                               const VertexBufferLayout& instances);
Pipelines text_blend_pipelines(Device&, ShaderModule, std::span<const BindGroupLayout>,
                               TextureFormat, std::span<const BlendState, 6>,
                               const VertexBufferLayout& instances);
// Seven: premultiplied over first, then the six; indexed by the blend mode number.
Pipelines ramp_blend_pipelines(Device&, ShaderModule, std::span<const BindGroupLayout>,
                               TextureFormat, std::span<const BlendState, 6>);

// Bytes R, G, B, A in memory order (red in bits 0-7).
std::uint32_t pack_rgba8(float r, float g, float b, float a);

}  // namespace qm_engine::gpu
