#pragma once

// A GPU device that draws nothing and logs every call, so pass order, pipeline choice and
// uniform contents can be checked without a driver. Buffers keep what was written into them.

#include <map>

#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::gpu {

struct RecordedObject {
  std::string kind;  // "buffer", "texture", "view", "sampler", "layout", "bind group", ...
  std::string label;
  std::uint32_t width = 0, height = 0;  // textures
  TextureViewDesc view;                 // views: the levels they cover
  std::vector<std::byte> contents;      // buffers
  RenderPipelineDesc pipeline;          // pipelines
  ComputePipelineDesc compute;          // compute pipelines
  std::vector<BindGroupLayoutEntry> layout;
  BindGroupDesc bind_group;
  std::string source;  // shader modules
  bool released = false;
};

struct RecordedWrite {
  std::uint32_t target = 0;
  std::uint64_t offset = 0;
  std::vector<std::byte> data;
};

class RecordingDevice final : public Device {
 public:
  Buffer create_buffer(const BufferDesc&) override;
  Texture create_texture(const TextureDesc&) override;
  TextureView create_view(Texture, const TextureViewDesc&) override;
  Sampler create_sampler(const SamplerDesc&) override;
  BindGroupLayout create_bind_group_layout(std::span<const BindGroupLayoutEntry>) override;
  BindGroup create_bind_group(const BindGroupDesc&) override;
  ShaderModule create_shader_module(std::string_view label, std::string_view source) override;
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
  void unmap(Buffer) override {}
  std::uint32_t max_texture_dimension_2d() const override { return kMaxTextureDimension2D; }
  void set_uncaptured_error_handler(ErrorHandler h) override { on_error_ = std::move(h); }
  void set_device_lost_callback(ErrorHandler h) override { on_lost_ = std::move(h); }

  // The log.
  std::vector<std::string> calls;  // one line per call: "create_buffer quads", "submit", ...
  std::vector<CommandList> submissions;
  std::vector<RecordedWrite> buffer_writes, texture_writes;
  const RecordedObject& object(std::uint32_t id) const { return objects_.at(id); }
  const std::string& label(std::uint32_t id) const { return objects_.at(id).label; }
  // The id of the live object of that kind and label, or 0.
  std::uint32_t find(std::string_view kind, std::string_view label) const;
  std::size_t live_count() const;
  // Reports the device lost, as a driver would.
  void lose(std::string_view why) {
    lost_ = true;
    if (on_lost_) on_lost_(why);
  }
  bool is_lost() const override { return lost_; }

 private:
  std::uint32_t add(RecordedObject o);
  std::map<std::uint32_t, RecordedObject> objects_;
  std::uint32_t next_ = 1;
  ErrorHandler on_error_, on_lost_;
  bool lost_ = false;
};

}  // namespace qm_engine::gpu
