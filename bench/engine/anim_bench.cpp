// Animated pictures of the first project (a filled box and a title, 6 s at 480 x 270, 15 fps):
// our GIF and WebP exports, whole (drawing, read-back and writing) and the writer alone on the
// same frames, against ffmpeg in the same run on those frames as raw RGBA: its GIF through
// palettegen and paletteuse, its animated WebP through libwebp's own animation encoder, lossless.
// Prints the times and the ratios (ffmpeg's time over ours; at least 1 means we are no slower).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/encode/anim.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace ex = qm_engine::export_;
namespace anim = qm_engine::encode::anim;
using Clock = std::chrono::steady_clock;
using qm_core::Time;

constexpr std::uint32_t W = 480, H = 270, fps = 15;
constexpr int seconds = 6;

bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

qm_core::model::project::Project first_project() {
  auto p = qm_core::model::project::new_project("First video");
  auto box = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{}, Time::from_secs(seconds));
  box.transform = {0.1f, 0.62f, 0.8f, 0.12f};
  clip::ShapeContent shape;
  shape.fill = "#3D5AFE";
  box.content = clip::ClipContent{std::move(shape)};
  p.timeline.clips.push_back(std::move(box));
  auto title = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, Time{}, Time::from_secs(seconds));
  title.transform = {0.1f, 0.3f, 0.8f, 0.25f};
  clip::TextContent text;
  text.text = "Hello from Quillmont";
  text.size = 120;
  text.color = "#FFFFFF";
  title.content = clip::ClipContent{std::move(text)};
  p.timeline.clips.push_back(std::move(title));
  return p;
}

void BM_AnimatedPictures(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("qm-anim-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto project = first_project();
  const std::uint64_t frames_total = std::uint64_t{seconds} * fps;

  // The frames once, as RGBA, for the writer alone and for ffmpeg.
  std::vector<std::vector<std::uint8_t>> pictures;
  {
    auto renderer = ex::FrameRenderer::create(W, H);
    if (!renderer) {
      state.SkipWithError("no renderer");
      return;
    }
    std::ofstream raw(dir / "frames.rgba", std::ios::binary);
    for (std::uint64_t n = 0; n < frames_total; ++n) {
      auto rgba = renderer->render_rgba(project, static_cast<std::int64_t>(n * 1'000'000 / fps));
      if (!rgba) {
        state.SkipWithError("render failed");
        return;
      }
      raw.write(reinterpret_cast<const char*>(rgba->data()), static_cast<std::streamsize>(rgba->size()));
      pictures.push_back(std::move(*rgba));
    }
  }
  const std::vector<std::string> input{"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
                                       "-s", "480x270", "-r", "15", "-i", (dir / "frames.rgba").native()};

  for (auto _ : state) {
    for (const anim::AnimKind kind : {anim::AnimKind::gif, anim::AnimKind::webp}) {
      const bool gif = kind == anim::AnimKind::gif;
      const char* name = gif ? "GIF" : "WebP";
      // The whole export.
      ex::ProjectFrames frames(project);
      ex::ExportSettings s;
      s.path = (dir / (gif ? "ours.gif" : "ours.webp")).native();
      s.width = W;
      s.height = H;
      s.fps = fps;
      s.anim = kind;
      auto a = Clock::now();
      const auto outcome = ex::export_project(frames, nullptr, s, ex::timeline_end_us(project), {});
      const double whole = since(a);
      if (!outcome) {
        state.SkipWithError(ex::fmt_error(outcome.error()).c_str());
        return;
      }
      // The writer alone on the rendered frames.
      a = Clock::now();
      auto writer = anim::AnimWriter::open((dir / (gif ? "alone.gif" : "alone.webp")).native(), W, H, fps, kind);
      if (!writer) {
        state.SkipWithError(anim::to_text(writer.error()).c_str());
        return;
      }
      for (const auto& p : pictures) (void)writer->add_rgba_frame(p);
      (void)std::move(*writer).finish();
      const double alone = since(a);
      // ffmpeg on the same frames.
      std::vector<std::string> argv = input;
      if (gif) {
        argv.insert(argv.end(), {"-filter_complex", "split[a][b];[a]palettegen[p];[b][p]paletteuse",
                                 (dir / "ffmpeg.gif").native()});
      } else {
        argv.insert(argv.end(), {"-c:v", "libwebp_anim", "-lossless", "1", "-loop", "0",
                                 (dir / "ffmpeg.webp").native()});
      }
      a = Clock::now();
      const bool made = run(argv);
      const double theirs = since(a);
      if (!made) {
        state.SkipWithError("ffmpeg failed");
        return;
      }
      std::printf("[anim] %s of %llu frames: our export %.2f s (ratio %.2f), our writer alone %.2f s "
                  "(ratio %.2f), ffmpeg %.2f s; sizes ours %llu B, ffmpeg %llu B\n",
                  name, static_cast<unsigned long long>(frames_total), whole, theirs / whole, alone,
                  theirs / alone, theirs, static_cast<unsigned long long>(fs::file_size(s.path)),
                  static_cast<unsigned long long>(fs::file_size(dir / (gif ? "ffmpeg.gif" : "ffmpeg.webp"))));
      state.counters[std::string(name) + "_export_ratio"] = theirs / whole;
      state.counters[std::string(name) + "_writer_ratio"] = theirs / alone;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_AnimatedPictures)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
