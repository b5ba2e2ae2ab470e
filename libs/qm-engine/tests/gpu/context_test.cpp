/*
 * Checks the GPU layer from the bottom up: packing colours into bytes, blend states and the
 * pipelines built from them, then how one device is found, shared and replaced. The pipeline and
 * layout tests run on a RecordingDevice, which keeps each descriptor so it can be read back by id.
 * The DeviceSlot tests mostly feed the slot a FakeSystem, whose log of adapter requests and count
 * of devices show what the slot did. The last tests use the real Vulkan loader, so those that need
 * lavapipe pin it before asking for an adapter.
 */
#include "qm/engine/gpu/context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "gpu/lavapipe.hpp"
#include "memory/address_space_cap.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::gpu {
namespace {

// The third row tells rounding rules apart: 2.5 / 255 scales back to 2.5 and must give 3, where
// rounding halves to even would give 2, while 254.49 stays at 254. Values outside 0 to 1 clamp, so
// 1.2 gives 255 and -0.3 gives 0, and NaN must become 0.
TEST(PackRgba8, ClampsRoundsAndOrdersBytes) {
  struct Case {
    float r, g, b, a;
    std::array<std::uint8_t, 4> bytes;
  } cases[] = {
      {1.2f, 0.5f, -0.3f, 1.0f, {255, 128, 0, 255}},
      {0, 0, 0, 0, {0, 0, 0, 0}},
      {1.0f / 255, 2.5f / 255, 254.49f / 255, 0.999f, {1, 3, 254, 255}},
      {std::nanf(""), 0.25f, 0.75f, 0.5f, {0, 64, 191, 128}},
  };
  for (const auto& c : cases) {
    const std::uint32_t w = pack_rgba8(c.r, c.g, c.b, c.a);
    std::array<std::uint8_t, 4> bytes;
    std::memcpy(bytes.data(), &w, 4);  // little-endian machine: R first in memory
    EXPECT_EQ(bytes, c.bytes) << c.r << " " << c.g << " " << c.b << " " << c.a;
  }
}

// The mode's index picks the colour component from kBlendModeColors, while alpha is the same for
// all six. The two spot checks at the end pin the order of the table, which the pipeline test
// below relies on when it treats index 4 as darken.
TEST(BlendStates, SixModesShareTheAlphaComponent) {
  const auto states = blend_mode_states(kBlendModeColors);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(states[i].color, kBlendModeColors[i]);
    EXPECT_EQ(states[i].alpha, kBlendAlpha);
  }
  EXPECT_EQ(states[4].color.op, BlendOperation::Min);              // darken
  EXPECT_EQ(states[5].color.op, BlendOperation::ReverseSubtract);  // subtract: dst - src
}

TEST(PipelineFamilies, QuadAndTextDifferOnlyAtDarken) {
  RecordingDevice dev;
  const auto module = gpu_shader_module(dev, "quads", "");
  const BindGroupLayoutEntry entry{shader_stage::Vertex, BindingType::UniformBuffer};
  const auto layout = gpu_bind_group_layout(dev, {&entry, 1});
  const VertexBufferLayout instances{192, VertexStep::Instance, {{0, 0}}};
  const auto states = blend_mode_states(kBlendModeColors);
  // Pairs the six pipelines of a family with the fragment entry expected for five of the modes and
  // the one expected at darken. Video names video_fs twice because its shader entry does not
  // change with the mode.
  struct Family {
    Pipelines pipelines;
    const char* usual;
    const char* darken;
  } families[] = {
      {quad_blend_pipelines(dev, module, {&layout, 1}, TextureFormat::Rgba8Unorm, states,
                            instances),
       "quad_fs_pre", "quad_fs_darken"},
      {text_blend_pipelines(dev, module, {&layout, 1}, TextureFormat::Rgba8Unorm, states,
                            instances),
       "text_fs_pre", "text_fs_darken"},
      {video_blend_pipelines(dev, module, {&layout, 1}, TextureFormat::Rgba8Unorm, states),
       "video_fs", "video_fs"},
  };
  for (const auto& f : families) {
    ASSERT_TRUE(f.pipelines.has_value());
    ASSERT_EQ(f.pipelines->size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      // A pipeline handle carries the id under which the recording device filed its descriptor, so
      // the entry, label and blend state compared here are the ones the builder really passed.
      const auto& desc = dev.object((*f.pipelines)[i].id).pipeline;
      EXPECT_EQ(desc.fragment_entry, i == 4 ? f.darken : f.usual);
      EXPECT_EQ(desc.label, desc.fragment_entry);
      EXPECT_EQ(desc.blend, states[i]);
    }
  }
  // Ramps have seven pipelines, not six: index 0 is plain premultiplied over and the blend modes
  // follow one place later, so darken, state 4, is found at index 5. Code that picks a ramp
  // pipeline by mode must add that one.
  const auto ramps =
      ramp_blend_pipelines(dev, module, {&layout, 1}, TextureFormat::Rgba8Unorm, states);
  ASSERT_TRUE(ramps.has_value());
  ASSERT_EQ(ramps->size(), 7u);
  EXPECT_EQ(dev.object((*ramps)[0].id).pipeline.blend, kPremultipliedOver);
  EXPECT_EQ(dev.object((*ramps)[5].id).pipeline.blend, states[4]);
}

