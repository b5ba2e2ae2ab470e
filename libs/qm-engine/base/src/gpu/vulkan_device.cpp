// The Vulkan implementation of the GPU interface (Vulkan 1.3: dynamic rendering and
// synchronization2). The only file that includes Vulkan-Hpp. Every entry catches the
// exceptions of vulkan_raii.hpp: failures become error texts or uncaptured-error messages.

#include <dlfcn.h>
#include <link.h>

#include <vulkan/vulkan_raii.hpp>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <thread>
#include <vector>

#include "gpu/disk_cache.hpp"
#include "gpu/spirv_compile.hpp"
#include "qm/core/version.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/memory/shortage.hpp"

namespace qm_engine::gpu {

namespace {

// Where validation messages and invalid use go; shared with the instance's debug messenger.
struct ErrorSink {
  std::mutex mutex;
  ErrorHandler handler;
  void report(std::string_view text) {
    ErrorHandler h;
    {
      std::scoped_lock lock(mutex);
      h = handler;
    }
    if (h) {
      h(text);
    } else {
      std::string line = fmt::format("[gpu] {}\n", text);
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  }
};

VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                void* user) {
  static_cast<ErrorSink*>(user)->report(data && data->pMessage ? data->pMessage : "?");
  return VK_FALSE;
}

struct Instance {
  vk::raii::Context context;
  std::shared_ptr<ErrorSink> sink = std::make_shared<ErrorSink>();
  vk::raii::Instance instance{nullptr};
  vk::raii::DebugUtilsMessengerEXT messenger{nullptr};
};

std::expected<std::shared_ptr<Instance>, std::string> make_instance() {
  try {
    auto inst = std::make_shared<Instance>();
    vk::ApplicationInfo app{"Quillmont", 1, "qm-engine", 1, VK_API_VERSION_1_3};
    // Made with the debug messages where the drivers offer them, else without. Asked for
    // outright rather than looked up first: a look-up loads every driver and lets it go again,
    // and the instance then loads them anew (the software driver's compiler with them).
    bool debug_utils = true;
    try {
      const std::array<const char*, 1> extensions = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
      inst->instance =
          vk::raii::Instance(inst->context, vk::InstanceCreateInfo{{}, &app, {}, extensions});
    } catch (const vk::ExtensionNotPresentError&) {
      debug_utils = false;
      inst->instance = vk::raii::Instance(inst->context, vk::InstanceCreateInfo{{}, &app});
    }
    if (debug_utils) {
      vk::DebugUtilsMessengerCreateInfoEXT m{{},
                                             vk::DebugUtilsMessageSeverityFlagBitsEXT::eWarning |
                                                 vk::DebugUtilsMessageSeverityFlagBitsEXT::eError,
                                             vk::DebugUtilsMessageTypeFlagBitsEXT::eGeneral |
                                                 vk::DebugUtilsMessageTypeFlagBitsEXT::eValidation |
                                                 vk::DebugUtilsMessageTypeFlagBitsEXT::ePerformance,
                                             &on_debug_message,
                                             inst->sink.get()};
      inst->messenger = vk::raii::DebugUtilsMessengerEXT(inst->instance, m);
    }
    return inst;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Keeps every library loaded so far (the Vulkan library, the drivers and layers it opened for
// an instance) loaded until the process ends. Otherwise an instance let go after a request that
// finds no adapter of the kind asked for (the first of the two on a computer without a GPU)
// takes them with it, the next request loads them again, and what a driver keeps for the life
// of the process from its first load belongs to no loaded library: the leak checker of a
// sanitized build can neither see it held nor tell whose it is.
void keep_libraries_loaded() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The names are gathered first and opened after: dlopen inside the walk takes the loader's
    // locks in the other order from a thread loading a library meanwhile (a page's GL), and
    // the two wait on each other for good.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
          if (info->dlpi_name && *info->dlpi_name)
            static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
          return 0;
        },
        &names);
    for (const auto& name : names)
      (void)dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  });
}

vk::Format vk_format(TextureFormat f) {
  switch (f) {
    case TextureFormat::R8Unorm:
      return vk::Format::eR8Unorm;
    case TextureFormat::Rg8Unorm:
      return vk::Format::eR8G8Unorm;
    case TextureFormat::Rgba8Unorm:
      return vk::Format::eR8G8B8A8Unorm;
    case TextureFormat::Rgba16Float:
      return vk::Format::eR16G16B16A16Sfloat;
    case TextureFormat::R16Float:
      return vk::Format::eR16Sfloat;
    case TextureFormat::Rg16Float:
      return vk::Format::eR16G16Sfloat;
  }
  return vk::Format::eR8G8B8A8Unorm;
}

vk::BlendFactor vk_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero:
      return vk::BlendFactor::eZero;
    case BlendFactor::One:
      return vk::BlendFactor::eOne;
    case BlendFactor::Src:
      return vk::BlendFactor::eSrcColor;
    case BlendFactor::OneMinusSrc:
      return vk::BlendFactor::eOneMinusSrcColor;
    case BlendFactor::SrcAlpha:
      return vk::BlendFactor::eSrcAlpha;
    case BlendFactor::OneMinusSrcAlpha:
      return vk::BlendFactor::eOneMinusSrcAlpha;
    case BlendFactor::Dst:
      return vk::BlendFactor::eDstColor;
    case BlendFactor::OneMinusDst:
      return vk::BlendFactor::eOneMinusDstColor;
    case BlendFactor::DstAlpha:
      return vk::BlendFactor::eDstAlpha;
    case BlendFactor::OneMinusDstAlpha:
      return vk::BlendFactor::eOneMinusDstAlpha;
  }
  return vk::BlendFactor::eOne;
}

vk::BlendOp vk_op(BlendOperation o) {
  switch (o) {
    case BlendOperation::Add:
      return vk::BlendOp::eAdd;
    case BlendOperation::Subtract:
      return vk::BlendOp::eSubtract;
    case BlendOperation::ReverseSubtract:
      return vk::BlendOp::eReverseSubtract;
    case BlendOperation::Min:
      return vk::BlendOp::eMin;
    case BlendOperation::Max:
      return vk::BlendOp::eMax;
  }
  return vk::BlendOp::eAdd;
}

using Stage = ShaderStage;

std::atomic<std::uint64_t> g_compiles{0};

constexpr std::uint32_t spirv_magic = 0x07230203u;

// Every wait on the device ends by this deadline, the readbacks' own: work that takes longer
// means a device that has stopped (a driver thread that ran out of memory, say).
constexpr std::uint64_t kWaitNs = std::uint64_t(kReadbackWaitMs) * 1000000;
constexpr std::string_view kStalledText =
    "the GPU didn't finish its work within 3 minutes and was given up; the next frame starts on "
    "a new GPU device";
constexpr std::string_view kNoRoomText =
    "out of memory: too little was left to start the GPU device, whose driver needs room for "
    "its threads. Close other programs or ask for less at once (a smaller frame), then try again";

constexpr std::string_view kShortText =
    "out of memory: the GPU had no room left for what the frame needs. Close other programs or "
    "ask for less at once (a smaller frame), then try again";

// Whether a failure is the driver or the process running out of memory.
bool is_memory(const std::exception& e) {
  return dynamic_cast<const vk::OutOfDeviceMemoryError*>(&e) ||
         dynamic_cast<const vk::OutOfHostMemoryError*>(&e) || ran_out_of_memory(e);
}

// The drawing threads Mesa's software driver starts with a device.
std::size_t software_threads() {
  if (const char* set = std::getenv("LP_NUM_THREADS"); set && *set)
    return std::strtoul(set, nullptr, 10);
  return std::max(1u, std::thread::hardware_concurrency());
}

// Set by gpu_stall_next_wait: the next wait on a fence ends as if its deadline had passed.
std::atomic<bool> g_stall_next_wait{false};

// SPIR-V read back from the disk cache: whole words, starting with SPIR-V's magic number.
std::optional<std::vector<std::uint32_t>> spirv_from(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->size() < 20 || bytes->size() % 4 != 0) return std::nullopt;
  std::vector<std::uint32_t> words(bytes->size() / 4);
  std::memcpy(words.data(), bytes->data(), bytes->size());
  if (words[0] != spirv_magic) return std::nullopt;
  return words;
}

