#pragma once

// A device that starts on the first call that needs the GPU itself.

#include <memory>
#include <optional>
#include <variant>

#include "qm/engine/gpu/context.hpp"

namespace qm_engine::gpu {

// Every Vulkan device takes pictures this large on a side.
inline constexpr std::uint32_t kEveryDeviceTextureDimension2D = 4096;

// Whether whatever device starts here can only be a software one: no device node of a GPU
// driver is present (no /dev/dri, no NVIDIA, WSL or vendor GPU node in /dev).
bool gpu_only_software_possible();

// Keeps what is made and written on it until the first call that needs the GPU itself (a
// submission or a mapping), then starts a device (`start`: the process's shared one unless
// given), makes there what is still held and passes every later call on. Until then it answers
// as a software device as large as every device is: meant for where only a software device can
// start (`gpu_only_software_possible`), so that work that never draws never loads the driver.
// A device that can't start takes no more work: submissions do nothing, mappings give the
// start's error, and it counts as lost. Used by one thread at a time.
class DeferredDevice final : public Device {
 public:
  using Start = std::function<std::expected<GpuContext, GpuError>()>;
  explicit DeferredDevice(Start start = gpu_shared_device);
  ~DeferredDevice() override;
  DeferredDevice(const DeferredDevice&) = delete;
  DeferredDevice& operator=(const DeferredDevice&) = delete;

  Buffer create_buffer(const BufferDesc&) override;
  Texture create_texture(const TextureDesc&) override;
  TextureView create_view(Texture, const TextureViewDesc&) override;
  Sampler create_sampler(const SamplerDesc&) override;
  BindGroupLayout create_bind_group_layout(std::span<const BindGroupLayoutEntry>) override;
  BindGroup create_bind_group(const BindGroupDesc&) override;
  ShaderModule create_shader_module(std::string_view label, std::string_view source) override;
  // Held, a pipeline is taken as made: one the device then fails to make fails its start.
  std::expected<RenderPipeline, std::string> create_render_pipeline(
      const RenderPipelineDesc&) override;
  std::expected<ComputePipeline, std::string> create_compute_pipeline(
      const ComputePipelineDesc&) override;
  void release(std::uint32_t id) override;
  void write_buffer(Buffer, std::uint64_t offset, std::span<const std::byte> data) override;
  void write_texture(Texture, std::span<const std::byte> data, std::uint32_t bytes_per_row,
                     std::uint32_t width, std::uint32_t height, std::uint32_t depth) override;
  SubmissionIndex submit(const CommandList&) override;
  std::expected<std::span<const std::byte>, std::string> map_read(Buffer, SubmissionIndex,
                                                                  std::uint32_t) override;
  void unmap(Buffer) override;
  std::uint32_t max_texture_dimension_2d() const override;
  bool is_software() const override;
  // Kept and not passed on: the started device is shared, and its handlers are its slot's.
  void set_uncaptured_error_handler(ErrorHandler h) override { on_error_ = std::move(h); }
  void set_device_lost_callback(ErrorHandler h) override { on_lost_ = std::move(h); }
  bool is_lost() const override;
  std::size_t live_objects() override { return live_; }
  SubmissionIndex submissions() override;
  PipelineBuilds pipeline_builds() override;

  // Starts the device now unless it has; the error it could not start with.
  std::expected<void, GpuError> start();
  bool started() const { return real_ != nullptr; }
  const std::optional<GpuError>& start_error() const { return failed_; }

 private:
  struct ViewDesc {
    Texture texture;
    TextureViewDesc desc;
  };
  struct ModuleDesc {
    std::string label, source;
  };
  using Made = std::variant<BufferDesc, TextureDesc, ViewDesc, SamplerDesc,
                            std::vector<BindGroupLayoutEntry>, BindGroupDesc, ModuleDesc,
                            RenderPipelineDesc, ComputePipelineDesc>;
  struct Write {
    std::vector<std::byte> data;
    std::uint64_t offset = 0;  // buffers
    std::uint32_t bytes_per_row = 0, width = 0, height = 0, depth = 0;  // textures
  };
  // An object made before the start, kept while it is live or a kept one is made from it.
  struct Held {
    std::unique_ptr<Made> made;  // none once let go of and no longer needed
    std::vector<Write> writes;   // in the order made, none covered by a later one
    std::uint32_t users = 0;     // kept objects made from it
  };

  bool holding() const { return !real_ && !failed_; }
  std::uint32_t add(Made made);
  std::uint32_t passed(std::uint32_t real_id);
  std::uint32_t real(std::uint32_t id) const;
  template <class H>
  H real(H h) const {
    return H{real(h.id)};
  }
  std::expected<std::uint32_t, std::string> make(const Made& made);
  template <class H>
  std::expected<H, std::string> pipeline(Made desc);
  std::expected<void, std::string> make_held();
  // Lets go of a held object that is neither live nor used, and of what only it used.
  void drop_unused(std::uint32_t id);

  Start start_;
  std::shared_ptr<Device> real_;
  std::optional<GpuError> failed_;
  std::vector<Held> held_;                 // by id - 1, until the start
  std::vector<std::uint8_t> alive_;        // by id - 1
  std::vector<std::uint32_t> real_ids_;    // by id - 1, from the start (0: none)
  std::size_t live_ = 0;
  ErrorHandler on_error_, on_lost_;
};

}  // namespace qm_engine::gpu