// Entries carry no binding number of their own; the position in the array is the binding.
// Reordering a layout therefore changes which binding a shader reads.
TEST(BindGroupLayouts, EntriesAreNumberedInOrder) {
  RecordingDevice dev;
  const BindGroupLayoutEntry entries[] = {
      {shader_stage::Vertex | shader_stage::Fragment, BindingType::UniformBuffer},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler},
  };
  const auto layout = gpu_bind_group_layout(dev, entries);
  const auto& got = dev.object(layout.id).layout;
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i], entries[i]);
}

// A fake system: which adapter requests succeed, and how often each was made.
struct FakeSystem {
  // By default only a software adapter exists and its device can be made; each test flips just the
  // flags it needs.
  bool hardware = false, software = true, device_ok = true;
  // One element per adapter request, in order, holding the fallback flag it was made with: {false,
  // true} means hardware was tried first, then software.
  std::vector<bool> requests;
  int devices_made = 0;
  std::mutex mutex;
  // The returned closures keep a pointer to this object and read the flags when called, so a test
  // can change a flag between two calls of get(). The FakeSystem has to outlive the slot, which is
  // why tests declare it first.
  AdapterRequest request() {
    return [this](bool fallback) -> std::expected<GpuAdapter, std::string> {
      std::scoped_lock lock(mutex);
      requests.push_back(fallback);
      if (!(fallback ? software : hardware)) return std::unexpected(std::string("none here"));
      GpuAdapter a;
      a.software = fallback;
      a.request_device = [this]() -> std::expected<std::shared_ptr<Device>, std::string> {
        if (!device_ok) return std::unexpected(std::string("device refused"));
        ++devices_made;
        // Keeps the making of a device slow enough that a second thread is likely to ask while the
        // first is still at it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::make_shared<RecordingDevice>();
      };
      return a;
    };
  }
};

TEST(DeviceSlot, AdapterRequestOrder) {
  struct Case {
    bool fallback_first, hardware, software;
    std::vector<bool> requests;
    bool ok;
  } cases[] = {
      {false, false, true, {false, true}, true},  // only a software adapter: it is found second
      {false, true, true, {false}, true},
      {true, true, true, {true}, true},  // fallback first: exactly one request
      {true, true, false, {true}, false},
      {false, false, false, {false, true}, false},
  };
  for (const auto& c : cases) {
    FakeSystem sys;
    sys.hardware = c.hardware;
    sys.software = c.software;
    // The setting belongs to no slot, so it is put back right after get() and does not leak into
    // later cases and tests.
    gpu_set_fallback_first(c.fallback_first);
    DeviceSlot slot(sys.request());
    auto ctx = slot.get();
    gpu_set_fallback_first(false);
    EXPECT_EQ(sys.requests, c.requests);
    EXPECT_EQ(ctx.has_value(), c.ok);
    if (!ctx) {
      EXPECT_EQ(ctx.error().kind, GpuError::Kind::NoAdapter);
      EXPECT_EQ(ctx.error().text,
                "no graphics driver with Vulkan was found. Install your distro's Vulkan driver "
                "(mesa-vulkan-drivers, or the NVIDIA driver) and open Quillmont again (none "
                "here)");
    }
  }
}