// SPIR-V of one entry point of a GLSL module: compiled once per process, and kept on disk under
// the hash of what decides it (the text, the stage, the compile options) for the next process.
// The built-in shaders' entry points were compiled when the engine was built.
std::expected<std::vector<std::uint32_t>, std::string> compile_entry(std::string_view label,
                                                                     std::string_view source,
                                                                     Stage stage,
                                                                     std::string_view entry) {
  static std::mutex mutex;
  static std::unordered_map<std::size_t, std::vector<std::uint32_t>> cache;
  const std::string text = entry_point_text(source, entry);
  const std::size_t key = std::hash<std::string>{}(text) ^ (std::size_t(stage) * 0x9e3779b9u);
  std::scoped_lock lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const disk_cache::Key disk_key = spirv_key_of(text, stage);
  if (const auto baked = baked_spirv(disk_key)) {
    std::vector<std::uint32_t> spirv(baked->begin(), baked->end());
    cache.emplace(key, spirv);
    return spirv;
  }
  const std::filesystem::path folder = disk_cache::folder();
  const std::filesystem::path file =
      folder.empty() ? folder
                     : folder / "spirv" / fmt::format("{:016x}{:016x}.spv", disk_key.a, disk_key.b);
  if (!file.empty())
    if (auto kept = spirv_from(disk_cache::load(file, disk_key))) {
      cache.emplace(key, *kept);
      return std::move(*kept);
    }
  g_compiles.fetch_add(1);
  auto compiled = compile_glsl(text, stage, fmt::format("{}:{}", label, entry));
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  std::vector<std::uint32_t> spirv = std::move(*compiled);
  if (!file.empty())
    disk_cache::store(file, disk_key,
                      std::string_view(reinterpret_cast<const char*>(spirv.data()),
                                       spirv.size() * sizeof(std::uint32_t)));
  cache.emplace(key, spirv);
  return spirv;
}

class VulkanDevice final : public Device {
 public:
  VulkanDevice(std::shared_ptr<Instance> inst, vk::raii::PhysicalDevice physical,
               std::uint32_t family)
      : inst_(std::move(inst)), physical_(std::move(physical)), family_(family) {
    const float priority = 1.0f;
    vk::DeviceQueueCreateInfo q{{}, family_, 1, &priority};
    vk::PhysicalDeviceVulkan13Features f13;
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    f13.maintenance4 = VK_TRUE;  // stage interfaces may carry outputs an entry point ignores
    // The video shader indexes its one-element record array with a value known only when it
    // runs (see video.glsl).
    vk::PhysicalDeviceFeatures core;
    core.shaderUniformBufferArrayDynamicIndexing =
        physical_.getFeatures().shaderUniformBufferArrayDynamicIndexing;
    vk::DeviceCreateInfo info{{}, q, {}, {}, &core, &f13};
    device_ = vk::raii::Device(physical_, info);
    queue_ = vk::raii::Queue(device_, family_, 0);
    pool_ = vk::raii::CommandPool(device_,
                                  {vk::CommandPoolCreateFlagBits::eResetCommandBuffer, family_});
    vk::raii::CommandBuffers buffers(device_, {*pool_, vk::CommandBufferLevel::ePrimary, kSlots});
    for (std::uint32_t i = 0; i < kSlots; ++i) {
      slots_[i].cmd = std::move(buffers[i]);
      slots_[i].fence = vk::raii::Fence(device_, vk::FenceCreateInfo{});
    }
    memory_ = physical_.getMemoryProperties();
    const auto props = physical_.getProperties();
    max_2d_ = std::min(kMaxTextureDimension2D, props.limits.maxImageDimension2D);
    software_ = props.deviceType == vk::PhysicalDeviceType::eCpu;
    open_pipeline_cache(props);
  }

  ~VulkanDevice() override {
    std::scoped_lock lock(mutex_);
    try {
      // The queue has no wait with a deadline of its own: it is waited on only once every
      // fence has signalled. A device given up is asked once more without waiting: work that
      // did end after all leaves nothing in use.
      if (retire_through(std::numeric_limits<SubmissionIndex>::max(), stalled_ ? 0 : kWaitNs)) {
        device_.waitIdle();
        stalled_ = false;
      } else {
        stalled_ = true;
      }
    } catch (...) {
    }
    if (stalled_) {
      keep_for_good();
      return;
    }
    for (auto& slot : slots_) slot.retire();
    buffer_writes_.clear();
    staging_pending_.clear();
    spare_staging_.clear();
    objects_.clear();
    pipelines_.clear();
  }

  void open_pipeline_cache(const vk::PhysicalDeviceProperties& props) {
    const std::string uuid = fmt::format("{:02x}", fmt::join(props.pipelineCacheUUID, ""));
    const std::filesystem::path folder = disk_cache::folder();
    std::string kept;  // empty: nothing usable
    if (!folder.empty()) {
      pipeline_cache_file_ = folder / "pipelines" /
                             fmt::format("{:08x}-{:08x}-{:08x}-{}.bin", props.vendorID,
                                         props.deviceID, props.driverVersion, uuid);
      pipeline_cache_key_ =
          disk_cache::key_of(fmt::format("{} {} {} {} {}", qm_core::version(), props.vendorID,
                                         props.deviceID, props.driverVersion, uuid));
      if (auto loaded = disk_cache::load(pipeline_cache_file_, pipeline_cache_key_))
        kept = std::move(*loaded);
    }
    // The driver checks the data's own header too; it is looked at here first, so data from
    // another device or driver is never handed over.
    if (!pipeline_data_fits(kept, props)) kept.clear();
    try {
      vk::PipelineCacheCreateInfo info{{}, kept.size(), kept.empty() ? nullptr : kept.data()};
      pipeline_cache_ = vk::raii::PipelineCache(device_, info);
      pipeline_cache_size_ = kept.size();
    } catch (const std::exception&) {
      pipeline_cache_ = vk::raii::PipelineCache(device_, vk::PipelineCacheCreateInfo{});
    }
  }

  static bool pipeline_data_fits(std::string_view data, const vk::PhysicalDeviceProperties& p) {
    std::uint32_t head[4];
    if (data.size() < sizeof head + VK_UUID_SIZE) return false;
    std::memcpy(head, data.data(), sizeof head);
    return head[0] >= sizeof head + VK_UUID_SIZE && head[0] <= data.size() &&
           head[1] == VK_PIPELINE_CACHE_HEADER_VERSION_ONE && head[2] == p.vendorID &&
           head[3] == p.deviceID &&
           std::memcmp(data.data() + sizeof head, p.pipelineCacheUUID.data(), VK_UUID_SIZE) == 0;
  }

