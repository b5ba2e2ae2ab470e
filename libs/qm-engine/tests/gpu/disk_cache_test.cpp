// Compiled shaders and the pipeline cache kept on disk: a file reads back only when it is whole
// and stored under the asked key, and a second process draws with what the first one kept,
// compiling nothing, while a cache garbled between runs is made again and draws the same.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/media_tools.hpp"
#include "gpu/disk_cache.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/gpu/context.hpp"

namespace gpu_disk_cache_test {

namespace fs = std::filesystem;
namespace disk_cache = qm_engine::gpu::disk_cache;
using qm_engine::encode::testing::read_bytes;
using qm_engine::encode::testing::scratch_dir;
using qm_engine::encode::testing::write_bytes;

TEST(GpuDiskCache, ReadsBackOnlyAWholeFileUnderItsKey) {
  const fs::path dir = scratch_dir();
  const fs::path file = dir / "entry.bin";
  const disk_cache::Key key = disk_cache::key_of("the text that decides it");
  const std::string payload = std::string("\x03\x02\x23\x07", 4) + std::string(400, 'p');
  disk_cache::store(file, key, payload);
  ASSERT_EQ(disk_cache::load(file, key), payload);
  EXPECT_EQ(disk_cache::load(file, disk_cache::key_of("another text")), std::nullopt);
  EXPECT_EQ(disk_cache::load(dir / "absent.bin", key), std::nullopt);
  EXPECT_NE(key, disk_cache::key_of("the text that decides it."));

  const std::string whole = read_bytes(file);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string flipped = whole;
  flipped[whole.size() - 7] ^= 0x10;
  std::string wrong_magic = whole;
  wrong_magic[0] = 'X';
  const std::vector<Case> cases = {
      {"empty", ""},
      {"the header cut", whole.substr(0, 20)},
      {"the payload cut", whole.substr(0, whole.size() - 1)},
      {"a byte more", whole + "!"},
      {"a payload byte changed", flipped},
      {"another magic", wrong_magic},
      {"garbage", std::string(whole.size(), '\xa5')},
  };
  for (const Case& c : cases) {
    write_bytes(file, c.bytes);
    EXPECT_EQ(disk_cache::load(file, key), std::nullopt) << c.what;
    // Stored again over the bad file, it reads back.
    disk_cache::store(file, key, payload);
    EXPECT_EQ(disk_cache::load(file, key), payload) << c.what;
  }
  // Nothing is left beside the file.
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"entry.bin"});
}

constexpr const char* kFlatShader = R"(#version 450
#ifdef QM_VERTEX
void flat_vs() {
  vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef QM_FRAGMENT
layout(location = 0) out vec4 colour;
void flat_fs() { colour = vec4(0.2, 0.4, 0.6, 1.0); }
#endif
)";

// Run in a process of its own by the test below: draws one flat colour through a fresh device
// with the cache in QM_TEST_GPU_CACHE, and prints how many shaders it compiled and the first
// pixel's bytes.
TEST(GpuDiskCache, DISABLED_ChildDrawsOneFlatColour) {
  using namespace qm_engine::gpu;
  const char* folder = std::getenv("QM_TEST_GPU_CACHE");
  ASSERT_NE(folder, nullptr);
  gpu_set_cache_folder(folder);
  const GpuContext ctx = qm_engine::gpu::testing::lavapipe_context();
  ASSERT_TRUE(ctx.device);
  Device& d = *ctx.device;
  const ShaderModule module = gpu_shader_module(d, "flat", kFlatShader);
  auto pipeline = gpu_render_pipeline(d, module, "flat_vs", "flat_fs", {},
                                      TextureFormat::Rgba8Unorm, std::nullopt, {});
  ASSERT_TRUE(pipeline) << pipeline.error();
  const Texture target =
      d.create_texture({"target", 4, 4, 1, 1, TextureFormat::Rgba8Unorm,
                        texture_usage::RenderAttachment | texture_usage::CopySrc});
  const Buffer back =
      d.create_buffer({"back", 256 * 4, buffer_usage::MapRead | buffer_usage::CopyDst});
  CommandList list;
  list.push(cmd::BeginRenderPass{"flat", d.create_view(target), LoadOp::Clear, {}});
  list.push(cmd::SetPipeline{*pipeline});
  list.push(cmd::Draw{3});
  list.push(cmd::EndRenderPass{});
  list.push(cmd::CopyTextureToBuffer{target, 0, back, 0, 256, 4, 4});
  const auto mapped = d.map_read(back, d.submit(list), 60'000);
  ASSERT_TRUE(mapped) << mapped.error();
  const auto* px = reinterpret_cast<const unsigned char*>(mapped->data());
  std::printf("compiles=%llu pixel=%u,%u,%u,%u\n",
              static_cast<unsigned long long>(gpu_shader_compiles()), px[0], px[1], px[2], px[3]);
  d.unmap(back);
}

struct ChildRun {
  std::string compiles;
  std::string pixel;
};

ChildRun draw_in_a_child(const fs::path& cache) {
  ::setenv("QM_TEST_GPU_CACHE", cache.c_str(), 1);
  const auto r = qm_engine::encode::testing::run(
      {"/proc/self/exe", "--gtest_filter=GpuDiskCache.DISABLED_ChildDrawsOneFlatColour",
       "--gtest_also_run_disabled_tests"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ChildRun out;
  const auto at = r.out.find("compiles=");
  if (at == std::string::npos) {
    ADD_FAILURE() << "the child printed no count: " << r.out << r.err;
    return out;
  }
  const auto line = r.out.substr(at, r.out.find('\n', at) - at);
  out.compiles = line.substr(9, line.find(' ') - 9);
  out.pixel = line.substr(line.find("pixel=") + 6);
  return out;
}

TEST(GpuDiskCache, ASecondProcessDrawsWithWhatTheFirstKept) {
  const fs::path cache = scratch_dir() / "gpu";
  const ChildRun first = draw_in_a_child(cache);
  EXPECT_EQ(first.compiles, "2");  // the vertex and the fragment entry
  EXPECT_EQ(first.pixel, "51,102,153,255");
  const ChildRun second = draw_in_a_child(cache);
  EXPECT_EQ(second.compiles, "0");
  EXPECT_EQ(second.pixel, first.pixel);

  // Every kept file cut short or overwritten with garbage: made again, drawn the same.
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(cache))
    if (e.is_regular_file()) files.push_back(e.path());
  ASSERT_GE(files.size(), 3u);  // two shaders and the pipeline cache
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = read_bytes(files[i]);
    write_bytes(files[i],
                i % 2 ? bytes.substr(0, bytes.size() / 2) : std::string(bytes.size(), '\x5a'));
  }
  const ChildRun garbled = draw_in_a_child(cache);
  EXPECT_EQ(garbled.compiles, "2");
  EXPECT_EQ(garbled.pixel, first.pixel);
  const ChildRun mended = draw_in_a_child(cache);
  EXPECT_EQ(mended.compiles, "0");
  EXPECT_EQ(mended.pixel, first.pixel);
}

}  // namespace gpu_disk_cache_test
