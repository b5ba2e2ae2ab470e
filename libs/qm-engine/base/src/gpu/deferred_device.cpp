/*
 * Puts off starting a GPU device: objects and writes are recorded under ids of its own until the
 * first submit() or map_read(), which starts the real device, makes the recorded objects in order
 * and replays the writes. After that, calls pass through with their ids translated by real(). Ids
 * count from 1 and index the parallel lists at id - 1, so those handed out before the start stay
 * good after it. A failed start is final, and objects created later get ids with nothing behind
 * them.
 */
#include "qm/engine/gpu/deferred.hpp"

#include <filesystem>
#include <mutex>
#include <string_view>
#include <type_traits>

namespace qm_engine::gpu {

// True only when the search of /dev ran to its end and found no sign of a GPU driver. An error at
// any step gives false, since nothing is known then.
bool gpu_only_software_possible() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Mesa's and most vendors' drivers open a node in /dev/dri; the rest have their own.
  if (fs::exists("/dev/dri", ec) || ec) return false;
  constexpr std::string_view kOwnNodes[] = {"nvidia", "dxg", "mali", "kgsl", "galcore"};
  // On an error the iterator becomes the end and ec stays set, so the loop stops and the function
  // returns false.
  for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Compared as a prefix, because node names can carry a suffix: nvidia0 matches nvidia.
    for (const std::string_view node : kOwnNodes)
      if (name.starts_with(node)) return false;
  }
  return !ec;
}

namespace {

// Joins lambdas into one visitor. An exact parameter type wins over an auto one, which lets the
// visits below single out some kinds and leave the rest to a catch-all.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The ids a held object is made from.
std::vector<std::uint32_t> made_from(const auto& made) {
  // Ids may repeat or be 0. add() and drop_unused() walk this same list, so repeats are counted up
  // and down equally. An id left out here could let its object be dropped while still needed.
  std::vector<std::uint32_t> ids;
  std::visit(Overloaded{
                 [&](const BindGroupDesc& d) {
                   ids.push_back(d.layout.id);
                   for (const BindGroupEntry& e : d.entries)
                     std::visit(
                         Overloaded{[&](const BufferBinding& b) { ids.push_back(b.buffer.id); },
                                    [&](const auto& h) { ids.push_back(h.id); }},
                         e.resource);
                 },
                 [&](const auto& d) {
                   // Kinds are told apart by their fields: a view has a texture, a pipeline a
                   // module and layouts. The others depend on nothing and add no id.
                   if constexpr (requires { d.texture; }) ids.push_back(d.texture.id);
                   if constexpr (requires { d.module; }) {  // render and compute pipelines
                     ids.push_back(d.module.id);
                     for (const BindGroupLayout l : d.layouts) ids.push_back(l.id);
                   }
                 },
             },
             made);
  return ids;
}

}  // namespace

DeferredDevice::DeferredDevice(Start start) : start_(std::move(start)) {}

// Releases newest first, so that a view or bind group goes before what it was made from. Places
// holding 0 have no real object and are skipped.
DeferredDevice::~DeferredDevice() {
  if (!real_) return;
  for (std::size_t i = real_ids_.size(); i > 0; --i)
    if (alive_[i - 1] && real_ids_[i - 1]) real_->release(real_ids_[i - 1]);
}

// Counts the new object as a user of each held object it is made from, then records it. The id is
// the list's length after the push, so the first one is 1.
std::uint32_t DeferredDevice::add(Made made) {
  for (const std::uint32_t id : made_from(made))
    if (id != 0 && id <= held_.size() && held_[id - 1].made) ++held_[id - 1].users;
  held_.push_back({std::make_unique<Made>(std::move(made)), {}, 0});
  alive_.push_back(1);
  ++live_;
  return std::uint32_t(held_.size());
}

// Forgets a description once it is released and no held object needs it, then looks at what it was
// made from. With texture 1 and its view 2, releasing 1 keeps it because it has one user;
// releasing 2 drops the view, takes that count to 0 and drops the texture too.
void DeferredDevice::drop_unused(std::uint32_t id) {
  Held& h = held_[id - 1];
  if (alive_[id - 1] || h.users > 0 || !h.made) return;
  // Moved out first, so that the entry already counts as dropped during the recursion while its
  // ids are still at hand for the loop.
  const std::unique_ptr<Made> made = std::move(h.made);
  h.writes = {};
  for (const std::uint32_t from : made_from(*made))
    if (from != 0 && from <= held_.size() && held_[from - 1].made) {
      --held_[from - 1].users;
      drop_unused(from);
    }
}