  void keep_pipeline_cache() {
    if (pipeline_cache_file_.empty()) return;
    try {
      const std::vector<std::uint8_t> data = pipeline_cache_.getData();
      if (data.size() == pipeline_cache_size_) return;
      pipeline_cache_size_ = data.size();
      disk_cache::store(pipeline_cache_file_, pipeline_cache_key_,
                        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const std::exception&) {
    }
  }

  Buffer create_buffer(const BufferDesc& d) override {
    std::scoped_lock lock(mutex_);
    return guarded<Buffer>([&] {
      vk::BufferUsageFlags usage;
      if (d.usage & buffer_usage::CopySrc) usage |= vk::BufferUsageFlagBits::eTransferSrc;
      if (d.usage & buffer_usage::CopyDst) usage |= vk::BufferUsageFlagBits::eTransferDst;
      if (d.usage & buffer_usage::Uniform) usage |= vk::BufferUsageFlagBits::eUniformBuffer;
      if (d.usage & buffer_usage::Vertex) usage |= vk::BufferUsageFlagBits::eVertexBuffer;
      if (d.usage & buffer_usage::Storage) usage |= vk::BufferUsageFlagBits::eStorageBuffer;
      // Writes made while the GPU may still read the buffer are copied in by the queue.
      usage |= vk::BufferUsageFlagBits::eTransferDst;
      auto obj = make_buffer(std::max<std::uint64_t>(d.size, 4), usage,
                             (d.usage & buffer_usage::MapRead) != 0);
      obj.label = d.label;
      return Buffer{add(std::move(obj))};
    });
  }

  Texture create_texture(const TextureDesc& d) override {
    std::scoped_lock lock(mutex_);
    return guarded<Texture>([&] {
      const bool d3 = d.dimension == TextureDimension::D3;
      const bool array = d.dimension == TextureDimension::D2Array;
      const std::uint32_t limit = d3 ? 2048 : max_2d_;
      if (d.width == 0 || d.height == 0 || d.width > limit || d.height > limit)
        throw std::runtime_error(fmt::format("texture \"{}\" of size {}x{} is outside 1..{}",
                                             d.label, d.width, d.height, limit));
      if (array && (d.depth == 0 || d.depth > kMaxTextureArrayLayers))
        throw std::runtime_error(fmt::format("array texture \"{}\" of {} layers is outside 1..{}",
                                             d.label, d.depth, kMaxTextureArrayLayers));
      if (array && (d.usage & texture_usage::RenderAttachment))
        throw std::runtime_error(fmt::format("array texture \"{}\" cannot be drawn into", d.label));
      vk::ImageUsageFlags usage;
      if (d.usage & texture_usage::CopySrc) usage |= vk::ImageUsageFlagBits::eTransferSrc;
      if (d.usage & texture_usage::CopyDst) usage |= vk::ImageUsageFlagBits::eTransferDst;
      if (d.usage & texture_usage::TextureBinding) usage |= vk::ImageUsageFlagBits::eSampled;
      if (d.usage & texture_usage::RenderAttachment)
        usage |= vk::ImageUsageFlagBits::eColorAttachment;
      vk::ImageCreateInfo info{{},
                               d3 ? vk::ImageType::e3D : vk::ImageType::e2D,
                               vk_format(d.format),
                               {d.width, d.height, d3 ? d.depth : 1},
                               d.mip_levels,
                               array ? d.depth : 1,
                               vk::SampleCountFlagBits::e1,
                               vk::ImageTiling::eOptimal,
                               usage};
      TextureObj t{vk::raii::Image(device_, info), nullptr, {}, {}};
      const auto req = t.image.getMemoryRequirements();
      t.memory = vk::raii::DeviceMemory(
          device_,
          {req.size, memory_type(req.memoryTypeBits, vk::MemoryPropertyFlagBits::eDeviceLocal)});
      t.image.bindMemory(*t.memory, 0);
      t.desc = d;
      t.layouts.assign(d.mip_levels, vk::ImageLayout::eUndefined);
      return Texture{add(Object{std::move(t)})};
    });
  }

  TextureView create_view(Texture texture, const TextureViewDesc& v) override {
    std::scoped_lock lock(mutex_);
    return guarded<TextureView>([&] {
      auto& t = get<TextureObj>(texture.id);
      const std::uint32_t count =
          v.mip_count ? v.mip_count : t.desc.mip_levels - std::min(v.base_mip, t.desc.mip_levels);
      vk::ImageViewCreateInfo info{
          {},
          *t.image,
          t.desc.dimension == TextureDimension::D3        ? vk::ImageViewType::e3D
          : t.desc.dimension == TextureDimension::D2Array ? vk::ImageViewType::e2DArray
                                                          : vk::ImageViewType::e2D,
          vk_format(t.desc.format),
          {},
          {vk::ImageAspectFlagBits::eColor, v.base_mip, count, 0, layers_of(t)}};
      ViewObj view{vk::raii::ImageView(device_, info), texture.id, v.base_mip, count};
      return TextureView{add(Object{std::move(view)})};
    });
  }

  Sampler create_sampler(const SamplerDesc& d) override {
    std::scoped_lock lock(mutex_);
    return guarded<Sampler>([&] {
      const auto filter = d.linear ? vk::Filter::eLinear : vk::Filter::eNearest;
      const auto wrap =
          d.repeat ? vk::SamplerAddressMode::eRepeat : vk::SamplerAddressMode::eClampToEdge;
      vk::SamplerCreateInfo info{
          {},
          filter,
          filter,
          d.linear ? vk::SamplerMipmapMode::eLinear : vk::SamplerMipmapMode::eNearest,
          wrap,
          wrap,
          vk::SamplerAddressMode::eClampToEdge};
      info.maxLod = 16.0f;
      return Sampler{add(Object{SamplerObj{vk::raii::Sampler(device_, info)}})};
    });
  }

  BindGroupLayout create_bind_group_layout(std::span<const BindGroupLayoutEntry> entries) override {
    std::scoped_lock lock(mutex_);
    return guarded<BindGroupLayout>([&] {
      std::vector<vk::DescriptorSetLayoutBinding> bindings;
      for (std::uint32_t i = 0; i < entries.size(); ++i) {
        vk::ShaderStageFlags stages;
        if (entries[i].visibility & shader_stage::Vertex)
          stages |= vk::ShaderStageFlagBits::eVertex;
        if (entries[i].visibility & shader_stage::Fragment)
          stages |= vk::ShaderStageFlagBits::eFragment;
        if (entries[i].visibility & shader_stage::Compute)
          stages |= vk::ShaderStageFlagBits::eCompute;
        bindings.push_back({i, descriptor_type(entries[i].type), 1, stages});
      }
      LayoutObj l{vk::raii::DescriptorSetLayout(device_, {{}, bindings}),
                  {entries.begin(), entries.end()}};
      return BindGroupLayout{add(Object{std::move(l)})};
    });
  }

  BindGroup create_bind_group(const BindGroupDesc& d) override {
    std::scoped_lock lock(mutex_);
    return guarded<BindGroup>([&] {
      const auto& layout = get<LayoutObj>(d.layout.id);
      std::vector<vk::DescriptorPoolSize> sizes;
      for (const auto& e : layout.entries) sizes.push_back({descriptor_type(e.type), 1});
      GroupObj g{vk::raii::DescriptorPool(
                     device_, {vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, 1, sizes}),
                 nullptr,
                 {}};
      g.set = std::move(vk::raii::DescriptorSets(device_, {*g.pool, *layout.layout}).front());
      if (d.entries.size() != layout.entries.size())
        throw std::runtime_error(fmt::format("bind group \"{}\" has {} entries, its layout {}",
                                             d.label, d.entries.size(), layout.entries.size()));
      std::vector<vk::DescriptorBufferInfo> buffers(d.entries.size());
      std::vector<vk::DescriptorImageInfo> images(d.entries.size());
      std::vector<vk::WriteDescriptorSet> writes;
      for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const auto& e = d.entries[i];
        if (e.binding >= layout.entries.size())
          throw std::runtime_error(
              fmt::format("bind group \"{}\": no binding {}", d.label, e.binding));
        const auto type = descriptor_type(layout.entries[e.binding].type);
        vk::WriteDescriptorSet w{*g.set, e.binding, 0, 1, type};
        if (const auto* b = std::get_if<BufferBinding>(&e.resource)) {
          buffers[i] = vk::DescriptorBufferInfo(*get<BufferObj>(b->buffer.id).buffer, b->offset,
                                                b->size ? b->size : VK_WHOLE_SIZE);
          w.pBufferInfo = &buffers[i];
        } else if (const auto* v = std::get_if<TextureView>(&e.resource)) {
          images[i] = vk::DescriptorImageInfo(nullptr, *get<ViewObj>(v->id).view,
                                              vk::ImageLayout::eShaderReadOnlyOptimal);
          w.pImageInfo = &images[i];
          g.views.push_back(v->id);
        } else {
          images[i] =
              vk::DescriptorImageInfo(*get<SamplerObj>(std::get<Sampler>(e.resource).id).sampler,
                                      nullptr, vk::ImageLayout::eUndefined);
          w.pImageInfo = &images[i];
        }
        writes.push_back(w);
      }
      device_.updateDescriptorSets(writes, {});
      return BindGroup{add(Object{std::move(g)})};
    });
  }

  ShaderModule create_shader_module(std::string_view label, std::string_view source) override {
    std::scoped_lock lock(mutex_);
    return ShaderModule{add(Object{ModuleObj{std::string(label), std::string(source)}})};
  }

