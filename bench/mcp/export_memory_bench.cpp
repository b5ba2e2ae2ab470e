// Memory, not time: one tool server exports the same project again and again, and the resident
// size of its process after each export is printed. The project is made by tool calls as an
// agent makes one: 30 s at 1920x1080 of two footage clips (one covering the canvas, one smaller
// over it), built-in music, a title, a caption, an emoji and two clip effects. Each export must
// give back what it took: the resident size after the last export within 10 % of the one
// after the third (counter `growth_pct`, the change from the third to the last).
//
// `BM_ExportMemoryRich` does the same with a richer project, 40 s, as an agent builds one for a
// brand: a brand kit saved and applied, three recipes with their titles (a headline, a
// checklist, a logo reveal), four captions, an emoji, built-in music, two footage clips with a
// dissolve between them and a clip effect on the first.
//
// QM_EXPORT_MEMORY_WIDTH (default 1920), QM_EXPORT_MEMORY_SECONDS (30) and
// QM_EXPORT_MEMORY_EXPORTS (20) make a quicker run: `QM_EXPORT_MEMORY_WIDTH=640
// QM_EXPORT_MEMORY_SECONDS=5`. QM_EXPORT_MEMORY_TRIM=1 hands the heap's free space back after
// each export and quotes the resident size then too (a probe: the figures it keeps are before). Run
// with VK_ICD_FILENAMES naming lavapipe on a machine without a GPU.

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "../common/run_program.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/memory/heap.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "title_project.hpp"
#include "tool_session.hpp"

namespace export_memory_bench {

namespace fs = std::filesystem;
using nlohmann::json;

std::uint32_t env_number(const char* name, std::uint32_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::uint32_t(std::strtoul(v, nullptr, 10)) : fallback;
}

// The process's resident size in MiB, as the kernel counts it.
double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The C library's count of malloc arenas and the bytes they hold from the system, from its own
// report.
struct Arenas {
  int count = 0;
  double system_mib = 0;
};
Arenas malloc_arenas() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* report = ::open_memstream(&text, &size);
  if (report == nullptr) return {};
  ::malloc_info(0, report);
  std::fclose(report);
  Arenas a;
  const std::string xml(text, size);
  std::free(text);
  for (std::size_t at = xml.find("<heap nr="); at != std::string::npos;
       at = xml.find("<heap nr=", at + 1))
    ++a.count;
  // The last "current" system size is the total over every arena.
  const std::string mark = "<system type=\"current\" size=\"";
  if (const auto at = xml.rfind(mark); at != std::string::npos)
    a.system_mib = std::strtod(xml.c_str() + at + mark.size(), nullptr) / (1024.0 * 1024.0);
  return a;
}

std::int64_t us(double seconds) { return std::int64_t(seconds * 1'000'000); }

struct Session : qm_bench::ToolSession {
  std::string first_clip(const json& added) {
    if (qm_bench::failed(added)) return {};
    const json a = qm_bench::answer_of(added);
    return a.contains("added_clip_ids") ? a["added_clip_ids"][0].get<std::string>()
                                        : a.value("clip_id", "");
  }
};

