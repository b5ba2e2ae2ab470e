#pragma once

// Our own small GPU interface in the WebGPU model (device, queue, buffers, textures, samplers,
// bind groups, pipelines, render passes, copies). Two implementations: Vulkan and a recording
// one that draws nothing and logs every call. Objects are plain handles; the device owns them.
// Commands are data (a CommandList) so a recording device can keep them for inspection.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm_engine::gpu {

// WebGPU's limits, kept even where a driver allows more.
inline constexpr std::uint32_t kMaxTextureDimension2D = 8192;
inline constexpr std::uint32_t kMaxBindGroups = 4;
inline constexpr std::uint32_t kMaxTextureArrayLayers = 256;
inline constexpr std::uint32_t kUniformOffsetAlignment = 256;
inline constexpr std::uint32_t kCopyRowAlignment = 256;
// How long a readback waits for its submission. A software device compiles each new shader
// variant inside the first submission that draws with it, which on a busy machine can take well
// over ten seconds for the large layer shaders; the limit only has to catch a hung device.
inline constexpr std::uint32_t kReadbackWaitMs = 180000;

template <class Tag>
struct Handle {
  std::uint32_t id = 0;  // 0: none
  explicit operator bool() const { return id != 0; }
  bool operator==(const Handle&) const = default;
};
using Buffer = Handle<struct BufferTag>;
using Texture = Handle<struct TextureTag>;
using TextureView = Handle<struct TextureViewTag>;
using Sampler = Handle<struct SamplerTag>;
using BindGroupLayout = Handle<struct BindGroupLayoutTag>;
using BindGroup = Handle<struct BindGroupTag>;
using ShaderModule = Handle<struct ShaderModuleTag>;
using RenderPipeline = Handle<struct RenderPipelineTag>;
using ComputePipeline = Handle<struct ComputePipelineTag>;

enum class TextureFormat : std::uint8_t {
  R8Unorm,
  Rg8Unorm,
  Rgba8Unorm,
  Rgba16Float,
  R16Float,
  Rg16Float
};
std::uint32_t bytes_per_texel(TextureFormat format);

namespace buffer_usage {
inline constexpr std::uint32_t MapRead = 1, CopySrc = 2, CopyDst = 4, Uniform = 8, Vertex = 16,
                               Storage = 32;
}
namespace texture_usage {
inline constexpr std::uint32_t CopySrc = 1, CopyDst = 2, TextureBinding = 4, RenderAttachment = 8;
}
namespace shader_stage {
inline constexpr std::uint32_t Vertex = 1, Fragment = 2, Compute = 4;
}

struct BufferDesc {
  std::string label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
};

// D2Array: `depth` square-or-not 2D layers of one size, sampled as one texture (never drawn into).
enum class TextureDimension : std::uint8_t { D2, D3, D2Array };

struct TextureDesc {
  std::string label;
  std::uint32_t width = 1, height = 1, depth = 1;
  std::uint32_t mip_levels = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t usage = 0;
  TextureDimension dimension = TextureDimension::D2;
};

struct TextureViewDesc {
  std::uint32_t base_mip = 0;
  std::uint32_t mip_count = 0;  // 0: every level from base_mip on
};

struct SamplerDesc {
  std::string label;
  bool linear = true;
  bool repeat = false;  // wraps along u and v; w (an array's layer, a volume's depth) stays clamped
};

enum class BindingType : std::uint8_t {
  UniformBuffer,
  UniformBufferDynamic,  // bound with a dynamic offset
  Sampler,
  Texture2D,
  Texture3D,
  StorageBuffer,  // read-write
  StorageBufferReadOnly,
  Texture2DArray,
};

struct BindGroupLayoutEntry {
  std::uint32_t visibility = shader_stage::Fragment;
  BindingType type = BindingType::UniformBuffer;
  bool operator==(const BindGroupLayoutEntry&) const = default;
};

struct BufferBinding {
  Buffer buffer;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // 0: the rest of the buffer
};
struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::variant<BufferBinding, TextureView, Sampler> resource;
};
struct BindGroupDesc {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};

