// Animated pictures of the first project (a filled box and a title, 6 s at 480 x 270, 15 fps):
// our GIF and WebP exports, whole (drawing, read-back and writing) and the writer alone on the
// same frames, against ffmpeg in the same run on those frames as raw RGBA: its GIF through
// palettegen and paletteuse, its animated WebP through libwebp's own animation encoder, lossless.
// The project holds still, so every frame repeats the first; the writers are also timed on
// moving frames (the same pictures scrolled sideways 4 px a frame, so every pixel changes) and on
// the still pictures with a small square moving over them, against ffmpeg on those.
// The renderer's opening (building its GPU pipelines) is timed apart: it costs the same for
// any export and any length. Prints the times and the ratios (ffmpeg's time over ours; at least
// 1 means we are no slower).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../common/run_program.hpp"
#include "first_project.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/encode/anim.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"

namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace ex = qm_engine::export_;
namespace anim = qm_engine::encode::anim;
using Clock = std::chrono::steady_clock;
using qm_core::Time;

constexpr std::uint32_t W = 480, H = 270, fps = 15;
constexpr int seconds = 6;

using qm_bench::run_program;

double since(Clock::time_point a) {
  return std::chrono::duration<double>(Clock::now() - a).count();
}

// The project's frames, with the time their renderer took to open.
class TimedFrames : public ex::FrameSource {
 public:
  explicit TimedFrames(const qm_core::model::project::Project& p) : frames_(p) {}
  std::optional<ex::DrawTimes> draw_times() const override { return frames_.draw_times(); }
  std::vector<std::string> missing_media(std::span<const ex::Range> r) override {
    return frames_.missing_media(r);
  }
  std::expected<void, ex::GpuFailure> open(ex::Size size) override {
    const auto a = Clock::now();
    auto ok = frames_.open(size);
    opening_s = since(a);
    return ok;
  }
  std::expected<void, ex::GpuFailure> render(std::int64_t t, ex::FrameForm form,
                                             ex::FramePicture& out) override {
    return frames_.render(t, form, out);
  }
  double opening_s = 0;

 private:
  ex::ProjectFrames frames_;
};

// Each picture scrolled sideways by 4 px more than the one before, wrapping round.
std::vector<std::vector<std::uint8_t>> scrolled(
    const std::vector<std::vector<std::uint8_t>>& pictures) {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    std::vector<std::uint8_t> p(pictures[n].size());
    const std::size_t shift = (4 * n) % W;
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x)
        std::copy_n(&pictures[n][(std::size_t{y} * W + (x + shift) % W) * 4], 4,
                    &p[(std::size_t{y} * W + x) * 4]);
    out.push_back(std::move(p));
  }
  return out;
}

// Each picture with a 48 px square over it, 4 px further right than in the one before: only a
// small part of each frame changes, as in most motion graphics.
std::vector<std::vector<std::uint8_t>> boxed(
    const std::vector<std::vector<std::uint8_t>>& pictures) {
  constexpr std::uint32_t side = 48;
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    std::vector<std::uint8_t> p = pictures[n];
    const std::size_t x0 = (4 * n) % (W - side), y0 = 20;
    for (std::size_t y = y0; y < y0 + side; ++y)
      for (std::size_t x = x0; x < x0 + side; ++x) {
        std::uint8_t* px = &p[(y * W + x) * 4];
        px[0] = 255, px[1] = 140, px[2] = 0, px[3] = 255;
      }
    out.push_back(std::move(p));
  }
  return out;
}

void write_raw(const fs::path& file, const std::vector<std::vector<std::uint8_t>>& pictures) {
  std::ofstream raw(file, std::ios::binary);
  for (const auto& p : pictures)
    raw.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
}

// ffmpeg's encode of raw RGBA frames in `raw` to `out`, timed; negative when it failed.
double ffmpeg_time(const fs::path& raw, const fs::path& out, bool gif) {
  std::vector<std::string> argv{"ffmpeg", "-v", "error",   "-y", "-f", "rawvideo", "-pix_fmt",
                                "rgba",   "-s", "480x270", "-r", "15", "-i",       raw.native()};
  if (gif) {
    argv.insert(argv.end(),
                {"-filter_complex", "split[a][b];[a]palettegen[p];[b][p]paletteuse", out.native()});
  } else {
    argv.insert(argv.end(), {"-c:v", "libwebp_anim", "-lossless", "1", "-loop", "0", out.native()});
  }
  const auto a = Clock::now();
  return run_program(argv) ? since(a) : -1;
}

