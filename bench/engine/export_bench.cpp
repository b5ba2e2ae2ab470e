// The headline export: 10 s of a project (background colour, footage with its own tone scaled
// into the frame, a title, a filled box, a music bed) written at 1920x1080, 30 fps, as VP9 with
// AAC in .mp4 by our runner; and, in the same run, an ffmpeg filter graph doing comparable work,
// once with its own VP9 settings and once with the ones our writer uses. Prints frames per
// second of each, the ratios and our time by stage as the runner measures it. With
// QM_EXPORT_BENCH_KEEP naming a folder, our file and ffmpeg's with our settings are kept there.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/run_program.hpp"
#include "first_project.hpp"
#include "processor_time.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"

namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace ex = qm_engine::export_;
using Clock = std::chrono::steady_clock;
using qm_core::Time;

constexpr int seconds = 10;
constexpr std::uint32_t W = 1920, H = 1080, fps = 30;

using qm_bench::cpu_seconds;
using qm_bench::run_program;

struct Media {
  fs::path footage, music;
};

Media make_media(const fs::path& dir) {
  fs::create_directories(dir);
  Media m{dir / "footage.mp4", dir / "music.wav"};
  const std::string d = std::to_string(seconds);
  run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               "testsrc2=s=1920x1080:r=30:d=" + d, "-f", "lavfi", "-i", "sine=f=330:d=" + d, "-c:v",
               "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", m.footage.native()});
  run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=220:d=" + d, "-ac", "2",
               "-ar", "48000", m.music.native()});
  return m;
}

qm_core::model::project::Project project_of(const Media& media) {
  auto p = qm_core::model::project::new_project("bench");
  p.background = "#203040";
  const auto add_media = [&](const fs::path& path, qm_core::model::media::MediaKind kind,
                             bool video) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = path.native();
    m.kind = kind;
    if (video) m.width = W, m.height = H;
    m.has_audio = true;
    m.duration = Time::from_secs(seconds);
    p.media.push_back(m);
    return m.id;
  };
  auto footage = clip::Clip::make(clip::ClipKind::Broll, clip::TrackKind::Broll, Time{},
                                  Time::from_secs(seconds));
  footage.media_id = add_media(media.footage, qm_core::model::media::MediaKind::video, true);
  footage.transform = {0.05f, 0.2f, 0.6f, 0.6f};
  p.timeline.clips.push_back(std::move(footage));
  auto music = clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, Time{},
                                Time::from_secs(seconds));
  music.media_id = add_media(media.music, qm_core::model::media::MediaKind::audio, false);
  p.timeline.clips.push_back(std::move(music));
  auto box = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{},
                              Time::from_secs(seconds));
  box.transform = {0.7f, 0.3f, 0.2f, 0.3f};
  box.fade_in = Time::from_ms(500);
  clip::ShapeContent shape;
  shape.fill = "#E03030";
  box.content = clip::ClipContent{std::move(shape)};
  p.timeline.clips.push_back(std::move(box));
  auto title = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, Time{},
                                Time::from_secs(seconds));
  title.transform = {0.1f, 0.02f, 0.8f, 0.15f};
  clip::TextContent text;
  text.text = "Quarterly launch";
  text.size = 96;
  text.color = "#FFFFFF";
  title.content = clip::ClipContent{std::move(text)};
  p.timeline.clips.push_back(std::move(title));
  return p;
}