std::unique_ptr<Session> make_session(std::uint32_t width, std::uint32_t height, int seconds) {
  auto s = std::make_unique<Session>();
  const fs::path library = s->make_home("qm-export-memory");
  if (library.empty()) return s;
  const fs::path wide = library / "wide.mp4", inset = library / "inset.mp4";
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string d = std::to_string(seconds);
  if (!qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=s=" + size + ":r=30:d=" + d, "-f", "lavfi", "-i",
                              "sine=f=330:d=" + d, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                              "aac", wide.native()}) ||
      !qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "mandelbrot=s=640x360:r=30", "-t", d, "-c:v", "libx264", "-pix_fmt",
                              "yuv420p", inset.native()})) {
    s->error = "ffmpeg could not make the footage";
    return s;
  }
  s->files = std::make_unique<qm_mcp::offline::FileHost>(library / "Projects", library / "Exports");
  s->router = std::make_unique<qm_mcp::offline::Router>(*s->files, /*offline=*/true);

  s->call("project_new", {{"title", "Memory export"}});
  const std::string base = s->first_clip(s->call("media_add", {{"path", wide.string()}}));
  const std::string over = s->first_clip(s->call(
      "media_add",
      {{"path", inset.string()}, {"start", us(seconds / 3.0)}, {"duration", us(seconds / 3.0)}}));
  s->call("clip_add_text",
          {{"text", "Plan less, ship more"}, {"start", 0}, {"duration", us(seconds)}});
  s->call("caption_add",
          {{"text", "Your week in one list"}, {"start", us(1)}, {"duration", us(3)}});
  s->call("music_add", {{"id", "track-01-punchy-launch"}, {"duration", us(seconds)}});
  s->call("clip_add_emoji", {{"emoji", "rocket"},
                             {"start", 0},
                             {"duration", us(seconds)},
                             {"rect", {{"x", 0.8}, {"y", 0.7}, {"width", 0.12}, {"height", 0.2}}}});
  if (!base.empty()) s->call("clip_effect_use", {{"clip_id", base}, {"name", "Camera flash"}});
  if (!over.empty()) s->call("clip_effect_use", {{"clip_id", over}, {"name", "Crisp"}});
  return s;
}

// The rich project: footage in two clips with a dissolve, a brand kit, recipes, captions, an
// emoji, music and a clip effect.
std::unique_ptr<Session> make_rich_session(std::uint32_t width, std::uint32_t height, int seconds) {
  auto s = std::make_unique<Session>();
  const fs::path library = s->make_home("qm-export-memory-rich");
  if (library.empty()) return s;
  const fs::path first = library / "first.mp4", second = library / "second.mp4";
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string half = std::to_string(seconds / 2.0);
  if (!qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=s=" + size + ":r=30:d=" + half, "-f", "lavfi", "-i",
                              "sine=f=330:d=" + half, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                              "-c:a", "aac", first.native()}) ||
      !qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "mandelbrot=s=" + size + ":r=30", "-t", half, "-c:v", "libx264",
                              "-pix_fmt", "yuv420p", second.native()})) {
    s->error = "ffmpeg could not make the footage";
    return s;
  }
  s->files = std::make_unique<qm_mcp::offline::FileHost>(library / "Projects", library / "Exports");
  s->router = std::make_unique<qm_mcp::offline::Router>(*s->files, /*offline=*/true);

  const double t = seconds;
  s->call("project_new", {{"title", "Tasklight launch"}});
  const json brand = {{"name", "Tasklight"},       {"primary", "#2255FF"},
                      {"accent", "#FFD400"},       {"background", "#101018"},
                      {"text", "#F4F4F8"},         {"tagline", "Plan less, ship more"},
                      {"website", "tasklight.app"}};
  s->call("brand_kit_save", brand);
  s->call("project_set_brand", {{"brand", brand}, {"apply", true}});
  const std::string base = s->first_clip(
      s->call("media_add", {{"path", first.string()}, {"start", 0}, {"duration", us(t / 2)}}));
  const std::string next = s->first_clip(s->call(
      "media_add", {{"path", second.string()}, {"start", us(t / 2)}, {"duration", us(t / 2)}}));
  if (!next.empty()) s->call("clip_set_transition", {{"clip_id", next}, {"kind", "dissolve"}});
  if (!base.empty()) s->call("clip_effect_use", {{"clip_id", base}, {"name", "Camera flash"}});
  s->call("recipe_add", {{"recipe", "kicker_headline"},
                         {"start", 0},
                         {"duration", us(4)},
                         {"text", "Tasklight"},
                         {"subtitle", "PLAN LESS. SHIP MORE."}});
  s->call("recipe_add",
          {{"recipe", "checklist"},
           {"start", us(t * 0.3)},
           {"duration", us(5)},
           {"words", json::array({"Plan the week", "Share with the team", "Ship on Friday"})}});
  s->call("recipe_add", {{"recipe", "logo_reveal"},
                         {"start", us(t - 5)},
                         {"duration", us(4)},
                         {"text", "TASKLIGHT"},
                         {"subtitle", "Out now"}});
  for (int i = 0; i < 4; ++i)
    s->call("caption_add", {{"text", "Caption line " + std::to_string(i + 1)},
                            {"start", us(4 + i * (t - 10) / 4)},
                            {"duration", us(3)}});
  s->call("clip_add_emoji",
          {{"emoji", "rocket"},
           {"look", "color"},
           {"start", us(t * 0.3)},
           {"duration", us(5)},
           {"rect", {{"x", 0.78}, {"y", 0.08}, {"width", 0.14}, {"height", 0.25}}}});
  s->call("music_add", {{"id", "track-01-punchy-launch"}, {"duration", us(t)}});
  return s;
}