// Numbering goes on where add() stopped: after 5 held objects the next id is 6. A real id of 0
// takes up a place as well, so ids and places stay in step.
std::uint32_t DeferredDevice::passed(std::uint32_t real_id) {
  real_ids_.push_back(real_id);
  alive_.push_back(1);
  ++live_;
  return std::uint32_t(real_ids_.size());
}

// Gives 0 for an id that was not handed out, was released or has no real object behind it.
std::uint32_t DeferredDevice::real(std::uint32_t id) const {
  return id != 0 && id <= real_ids_.size() ? real_ids_[id - 1] : 0;
}

// Makes the real object from a description that still carries this device's ids. Whatever it
// refers to must be in real_ids_ by then, or 0 is passed on. Only the pipeline branch can return
// an error.
std::expected<std::uint32_t, std::string> DeferredDevice::make(const Made& made) {
  Device& d = *real_;
  return std::visit(Overloaded{
                        [&](const BufferDesc& b) -> std::expected<std::uint32_t, std::string> {
                          return d.create_buffer(b).id;
                        },
                        [&](const TextureDesc& t) -> std::expected<std::uint32_t, std::string> {
                          return d.create_texture(t).id;
                        },
                        [&](const ViewDesc& v) -> std::expected<std::uint32_t, std::string> {
                          return d.create_view(real(v.texture), v.desc).id;
                        },
                        [&](const SamplerDesc& s) -> std::expected<std::uint32_t, std::string> {
                          return d.create_sampler(s).id;
                        },
                        [&](const std::vector<BindGroupLayoutEntry>& l)
                            -> std::expected<std::uint32_t, std::string> {
                          return d.create_bind_group_layout(l).id;
                        },
                        [&](const BindGroupDesc& g) -> std::expected<std::uint32_t, std::string> {
                          BindGroupDesc out = g;
                          out.layout = real(g.layout);
                          for (BindGroupEntry& e : out.entries)
                            std::visit(
                                Overloaded{[&](BufferBinding& b) { b.buffer = real(b.buffer); },
                                           [&](auto& h) { h = real(h); }},
                                e.resource);
                          return d.create_bind_group(out).id;
                        },
                        [&](const ModuleDesc& m) -> std::expected<std::uint32_t, std::string> {
                          return d.create_shader_module(m.label, m.source).id;
                        },
                        [&](const auto& p) -> std::expected<std::uint32_t, std::string> {
                          // Render and compute pipelines.
                          auto out = p;
                          out.module = real(p.module);
                          for (BindGroupLayout& l : out.layouts) l = real(l);
                          auto made = [&] {
                            if constexpr (std::is_same_v<decltype(out), RenderPipelineDesc>)
                              return d.create_render_pipeline(out);
                            else
                              return d.create_compute_pipeline(out);
                          }();
                          if (!made) return std::unexpected(made.error());
                          return made->id;
                        },
                    },
                    made);
}

// Does its work once: later calls return the same success or the same error without calling start_
// again. The caller must not hold gpu_creation_lock(), because make_held() takes it.
std::expected<void, GpuError> DeferredDevice::start() {
  if (real_) return {};
  if (failed_) return std::unexpected(*failed_);
  auto ctx = start_();
  if (!ctx) {
    failed_ = ctx.error();
  } else {
    // Set before make_held(), since make() and the replayed writes go through real_.
    real_ = ctx->device;
    if (auto made = make_held(); !made) {
      // What was made goes back; the rest of this device's work goes nowhere.
      for (std::size_t i = real_ids_.size(); i > 0; --i)
        if (real_ids_[i - 1]) real_->release(real_ids_[i - 1]);
      // With real_ empty, the destructor does not release the same objects a second time.
      real_.reset();
      failed_ = GpuError{GpuError::Kind::Device, made.error()};
    }
  }
  if (failed_) {
    // Keeps a place for each id handed out so far, so that these resolve to 0 and new ids do not
    // collide with them.
    real_ids_.assign(held_.size(), 0);
    held_.clear();
    if (on_lost_) on_lost_(failed_->text);
    return std::unexpected(*failed_);
  }
  held_.clear();
  // clear() alone would keep the list's own memory.
  held_.shrink_to_fit();
  return {};
}