  std::expected<RenderPipeline, std::string> create_render_pipeline(
      const RenderPipelineDesc& d) override {
    std::scoped_lock lock(mutex_);
    try {
      const auto& module = get<ModuleObj>(d.module.id);
      auto vs = compile_entry(module.label, module.source, Stage::Vertex, d.vertex_entry);
      if (!vs) return std::unexpected(vs.error());
      auto fs = compile_entry(module.label, module.source, Stage::Fragment, d.fragment_entry);
      if (!fs) return std::unexpected(fs.error());
      std::string key = fmt::format("render {} {} {}|", spirv_key(*vs), spirv_key(*fs),
                                    static_cast<int>(d.format));
      if (d.blend)
        key += fmt::format("blend {} {} {} {} {} {}|", int(d.blend->color.src),
                           int(d.blend->color.dst), int(d.blend->color.op), int(d.blend->alpha.src),
                           int(d.blend->alpha.dst), int(d.blend->alpha.op));
      for (const auto& b : d.vertex_buffers) {
        key += fmt::format("vb {} {}", b.stride, int(b.step));
        for (const auto& a : b.attributes) key += fmt::format(" {}:{}", a.offset, a.location);
        key += "|";
      }
      auto shared = shared_pipeline(key, d.layouts);
      if (!shared->pipeline_made && !shared->make) {
        auto recipe = std::make_shared<RenderRecipe>();
        recipe->vs = std::move(*vs);
        recipe->fs = std::move(*fs);
        recipe->format = d.format;
        recipe->blend = d.blend;
        recipe->vertex_buffers = d.vertex_buffers;
        shared->make = [this, recipe](const vk::raii::PipelineLayout& layout) {
          return make_render_pipeline(*recipe, layout);
        };
      }
      return RenderPipeline{add(Object{PipelineObj{std::move(shared)}})};
    } catch (const std::exception& e) {
      return std::unexpected(fmt::format("pipeline {}: {}", d.label, e.what()));
    }
  }

  std::expected<ComputePipeline, std::string> create_compute_pipeline(
      const ComputePipelineDesc& d) override {
    std::scoped_lock lock(mutex_);
    try {
      const auto& module = get<ModuleObj>(d.module.id);
      auto cs = compile_entry(module.label, module.source, Stage::Compute, d.entry);
      if (!cs) return std::unexpected(cs.error());
      auto shared = shared_pipeline(fmt::format("compute {}|", spirv_key(*cs)), d.layouts);
      if (!shared->pipeline_made && !shared->make) {
        auto code = std::make_shared<std::vector<std::uint32_t>>(std::move(*cs));
        shared->make = [this, code](const vk::raii::PipelineLayout& layout) {
          vk::raii::ShaderModule cmod(device_, {{}, *code});
          vk::ComputePipelineCreateInfo info{
              {}, {{}, vk::ShaderStageFlagBits::eCompute, *cmod, "main"}, *layout};
          return vk::raii::Pipeline(device_, pipeline_cache_, info);
        };
      }
      return ComputePipeline{add(Object{PipelineObj{std::move(shared)}})};
    } catch (const std::exception& e) {
      return std::unexpected(fmt::format("pipeline {}: {}", d.label, e.what()));
    }
  }

  void release(std::uint32_t id) override {
    std::scoped_lock lock(mutex_);
    try {
      if (!objects_.contains(id)) {
        sink().report(fmt::format("release of unknown object {}", id));
        return;
      }
      // Uploads waiting for it are submitted first; it goes once every submission made so far,
      // which may use it, is done.
      if (!pending_.empty() || !buffer_writes_.empty()) submit(CommandList{});
      auto found = objects_.find(id);
      if (Slot* newest = newest_in_flight()) newest->released.push_back(std::move(found->second));
      objects_.erase(found);
    } catch (const std::exception& e) {
      failed(e);
    }
  }

  void write_buffer(Buffer b, std::uint64_t offset, std::span<const std::byte> data) override {
    std::scoped_lock lock(mutex_);
    try {
      auto& buf = get<BufferObj>(b.id);
      if (offset + data.size() > buf.size)
        throw std::runtime_error(fmt::format("write of {} bytes at {} past the end of \"{}\" ({})",
                                             data.size(), offset, buf.label, buf.size));
      if (data.empty()) return;
      // With nothing in flight the bytes go straight in; otherwise the GPU may still read the
      // old ones, so the next submission copies them in, in queue order.
      if (!newest_in_flight() && buffer_writes_.empty()) {
        std::memcpy(static_cast<std::byte*>(buf.mapped) + offset, data.data(), data.size());
        return;
      }
      auto staging = make_staging(data.size());
      std::memcpy(staging.mapped, data.data(), data.size());
      buffer_writes_.push_back({b.id, offset, data.size(), std::move(staging)});
    } catch (const std::exception& e) {
      failed(e);
    }
  }

  void write_texture(Texture t, std::span<const std::byte> data, std::uint32_t bytes_per_row,
                     std::uint32_t width, std::uint32_t height, std::uint32_t depth) override {
    std::scoped_lock lock(mutex_);
    try {
      auto& tex = get<TextureObj>(t.id);
      const std::uint32_t texel = bytes_per_texel(tex.desc.format);
      const std::uint64_t need =
          std::uint64_t(bytes_per_row) * (std::uint64_t(height) * depth - 1) + width * texel;
      if (width == 0 || height == 0 || depth == 0) return;
      const std::uint32_t depth_limit =
          tex.desc.dimension == TextureDimension::D2 ? 1 : tex.desc.depth;
      if (bytes_per_row % texel || bytes_per_row < width * texel || data.size() < need ||
          width > tex.desc.width || height > tex.desc.height || depth > depth_limit)
        throw std::runtime_error(fmt::format("write_texture \"{}\": {} bytes, row {} for {}x{}x{}",
                                             tex.desc.label, data.size(), bytes_per_row, width,
                                             height, depth));
      auto staging = make_staging(need);
      std::memcpy(staging.mapped, data.data(), need);
      pending_.push_back({t.id, bytes_per_row / texel, width, height, depth});
      staging_pending_.push_back(std::move(staging));
    } catch (const std::exception& e) {
      failed(e);
    }
  }

  SubmissionIndex submit(const CommandList& list) override {
    std::scoped_lock lock(mutex_);
    // This submission's uploads: they go with its slot, or with this call if it fails.
    std::vector<BufferObj> staging = std::move(staging_pending_);
    staging_pending_.clear();
    Slot& slot = slots_[(submitted_ + 1) % kSlots];
    try {
      if (stalled_) throw std::runtime_error(std::string(kStalledText));
      // Only the oldest submission, the one that used this slot, has to be done.
      if (!retire_through(slot.index, kWaitNs)) {
        stalled();
        throw std::runtime_error(std::string(kStalledText));
      }
      cmd_ = &slot.cmd;
      cmd_->reset();
      cmd_->begin({vk::CommandBufferUsageFlagBits::eOneTimeSubmit});
      // Submissions run one after the other: everything an earlier one wrote is seen here.
      full_barrier();
      for (auto& w : buffer_writes_) {
        auto& dst = get<BufferObj>(w.buffer);
        cmd_->copyBuffer(*w.staging.buffer, *dst.buffer, vk::BufferCopy{0, w.offset, w.size});
        staging.push_back(std::move(w.staging));
      }
      const bool copied = !buffer_writes_.empty();
      buffer_writes_.clear();
      if (copied) full_barrier();
      for (std::size_t i = 0; i < pending_.size(); ++i) {
        const auto& u = pending_[i];
        auto& tex = get<TextureObj>(u.texture);
        transition(tex, 0, 1, vk::ImageLayout::eTransferDstOptimal);
        // An array's layers follow each other in the bytes as a volume's slices do.
        const bool array = tex.desc.dimension == TextureDimension::D2Array;
        vk::BufferImageCopy region{
            0,         u.row_texels,
            u.height,  {vk::ImageAspectFlagBits::eColor, 0, 0, array ? u.depth : 1},
            {0, 0, 0}, {u.width, u.height, array ? 1 : u.depth}};
        cmd_->copyBufferToImage(*staging[i].buffer, *tex.image,
                                vk::ImageLayout::eTransferDstOptimal, region);
      }
      pending_.clear();
      record(list);
      vk::MemoryBarrier2 to_host{vk::PipelineStageFlagBits2::eAllCommands,
                                 vk::AccessFlagBits2::eMemoryWrite,
                                 vk::PipelineStageFlagBits2::eHost, vk::AccessFlagBits2::eHostRead};
      cmd_->pipelineBarrier2(vk::DependencyInfo{{}, to_host});
      cmd_->end();
      device_.resetFences(*slot.fence);
      vk::CommandBuffer raw = **cmd_;
      queue_.submit(vk::SubmitInfo{{}, {}, raw}, *slot.fence);
      slot.index = ++submitted_;
      slot.staging = std::move(staging);
      // Everything it uses was there: a shortage met before it no longer counts.
      short_of_memory_.reset();
      return submitted_;
    } catch (const vk::DeviceLostError& e) {
      lost(e.what());
    } catch (const std::exception& e) {
      failed(e);
      pending_.clear();
      buffer_writes_.clear();
      try {
        // A stalled device's command buffers may still be in use.
        if (!stalled_) slot.cmd.reset();
      } catch (...) {
      }
    }
    return submitted_;
  }