void BM_Export10sAt1080p(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("qm-export-bench-" + std::to_string(::getpid()));
  const Media media = make_media(dir);
  const auto project = project_of(media);
  for (auto _ : state) {
    ex::ProjectFrames frames(project);
    ex::ProjectSound sound(project);
    ex::ExportSettings s;
    s.path = (dir / "ours.mp4").native();
    s.width = W;
    s.height = H;
    s.fps = fps;
    s.quality = 80;
    const double cpu_before = cpu_seconds(RUSAGE_SELF);
    const auto a = Clock::now();
    // When the first frame went to the encoder and when the last did: what comes before the
    // first is start-up, what comes after the last is the encoder's flush and the file's end.
    double first_frame_s = 0, last_frame_s = 0;
    ex::ExportControl control;
    control.progress = [&](std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds) {
      const double at = std::chrono::duration<double>(Clock::now() - a).count();
      if (done == 1) first_frame_s = at;
      if (done == total) last_frame_s = at;
      return true;
    };
    const auto outcome =
        ex::export_project(frames, &sound, s, ex::timeline_end_us(project), control);
    const double ours = std::chrono::duration<double>(Clock::now() - a).count();
    const double our_cpu = cpu_seconds(RUSAGE_SELF) - cpu_before;
    if (!outcome) {
      state.SkipWithError(ex::fmt_error(outcome.error()).c_str());
      break;
    }
    const std::string d = std::to_string(seconds);
    // ffmpeg's graph, with its VP9 settings given: the graph's own ("good", speed 4, quality
    // 31), then the ones our writer uses for this export ("realtime", speed 8, quality 27 for
    // the quality 80 asked for, a key frame every two seconds), so the encoder's share is alike.
    const auto ffmpeg = [&](std::vector<std::string> vp9, const std::string& name) {
      std::vector<std::string> argv = {
          "ffmpeg",
          "-v",
          "error",
          "-y",
          "-f",
          "lavfi",
          "-i",
          "color=c=0x203040:s=1920x1080:r=30:d=" + d,
          "-i",
          media.footage.native(),
          "-i",
          media.music.native(),
          "-filter_complex",
          "[1:v]scale=1152:648[f];[0:v][f]overlay=96:216,drawbox=x=1344:y=324:w=384:h=324:color="
          "0xE03030:t=fill,"
          "drawtext=text='Quarterly launch':fontsize=96:fontcolor=white:x=192:y=20[v];"
          "[1:a][2:a]amix=inputs=2,alimiter=limit=0.84[a]",
          "-map",
          "[v]",
          "-map",
          "[a]",
          "-c:v",
          "libvpx-vp9",
          "-b:v",
          "0",
          "-row-mt",
          "1"};
      argv.insert(argv.end(), vp9.begin(), vp9.end());
      argv.insert(argv.end(), {"-c:a", "aac", "-ar", "48000", "-t", d, (dir / name).native()});
      const double children_before = cpu_seconds(RUSAGE_CHILDREN);
      const auto b = Clock::now();
      run_program(argv);
      return std::pair{std::chrono::duration<double>(Clock::now() - b).count(),
                       cpu_seconds(RUSAGE_CHILDREN) - children_before};
    };
    const auto [theirs, their_cpu] =
        ffmpeg({"-crf", "31", "-deadline", "good", "-cpu-used", "4"}, "ffmpeg.mp4");
    const auto [alike, alike_cpu] = ffmpeg(
        {"-crf", "27", "-deadline", "realtime", "-cpu-used", "8", "-g", "60"}, "ffmpeg-alike.mp4");
    // The files themselves, for comparing two builds' pictures, where the caller names a folder.
    if (const char* keep = std::getenv("QM_EXPORT_BENCH_KEEP"); keep && *keep) {
      std::error_code ec;
      fs::create_directories(keep, ec);
      for (const char* name : {"ours.mp4", "ffmpeg-alike.mp4"})
        fs::copy_file(dir / name, fs::path(keep) / name, fs::copy_options::overwrite_existing, ec);
    }
    const double frames_total = static_cast<double>(outcome->frames);
    std::printf("[export] ours %.2f fps (%.1f s), ffmpeg %.2f fps (%.1f s), ratio %.2f\n",
                frames_total / ours, ours, frames_total / theirs, theirs, theirs / ours);
    std::printf(
        "[export] ffmpeg with our VP9 settings %.2f fps (%.1f s, processor %.1f s), ratio %.2f\n",
        frames_total / alike, alike, alike_cpu, alike / ours);
    const ex::StageTimes& t = outcome->stages;
    std::printf(
        "[export] stages (s): scene %.2f, render %.2f, read-back and pack %.2f, video encode %.2f "
        "(own thread, overlapped), sound %.2f; wall %.2f\n",
        t.draw.scene, t.draw.render, t.draw.readback, t.encode, t.sound, ours);
    std::printf(
        "[export] first frame handed to the encoder at %.2f s, the last at %.2f s, the file whole "
        "at %.2f s\n",
        first_frame_s, last_frame_s, ours);
    // Processor time is what a busy machine has to share out: the wall ratio follows it there.
    std::printf(
        "[export] processor time (s): ours %.1f, ffmpeg %.1f with its own VP9 settings, %.1f with "
        "ours "
        "(ratio %.2f)\n",
        our_cpu, their_cpu, alike_cpu, alike_cpu / our_cpu);
    state.counters["scene_s"] = t.draw.scene;
    state.counters["render_s"] = t.draw.render;
    state.counters["readback_s"] = t.draw.readback;
    state.counters["encode_s"] = t.encode;
    state.counters["sound_s"] = t.sound;
    state.counters["first_frame_s"] = first_frame_s;
    state.counters["last_frame_s"] = last_frame_s;
    state.counters["our_cpu_s"] = our_cpu;
    state.counters["ffmpeg_cpu_s"] = their_cpu;
    state.counters["ffmpeg_alike_cpu_s"] = alike_cpu;
    state.counters["our_fps"] = frames_total / ours;
    state.counters["ffmpeg_fps"] = frames_total / theirs;
    state.counters["ffmpeg_alike_fps"] = frames_total / alike;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_Export10sAt1080p)->Iterations(1)->Unit(benchmark::kSecond);

// The README's main job: 3 s of a title over a filled box, exported as the see-through WebM
// at 1280x720 (VP9 with alpha, 90 frames); and, in the same run, ffmpeg encoding the same 90
// RGBA frames (decoded from our file) with libvpx-vp9 with alpha at the settings our writer
// uses, so the two encoders meet the same pictures.
void BM_SeeThroughTitle3s(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("qm-alpha-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto project = qm_bench::first_project(3);
  project.backdrop =
      qm_core::model::project::Backdrop{qm_core::model::project::Backdrop::Transparent{}};
  for (auto _ : state) {
    ex::ProjectFrames frames(project);
    ex::ExportSettings s;
    s.path = (dir / "ours.webm").native();
    s.width = 1280;
    s.height = 720;
    s.fps = 30;
    s.alpha = 1;
    const auto a = Clock::now();
    const auto outcome = ex::export_project(frames, nullptr, s, ex::timeline_end_us(project), {});
    const double ours = std::chrono::duration<double>(Clock::now() - a).count();
    if (!outcome) {
      state.SkipWithError(ex::fmt_error(outcome.error()).c_str());
      break;
    }
    const std::string rgba = (dir / "frames.rgba").native();
    run_program({"ffmpeg", "-v", "error", "-y", "-c:v", "libvpx-vp9", "-i", s.path, "-f",
                 "rawvideo", "-pix_fmt", "rgba", rgba});
    const auto b = Clock::now();
    run_program({"ffmpeg",
                 "-v",
                 "error",
                 "-y",
                 "-f",
                 "rawvideo",
                 "-pix_fmt",
                 "rgba",
                 "-s",
                 "1280x720",
                 "-r",
                 "30",
                 "-i",
                 rgba,
                 "-c:v",
                 "libvpx-vp9",
                 "-pix_fmt",
                 "yuva420p",
                 "-crf",
                 "24",
                 "-b:v",
                 "0",
                 "-deadline",
                 "good",
                 "-cpu-used",
                 "4",
                 "-row-mt",
                 "1",
                 "-g",
                 "60",
                 (dir / "ffmpeg.webm").native()});
    const double theirs = std::chrono::duration<double>(Clock::now() - b).count();
    fs::remove(rgba);
    const ex::StageTimes& t = outcome->stages;
    std::printf(
        "[see-through] ours %.2f s, ffmpeg on the same %llu RGBA frames %.2f s, ratio %.2f; stages "
        "(s): "
        "scene %.2f, render %.2f, read-back %.2f, encode %.2f\n",
        ours, static_cast<unsigned long long>(outcome->frames), theirs, theirs / ours, t.draw.scene,
        t.draw.render, t.draw.readback, t.encode);
    state.counters["ours_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["encode_s"] = t.encode;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_SeeThroughTitle3s)->Iterations(1)->Unit(benchmark::kSecond);

// The drawing road alone: the same project's frames built, drawn and read back as NV12 one
// after another, as the export loop asks for them, without encoding or sound. The argument
// leaves layers out (0 all, 1 no footage, 2 no title, 3 no box, 4 the background alone), so
// each layer's share of the software GPU's time shows; processor time counts every thread.
// The second argument is the picture's form (0 NV12 planes, 1 straight RGBA, 2 the
// see-through planes), so the packing passes' share shows too. The third, 1, keeps frames in
// flight as the export loop does: the next frame is drawn before the last is read back.
// The drawing benchmarks' media, made once a run (repeated and interleaved runs share it) and
// removed when the program ends.
const Media& draw_media() {
  struct Made {
    fs::path dir = fs::temp_directory_path() / ("qm-draw-bench-" + std::to_string(::getpid()));
    Media media = make_media(dir);
    ~Made() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  };
  static const Made made;
  return made.media;
}

void BM_DrawFrames1080p(benchmark::State& state) {
  auto project = project_of(draw_media());
  const auto leave_out = [&](clip::ClipKind kind) {
    std::erase_if(project.timeline.clips, [&](const clip::Clip& c) { return c.kind == kind; });
  };
  const auto variant = state.range(0);
  const ex::FrameForm form = state.range(1) == 1   ? ex::FrameForm::rgba
                             : state.range(1) == 2 ? ex::FrameForm::yuva
                                                   : ex::FrameForm::nv12;
  if (variant == 1 || variant == 4) leave_out(clip::ClipKind::Broll);
  if (variant == 2 || variant == 4) leave_out(clip::ClipKind::Title);
  if (variant == 3 || variant == 4) leave_out(clip::ClipKind::Shape);
  ex::ProjectFrames frames(project);
  if (auto opened = frames.open({W, H}); !opened) {
    state.SkipWithError(opened.error().cause.c_str());
    return;
  }
  ex::FramePicture picture;
  // The first frame makes the layer kinds' pipelines; it is not what is measured.
  if (auto drawn = frames.render(0, form, picture); !drawn) {
    state.SkipWithError(drawn.error().cause.c_str());
    return;
  }
  const ex::DrawTimes first = frames.draw_times().value_or(ex::DrawTimes{});
  const double cpu_before = cpu_seconds(RUSAGE_SELF);
  const bool in_flight = state.range(2) == 1;
  const auto time_of = [](std::int64_t n) { return (n % (seconds * fps)) * 1'000'000 / fps; };
  if (in_flight)
    if (auto begun = frames.begin(time_of(1), form); !begun) {
      state.SkipWithError(begun.error().cause.c_str());
      return;
    }
  std::int64_t frame = 1;
  for (auto _ : state) {
    const std::int64_t t = time_of(frame++);
    auto drawn = in_flight ? frames.begin(time_of(frame), form) : frames.render(t, form, picture);
    if (drawn && in_flight) drawn = frames.finish(picture);
    if (!drawn) {
      state.SkipWithError(drawn.error().cause.c_str());
      break;
    }
    benchmark::DoNotOptimize(picture.luma.data());
    benchmark::DoNotOptimize(picture.rgba.data());
  }
  if (in_flight) (void)frames.finish(picture);
  state.SetItemsProcessed(state.iterations());  // items per second = frames per second
  state.counters["cpu_ms_per_frame"] =
      (cpu_seconds(RUSAGE_SELF) - cpu_before) * 1e3 / static_cast<double>(frame - 1);
  if (const auto t = frames.draw_times())
    std::printf(
        "[draw] stages (s): scene %.2f, render %.2f, read-back and pack %.2f over %lld frames\n",
        t->scene - first.scene, t->render - first.render, t->readback - first.readback,
        static_cast<long long>(frame - 1));
}
BENCHMARK(BM_DrawFrames1080p)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0}, {0}})
    ->Args({0, 1, 0})
    ->Args({0, 2, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Where the NV12 planes are packed: from the read-back picture on the processor (0, what a
// software GPU uses) or by the GPU's packing passes, reading back only the planes (1, what a
// real GPU uses), on the headline project's frames drawn one at a time. On lavapipe the
// passes are processor time too: the counters say which road costs less there.
void BM_PackNv12At1080p(benchmark::State& state) {
  const auto project = project_of(draw_media());
  auto renderer = ex::FrameRenderer::create(W, H);
  if (!renderer) {
    state.SkipWithError(ex::to_text(renderer.error()).c_str());
    return;
  }
  renderer->prepare_for_export();
  renderer->set_packs_on_gpu(state.range(0) == 1);
  ex::FramePicture picture;
  const auto time_of = [](std::int64_t n) { return (n % (seconds * fps)) * 1'000'000 / fps; };
  if (auto drawn = renderer->render_into(project, 0, ex::FrameForm::nv12, picture); !drawn) {
    state.SkipWithError(drawn.error().cause.c_str());
    return;
  }
  const ex::DrawTimes first = renderer->draw_times();
  // With QM_PACK_BENCH_KEEP naming a file, the planes of every frame are written there one
  // after another (raw NV12), for comparing two builds' pictures.
  std::FILE* keep = nullptr;
  if (const char* path = std::getenv("QM_PACK_BENCH_KEEP"); path && *path)
    keep = std::fopen((std::string(path) + (state.range(0) == 1 ? ".gpu" : "")).c_str(), "wb");
  const double cpu_before = cpu_seconds(RUSAGE_SELF);
  std::int64_t frame = 1;
  for (auto _ : state) {
    if (auto drawn = renderer->render_into(project, time_of(frame++), ex::FrameForm::nv12, picture);
        !drawn) {
      state.SkipWithError(drawn.error().cause.c_str());
      break;
    }
    benchmark::DoNotOptimize(picture.luma.data());
    if (keep) {
      state.PauseTiming();
      std::fwrite(picture.luma.data(), 1, picture.luma.size(), keep);
      std::fwrite(picture.chroma.data(), 1, picture.chroma.size(), keep);
      state.ResumeTiming();
    }
  }
  if (keep) std::fclose(keep);
  state.SetItemsProcessed(state.iterations());
  state.counters["cpu_ms_per_frame"] =
      (cpu_seconds(RUSAGE_SELF) - cpu_before) * 1e3 / static_cast<double>(frame - 1);
  const ex::DrawTimes t = renderer->draw_times();
  state.counters["readback_ms_per_frame"] =
      (t.readback - first.readback) * 1e3 / static_cast<double>(frame - 1);
}
BENCHMARK(BM_PackNv12At1080p)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