// An adapter was found here, so the error is of kind Device and carries the driver's own text. The
// failure is not remembered: the second get() asks again and succeeds. The count ends at 1 because
// a refusal returns before counting.
TEST(DeviceSlot, RefusedDeviceIsReportedAndRetried) {
  FakeSystem sys;
  sys.device_ok = false;
  DeviceSlot slot(sys.request());
  auto first = slot.get();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().kind, GpuError::Kind::Device);
  EXPECT_EQ(first.error().text, "device refused");
  sys.device_ok = true;
  EXPECT_TRUE(slot.get().has_value());
  EXPECT_EQ(sys.devices_made, 1);
}

// A draw that asks for the device while the start-up thread is still making it gets that same
// device: the driver is started once, and the draw's answer is the one it would have had.
TEST(DeviceSlot, ACallDuringTheStartAheadGetsTheSameDevice) {
  FakeSystem sys;
  sys.hardware = true;
  std::promise<void> entered, release;
  std::once_flag once;
  std::shared_future<void> go = release.get_future().share();
  AdapterRequest held = [&, inner = sys.request()](bool fallback) {
    // A promise can be fulfilled only once, so call_once keeps a second request from throwing
    // here; the count checks at the end would then report it.
    std::call_once(once, [&] { entered.set_value(); });
    go.wait();
    return inner(fallback);
  };
  DeviceSlot slot(held);
  // Starts out as an error, so the check below passes only if the calling thread really stored a
  // device.
  std::expected<GpuContext, GpuError> during = std::unexpected(GpuError{});
  {
    std::jthread ahead = slot.start_ahead();
    // Waits until the start-up thread is inside its adapter request, so the call below comes while
    // no device exists yet. The release must happen before the block ends, since both jthreads
    // join there and would otherwise wait for good.
    entered.get_future().wait();
    std::jthread call([&] { during = slot.get(); });
    release.set_value();
  }
  ASSERT_TRUE(during.has_value());
  const auto after = slot.get();
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(during->device, after->device);
  EXPECT_EQ(sys.devices_made, 1);
  EXPECT_EQ(sys.requests, std::vector<bool>{false});
}

// A driver that can't start while there is no room names the memory, not a missing driver.
TEST(DeviceSlot, NoAdapterWithNoRoomLeftIsNamedAsMemory) {
  FakeSystem sys;
  sys.software = false;
  DeviceSlot slot(sys.request());
  // A default-made expected holds a value, so the ASSERT_FALSE below cannot pass unless get() ran
  // and failed. The inner block ends the cap before any checks or messages need memory.
  std::expected<GpuContext, GpuError> ctx;
  {
    const qm_engine::testing::AddressSpaceCap cap(2u << 20);
    ctx = slot.get();
  }
  ASSERT_FALSE(ctx.has_value());
  EXPECT_EQ(ctx.error().kind, GpuError::Kind::Device);
  EXPECT_EQ(ctx.error().text,
            "out of memory: too little was left to start the GPU driver. Close other programs or "
            "ask for less at once (a smaller frame), then try again (none here)");
}

TEST(DeviceSlot, LostDeviceIsReplacedAndOldHoldersKeepTheirs) {
  FakeSystem sys;
  sys.hardware = true;
  DeviceSlot slot(sys.request());
  auto a = slot.get();
  auto b = slot.get();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->device, b->device);
  // The handle in a keeps the lost device alive, so its address cannot be reused and the
  // comparison below really shows a new device. The last get() shows that the replacement is kept
  // rather than made anew on each call.
  dynamic_cast<RecordingDevice&>(*a->device).lose("gone");
  auto c = slot.get();
  ASSERT_TRUE(c.has_value());
  EXPECT_NE(c->device, a->device);
  EXPECT_EQ(sys.devices_made, 2);
  EXPECT_EQ(slot.get()->device, c->device);
}