  std::expected<std::span<const std::byte>, std::string> map_read(
      Buffer b, SubmissionIndex index, std::uint32_t timeout_ms) override {
    std::scoped_lock lock(mutex_);
    try {
      auto& buf = get<BufferObj>(b.id);
      if (!buf.readable) return std::unexpected("buffer \"" + buf.label + "\" is not mappable");
      if (index > submitted_) return std::unexpected(std::string("unknown submission"));
      if (stalled_) return std::unexpected(std::string(kStalledText));
      if (!retire_through(index, std::min(std::uint64_t(timeout_ms) * 1000000, kWaitNs))) {
        stalled();
        return std::unexpected(std::string(kStalledText));
      }
      // What the frame needed was all made, or its read-back says it wasn't.
      if (short_of_memory_) return std::unexpected(short_of_memory());
      return std::span<const std::byte>(static_cast<const std::byte*>(buf.mapped), buf.size);
    } catch (const vk::DeviceLostError& e) {
      lost(e.what());
      return std::unexpected(std::string(e.what()));
    } catch (const std::exception& e) {
      if (short_of_memory_ || is_memory(e)) {
        if (!short_of_memory_) short_of_memory_ = e.what();
        return std::unexpected(short_of_memory());
      }
      return std::unexpected(std::string(e.what()));
    }
  }

  void unmap(Buffer) override {}  // buffers stay mapped for their whole life
  std::uint32_t max_texture_dimension_2d() const override { return max_2d_; }
  bool is_software() const override { return software_; }
  void set_uncaptured_error_handler(ErrorHandler h) override {
    std::scoped_lock lock(sink().mutex);
    sink().handler = std::move(h);
  }
  void set_device_lost_callback(ErrorHandler h) override { on_lost_ = std::move(h); }
  bool is_lost() const override { return given_up_.load(); }
  std::size_t live_objects() override {
    std::scoped_lock lock(mutex_);
    return objects_.size();
  }

  SubmissionIndex submissions() override {
    std::scoped_lock lock(mutex_);
    return submitted_;
  }

  PipelineBuilds pipeline_builds() override {
    std::scoped_lock lock(mutex_);
    return pipeline_builds_;
  }

 private:
  struct BufferObj {
    vk::raii::Buffer buffer{nullptr};
    vk::raii::DeviceMemory memory{nullptr};
    void* mapped = nullptr;
    std::uint64_t size = 0;
    bool readable = false;
    std::string label;
  };
  struct TextureObj {
    vk::raii::Image image;
    vk::raii::DeviceMemory memory;
    TextureDesc desc;
    std::vector<vk::ImageLayout> layouts;  // per mip level
  };
  struct ViewObj {
    vk::raii::ImageView view;
    std::uint32_t texture;
    std::uint32_t base_mip, mip_count;
  };
  struct SamplerObj {
    vk::raii::Sampler sampler;
  };
  struct LayoutObj {
    vk::raii::DescriptorSetLayout layout;
    std::vector<BindGroupLayoutEntry> entries;
  };
  struct GroupObj {
    vk::raii::DescriptorPool pool;
    vk::raii::DescriptorSet set;
    std::vector<std::uint32_t> views;
  };
  struct ModuleObj {
    std::string label, source;
  };
  // What a graphics pipeline is built from when it is first drawn with.
  struct RenderRecipe {
    std::vector<std::uint32_t> vs, fs;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    std::optional<BlendState> blend;
    std::vector<VertexBufferLayout> vertex_buffers;
  };
  // One pipeline of this device, shared by every live pipeline object made from the same
  // shaders, states and bind group layouts. Its layout is made at once; the pipeline itself
  // (the slow part: the driver compiles the shaders) when a command list first binds it, so a
  // renderer pays only for the pipelines its frames use, and a second renderer open beside it
  // pays for none.
  struct SharedPipeline {
    vk::raii::PipelineLayout layout{nullptr};
    vk::raii::Pipeline pipeline{nullptr};
    std::string key;
    bool pipeline_made = false;
    std::function<vk::raii::Pipeline(const vk::raii::PipelineLayout&)> make;
  };
  struct PipelineObj {
    std::shared_ptr<SharedPipeline> shared;
  };
  using Object = std::variant<BufferObj, TextureObj, ViewObj, SamplerObj, LayoutObj, GroupObj,
                              ModuleObj, PipelineObj>;
  // Submissions in flight at once: a frame's passes and its read-back while the next frame is
  // recorded. Each slot frees its uploads and the objects released meanwhile once it is done.
  struct Slot {
    vk::raii::CommandBuffer cmd{nullptr};
    vk::raii::Fence fence{nullptr};
    SubmissionIndex index = 0;  // 0: nothing in flight
    std::vector<BufferObj> staging;
    std::vector<Object> released;
    void retire() {
      index = 0;
      staging.clear();
      released.clear();
    }
  };
  struct BufferWrite {
    std::uint32_t buffer;
    std::uint64_t offset, size;
    BufferObj staging;
  };
  struct Upload {
    std::uint32_t texture, row_texels, width, height, depth;
  };

  ErrorSink& sink() { return *inst_->sink; }

  static std::string spirv_key(const std::vector<std::uint32_t>& code) {
    const std::string_view bytes(reinterpret_cast<const char*>(code.data()),
                                 code.size() * sizeof(std::uint32_t));
    const auto k = disk_cache::key_of(bytes);
    return fmt::format("{:016x}{:016x}", k.a, k.b);
  }

  // The shared pipeline for `key` and these bind group layouts (compared by their entries:
  // layouts defined alike are compatible), made with its pipeline layout if new.
  std::shared_ptr<SharedPipeline> shared_pipeline(std::string key,
                                                  std::span<const BindGroupLayout> layouts) {
    std::vector<vk::DescriptorSetLayout> sets;
    for (auto l : layouts) {
      const auto& layout = get<LayoutObj>(l.id);
      sets.push_back(*layout.layout);
      key += "set";
      for (const auto& e : layout.entries)
        key += fmt::format(" {}:{}", e.visibility, static_cast<int>(e.type));
      key += "|";
    }
    if (auto it = pipelines_.find(key); it != pipelines_.end())
      if (auto live = it->second.lock()) return live;
    std::erase_if(pipelines_, [](const auto& kv) { return kv.second.expired(); });
    auto made = std::make_shared<SharedPipeline>();
    made->layout = vk::raii::PipelineLayout(device_, {{}, sets});
    made->key = key;
    pipelines_[key] = made;
    return made;
  }

  vk::raii::Pipeline make_render_pipeline(const RenderRecipe& r,
                                          const vk::raii::PipelineLayout& layout) {
    vk::raii::ShaderModule vmod(device_, {{}, r.vs});
    vk::raii::ShaderModule fmod(device_, {{}, r.fs});
    vk::PipelineShaderStageCreateInfo stages[2] = {
        {{}, vk::ShaderStageFlagBits::eVertex, *vmod, "main"},
        {{}, vk::ShaderStageFlagBits::eFragment, *fmod, "main"}};
    std::vector<vk::VertexInputBindingDescription> vbind;
    std::vector<vk::VertexInputAttributeDescription> vattr;
    for (std::uint32_t i = 0; i < r.vertex_buffers.size(); ++i) {
      const auto& b = r.vertex_buffers[i];
      vbind.push_back({i, b.stride,
                       b.step == VertexStep::Instance ? vk::VertexInputRate::eInstance
                                                      : vk::VertexInputRate::eVertex});
      for (const auto& a : b.attributes)
        vattr.push_back({a.location, i, vk::Format::eR32G32B32A32Sfloat, a.offset});
    }
    vk::PipelineVertexInputStateCreateInfo vin{{}, vbind, vattr};
    vk::PipelineInputAssemblyStateCreateInfo ia{{}, vk::PrimitiveTopology::eTriangleList};
    vk::PipelineViewportStateCreateInfo vp{{}, 1, nullptr, 1, nullptr};
    vk::PipelineRasterizationStateCreateInfo rs{{},
                                                false,
                                                false,
                                                vk::PolygonMode::eFill,
                                                vk::CullModeFlagBits::eNone,
                                                vk::FrontFace::eCounterClockwise};
    rs.lineWidth = 1.0f;
    vk::PipelineMultisampleStateCreateInfo ms{{}, vk::SampleCountFlagBits::e1};
    vk::PipelineColorBlendAttachmentState att;
    att.colorWriteMask = vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG |
                         vk::ColorComponentFlagBits::eB | vk::ColorComponentFlagBits::eA;
    if (r.blend) {
      att.blendEnable = VK_TRUE;
      att.srcColorBlendFactor = vk_factor(r.blend->color.src);
      att.dstColorBlendFactor = vk_factor(r.blend->color.dst);
      att.colorBlendOp = vk_op(r.blend->color.op);
      att.srcAlphaBlendFactor = vk_factor(r.blend->alpha.src);
      att.dstAlphaBlendFactor = vk_factor(r.blend->alpha.dst);
      att.alphaBlendOp = vk_op(r.blend->alpha.op);
    }
    vk::PipelineColorBlendStateCreateInfo cb{{}, false, vk::LogicOp::eCopy, att};
    vk::DynamicState dyn[] = {vk::DynamicState::eViewport, vk::DynamicState::eScissor};
    vk::PipelineDynamicStateCreateInfo ds{{}, dyn};
    const vk::Format format = vk_format(r.format);
    vk::PipelineRenderingCreateInfo rendering{0, format};
    vk::GraphicsPipelineCreateInfo info{{},  stages, &vin,    &ia, nullptr, &vp,
                                        &rs, &ms,    nullptr, &cb, &ds,     *layout};
    info.pNext = &rendering;
    return vk::raii::Pipeline(device_, pipeline_cache_, info);
  }