enum class BlendFactor : std::uint8_t {
  Zero,
  One,
  Src,
  OneMinusSrc,
  SrcAlpha,
  OneMinusSrcAlpha,
  Dst,
  OneMinusDst,
  DstAlpha,
  OneMinusDstAlpha,
};
enum class BlendOperation : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
struct BlendComponent {
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::Zero;
  BlendOperation op = BlendOperation::Add;
  bool operator==(const BlendComponent&) const = default;
};
struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
  bool operator==(const BlendState&) const = default;
};

enum class VertexStep : std::uint8_t { Vertex, Instance };
struct VertexAttribute {  // always four 32-bit floats
  std::uint32_t offset = 0;
  std::uint32_t location = 0;
};
struct VertexBufferLayout {
  std::uint32_t stride = 0;
  VertexStep step = VertexStep::Vertex;
  std::vector<VertexAttribute> attributes;
};

struct RenderPipelineDesc {
  std::string label;  // the fragment entry point's name
  ShaderModule module;
  std::string vertex_entry;
  std::string fragment_entry;
  std::vector<BindGroupLayout> layouts;  // group 0 first
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;  // none: replace
  std::vector<VertexBufferLayout> vertex_buffers;
};

// One entry point of a module run as a compute shader (its work-group size is the shader's).
struct ComputePipelineDesc {
  std::string label;
  ShaderModule module;
  std::string entry;
  std::vector<BindGroupLayout> layouts;  // group 0 first
};

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color&) const = default;
};
enum class LoadOp : std::uint8_t { Clear, Load };

namespace cmd {
struct BeginRenderPass {
  std::string label;
  TextureView target;
  LoadOp load = LoadOp::Clear;
  Color clear;
};
struct EndRenderPass {};
struct SetPipeline {
  RenderPipeline pipeline;
};
struct SetBindGroup {
  std::uint32_t index = 0;
  BindGroup group;
  std::vector<std::uint32_t> dynamic_offsets;
};
struct SetVertexBuffer {
  std::uint32_t slot = 0;
  Buffer buffer;
  std::uint64_t offset = 0;
};
struct Draw {
  std::uint32_t vertex_count = 0, instance_count = 1, first_vertex = 0, first_instance = 0;
};
struct CopyTextureToBuffer {
  Texture source;
  std::uint32_t mip = 0;
  Buffer destination;
  std::uint64_t offset = 0;
  std::uint32_t bytes_per_row = 0;  // a multiple of 256
  std::uint32_t width = 0, height = 0;
};
struct CopyTextureToTexture {
  Texture source, destination;
  std::uint32_t width = 0, height = 0;
  std::uint32_t x = 0, y = 0;  // where the source's first texel lands in the destination
};
// Compute passes: bind groups set inside one go to the compute pipeline; every dispatch sees
// the storage writes of the dispatches before it.
struct BeginComputePass {
  std::string label;
};
struct EndComputePass {};
struct SetComputePipeline {
  ComputePipeline pipeline;
};
struct Dispatch {
  std::uint32_t x = 1, y = 1, z = 1;
};
struct CopyBufferToBuffer {
  Buffer source;
  std::uint64_t source_offset = 0;
  Buffer destination;
  std::uint64_t destination_offset = 0;
  std::uint64_t size = 0;
};
}  // namespace cmd

using Command =
    std::variant<cmd::BeginRenderPass, cmd::EndRenderPass, cmd::SetPipeline, cmd::SetBindGroup,
                 cmd::SetVertexBuffer, cmd::Draw, cmd::CopyTextureToBuffer,
                 cmd::CopyTextureToTexture, cmd::BeginComputePass, cmd::EndComputePass,
                 cmd::SetComputePipeline, cmd::Dispatch, cmd::CopyBufferToBuffer>;

// What a command encoder records, as data.
struct CommandList {
  std::vector<Command> commands;
  template <class C>
  void push(C&& c) {
    commands.emplace_back(std::forward<C>(c));
  }
};

