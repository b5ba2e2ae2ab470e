/*
 * A GPU device without a GPU: it keeps what each object was made from and logs calls as text, so
 * that a caller can look at them afterwards. Objects of all kinds share one table and one id
 * counter. Release only marks an entry, so its record stays readable. Submitted command lists are
 * stored and not run, so buffer contents come from creation and write_buffer alone.
 */
#include "qm/engine/gpu/recording.hpp"

#include <algorithm>
#include <cstring>

namespace qm_engine::gpu {

// The Vulkan device also uses this to check row pitches and turn them from bytes into texels, so
// it has to agree with vk_format.
std::uint32_t bytes_per_texel(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm:
      return 1;
    case TextureFormat::Rg8Unorm:
      return 2;
    case TextureFormat::Rgba8Unorm:
      return 4;
    case TextureFormat::Rgba16Float:
      return 8;
    case TextureFormat::R16Float:
      return 2;
    case TextureFormat::Rg16Float:
      return 4;
  }
  // For a value outside the enum, the size of Rgba8Unorm, which is also vk_format's fallback.
  return 4;
}

namespace {
RecordedObject make(std::string kind, std::string label, std::uint32_t w = 0, std::uint32_t h = 0) {
  RecordedObject o;
  o.kind = std::move(kind);
  o.label = std::move(label);
  o.width = w;
  o.height = h;
  return o;
}
}  // namespace

std::uint32_t RecordingDevice::add(RecordedObject o) {
  // Logged before the object is moved into the table, while its kind and label can still be read.
  calls.push_back("create_" + o.kind + " " + o.label);
  const std::uint32_t id = next_++;
  objects_.emplace(id, std::move(o));
  return id;
}

Buffer RecordingDevice::create_buffer(const BufferDesc& d) {
  auto o = make("buffer", d.label);
  // This size is the bound write_buffer checks and the length map_read returns.
  o.contents.resize(d.size);
  return Buffer{add(std::move(o))};
}

Texture RecordingDevice::create_texture(const TextureDesc& d) {
  return Texture{add(make("texture", d.label, d.width, d.height))};
}

TextureView RecordingDevice::create_view(Texture t, const TextureViewDesc& d) {
  const auto& tex = objects_.at(t.id);
  // The view takes its texture's label and full size whatever mip level it shows: a view of level
  // 1 of a 64x32 texture still records 64x32.
  auto view = make("view", tex.label, tex.width, tex.height);
  view.view = d;
  return TextureView{add(std::move(view))};
}

Sampler RecordingDevice::create_sampler(const SamplerDesc& d) {
  return Sampler{add(make("sampler", d.label))};
}

BindGroupLayout RecordingDevice::create_bind_group_layout(
    std::span<const BindGroupLayoutEntry> entries) {
  // Layouts have no label, so find() reaches them with an empty one.
  auto o = make("layout", "");
  o.layout.assign(entries.begin(), entries.end());
  return BindGroupLayout{add(std::move(o))};
}

BindGroup RecordingDevice::create_bind_group(const BindGroupDesc& d) {
  auto o = make("bind_group", d.label);
  o.bind_group = d;
  return BindGroup{add(std::move(o))};
}

ShaderModule RecordingDevice::create_shader_module(std::string_view label,
                                                   std::string_view source) {
  auto o = make("shader_module", std::string(label));
  // The source is kept as text and not compiled, so faulty GLSL is accepted here.
  o.source = std::string(source);
  return ShaderModule{add(std::move(o))};
}

// Nothing is compiled, so the error side of the result is never used; the same holds for compute
// pipelines.
std::expected<RenderPipeline, std::string> RecordingDevice::create_render_pipeline(
    const RenderPipelineDesc& d) {
  auto o = make("pipeline", d.label);
  o.pipeline = d;
  return RenderPipeline{add(std::move(o))};
}

std::expected<ComputePipeline, std::string> RecordingDevice::create_compute_pipeline(
    const ComputePipelineDesc& d) {
  auto o = make("compute_pipeline", d.label);
  o.compute = d;
  return ComputePipeline{add(std::move(o))};
}

void RecordingDevice::release(std::uint32_t id) {
  auto it = objects_.find(id);
  // A second release is reported like an unknown id, and neither is logged as a call.
  if (it == objects_.end() || it->second.released) {
    if (on_error_) on_error_("release of an unknown object");
    return;
  }
  it->second.released = true;
  calls.push_back("release " + it->second.kind + " " + it->second.label);
}

void RecordingDevice::write_buffer(Buffer b, std::uint64_t offset,
                                   std::span<const std::byte> data) {
  auto& o = objects_.at(b.id);
  // Logged before the bounds check: a refused write shows in `calls` but not in `buffer_writes`.
  calls.push_back("write_buffer " + o.label);
  // With 16 bytes, a write of 8 at offset 8 just fits and one at 12 is refused.
  if (offset + data.size() > o.contents.size()) {
    if (on_error_) on_error_("write_buffer past the end of " + o.label);
    return;
  }
  std::memcpy(o.contents.data() + offset, data.data(), data.size());
  buffer_writes.push_back({b.id, offset, {data.begin(), data.end()}});
}

void RecordingDevice::write_texture(Texture t, std::span<const std::byte> data, std::uint32_t,
                                    std::uint32_t, std::uint32_t, std::uint32_t) {
  calls.push_back("write_texture " + objects_.at(t.id).label);
  // The bytes are kept as given; row pitch and extent are neither checked nor recorded, and the
  // offset is always 0.
  texture_writes.push_back({t.id, 0, {data.begin(), data.end()}});
}

SubmissionIndex RecordingDevice::submit(const CommandList& list) {
  calls.push_back("submit");
  submissions.push_back(list);
  // The count serves as the index, so the first submission is 1.
  return submissions.size();
}

std::expected<std::span<const std::byte>, std::string> RecordingDevice::map_read(Buffer b,
                                                                                 SubmissionIndex,
                                                                                 std::uint32_t) {
  calls.push_back("map_read " + objects_.at(b.id).label);
  // With nothing running there is nothing to wait for, so index and time limit are ignored. The
  // span looks into the record itself: a later write_buffer shows through it.
  const auto& c = objects_.at(b.id).contents;
  return std::span<const std::byte>(c);
}

// Released objects are passed over; 0 means none was found. Among several that match, the first in
// table order is returned.
std::uint32_t RecordingDevice::find(std::string_view kind, std::string_view label) const {
  for (const auto& [id, o] : objects_)
    if (!o.released && o.kind == kind && o.label == label) return id;
  return 0;
}

std::size_t RecordingDevice::live_count() const {
  return static_cast<std::size_t>(
      std::ranges::count_if(objects_, [](const auto& kv) { return !kv.second.released; }));
}

}  // namespace qm_engine::gpu
