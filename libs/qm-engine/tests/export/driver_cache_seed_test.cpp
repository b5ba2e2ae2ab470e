// The software driver's shader cache a first run starts from: a program's own driver folder is
// filled from the build's seed only while it holds nothing, whole or not at all; and a first
// process draws the same bytes with the build's seed, with a garbled one, with none, and where the
// caller named the driver's folder itself (which is then left as it is).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../encode/media_tools.hpp"
#include "../gpu/lavapipe.hpp"
#include "../scene/project_fixture.hpp"
#include "gpu/disk_cache.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/gpu/context.hpp"

namespace qm_engine::export_ {
namespace {

namespace fs = std::filesystem;
namespace disk_cache = gpu::disk_cache;
using encode::testing::read_bytes;
using encode::testing::scratch_dir;
using encode::testing::write_bytes;
using namespace qm_engine::scene::testing;

const fs::path kDriver{disk_cache::driver_cache_name};

// Every file under `folder` by its path inside it, with its bytes.
std::map<fs::path, std::string> files_in(const fs::path& folder) {
  std::map<fs::path, std::string> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[fs::relative(e.path(), folder)] = read_bytes(e.path());
  return out;
}

// Writes `bytes` to `file`, making its folders.
void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  write_bytes(file, bytes);
}

TEST(DriverCacheSeed, AFolderStartsFromTheSeedOnlyWhileItHoldsNothing) {
  const fs::path dir = scratch_dir();
  const fs::path seed = dir / "seed";
  put(seed / kDriver / "ab" / "cdef", "compiled");
  put(seed / kDriver / "index", "index");
  const auto seeded = files_in(seed / kDriver);
  const fs::path empty_seed = dir / "empty-seed";
  fs::create_directories(empty_seed / kDriver);
  const fs::path file_seed = dir / "file-seed";
  put(file_seed / kDriver, "not a folder");

  struct Case {
    const char* what;
    fs::path seed;
    std::function<void(const fs::path& folder)> before;
    bool copies;
  };
  const std::vector<Case> cases = {
      {"a new folder", seed, {}, true},
      {"a folder whose cache is empty", seed,
       [](const fs::path& f) { fs::create_directories(f / kDriver); }, true},
      {"a folder holding a cache", seed,
       [](const fs::path& f) { put(f / kDriver / "12" / "3456", "kept"); }, false},
      {"no seed", dir / "absent", {}, false},
      {"a seed with nothing in it", empty_seed, {}, false},
      {"a seed that is a file", file_seed, {}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path folder = dir / ("folder-" + std::to_string(i));
    if (c.before) c.before(folder);
    const auto before = files_in(folder / kDriver);
    EXPECT_EQ(disk_cache::seed_driver_cache(c.seed, folder), c.copies) << c.what;
    EXPECT_EQ(files_in(folder / kDriver), c.copies ? seeded : before) << c.what;
    // Nothing is left beside the driver's folder.
    std::vector<fs::path> beside;
    if (fs::is_directory(folder))
      for (const auto& e : fs::directory_iterator(folder)) beside.push_back(e.path().filename());
    EXPECT_TRUE(beside.empty() || beside == std::vector<fs::path>{kDriver}) << c.what;
    // Once filled, a second seed finds the folder holding a cache.
    if (c.copies) {
      EXPECT_FALSE(disk_cache::seed_driver_cache(seed, folder)) << c.what;
    }
  }
}

// What a first call draws: a shape, a title, and a shadowed title over a texture a power of two
// high (the driver compiles shaders apart for both).
Project first_frame() {
  Project p = qm_core::model::project::new_project("first");
  p.background = "#202020";
  add_shape(p, "#3366FF", 0, ms(0), ms(2000));
  add_title(p, "Plan less", 30, {0.1f, 0.1f, 0.7f, 0.3f}, ms(0), ms(2000));
  auto& shadowed = add_title(p, "Ship more", 36, {0.1f, 0.5f, 0.8f, 0.3f}, ms(0), ms(2000));
  std::get<clip::TextContent>(*shadowed.content).shadow = clip::Shadow{.color = "#000000"};
  return p;
}

// Run in a process of its own by the test below: starts as the tool server does, with its cache
// folder in QM_TEST_CACHE and the seed in QM_TEST_SEED (the driver's folder named beforehand by
// QM_TEST_DRIVER when set), draws the first frame and prints the driver's folder and the frame.
TEST(DriverCacheSeed, DISABLED_ChildDrawsAFirstFrame) {
  const char* cache = std::getenv("QM_TEST_CACHE");
  const char* seed = std::getenv("QM_TEST_SEED");
  ASSERT_TRUE(cache && seed);
  if (const char* named = std::getenv("QM_TEST_DRIVER"); named && *named)
    ::setenv("MESA_SHADER_CACHE_DIR", named, 1);
  else
    ::unsetenv("MESA_SHADER_CACHE_DIR");
  gpu::gpu_set_cache_folder(cache);
  gpu::gpu_use_own_driver_cache(seed);
  const char* driver = std::getenv("MESA_SHADER_CACHE_DIR");
  // What the driver finds before it compiles anything.
  std::printf("found=%zu\n", files_in(fs::path(cache) / "driver" / kDriver).size());
  const gpu::GpuContext ctx = gpu::testing::lavapipe_context();
  ASSERT_TRUE(ctx.device);
  auto renderer = FrameRenderer::create(ctx, 320, 180);
  ASSERT_TRUE(renderer);
  const auto rgba = renderer->render_rgba(first_frame(), 500'000);
  ASSERT_TRUE(rgba);
  const std::string bytes(rgba->begin(), rgba->end());
  std::printf("driver=%s\nframe=%zu:%zx\n", driver ? driver : "", bytes.size(),
              std::hash<std::string>{}(bytes));
}

// The value of `key=` on its own line of a child's output.
std::string printed(const encode::testing::ChildResult& r, const std::string& key) {
  const auto at = r.out.find(key + "=");
  if (at == std::string::npos) return "";
  const auto from = at + key.size() + 1;
  return r.out.substr(from, r.out.find('\n', from) - from);
}

encode::testing::ChildResult child(const std::string& test) {
  return encode::testing::run({"/proc/self/exe", "--gtest_filter=DriverCacheSeed.DISABLED_" + test,
                               "--gtest_also_run_disabled_tests"});
}

TEST(DriverCacheSeed, AFirstProcessDrawsTheSameWithTheSeedAGarbledOneOrNone) {
  const fs::path dir = scratch_dir();
  // The seed this build made (make_driver_cache_seed, run by the build's qm_gpu_seed).
  const fs::path seed = gpu::gpu_driver_cache_seed();
  const auto seeded = files_in(seed / kDriver);
  ASSERT_GE(seeded.size(), 4u) << seed;  // shaders of several kinds, and the driver's index

  // Every file of a copy cut short or overwritten: what a seed from another driver build or a
  // damaged one gives the driver.
  const fs::path garbled = dir / "garbled";
  fs::copy(seed, garbled, fs::copy_options::recursive);
  std::size_t n = 0;
  for (const auto& [name, bytes] : seeded)
    write_bytes(garbled / kDriver / name,
                n++ % 2 ? bytes.substr(0, bytes.size() / 2) : std::string(bytes.size(), '\x5a'));

  struct Case {
    const char* what;
    fs::path seed;
    bool caller_names_the_driver_folder;
    bool copied;  // the driver finds the seed's files in the program's folder
  };
  const std::vector<Case> cases = {
      {"the build's seed", seed, false, true},
      {"a garbled seed", garbled, false, true},
      {"no seed", dir / "absent", false, false},
      {"the driver's folder named by the caller", seed, true, false},
  };
  std::string first;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path cache = dir / ("cache-" + std::to_string(i));
    const fs::path named = dir / ("named-" + std::to_string(i));
    if (c.caller_names_the_driver_folder) fs::create_directories(named);
    ::setenv("QM_TEST_CACHE", cache.c_str(), 1);
    ::setenv("QM_TEST_SEED", c.seed.c_str(), 1);
    ::setenv("QM_TEST_DRIVER", c.caller_names_the_driver_folder ? named.c_str() : "", 1);
    const auto r = child("ChildDrawsAFirstFrame");
    ASSERT_EQ(r.exit_code, 0) << c.what << r.out << r.err;
    const std::string frame = printed(r, "frame");
    ASSERT_FALSE(frame.empty()) << c.what << r.out << r.err;
    if (first.empty()) first = frame;
    EXPECT_EQ(frame, first) << c.what;
    const fs::path own = cache / "driver";
    EXPECT_EQ(printed(r, "driver"), (c.caller_names_the_driver_folder ? named : own).string())
        << c.what;
    EXPECT_EQ(fs::exists(own), !c.caller_names_the_driver_folder) << c.what;
    EXPECT_EQ(printed(r, "found"), std::to_string(c.copied ? seeded.size() : 0)) << c.what;
  }
  for (const char* name : {"QM_TEST_SEED", "QM_TEST_CACHE", "QM_TEST_DRIVER"}) ::unsetenv(name);
}

}  // namespace
}  // namespace qm_engine::export_
