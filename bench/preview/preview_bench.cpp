// The live preview, measured through the bridge on a recording shell with the engine on
// lavapipe: edit-to-pixel latency (an edit sent with command_execute until the JPEG showing it
// comes back from preview_frame: median and 99th percentile), frames shown per second while the
// project plays, the drawing time per shown frame by stage, and whether the sound (ALSA's file
// device, made here) had a gap. At 640x360 and 1280x720. Run it by hand: not a test.
//
// The reference, measured in the same run at the same size: the engine's own still render of
// the same edits (a renderer made once, `render_rgba` of the edited project at 0 s and the JPEG
// encoding), the least work one changed picture needs without the preview's road around it.
// Edit-to-pixel and playback are quoted as ratios against it.
//
//   quillmont_preview_bench [edits=40] [play-seconds=5]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "front/dispatch.hpp"
#include "preview/preview_test_support.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "secrets/secret_store.hpp"
#include "services/preview_slot.hpp"
#include "shell/recording_shell.hpp"
#include "state/app_state.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qm_desktop;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

int run(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) line += "'" + a + "' ";
  return std::system(line.c_str());
}

// The colour of the top-left pixel.
bool corner(const std::string& jpeg, int rgb[3]) {
  const auto picture = qm_engine::preview::testing::decode_jpeg(jpeg);
  if (picture.pixels.size() < 3) return false;
  std::copy(picture.pixels.begin(), picture.pixels.begin() + 3, rgb);
  return true;
}

struct Frame {
  std::uint64_t sequence = 0;
  std::string jpeg;
};

struct Program {
  fs::path root;
  shell::RecordingShell shell;
  std::unique_ptr<app::App> app;