  // The pipeline object's pipeline, built now if no command list has bound it before.
  SharedPipeline& ready(std::uint32_t id) {
    SharedPipeline& p = *get<PipelineObj>(id).shared;
    if (!p.pipeline_made) {
      if (!p.make) throw std::runtime_error(fmt::format("pipeline object {} has no recipe", id));
      p.pipeline = p.make(p.layout);
      p.pipeline_made = true;
      p.make = nullptr;
      ++pipeline_builds_.builds;
      if (kinds_built_.insert(p.key).second) ++pipeline_builds_.kinds;
      keep_pipeline_cache();
    }
    return p;
  }

  template <class H, class F>
  H guarded(F&& f) {
    try {
      return f();
    } catch (const std::exception& e) {
      failed(e);
      return H{};
    }
  }

  // A call that failed: reported as invalid use is, and kept when it ran out of memory, since
  // what it didn't make is then missing from the work that follows.
  void failed(const std::exception& e) {
    if (is_memory(e) && !short_of_memory_) short_of_memory_ = e.what();
    sink().report(e.what());
  }

  // The answer of a read-back that follows a shortage, which ends it: the next frame tries
  // again with what memory there is then.
  std::string short_of_memory() {
    std::string text = fmt::format("{} ({})", kShortText, *short_of_memory_);
    short_of_memory_.reset();
    return text;
  }

  std::uint32_t add(Object o) {
    const std::uint32_t id = next_++;
    objects_.emplace(id, std::move(o));
    return id;
  }

  template <class T>
  T& get(std::uint32_t id) {
    auto it = objects_.find(id);
    if (it == objects_.end() || !std::holds_alternative<T>(it->second))
      throw std::runtime_error(fmt::format("object {} is missing or of another kind", id));
    return std::get<T>(it->second);
  }

  static vk::DescriptorType descriptor_type(BindingType t) {
    switch (t) {
      case BindingType::UniformBuffer:
        return vk::DescriptorType::eUniformBuffer;
      case BindingType::UniformBufferDynamic:
        return vk::DescriptorType::eUniformBufferDynamic;
      case BindingType::Sampler:
        return vk::DescriptorType::eSampler;
      case BindingType::Texture2D:
      case BindingType::Texture3D:
      case BindingType::Texture2DArray:
        return vk::DescriptorType::eSampledImage;
      case BindingType::StorageBuffer:
      case BindingType::StorageBufferReadOnly:
        return vk::DescriptorType::eStorageBuffer;
    }
    return vk::DescriptorType::eUniformBuffer;
  }

