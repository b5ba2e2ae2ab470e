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
#include <optional>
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
  base::IpcReply call(const std::string& name, json args) {
    return *front::call_command(*app, base::IpcCall{name, std::move(args), "main"});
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

// The end-to-end project's footage: 1280x720, ten seconds, with a steady tone.
bool make_footage(const fs::path& footage) {
  return run({"ffmpeg",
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
              footage.native()}) == 0;
}

// The project opened: the footage, a red background and a title over it. The footage clip's id,
// none when the project did not open.
std::optional<std::string> open_project(Program& prog, const fs::path& footage) {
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
      return std::nullopt;
    }
  }
  prog.call("command_execute",
            {{"call", {{"command", "project_set_background"}, {"args", {{"color", "#ff0000"}}}}}});
  prog.call(
      "command_execute",
      {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "Preview"}, {"start", 0}}}}}});
  return video_id;
}

// The preview attached at w x h; the sequence of its first frame (0 when none came).
std::uint64_t attach(Program& prog, int w, int h) {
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
  return after;
}

struct EditTimes {
  std::vector<double> latency;  // ms, of the edits whose frame was seen
  int missed = 0;
};

// Edit to pixel: the footage clip's opacity goes 0 <-> 1 over a red background; the frame
// counts once its corner has changed colour. None when an edit was refused.
std::optional<EditTimes> measure_edits(Program& prog, const std::string& video_id, int edits,
                                       std::uint64_t& after) {
  EditTimes out;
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
      return std::nullopt;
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
      ++out.missed;
    else
      out.latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
  }
  return out;
}

struct Playback {
  int shown = 0;
  double elapsed = 0;  // s
  qm_engine::preview::StreamStats before, stats;
};

// Playback: the frames shown while the project plays for `seconds`, and the stream's counts
// before and after.
Playback measure_playback(Program& prog, double seconds, std::uint64_t& after) {
  Playback out;
  out.before = prog.app->preview().stats().value_or(qm_engine::preview::StreamStats{});
  prog.call("preview_seek", {{"timeUs", 0}});
  prog.call("preview_play", {{"playing", true}});
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::duration<double>(seconds))
    if (auto f = prog.poll(after)) {
      after = f->sequence;
      ++out.shown;
    }
  out.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  prog.call("preview_play", {{"playing", false}});
  out.stats = prog.app->preview().stats().value_or(qm_engine::preview::StreamStats{});
  prog.call("preview_detach", json::object());
  return out;
}

struct Heard {
  std::size_t first_sound = 0, last_sound = 0;  // sample indices, left channel
  std::size_t longest = 0;                      // the longest silence between them, in frames
};

// The recording: the tone never stops for a millisecond.
Heard listen(const fs::path& heard) {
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
  Heard out;
  for (std::size_t i = 0; i < samples.size(); i += 2)
    if (std::abs(samples[i]) >= 0.005f) {
      if (out.first_sound == 0) out.first_sound = i;
      out.last_sound = i;
    }
  std::size_t quiet = 0;
  for (std::size_t i = out.first_sound; i < out.last_sound; i += 2) {
    quiet = std::abs(samples[i]) < 0.005f ? quiet + 1 : 0;
    out.longest = std::max(out.longest, quiet);
  }
  return out;
}

// The reference: the same edits drawn as stills, one renderer kept, each picture rendered and
// encoded as the preview encodes it; ms each. None when a still could not be made.
std::optional<std::vector<double>> still_times(Program& prog, int w, int h,
                                               const std::string& video_id, int edits) {
  std::vector<double> still_ms;
  auto still = qm_engine::export_::FrameRenderer::create(static_cast<std::uint32_t>(w),
                                                         static_cast<std::uint32_t>(h));
  if (!still) {
    std::fprintf(stderr, "the still renderer could not be made\n");
    return std::nullopt;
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
      return std::nullopt;
    }
    auto jpeg = qm_engine::preview::encode_jpeg(*rgba, static_cast<std::uint32_t>(w),
                                                static_cast<std::uint32_t>(h), 85, 0);
    if (!jpeg) {
      std::fprintf(stderr, "the JPEG encoding failed: %s\n", jpeg.error().c_str());
      return std::nullopt;
    }
    still_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
  }
  return still_ms;
}

void print_size(int w, int h, const EditTimes& edits, const std::vector<double>& still_ms,
                const Playback& play, const Heard& heard) {
  const double still_median = percentile(still_ms, 0.5);
  const auto& latency = edits.latency;
  const auto& stats = play.stats;
  const auto& before = play.before;
  const double drawn =
      static_cast<double>(stats.frames - before.frames + stats.dropped - before.dropped);
  const auto per = [&](double now, double was) {
    return drawn > 0 ? 1000.0 * (now - was) / drawn : 0.0;
  };
  const int shown = play.shown;
  const double elapsed = play.elapsed;
  std::printf("%dx%d\n", w, h);
  std::printf("  edit-to-pixel: median %.1f ms, p99 %.1f ms (%zu edits, %d not seen in 3 s)\n",
              percentile(latency, 0.5), percentile(latency, 0.99), latency.size(), edits.missed);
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
  std::printf("  per drawn frame: scene %.2f ms, render %.2f ms, read-back %.2f ms, JPEG %.2f ms\n",
              per(stats.stages.scene, before.stages.scene),
              per(stats.stages.render, before.stages.render),
              per(stats.stages.readback, before.stages.readback),
              per(stats.stages.jpeg, before.stages.jpeg));
  std::printf("  sound: %.2f s heard, longest silence %.2f ms%s\n",
              static_cast<double>(heard.last_sound - heard.first_sound) / 2 / 48000.0,
              heard.longest / 48.0, heard.longest < 48 ? " (no gap)" : " (GAP)");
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

  const fs::path footage = prog.root / "footage.mkv";
  if (!make_footage(footage)) {
    std::fprintf(stderr, "ffmpeg could not make the footage\n");
    return 1;
  }
  prog.app = std::make_unique<app::App>(prog.shell, app::options_in(prog.root));
  const auto video_id = open_project(prog, footage);
  if (!video_id) return 1;

  for (const auto& [w, h] : {std::pair{640, 360}, std::pair{1280, 720}}) {
    std::uint64_t after = attach(prog, w, h);
    const auto edited = measure_edits(prog, *video_id, edits, after);
    if (!edited) return 1;
    const Playback play = measure_playback(prog, play_seconds, after);
    const Heard sound = listen(heard);
    const auto still_ms = still_times(prog, w, h, *video_id, edits);
    if (!still_ms) return 1;
    print_size(w, h, *edited, *still_ms, play, sound);
  }
  return 0;
}