// The time of our writer's last step, finishing the file (the coded frames written out, the file
// flushed to disk and renamed into place), of the last writer_time run. Flushing waits for the
// disk, which other programs share: it is where a run's time spreads.
double last_finish_s = 0;

// Our writer alone on `pictures`, timed; negative when it failed.
double writer_time(const std::vector<std::vector<std::uint8_t>>& pictures, const fs::path& out,
                   anim::AnimKind kind, std::uint32_t ahead = anim::frames_ahead()) {
  const auto a = Clock::now();
  auto writer = anim::AnimWriter::open(out.native(), W, H, fps, kind, false, ahead);
  if (!writer) return -1;
  for (const auto& p : pictures)
    if (!writer->add_rgba_frame(p)) return -1;
  const auto finishing = Clock::now();
  if (!std::move(*writer).finish()) return -1;
  last_finish_s = since(finishing);
  return since(a);
}

void BM_AnimatedPictures(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("qm-anim-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto project = qm_bench::first_project(seconds);
  const std::uint64_t frames_total = std::uint64_t{seconds} * fps;

  // The frames once, as RGBA, for the writer alone and for ffmpeg.
  std::vector<std::vector<std::uint8_t>> pictures;
  {
    const auto opening = Clock::now();
    auto renderer = ex::FrameRenderer::create(W, H);
    if (!renderer) {
      state.SkipWithError("no renderer");
      return;
    }
    // Every export opens a renderer of its own; this is what that costs here.
    std::printf("[anim] opening a renderer: %.2f s\n", since(opening));
    for (std::uint64_t n = 0; n < frames_total; ++n) {
      auto rgba = renderer->render_rgba(project, static_cast<std::int64_t>(n * 1'000'000 / fps));
      if (!rgba) {
        state.SkipWithError("render failed");
        return;
      }
      pictures.push_back(std::move(*rgba));
    }
  }
  const auto moving = scrolled(pictures);
  const auto box = boxed(pictures);
  write_raw(dir / "still.rgba", pictures);
  write_raw(dir / "moving.rgba", moving);
  write_raw(dir / "box.rgba", box);

  for (auto _ : state) {
    for (const anim::AnimKind kind : {anim::AnimKind::gif, anim::AnimKind::webp}) {
      const bool gif = kind == anim::AnimKind::gif;
      const char* name = gif ? "GIF" : "WebP";
      const std::string ext = gif ? ".gif" : ".webp";
      // The whole export.
      TimedFrames frames(project);
      ex::ExportSettings s;
      s.path = (dir / ("ours" + ext)).native();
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
      const double frames_run = whole - frames.opening_s;
      const auto& st = outcome->stages;
      const double drawing = st.draw.scene + st.draw.render + st.draw.readback;
      // The writer alone and ffmpeg, on the same still and moving frames.
      const double alone = writer_time(pictures, dir / ("alone" + ext), kind);
      const double alone_moving = writer_time(moving, dir / ("alone-moving" + ext), kind);
      const double theirs = ffmpeg_time(dir / "still.rgba", dir / ("ffmpeg" + ext), gif);
      const double theirs_moving =
          ffmpeg_time(dir / "moving.rgba", dir / ("ffmpeg-moving" + ext), gif);
      const double moving_finish = last_finish_s;
      const double alone_box = writer_time(box, dir / ("alone-box" + ext), kind);
      const double box_finish = last_finish_s;
      const double theirs_box = ffmpeg_time(dir / "box.rgba", dir / ("ffmpeg-box" + ext), gif);
      if (alone < 0 || alone_moving < 0 || theirs < 0 || theirs_moving < 0 || alone_box < 0 ||
          theirs_box < 0) {
        state.SkipWithError("a writer failed");
        return;
      }
      const auto size = [&](const std::string& stem) {
        return static_cast<unsigned long long>(fs::file_size(dir / (stem + ext)));
      };
      std::printf(
          "[anim] %s of %llu frames: our export %.2f s, of which opening the renderer %.2f s, "
          "the frames %.2f s (drawing %.2f s: scene %.2f, passes %.2f, read-back %.2f; "
          "writer %.2f s beside it)\n",
          name, static_cast<unsigned long long>(frames_total), whole, frames.opening_s, frames_run,
          drawing, st.draw.scene, st.draw.render, st.draw.readback, st.encode);
      std::printf(
          "[anim] %s still frames: ffmpeg %.2f s; ratio to our export %.2f, to its frames %.2f, "
          "to our writer alone (%.2f s) %.2f; sizes ours %llu B, ffmpeg %llu B\n",
          name, theirs, theirs / whole, theirs / frames_run, alone, theirs / alone, size("ours"),
          size("ffmpeg"));
      std::printf(
          "[anim] %s moving frames: ffmpeg %.2f s, our writer %.2f s (finishing %.2f s), ratio "
          "%.2f; "
          "sizes ours %llu B, ffmpeg %llu B\n",
          name, theirs_moving, alone_moving, moving_finish, theirs_moving / alone_moving,
          size("alone-moving"), size("ffmpeg-moving"));
      std::printf(
          "[anim] %s a square moving over still frames: ffmpeg %.2f s, our writer %.2f s "
          "(finishing "
          "%.2f s), ratio %.2f; sizes ours %llu B, ffmpeg %llu B\n",
          name, theirs_box, alone_box, box_finish, theirs_box / alone_box, size("alone-box"),
          size("ffmpeg-box"));
      state.counters[std::string(name) + "_box_writer_finish_s"] = box_finish;
      // The writer on the moving square again and again: where a slow run loses its time.
      // Then with no frame coded ahead, so finishing is only flushing and renaming the file.
      std::vector<double> totals, finishes, coding, plain_finishes;
      for (int i = 0; i < 15; ++i) {
        const double t = writer_time(box, dir / ("again-box" + ext), kind);
        if (t < 0) break;
        totals.push_back(t);
        finishes.push_back(last_finish_s);
        coding.push_back(t - last_finish_s);
        if (writer_time(box, dir / ("again-box" + ext), kind, 0) < 0) break;
        plain_finishes.push_back(last_finish_s);
      }
      const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty()
                   ? std::string("none")
                   : fmt::format("{:.3f}/{:.3f}/{:.3f}", v.front(), v[v.size() / 2], v.back());
      };
      // The writer's last steps on their own, beside it, with a file that size: flushing the file,
      // renaming it into place and flushing the folder.
      std::vector<double> file_flushes, folder_flushes;
      const auto bytes = fs::file_size(dir / ("alone-box" + ext));
      for (int i = 0; i < 15; ++i) {
        const fs::path file = dir / ".flushed.part";
        {
          std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
        }
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        auto a = Clock::now();
        if (fd >= 0) ::fsync(fd);
        file_flushes.push_back(since(a));
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        fs::rename(file, dir / "flushed", ec);
        const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        a = Clock::now();
        if (folder >= 0) ::fsync(folder);
        folder_flushes.push_back(since(a));
        if (folder >= 0) ::close(folder);
      }
      std::printf(
          "[anim] %s square, %zu runs of the writer, min/median/max s: whole %s, finishing %s, the "
          "frames before it %s; finishing with no frame coded ahead %s; on their own, flushing a "
          "file that "
          "size %s, then its folder %s\n",
          name, totals.size(), spread(totals).c_str(), spread(finishes).c_str(),
          spread(coding).c_str(), spread(plain_finishes).c_str(), spread(file_flushes).c_str(),
          spread(folder_flushes).c_str());
      state.counters[std::string(name) + "_box_writer_ratio"] = theirs_box / alone_box;
      state.counters[std::string(name) + "_export_ratio"] = theirs / whole;
      state.counters[std::string(name) + "_frames_ratio"] = theirs / frames_run;
      state.counters[std::string(name) + "_writer_ratio"] = theirs / alone;
      state.counters[std::string(name) + "_moving_writer_ratio"] = theirs_moving / alone_moving;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_AnimatedPictures)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