  std::uint32_t memory_type(std::uint32_t bits, vk::MemoryPropertyFlags want,
                            vk::MemoryPropertyFlags prefer = {}) {
    for (int pass = 0; pass < 2; ++pass) {
      const auto flags = pass == 0 ? want | prefer : want;
      for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & flags) == flags) return i;
    }
    throw std::runtime_error("no suitable GPU memory type");
  }

  // Buffers live in host-visible memory, mapped for their whole life.
  BufferObj make_buffer(std::uint64_t size, vk::BufferUsageFlags usage, bool readable,
                        bool zeroed = true) {
    BufferObj b;
    b.buffer = vk::raii::Buffer(device_, {{}, size, usage});
    const auto req = b.buffer.getMemoryRequirements();
    b.memory = vk::raii::DeviceMemory(
        device_, {req.size, memory_type(req.memoryTypeBits,
                                        vk::MemoryPropertyFlagBits::eHostVisible |
                                            vk::MemoryPropertyFlagBits::eHostCoherent,
                                        readable ? vk::MemoryPropertyFlagBits::eHostCached
                                                 : vk::MemoryPropertyFlags{})});
    b.buffer.bindMemory(*b.memory, 0);
    b.mapped = b.memory.mapMemory(0, VK_WHOLE_SIZE);
    if (zeroed) std::memset(b.mapped, 0, size);
    b.size = size;
    b.readable = readable;
    return b;
  }

  // An upload's source, filled at once by the caller: not cleared first. A spare one of about
  // the size is taken again: a software driver's fresh memory faults in page by page, and the
  // same uploads come every frame.
  BufferObj make_staging(std::uint64_t size) {
    auto best = spare_staging_.end();
    for (auto it = spare_staging_.begin(); it != spare_staging_.end(); ++it)
      if (it->size >= size && it->size <= 2 * size + kSmallStaging &&
          (best == spare_staging_.end() || it->size < best->size))
        best = it;
    if (best != spare_staging_.end()) {
      BufferObj b = std::move(*best);
      spare_staging_bytes_ -= b.size;
      spare_staging_.erase(best);
      return b;
    }
    return make_buffer(size, vk::BufferUsageFlagBits::eTransferSrc, false, false);
  }

  // Uploads' sources whose submission is done, kept for the next ones up to a bound; the
  // oldest go first.
  void keep_spare_staging(std::vector<BufferObj>& done) {
    for (BufferObj& b : done) {
      if (b.size > kSpareStagingBytes) continue;
      while (!spare_staging_.empty() && spare_staging_bytes_ + b.size > kSpareStagingBytes) {
        spare_staging_bytes_ -= spare_staging_.front().size;
        spare_staging_.erase(spare_staging_.begin());
      }
      spare_staging_bytes_ += b.size;
      spare_staging_.push_back(std::move(b));
    }
    done.clear();
  }

  // Waits for every submission up to `index`, oldest first, and frees what each held; false
  // on time-out. Before a command buffer is reused there is nothing else to do but wait, however
  // long a slow device takes (a lost device throws instead of hanging).
  bool retire_through(SubmissionIndex index, std::uint64_t timeout_ns) {
    for (;;) {
      Slot* oldest = nullptr;
      for (auto& s : slots_)
        if (s.index != 0 && s.index <= index && (!oldest || s.index < oldest->index)) oldest = &s;
      if (!oldest) return true;
      if (g_stall_next_wait.exchange(false)) {
        // The work itself is let finish, so that what it used can be let go of later.
        (void)device_.waitForFences(*oldest->fence, VK_TRUE, timeout_ns);
        return false;
      }
      if (device_.waitForFences(*oldest->fence, VK_TRUE, timeout_ns) == vk::Result::eTimeout)
        return false;
      keep_spare_staging(oldest->staging);
      oldest->retire();
    }
  }

  // A wait past its deadline: the device takes no more work and its owner hears it is lost, so
  // the next renderer gets a new one. Unless its work has ended by the time it goes, nothing of
  // it is freed, since that work may still use any of it.
  void stalled() {
    stalled_ = true;
    given_up_ = true;
    if (on_lost_) on_lost_(kStalledText);
  }

  // A stalled device's objects, kept reachable until the process ends instead of destroyed
  // under work that may still run.
  void keep_for_good() {
    // The spares are in no submission: they go now, while the device is still this one's.
    spare_staging_.clear();
    spare_staging_bytes_ = 0;
    struct Kept {
      std::shared_ptr<Instance> instance;  // a device's instance outlives it
      vk::raii::Device device;
      vk::raii::Queue queue;
      vk::raii::CommandPool pool;
      std::array<Slot, kSlots> slots;
      std::vector<BufferObj> staging;
      std::vector<BufferWrite> writes;
      std::unordered_map<std::uint32_t, Object> objects;
      vk::raii::PipelineCache cache;
    };
    static std::mutex mutex;
    static auto* kept = new std::vector<std::unique_ptr<Kept>>();
    std::scoped_lock hold(mutex);
    kept->push_back(std::make_unique<Kept>(
        Kept{inst_, std::move(device_), std::move(queue_), std::move(pool_), std::move(slots_),
             std::move(staging_pending_), std::move(buffer_writes_), std::move(objects_),
             std::move(pipeline_cache_)}));
  }

  Slot* newest_in_flight() {
    Slot* newest = nullptr;
    for (auto& s : slots_)
      if (s.index != 0 && (!newest || s.index > newest->index)) newest = &s;
    return newest;
  }

  void full_barrier() {
    vk::MemoryBarrier2 b{vk::PipelineStageFlagBits2::eAllCommands,
                         vk::AccessFlagBits2::eMemoryWrite,
                         vk::PipelineStageFlagBits2::eAllCommands,
                         vk::AccessFlagBits2::eMemoryWrite | vk::AccessFlagBits2::eMemoryRead};
    cmd_->pipelineBarrier2(vk::DependencyInfo{{}, b});
  }

  void lost(std::string_view why) {
    given_up_ = true;
    for (auto& s : slots_) s.retire();
    if (on_lost_) on_lost_(why);
  }

  static std::uint32_t layers_of(const TextureObj& t) {
    return t.desc.dimension == TextureDimension::D2Array ? t.desc.depth : 1;
  }

  void transition(TextureObj& t, std::uint32_t base, std::uint32_t count, vk::ImageLayout to) {
    for (std::uint32_t m = base; m < base + count && m < t.layouts.size(); ++m) {
      vk::ImageMemoryBarrier2 b{
          vk::PipelineStageFlagBits2::eAllCommands,
          vk::AccessFlagBits2::eMemoryWrite | vk::AccessFlagBits2::eMemoryRead,
          vk::PipelineStageFlagBits2::eAllCommands,
          vk::AccessFlagBits2::eMemoryWrite | vk::AccessFlagBits2::eMemoryRead,
          t.layouts[m],
          to,
          VK_QUEUE_FAMILY_IGNORED,
          VK_QUEUE_FAMILY_IGNORED,
          *t.image,
          {vk::ImageAspectFlagBits::eColor, m, 1, 0, layers_of(t)}};
      cmd_->pipelineBarrier2(vk::DependencyInfo{{}, {}, {}, b});
      t.layouts[m] = to;
    }
  }

  void record(const CommandList& list) {
    const auto& cmds = list.commands;
    const SharedPipeline* pipeline = nullptr;
    bool in_pass = false;
    bool in_compute = false;
    // Storage writes of a dispatch or copy are made visible to whatever runs next.
    auto storage_barrier = [&] {
      vk::MemoryBarrier2 b{vk::PipelineStageFlagBits2::eAllCommands,
                           vk::AccessFlagBits2::eMemoryWrite,
                           vk::PipelineStageFlagBits2::eAllCommands,
                           vk::AccessFlagBits2::eMemoryWrite | vk::AccessFlagBits2::eMemoryRead};
      cmd_->pipelineBarrier2(vk::DependencyInfo{{}, b});
    };
    for (std::size_t i = 0; i < cmds.size(); ++i) {
      const Command& c = cmds[i];
      if (const auto* b = std::get_if<cmd::BeginRenderPass>(&c)) {
        if (in_pass || in_compute) throw std::runtime_error("render pass begun inside another");
        // Everything sampled in the pass is made readable before it starts.
        for (std::size_t j = i + 1; j < cmds.size(); ++j) {
          if (std::holds_alternative<cmd::EndRenderPass>(cmds[j])) break;
          if (const auto* g = std::get_if<cmd::SetBindGroup>(&cmds[j]))
            for (auto vid : get<GroupObj>(g->group.id).views) {
              const auto& v = get<ViewObj>(vid);
              transition(get<TextureObj>(v.texture), v.base_mip, v.mip_count,
                         vk::ImageLayout::eShaderReadOnlyOptimal);
            }
        }
        const auto& view = get<ViewObj>(b->target.id);
        auto& tex = get<TextureObj>(view.texture);
        transition(tex, view.base_mip, 1, vk::ImageLayout::eColorAttachmentOptimal);
        const std::uint32_t w = std::max(tex.desc.width >> view.base_mip, 1u);
        const std::uint32_t h = std::max(tex.desc.height >> view.base_mip, 1u);
        vk::RenderingAttachmentInfo att{
            *view.view,
            vk::ImageLayout::eColorAttachmentOptimal,
            {},
            {},
            {},
            b->load == LoadOp::Clear ? vk::AttachmentLoadOp::eClear : vk::AttachmentLoadOp::eLoad,
            vk::AttachmentStoreOp::eStore,
            vk::ClearColorValue(std::array<float, 4>{float(b->clear.r), float(b->clear.g),
                                                     float(b->clear.b), float(b->clear.a)})};
        cmd_->beginRendering(vk::RenderingInfo{{}, {{0, 0}, {w, h}}, 1, 0, att});
        // A flipped viewport gives WebGPU's clip space (y up).
        cmd_->setViewport(0, vk::Viewport(0, float(h), float(w), -float(h), 0, 1));
        cmd_->setScissor(0, vk::Rect2D({0, 0}, {w, h}));
        in_pass = true;
        pipeline = nullptr;
      } else if (std::holds_alternative<cmd::EndRenderPass>(c)) {
        if (!in_pass) throw std::runtime_error("render pass ended without one begun");
        cmd_->endRendering();
        in_pass = false;
      } else if (const auto* p = std::get_if<cmd::SetPipeline>(&c)) {
        pipeline = &ready(p->pipeline.id);
        cmd_->bindPipeline(vk::PipelineBindPoint::eGraphics, *pipeline->pipeline);
      } else if (const auto* g = std::get_if<cmd::SetBindGroup>(&c)) {
        if (!pipeline) throw std::runtime_error("bind group set before a pipeline");
        vk::DescriptorSet set = *get<GroupObj>(g->group.id).set;
        cmd_->bindDescriptorSets(
            in_compute ? vk::PipelineBindPoint::eCompute : vk::PipelineBindPoint::eGraphics,
            *pipeline->layout, g->index, set, g->dynamic_offsets);
      } else if (const auto* v = std::get_if<cmd::SetVertexBuffer>(&c)) {
        vk::Buffer buf = *get<BufferObj>(v->buffer.id).buffer;
        vk::DeviceSize off = v->offset;
        cmd_->bindVertexBuffers(v->slot, buf, off);
      } else if (const auto* d = std::get_if<cmd::Draw>(&c)) {
        if (!in_pass || !pipeline) throw std::runtime_error("draw outside a pass or pipeline");
        cmd_->draw(d->vertex_count, d->instance_count, d->first_vertex, d->first_instance);
      } else if (const auto* cb = std::get_if<cmd::CopyTextureToBuffer>(&c)) {
        if (in_pass) throw std::runtime_error("copy inside a render pass");
        auto& tex = get<TextureObj>(cb->source.id);
        const std::uint32_t texel = bytes_per_texel(tex.desc.format);
        if (cb->bytes_per_row % kCopyRowAlignment || cb->bytes_per_row < cb->width * texel)
          throw std::runtime_error(
              fmt::format("copy row pitch {} is not a multiple of 256", cb->bytes_per_row));
        transition(tex, cb->mip, 1, vk::ImageLayout::eTransferSrcOptimal);
        vk::BufferImageCopy region{cb->offset, cb->bytes_per_row / texel,
                                   0,          {vk::ImageAspectFlagBits::eColor, cb->mip, 0, 1},
                                   {0, 0, 0},  {cb->width, cb->height, 1}};
        cmd_->copyImageToBuffer(*tex.image, vk::ImageLayout::eTransferSrcOptimal,
                                *get<BufferObj>(cb->destination.id).buffer, region);
      } else if (const auto* bc = std::get_if<cmd::BeginComputePass>(&c)) {
        (void)bc;
        if (in_pass || in_compute) throw std::runtime_error("compute pass begun inside another");
        in_compute = true;
        pipeline = nullptr;
      } else if (std::holds_alternative<cmd::EndComputePass>(c)) {
        if (!in_compute) throw std::runtime_error("compute pass ended without one begun");
        in_compute = false;
      } else if (const auto* sc = std::get_if<cmd::SetComputePipeline>(&c)) {
        if (!in_compute) throw std::runtime_error("compute pipeline set outside a compute pass");
        pipeline = &ready(sc->pipeline.id);
        cmd_->bindPipeline(vk::PipelineBindPoint::eCompute, *pipeline->pipeline);
      } else if (const auto* dp = std::get_if<cmd::Dispatch>(&c)) {
        if (!in_compute || !pipeline)
          throw std::runtime_error("dispatch outside a compute pass or pipeline");
        cmd_->dispatch(dp->x, dp->y, dp->z);
        storage_barrier();
      } else if (const auto* cbb = std::get_if<cmd::CopyBufferToBuffer>(&c)) {
        if (in_pass || in_compute) throw std::runtime_error("copy inside a pass");
        auto& src = get<BufferObj>(cbb->source.id);
        auto& dst = get<BufferObj>(cbb->destination.id);
        if (cbb->source_offset + cbb->size > src.size ||
            cbb->destination_offset + cbb->size > dst.size)
          throw std::runtime_error(fmt::format("copy of {} bytes from \"{}\" to \"{}\" past an end",
                                               cbb->size, src.label, dst.label));
        cmd_->copyBuffer(*src.buffer, *dst.buffer,
                         vk::BufferCopy{cbb->source_offset, cbb->destination_offset, cbb->size});
        storage_barrier();
      } else if (const auto* ct = std::get_if<cmd::CopyTextureToTexture>(&c)) {
        if (in_pass) throw std::runtime_error("copy inside a render pass");
        auto& src = get<TextureObj>(ct->source.id);
        auto& dst = get<TextureObj>(ct->destination.id);
        if (std::uint64_t(ct->x) + ct->width > dst.desc.width ||
            std::uint64_t(ct->y) + ct->height > dst.desc.height || ct->width > src.desc.width ||
            ct->height > src.desc.height)
          throw std::runtime_error("copy outside a texture");
        transition(src, 0, 1, vk::ImageLayout::eTransferSrcOptimal);
        transition(dst, 0, 1, vk::ImageLayout::eTransferDstOptimal);
        vk::ImageCopy region{{vk::ImageAspectFlagBits::eColor, 0, 0, 1},
                             {0, 0, 0},
                             {vk::ImageAspectFlagBits::eColor, 0, 0, 1},
                             {std::int32_t(ct->x), std::int32_t(ct->y), 0},
                             {ct->width, ct->height, 1}};
        cmd_->copyImage(*src.image, vk::ImageLayout::eTransferSrcOptimal, *dst.image,
                        vk::ImageLayout::eTransferDstOptimal, region);
      }
    }
    if (in_pass || in_compute) throw std::runtime_error("pass left open");
  }

  std::shared_ptr<Instance> inst_;
  vk::raii::PhysicalDevice physical_;
  std::uint32_t family_;
  vk::raii::Device device_{nullptr};
  vk::raii::Queue queue_{nullptr};
  vk::raii::CommandPool pool_{nullptr};
  static constexpr std::uint32_t kSlots = 8;
  std::array<Slot, kSlots> slots_;
  vk::raii::CommandBuffer* cmd_ = nullptr;  // the one being recorded
  // The driver's pipeline cache, read from the disk cache for this driver and build, and written
  // back whenever creating a pipeline made it grow.
  vk::raii::PipelineCache pipeline_cache_{nullptr};
  std::filesystem::path pipeline_cache_file_;
  disk_cache::Key pipeline_cache_key_{};
  std::size_t pipeline_cache_size_ = 0;
  vk::PhysicalDeviceMemoryProperties memory_;
  std::uint32_t max_2d_ = kMaxTextureDimension2D;
  bool software_ = false;
  SubmissionIndex submitted_ = 0;
  std::vector<Upload> pending_;
  std::vector<BufferObj> staging_pending_;
  // Staging buffers of finished submissions, oldest first, at most kSpareStagingBytes in all.
  static constexpr std::uint64_t kSpareStagingBytes = std::uint64_t{40} << 20;
  static constexpr std::uint64_t kSmallStaging = std::uint64_t{64} << 10;
  std::vector<BufferObj> spare_staging_;
  std::uint64_t spare_staging_bytes_ = 0;
  std::vector<BufferWrite> buffer_writes_;
  std::unordered_map<std::uint32_t, Object> objects_;
  std::uint32_t next_ = 1;
  // The pipelines of this device that some pipeline object still holds, by what they are made
  // from. A pipeline goes with its last object: the software driver keeps a copy of a shader for
  // the values it was drawn with, and those copies go only with the pipeline.
  std::unordered_map<std::string, std::weak_ptr<SharedPipeline>> pipelines_;
  PipelineBuilds pipeline_builds_;
  std::unordered_set<std::string> kinds_built_;
  ErrorHandler on_lost_;
  bool stalled_ = false;  // a wait passed its deadline
  // The first failure for want of memory since the last submission or read-back: work that
  // then fails, or its read-back, is named after it.
  std::optional<std::string> short_of_memory_;
  std::atomic<bool> given_up_{false};  // stalled or lost: read without the lock
  // The flow worker and the renderers share the device: every call runs alone (recursive,
  // since release and submit call each other).
  std::recursive_mutex mutex_;
};

}  // namespace