using SubmissionIndex = std::uint64_t;
using ErrorHandler = std::function<void(std::string_view)>;

// One device with its one queue. Creation never fails loudly: invalid use goes to the
// uncaptured-error handler, as WebGPU does; only shader compilation and mapping return errors.
class Device {
 public:
  virtual ~Device() = default;

  virtual Buffer create_buffer(const BufferDesc&) = 0;
  virtual Texture create_texture(const TextureDesc&) = 0;
  virtual TextureView create_view(Texture, const TextureViewDesc& = {}) = 0;
  virtual Sampler create_sampler(const SamplerDesc&) = 0;
  virtual BindGroupLayout create_bind_group_layout(std::span<const BindGroupLayoutEntry>) = 0;
  virtual BindGroup create_bind_group(const BindGroupDesc&) = 0;
  // The source is GLSL 450 holding every entry point of the module (compiled per entry).
  virtual ShaderModule create_shader_module(std::string_view label, std::string_view source) = 0;
  // Compile errors of the module's entry points come back here.
  virtual std::expected<RenderPipeline, std::string> create_render_pipeline(
      const RenderPipelineDesc&) = 0;
  virtual std::expected<ComputePipeline, std::string> create_compute_pipeline(
      const ComputePipelineDesc&) = 0;
  // Releases any handle made by this device (ids are unique across kinds).
  virtual void release(std::uint32_t id) = 0;

  // Queue: writes happen in queue order before the next submission.
  virtual void write_buffer(Buffer, std::uint64_t offset, std::span<const std::byte> data) = 0;
  virtual void write_texture(Texture, std::span<const std::byte> data, std::uint32_t bytes_per_row,
                             std::uint32_t width, std::uint32_t height,
                             std::uint32_t depth = 1) = 0;
  virtual SubmissionIndex submit(const CommandList&) = 0;
  // Waits for the submission (up to the time limit), then gives the buffer's bytes until unmap.
  virtual std::expected<std::span<const std::byte>, std::string> map_read(
      Buffer, SubmissionIndex, std::uint32_t timeout_ms) = 0;
  virtual void unmap(Buffer) = 0;

  virtual std::uint32_t max_texture_dimension_2d() const = 0;
  // A device that draws on the processor (a software rasteriser): every pass costs processor
  // time, so work the processor does as well is better left off it.
  virtual bool is_software() const { return false; }
  virtual void set_uncaptured_error_handler(ErrorHandler) = 0;
  virtual void set_device_lost_callback(ErrorHandler) = 0;
  // Lost, or given up after its work passed the deadline: it takes no more work, and whoever
  // holds it makes what drew on it again on a new device.
  virtual bool is_lost() const { return false; }
  // The handles made and not yet released: what a drawer that is gone left behind.
  virtual std::size_t live_objects() { return 0; }
  // The submissions made so far: a drawer that has waited can tell whether another used the
  // device meanwhile.
  virtual SubmissionIndex submissions() { return 0; }
  // The driver pipelines built so far, and how many of them differ in what they were built
  // from: a kind built twice while one of it was still held would count in the first only.
  struct PipelineBuilds {
    std::uint64_t builds = 0, kinds = 0;
  };
  virtual PipelineBuilds pipeline_builds() { return {}; }
};

// Releases its handle with the device that made it.
template <class H>
class Owned {
 public:
  Owned() = default;
  Owned(Device* device, H h) : device_(device), h_(h) {}
  Owned(Owned&& o) noexcept : device_(o.device_), h_(o.h_) { o.h_ = {}; }
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      reset();
      device_ = o.device_;
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  ~Owned() { reset(); }
  void reset() {
    if (device_ && h_) device_->release(h_.id);
    h_ = {};
  }
  H get() const { return h_; }
  explicit operator bool() const { return bool(h_); }

 private:
  Device* device_ = nullptr;
  H h_{};
};

template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

inline std::uint32_t align_up(std::uint32_t v, std::uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace qm_engine::gpu