void run_exports(benchmark::State& state, bool rich) {
  const std::uint32_t width = env_number("QM_EXPORT_MEMORY_WIDTH", 1920) & ~1u;
  const std::uint32_t height = (width * 9 / 16) & ~1u;
  const int seconds =
      int(std::max<std::uint32_t>(env_number("QM_EXPORT_MEMORY_SECONDS", rich ? 40 : 30), 3));
  const int exports = int(std::max<std::uint32_t>(env_number("QM_EXPORT_MEMORY_EXPORTS", 20), 3));
  const bool trim_probe = env_number("QM_EXPORT_MEMORY_TRIM", 0) != 0;
  // The heap set up as the programs set it at start (QM_EXPORT_MEMORY_HEAP=default leaves the C
  // library's own setting, to compare).
  if (const char* heap = std::getenv("QM_EXPORT_MEMORY_HEAP");
      !heap || std::string_view(heap) != "default")
    qm_engine::memory::keep_large_blocks_mapped();
  auto session =
      rich ? make_rich_session(width, height, seconds) : make_session(width, height, seconds);
  Session& s = *session;
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  std::printf("[export memory] %ux%u, %d s, %d exports; resident MiB before: %.0f\n", width, height,
              seconds, exports, resident_mib());
  for (auto _ : state) {
    std::vector<double> after;
    for (int run = 0; run < exports; ++run) {
      json request = {{"format", "mp4"}, {"width", width}, {"path", "memory.mp4"}};
      // The recipes' own words are the agent's choice here, not copy left to fill.
      if (rich) request.update({{"allow_samples", true}, {"accept_review", true}});
      s.call("export_video", request);
      if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
      }
      after.push_back(resident_mib());
      const struct mallinfo2 heap = ::mallinfo2();
      const Arenas arenas = malloc_arenas();
      std::printf(
          "[export memory] export %2d: resident %.0f MiB (heap in use %.0f MiB, free %.0f "
          "MiB, %d arenas holding %.0f MiB)",
          run + 1, after.back(), double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0),
          double(heap.fordblks) / (1024.0 * 1024.0), arenas.count, arenas.system_mib);
      // Handles left on the process's GPU device: each export's renderer must release its own.
      if (auto gpu = qm_engine::gpu::gpu_shared_device())
        std::printf(", %zu GPU handles", gpu->device->live_objects());
      // A look at what the heap's free space costs: the resident size once it is handed back.
      if (trim_probe) {
        ::malloc_trim(0);
        std::printf(", %.0f MiB once trimmed", resident_mib());
      }
      std::printf("\n");
      std::fflush(stdout);
    }
    const double third = after[2], last = after.back();
    const double growth = (last - third) / third * 100.0;
    std::printf("[export memory] after the 3rd %.0f MiB, after the last %.0f MiB: %+.1f %%\n",
                third, last, growth);
    state.counters["third_mib"] = third;
    state.counters["last_mib"] = last;
    state.counters["growth_pct"] = growth;
  }
}

void BM_ExportMemory(benchmark::State& state) { run_exports(state, false); }
void BM_ExportMemoryRich(benchmark::State& state) { run_exports(state, true); }
BENCHMARK(BM_ExportMemory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportMemoryRich)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace export_memory_bench