// Three passes: make the objects, replay their writes, release those no longer wanted. On an error
// the ids made so far stay in real_ids_ for start() to release.
std::expected<void, std::string> DeferredDevice::make_held() {
  // Objects let go of and still kept are made for the live ones made from them, and let go of
  // again after.
  real_ids_.assign(held_.size(), 0);
  // Creation order is enough, because a description refers to objects that were given their ids
  // before it.
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (!held_[i].made) continue;
    const Made& m = *held_[i].made;
    const bool compiled = std::holds_alternative<ModuleDesc>(m) ||
                          std::holds_alternative<RenderPipelineDesc>(m) ||
                          std::holds_alternative<ComputePipelineDesc>(m);
    // Locked for one object at a time, so other threads can take their turn between two
    // compilations.
    std::unique_lock<std::mutex> lock;
    if (compiled) lock = std::unique_lock(gpu_creation_lock());
    auto made = make(m);
    if (!made) {
      const std::string label = std::visit(
          [](const auto& d) -> std::string {
            if constexpr (requires { d.label; }) return std::string(d.label);
            return {};
          },
          m);
      return std::unexpected("the GPU device started, but could not make " + label + ": " +
                             made.error());
    }
    real_ids_[i] = *made;
  }
  // Replayed in recorded order, so where two writes overlap the later one wins.
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (!held_[i].made) continue;
    for (const Write& w : held_[i].writes) {
      if (std::holds_alternative<BufferDesc>(*held_[i].made))
        real_->write_buffer(Buffer{real_ids_[i]}, w.offset, w.data);
      else
        real_->write_texture(Texture{real_ids_[i]}, w.data, w.bytes_per_row, w.width, w.height,
                             w.depth);
    }
  }
  // Waits until the objects made from these exist. The place is set to 0 so that the destructor
  // does not release it again.
  for (std::size_t i = 0; i < held_.size(); ++i)
    if (!alive_[i] && real_ids_[i]) {
      real_->release(real_ids_[i]);
      real_ids_[i] = 0;
    }
  return {};
}

// Like the other create calls, this has three cases: while holding, the description is recorded;
// with a real device it is passed on; after a failed start the caller still gets a new id, which
// maps to 0.
Buffer DeferredDevice::create_buffer(const BufferDesc& d) {
  if (holding()) return Buffer{add(d)};
  return Buffer{passed(real_ ? real_->create_buffer(d).id : 0)};
}

Texture DeferredDevice::create_texture(const TextureDesc& d) {
  if (holding()) return Texture{add(d)};
  return Texture{passed(real_ ? real_->create_texture(d).id : 0)};
}

TextureView DeferredDevice::create_view(Texture t, const TextureViewDesc& d) {
  // The recorded view keeps this device's texture id, which make() translates at the start.
  if (holding()) return TextureView{add(ViewDesc{t, d})};
  return TextureView{passed(real_ ? real_->create_view(real(t), d).id : 0)};
}

Sampler DeferredDevice::create_sampler(const SamplerDesc& d) {
  if (holding()) return Sampler{add(d)};
  return Sampler{passed(real_ ? real_->create_sampler(d).id : 0)};
}

BindGroupLayout DeferredDevice::create_bind_group_layout(
    std::span<const BindGroupLayoutEntry> entries) {
  // Copied, since the span's entries belong to the caller and may be gone by the start.
  if (holding())
    return BindGroupLayout{add(std::vector<BindGroupLayoutEntry>(entries.begin(), entries.end()))};
  return BindGroupLayout{passed(real_ ? real_->create_bind_group_layout(entries).id : 0)};
}

BindGroup DeferredDevice::create_bind_group(const BindGroupDesc& d) {
  if (holding()) return BindGroup{add(d)};
  // The result is dereferenced unchecked, which holds as long as the bind group branch of make()
  // returns no error.
  return BindGroup{passed(real_ ? *make(d) : 0)};
}

ShaderModule DeferredDevice::create_shader_module(std::string_view label, std::string_view source) {
  if (holding()) return ShaderModule{add(ModuleDesc{std::string(label), std::string(source)})};
  return ShaderModule{passed(real_ ? real_->create_shader_module(label, source).id : 0)};
}

// While holding, a description that cannot be compiled is accepted here, and its error comes out
// of start(). No creation lock is taken, because gpu_render_pipeline() already holds it around its
// call and a second lock would deadlock.
template <class H>
std::expected<H, std::string> DeferredDevice::pipeline(Made desc) {
  if (holding()) return H{add(std::move(desc))};
  if (!real_) return H{passed(0)};
  auto made = make(desc);
  if (!made) return std::unexpected(made.error());
  return H{passed(*made)};
}

std::expected<RenderPipeline, std::string> DeferredDevice::create_render_pipeline(
    const RenderPipelineDesc& d) {
  return pipeline<RenderPipeline>(d);
}

std::expected<ComputePipeline, std::string> DeferredDevice::create_compute_pipeline(
    const ComputePipelineDesc& d) {
  return pipeline<ComputePipeline>(d);
}

// An id can be released once; 0, an unknown id or a second release is reported through on_error_
// and changes nothing.
void DeferredDevice::release(std::uint32_t id) {
  if (id == 0 || id > alive_.size() || !alive_[id - 1]) {
    if (on_error_) on_error_("release of an unknown object");
    return;
  }
  // Cleared first, because drop_unused() keeps whatever is still alive.
  alive_[id - 1] = 0;
  --live_;
  if (holding()) {
    drop_unused(id);
    return;
  }
  if (const std::uint32_t r = real(id); r && real_) real_->release(r);
  real_ids_[id - 1] = 0;
}

