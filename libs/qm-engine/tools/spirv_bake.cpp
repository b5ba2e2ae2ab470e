// Compiles every entry point the built-in shader files declare ("// entries:") to SPIR-V, the
// way the device compiles them at first use, and writes them in one file the engine links in
// (gpu/baked_spirv.cpp reads it): a process then creates its pipelines without compiling. A
// shader changed since the build misses the table by its key and is compiled as before.
//
//   qm_spirv_bake <out.bin>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gpu/spirv_compile.hpp"
#include "shaders/shader_library.hpp"

namespace {

using namespace qm_engine::gpu;

struct Job {
  std::string file, entry, text;
  ShaderStage stage;
  disk_cache::Key key;
  std::vector<std::uint32_t> spirv;
  std::string error;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qm_spirv_bake <out.bin>\n");
    return 2;
  }
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < qm_engine::shaders::kShaderFileCount; ++i) {
    const auto& file = qm_engine::shaders::kShaderFiles[i];
    const std::string source = qm_engine::shaders::module_source(file.name);
    for (const NamedEntry& e : declared_entries(file.text)) {
      Job job{file.name, e.name, entry_point_text(source, e.name), e.stage, {}, {}, {}};
      job.key = spirv_key_of(job.text, job.stage);
      jobs.push_back(std::move(job));
    }
  }
  // Four compilers at a time: the build runs other steps beside this one.
  std::mutex mutex;
  std::size_t next = 0;
  const auto work = [&] {
    for (;;) {
      Job* job = nullptr;
      {
        std::scoped_lock lock(mutex);
        if (next == jobs.size()) return;
        job = &jobs[next++];
      }
      auto made = compile_glsl(job->text, job->stage, job->file + ":" + job->entry);
      if (made) job->spirv = std::move(*made);
      else job->error = made.error();
    }
  };
  {
    std::vector<std::jthread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back(work);
  }
  bool failed = false;
  for (const Job& job : jobs)
    if (!job.error.empty()) {
      std::fprintf(stderr, "%s\n", job.error.c_str());
      failed = true;
    }
  if (failed) return 1;
  std::ranges::sort(jobs, {}, [](const Job& j) { return std::tie(j.key.a, j.key.b); });

  std::string out("QMSPV1\0\0", 8);
  const auto put = [&](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
  for (const Job& job : jobs) {
    const auto words = static_cast<std::uint32_t>(job.spirv.size());
    const std::uint32_t pad = 0;
    put(&job.key.a, 8);
    put(&job.key.b, 8);
    put(&words, 4);
    put(&pad, 4);
    put(job.spirv.data(), job.spirv.size() * 4);
    out.append((8 - out.size() % 8) % 8, '\0');
  }
  const std::string temp = std::string(argv[1]) + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!f) {
      std::fprintf(stderr, "qm_spirv_bake: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "qm_spirv_bake: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("qm_spirv_bake: %zu entry points\n", jobs.size());
  return 0;
}
