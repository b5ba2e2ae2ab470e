#pragma once

// GPU tests run on Mesa's software Vulkan with the Khronos validation layer; any message
// the layer (or our device) reports fails the test.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "qm/engine/gpu/context.hpp"

namespace qm_engine::gpu::testing {

inline constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

inline void pin_lavapipe() {
  setenv("VK_ICD_FILENAMES", kLavapipeIcd, 0);
  setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
  // The test frames are small and the suite runs many programs at once: a few drawing threads
  // each, not one for every core, spares the machine threads that mostly wait on each other.
  setenv("LP_NUM_THREADS", "4", 0);
  // The driver's compiled shaders are kept beside the pipelines' in the run's shared folder, not
  // in the home's cache.
  if (const char* gpu = std::getenv("QM_GPU_CACHE_DIR"); gpu && *gpu)
    setenv("MESA_SHADER_CACHE_DIR", (std::string(gpu) + "/mesa").c_str(), 0);
  // Keep the driver mapped after the loader lets it go, so that the leak checker at exit can
  // still name the driver's one-time allocations (and the suppression for them applies).
  static void* const driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
  (void)driver;
}

struct GpuMessages {
  std::mutex mutex;
  std::vector<std::string> lines;
};
inline GpuMessages& gpu_messages() {
  static GpuMessages m;
  return m;
}

// The shared device on lavapipe, reporting into gpu_messages().
inline GpuContext lavapipe_context() {
  pin_lavapipe();
  auto ctx = gpu_shared_device();
  if (!ctx) {
    ADD_FAILURE() << "no GPU device: " << ctx.error().text;
    return {};
  }
  ctx->device->set_uncaptured_error_handler([](std::string_view text) {
    std::scoped_lock lock(gpu_messages().mutex);
    gpu_messages().lines.emplace_back(text);
  });
  return *ctx;
}

class LavapipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = lavapipe_context();
    if (!ctx.device) GTEST_SKIP() << "no device";
  }
  void TearDown() override {
    std::scoped_lock lock(gpu_messages().mutex);
    for (const auto& line : gpu_messages().lines) ADD_FAILURE() << "GPU message: " << line;
    gpu_messages().lines.clear();
  }
  GpuContext ctx;
};

}  // namespace qm_engine::gpu::testing