std::uint64_t gpu_shader_compiles() { return g_compiles.load(); }

void gpu_stall_next_wait() { g_stall_next_wait = true; }

std::expected<GpuAdapter, std::string> request_gpu_adapter(bool force_fallback) {
  auto inst = make_instance();
  if (!inst) return std::unexpected(inst.error());
  keep_libraries_loaded();
  try {
    vk::raii::PhysicalDevices devices((*inst)->instance);
    int best_rank = -1;
    std::size_t best = 0;
    std::uint32_t best_family = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const auto props = devices[i].getProperties();
      if (props.apiVersion < VK_API_VERSION_1_3) continue;
      std::optional<std::uint32_t> family;
      const auto families = devices[i].getQueueFamilyProperties();
      for (std::uint32_t f = 0; f < families.size(); ++f)
        if (families[f].queueFlags & vk::QueueFlagBits::eGraphics) {
          family = f;
          break;
        }
      if (!family) continue;
      const bool cpu = props.deviceType == vk::PhysicalDeviceType::eCpu;
      if (cpu != force_fallback) continue;
      // High performance: discrete before integrated before the rest.
      const int rank = props.deviceType == vk::PhysicalDeviceType::eDiscreteGpu     ? 3
                       : props.deviceType == vk::PhysicalDeviceType::eIntegratedGpu ? 2
                                                                                    : 1;
      if (rank > best_rank) {
        best_rank = rank;
        best = i;
        best_family = *family;
      }
    }
    if (best_rank < 0) {
      return std::unexpected(fmt::format("no {} Vulkan 1.3 adapter among {} found",
                                         force_fallback ? "software" : "hardware", devices.size()));
    }
    auto physical = std::make_shared<vk::raii::PhysicalDevice>(std::move(devices[best]));
    GpuAdapter adapter;
    adapter.name = physical->getProperties().deviceName.data();
    adapter.software = force_fallback;
    adapter.request_device =
        [inst = *inst, physical, best_family,
         software = force_fallback]() -> std::expected<std::shared_ptr<Device>, std::string> {
      // The driver starts its worker threads with the device and may not say when one of
      // them couldn't start: Mesa's software rasteriser then waits on every frame for the share
      // of a thread that never ran, and the first frame never ends. With no room left for a
      // thread once the device is made, it is given up before it takes any work.
      // Nor is the driver asked when its threads have no room to begin with: it doesn't check
      // every allocation it makes on the way, and Mesa's software one then crashes. That one
      // starts a drawing and a compute thread for each core (or for LP_NUM_THREADS).
      if (!room_for_threads(software ? 2 * software_threads() : 1))
        return std::unexpected(std::string(kNoRoomText));
      try {
        auto device = std::make_shared<VulkanDevice>(inst, std::move(*physical), best_family);
        if (no_room_for_a_thread()) return std::unexpected(std::string(kNoRoomText));
        return device;
      } catch (const std::exception& e) {
        if (no_room_for_a_thread())
          return std::unexpected(fmt::format("{} ({})", kNoRoomText, e.what()));
        // std::bad_alloc says only its own name: the answer must say what it means.
        if (is_memory(e)) return std::unexpected(fmt::format("{} ({})", kShortText, e.what()));
        return std::unexpected(std::string(e.what()));
      }
    };
    return adapter;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace qm_engine::gpu