TEST(DeviceSlot, TwoThreadsGetOneDevice) {
  FakeSystem sys;
  sys.hardware = true;
  DeviceSlot slot(sys.request());
  std::shared_ptr<Device> got[2];
  {
    std::jthread t1([&] { got[0] = slot.get()->device; });
    std::jthread t2([&] { got[1] = slot.get()->device; });
  }
  EXPECT_EQ(got[0], got[1]);
  // Two null pointers would also be equal, so this rules out that both threads got nothing.
  EXPECT_NE(got[0], nullptr);
  EXPECT_EQ(sys.devices_made, 1);
}

TEST(VulkanAdapter, OnlyLavapipeMeansFallbackOnly) {
  testing::pin_lavapipe();
  auto hw = request_gpu_adapter(false);
  EXPECT_FALSE(hw.has_value());
  auto sw = request_gpu_adapter(true);
  ASSERT_TRUE(sw.has_value()) << sw.error();
  EXPECT_TRUE(sw->software);
  EXPECT_NE(sw->name.find("llvmpipe"), std::string::npos) << sw->name;
}

// With no room for the driver's threads the device isn't asked for (the software driver
// crashes on an allocation it doesn't check, or waits for good on a thread that never started):
// the answer names the memory at once, and with room again the same adapter makes its device.
TEST(VulkanAdapter, ADeviceWithNoRoomForItsDriversThreadsIsRefusedAsOutOfMemory) {
  testing::pin_lavapipe();
  auto adapter = request_gpu_adapter(true);
  ASSERT_TRUE(adapter.has_value()) << adapter.error();
  std::expected<std::shared_ptr<Device>, std::string> refused;
  {
    const qm_engine::testing::AddressSpaceCap cap(2u << 20);
    refused = adapter->request_device();
  }
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "out of memory: too little was left to start the GPU device, whose driver needs room "
            "for its threads. Close other programs or ask for less at once (a smaller frame), then "
            "try again");
  auto made = adapter->request_device();
  EXPECT_TRUE(made.has_value()) << made.error();
}

TEST(VulkanAdapter, NoDriverGivesNoAdapterWithItsCause) {
  const auto dir = std::filesystem::path(QM_TEST_WORK_DIR) / "gpu-no-driver";
  std::filesystem::create_directories(dir);
  const char* old = std::getenv("VK_ICD_FILENAMES");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards old only tells
  // whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("VK_ICD_FILENAMES", dir.c_str(), 1);
  DeviceSlot slot(request_gpu_adapter);
  auto ctx = slot.get();
  // Restored before the first ASSERT, which would leave the test early and let later tests run
  // without a driver.
  if (old)
    setenv("VK_ICD_FILENAMES", saved.c_str(), 1);
  else
    unsetenv("VK_ICD_FILENAMES");
  ASSERT_FALSE(ctx.has_value());
  EXPECT_EQ(ctx.error().kind, GpuError::Kind::NoAdapter);
  const std::string prefix =
      "no graphics driver with Vulkan was found. Install your distro's Vulkan driver "
      "(mesa-vulkan-drivers, or the NVIDIA driver) and open Quillmont again (";
  EXPECT_EQ(ctx.error().text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(ctx.error().text.back(), ')');
  EXPECT_GT(ctx.error().text.size(), prefix.size() + 1);  // the request's own error inside
}

class SharedDevice : public testing::LavapipeTest {};

// Both threads must also match ctx.device, the one the fixture already holds, so the shared device
// is one per process and not one per caller.
TEST_F(SharedDevice, TwoThreadsGetTheSameLavapipeDevice) {
  std::shared_ptr<Device> got[2];
  {
    std::jthread t1([&] { got[0] = gpu_shared_device()->device; });
    std::jthread t2([&] { got[1] = gpu_shared_device()->device; });
  }
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0], ctx.device);
}

}  // namespace
}  // namespace qm_engine::gpu