// While holding, the bytes are copied and earlier writes that lie wholly inside the new range are
// dropped. After 64 bytes at 0, a write of 128 bytes at 0 replaces the first, but 16 bytes at 32
// leave it in place and are replayed after it.
void DeferredDevice::write_buffer(Buffer b, std::uint64_t offset, std::span<const std::byte> data) {
  if (!holding()) {
    if (real_) real_->write_buffer(real(b), offset, data);
    return;
  }
  if (b.id == 0 || b.id > held_.size() || !alive_[b.id - 1] || !held_[b.id - 1].made) return;
  auto& writes = held_[b.id - 1].writes;
  std::erase_if(writes, [&](const Write& w) {
    return w.offset >= offset && w.offset + w.data.size() <= offset + data.size();
  });
  writes.push_back({{data.begin(), data.end()}, offset});
}

void DeferredDevice::write_texture(Texture t, std::span<const std::byte> data,
                                   std::uint32_t bytes_per_row, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t depth) {
  if (!holding()) {
    if (real_) real_->write_texture(real(t), data, bytes_per_row, width, height, depth);
    return;
  }
  if (t.id == 0 || t.id > held_.size() || !alive_[t.id - 1] || !held_[t.id - 1].made) return;
  auto& writes = held_[t.id - 1].writes;
  // A write carries no origin, so one at least as large in all three dimensions covers the earlier
  // one. 256 × 256 replaces 128 × 128, while 256 × 64 does not and both are kept.
  std::erase_if(writes, [&](const Write& w) {
    return w.width <= width && w.height <= height && w.depth <= depth;
  });
  writes.push_back({{data.begin(), data.end()}, 0, bytes_per_row, width, height, depth});
}

// Works on a copy of the list, because the ids in it are replaced with the real device's. Returns
// 0 when the device cannot be started.
SubmissionIndex DeferredDevice::submit(const CommandList& list) {
  if (!start()) return 0;
  CommandList out = list;
  // Commands without a branch pass through the catch-all unchanged, so a new command that carries
  // an id needs a branch here, or this device's id would reach the real one.
  for (Command& c : out.commands)
    std::visit(Overloaded{
                   [&](cmd::BeginRenderPass& p) { p.target = real(p.target); },
                   [&](cmd::SetPipeline& p) { p.pipeline = real(p.pipeline); },
                   [&](cmd::SetBindGroup& g) { g.group = real(g.group); },
                   [&](cmd::SetVertexBuffer& v) { v.buffer = real(v.buffer); },
                   [&](cmd::CopyTextureToBuffer& x) {
                     x.source = real(x.source);
                     x.destination = real(x.destination);
                   },
                   [&](cmd::CopyTextureToTexture& x) {
                     x.source = real(x.source);
                     x.destination = real(x.destination);
                   },
                   [&](cmd::SetComputePipeline& p) { p.pipeline = real(p.pipeline); },
                   [&](cmd::CopyBufferToBuffer& x) {
                     x.source = real(x.source);
                     x.destination = real(x.destination);
                   },
                   [](auto&) {},
               },
               c);
  return real_->submit(out);
}

// The submission index needs no translation, because submit() returns the real device's own.
std::expected<std::span<const std::byte>, std::string> DeferredDevice::map_read(
    Buffer b, SubmissionIndex submission, std::uint32_t timeout_ms) {
  if (auto started = start(); !started) return std::unexpected(started.error().text);
  return real_->map_read(real(b), submission, timeout_ms);
}

// Does nothing before the start, when nothing can be mapped yet, as map_read() starts the device
// first.
void DeferredDevice::unmap(Buffer b) {
  if (real_) real_->unmap(real(b));
}

// Asking does not start the device, so the answer can change: with no real device it is a fixed
// constant.
std::uint32_t DeferredDevice::max_texture_dimension_2d() const {
  return real_ ? real_->max_texture_dimension_2d() : kEveryDeviceTextureDimension2D;
}

// True as long as there is no real device, so an answer from before the start may not hold after
// it.
bool DeferredDevice::is_software() const { return real_ ? real_->is_software() : true; }

// A failed start counts as lost; a device not started yet does not.
bool DeferredDevice::is_lost() const { return failed_ || (real_ && real_->is_lost()); }

SubmissionIndex DeferredDevice::submissions() { return real_ ? real_->submissions() : 0; }

Device::PipelineBuilds DeferredDevice::pipeline_builds() {
  return real_ ? real_->pipeline_builds() : PipelineBuilds{};
}

}  // namespace qm_engine::gpu