  Program() {
    char pattern[] = "/tmp/qm-preview-bench-XXXXXX";
    root = ::mkdtemp(pattern);
  }
  ~Program() {
    app.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  app::IpcReply call(const std::string& name, json args) {
    return *app::call_command(*app, app::IpcCall{name, std::move(args), "main"});
  }
  std::optional<Frame> poll(std::uint64_t after) {
    auto r = call("preview_frame", {{"after", after}});
    if (!r.ok || !r.bytes || r.bytes->bytes.size() < 12) return std::nullopt;
    const std::string& b = r.bytes->bytes;
    Frame f;
    for (int i = 7; i >= 0; --i) f.sequence = (f.sequence << 8) | static_cast<unsigned char>(b[i]);
    f.jpeg = b.substr(12);
    return f;
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::ranges::sort(v);
  return v[static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
}

}  // namespace

int main(int argc, char** argv) {
  const int edits = argc > 1 ? std::atoi(argv[1]) : 40;
  const double play_seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);

  Program prog;
  // The sound device is a file: the recording shows whether the sound ever stopped.
  const fs::path heard = prog.root / "heard.raw";
  std::ofstream(prog.root / ".asoundrc")
      << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << heard.native()
      << "\"\n  format \"raw\"\n}\n";
  setenv("HOME", prog.root.c_str(), 1);

  // The end-to-end project: 1280x720 footage, a title over it and a steady tone under it.
  const fs::path footage = prog.root / "footage.mkv";
  if (run({"ffmpeg",
           "-v",
           "error",
           "-f",
           "lavfi",
           "-i",
           "testsrc2=s=1280x720:r=30:d=10",
           "-f",
           "lavfi",
           "-i",
           "sine=f=440:r=48000:d=10",
           "-c:v",
           "libx264",
           "-preset",
           "ultrafast",
           "-pix_fmt",
           "yuv420p",
           "-c:a",
           "pcm_s16le",
           "-y",
           footage.native()}) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the footage\n");
    return 1;
  }
  prog.app = std::make_unique<app::App>(prog.shell, app::options_in(prog.root));
  std::string video_id;
  {
    namespace clip = qm_core::model::clip;
    auto p = qm_core::model::project::new_project("Preview bench");
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = footage.native();
    m.kind = qm_core::model::media::MediaKind::video;
    m.width = 1280;
    m.height = 720;
    m.duration = qm_core::Time::from_ms(10000);
    m.has_audio = true;
    p.media.push_back(m);
    auto v = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                              qm_core::Time{0}, qm_core::Time::from_ms(10000));
    v.media_id = m.id;
    video_id = v.id.to_string();
    p.timeline.clips.push_back(v);
    auto opened =
        prog.app->state().open_document(qm_core::edit::Document(std::move(p)), std::nullopt);
    if (!opened) {
      std::fprintf(stderr, "the project did not open\n");
      return 1;
    }
  }
  prog.call("command_execute",
            {{"call", {{"command", "project_set_background"}, {"args", {{"color", "#ff0000"}}}}}});
  prog.call(
      "command_execute",
      {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "Preview"}, {"start", 0}}}}}});

  for (const auto& [w, h] : {std::pair{640, 360}, std::pair{1280, 720}}) {
    prog.call("preview_detach", json::object());
    prog.call("preview_attach", {{"rect", {{"x", 0}, {"y", 0}, {"width", w}, {"height", h}}},
                                 {"maxSize", {1280, 720}},
                                 {"timeUs", 0}});
    std::uint64_t after = 0;
    for (int i = 0; i < 20; ++i)
      if (auto f = prog.poll(after)) {
        after = f->sequence;
        break;
      }

    // Edit to pixel: the footage clip's opacity goes 0 <-> 1 over a red background; the frame
    // counts once its corner has changed colour.
    std::vector<double> latency;
    int missed = 0;
    int last[3] = {0, 0, 0};
    if (auto f = prog.poll(0)) corner(f->jpeg, last);
    for (int i = 0; i < edits; ++i) {
      const auto from = Clock::now();
      const auto edited = prog.call(
          "command_execute",
          {{"call",
            {{"command", "clip_modify"},
             {"args",
              {{"clip_ids", json::array({video_id})}, {"opacity", i % 2 == 0 ? 0.0 : 1.0}}}}}});
      if (!edited.ok) {
        std::fprintf(stderr, "the edit was refused: %s\n", edited.value.dump().c_str());
        return 1;
      }
      bool seen = false;
      while (!seen && Clock::now() - from < std::chrono::seconds(3)) {
        auto f = prog.poll(after);
        if (!f) continue;
        after = f->sequence;
        int rgb[3];
        if (corner(f->jpeg, rgb) &&
            std::abs(rgb[0] - last[0]) + std::abs(rgb[1] - last[1]) + std::abs(rgb[2] - last[2]) >
                90) {
          seen = true;
          std::copy(rgb, rgb + 3, last);
        }
      }
      if (!seen)
        ++missed;
      else
        latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
    }

    // Playback.
    const auto before = prog.app->preview().stats().value_or(qm_engine::preview::StreamStats{});
    prog.call("preview_seek", {{"timeUs", 0}});
    prog.call("preview_play", {{"playing", true}});
    const auto start = Clock::now();
    int shown = 0;
    while (Clock::now() - start < std::chrono::duration<double>(play_seconds))
      if (auto f = prog.poll(after)) {
        after = f->sequence;
        ++shown;
      }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    prog.call("preview_play", {{"playing", false}});
    const auto stats = prog.app->preview().stats().value_or(qm_engine::preview::StreamStats{});
    prog.call("preview_detach", json::object());

    const double drawn =
        static_cast<double>(stats.frames - before.frames + stats.dropped - before.dropped);
    const auto per = [&](double now, double was) {
      return drawn > 0 ? 1000.0 * (now - was) / drawn : 0.0;
    };

    // The recording: the tone never stops for a millisecond.
    std::vector<float> samples;
    {
      std::ifstream raw(heard, std::ios::binary);
      raw.seekg(0, std::ios::end);
      samples.resize(static_cast<std::size_t>(raw.tellg()) / sizeof(float));
      raw.seekg(0);
      raw.read(reinterpret_cast<char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    // The device plays from its opening to the end of the stream: silence before the play's
    // first sound and after the pause is the device idling, not a gap.
    std::size_t first_sound = 0, last_sound = 0;
    for (std::size_t i = 0; i < samples.size(); i += 2)
      if (std::abs(samples[i]) >= 0.005f) {
        if (first_sound == 0) first_sound = i;
        last_sound = i;
      }
    std::size_t quiet = 0, longest = 0;
    for (std::size_t i = first_sound; i < last_sound; i += 2) {
      quiet = std::abs(samples[i]) < 0.005f ? quiet + 1 : 0;
      longest = std::max(longest, quiet);
    }

    // The reference: the same edits drawn as stills, one renderer kept, each picture rendered
    // and encoded as the preview encodes it.
    std::vector<double> still_ms;
    {
      auto still = qm_engine::export_::FrameRenderer::create(static_cast<std::uint32_t>(w),
                                                             static_cast<std::uint32_t>(h));
      if (!still) {
        std::fprintf(stderr, "the still renderer could not be made\n");
        return 1;
      }
      auto project = [&] {
        auto doc = prog.app->state().lock_document();
        return doc->project();
      }();
      (void)still->render_rgba(project, 0);  // its first draw builds the pipelines
      for (int i = 0; i < edits; ++i) {
        for (auto& c : project.timeline.clips)
          if (c.id.to_string() == video_id) c.transform.opacity = i % 2 == 0 ? 0.0f : 1.0f;
        const auto from = Clock::now();
        auto rgba = still->render_rgba(project, 0);
        if (!rgba) {
          std::fprintf(stderr, "the still render failed\n");
          return 1;
        }
        auto jpeg = qm_engine::preview::encode_jpeg(*rgba, static_cast<std::uint32_t>(w),
                                                    static_cast<std::uint32_t>(h), 85, 0);
        if (!jpeg) {
          std::fprintf(stderr, "the JPEG encoding failed: %s\n", jpeg.error().c_str());
          return 1;
        }
        still_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
      }
    }
    const double still_median = percentile(still_ms, 0.5);

    std::printf("%dx%d\n", w, h);
    std::printf("  edit-to-pixel: median %.1f ms, p99 %.1f ms (%zu edits, %d not seen in 3 s)\n",
                percentile(latency, 0.5), percentile(latency, 0.99), latency.size(), missed);
    std::printf("  reference, still render + JPEG of the same edits: median %.1f ms, p99 %.1f ms\n",
                still_median, percentile(still_ms, 0.99));
    std::printf("  edit-to-pixel / reference: median %.2fx\n",
                still_median > 0 ? percentile(latency, 0.5) / still_median : 0.0);
    std::printf(
        "  playback: %.1f frames shown per second over %.1f s (%d shown, %llu drawn and dropped)\n",
        shown / elapsed, elapsed, shown,
        static_cast<unsigned long long>(stats.dropped - before.dropped));
    std::printf("  playback / reference rate (%.1f stills a second): %.2fx\n",
                still_median > 0 ? 1000.0 / still_median : 0.0,
                still_median > 0 ? (shown / elapsed) / (1000.0 / still_median) : 0.0);
    std::printf(
        "  per drawn frame: scene %.2f ms, render %.2f ms, read-back %.2f ms, JPEG %.2f ms\n",
        per(stats.stages.scene, before.stages.scene),
        per(stats.stages.render, before.stages.render),
        per(stats.stages.readback, before.stages.readback),
        per(stats.stages.jpeg, before.stages.jpeg));
    std::printf("  sound: %.2f s heard, longest silence %.2f ms%s\n",
                static_cast<double>(last_sound - first_sound) / 2 / 48000.0, longest / 48.0,
                longest < 48 ? " (no gap)" : " (GAP)");
  }
  return 0;
}
