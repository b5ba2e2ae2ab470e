// A scratch project for recipe builds: a title, a short video and a picture made by the ffmpeg
// program during the run, read back with ffprobe and placed through clip_add_from_media.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "support/clip_fixtures.hpp"

namespace qm_test::recipe_media {

namespace fs = std::filesystem;
using qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia;
using namespace qm_test::clips;

inline std::string run_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// The file made once and shared by the test processes: each writes under a name of its own and
// renames it into place, so a reader never sees a half-written file.
inline std::optional<fs::path> made_file(const std::string& name, const std::string& ffmpeg_input) {
  const char* root = std::getenv("QM_TEST_WORK_DIR");
  const fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) / "recipe_media";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path path = dir / name;
  if (fs::exists(path)) return path;
  const fs::path part = dir / (std::to_string(::getpid()) + "." + name);
  const std::string cmd = "ffmpeg -v error -y " + ffmpeg_input + " '" + part.string() + "'";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  fs::rename(part, path, ec);
  if (ec) return std::nullopt;
  return path;
}

// Width, height and length (s) as ffprobe reads them.
struct Probed {
  std::uint32_t width = 0, height = 0;
  double seconds = 0;
};

// "key=value" lines of ffprobe's default form.
inline Probed parse_probe(const std::string& out) {
  Probed p;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "width") p.width = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "height") p.height = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "duration") p.seconds = std::stod(value);
  }
  return p;
}

// ffprobe runs once per file; its answer is kept beside the file for the other processes.
inline std::optional<Probed> probe(const fs::path& path, bool timed) {
  const fs::path kept = path.string() + ".probe";
  std::string out;
  if (std::ifstream in(kept); in) {
    out.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    out = run_output("ffprobe -v error -select_streams v:0 -show_entries stream=width,height" +
                     std::string(timed ? " -show_entries format=duration" : "") +
                     " -of default=noprint_wrappers=1 '" + path.string() + "'");
  }
  const Probed p = parse_probe(out);
  if (p.width == 0 || p.height == 0 || (timed && !(p.seconds > 0))) return std::nullopt;
  if (!fs::exists(kept)) {
    const fs::path part = path.string() + "." + std::to_string(::getpid()) + ".probe";
    std::ofstream(part) << out;
    std::error_code ec;
    fs::rename(part, kept, ec);
  }
  return p;
}

inline std::optional<MediaRef> media_item(int n, MediaKind kind, const std::string& name,
                                          const std::string& ffmpeg_input) {
  const auto path = made_file(name, ffmpeg_input);
  if (!path) return std::nullopt;
  const auto p = probe(*path, kind == MediaKind::video);
  if (!p) return std::nullopt;
  MediaRef m = media(n, kind, std::nullopt);
  m.path = path->string();
  m.width = p->width;
  m.height = p->height;
  if (kind == MediaKind::video) m.duration = secs(p->seconds);
  return m;
}

constexpr int video_media = 501;
constexpr int picture_media = 502;

// A title (clip 1, 0-2 s), an 8 s video on the screen track from 0 s and a picture on the
// images track from 0 s for 8 s; none when ffmpeg or ffprobe can't make or read the files.
inline std::optional<Project> scratch_project() {
  const auto video = media_item(video_media, MediaKind::video, "testsrc_8s.mp4",
                                "-f lavfi -i testsrc2=size=192x108:rate=5:duration=8 "
                                "-pix_fmt yuv420p -c:v mpeg4");
  const auto picture = media_item(picture_media, MediaKind::image, "swatch.png",
                                  "-f lavfi -i color=c=0x3366cc:size=96x64 -frames:v 1");
  if (!video || !picture) return std::nullopt;
  Project p = project({title(1, 0, 2)}, {*video, *picture});
  ClipAddFromMedia v;
  v.media_id = video->id;
  v.track = TrackKind::Screen;
  ClipAddFromMedia still =
      ClipAddFromMedia::picture(picture->id, {}, secs(8), 0, 0.6f, 0.1f, 0.3f, 0.3f);
  for (const ClipAddFromMedia& a : {v, still}) {
    const auto changes = qm_core::commands::clip::clip_add_from_media::run(p, a);
    if (!changes) return std::nullopt;
    p = applied(p, *changes);
  }
  return p;
}

// The person cut out of the video and the picture (each its own file as the matte) and a face
// found every quarter second, drifting right and growing a little.
inline void give_person(Project& p) {
  for (auto& m : p.media) {
    if (m.kind != MediaKind::video && m.kind != MediaKind::image) continue;
    m.matte = m.path;
    m.faces.clear();
    for (int k = 0; k <= 32; ++k) {
      const float t = 0.25f * static_cast<float>(k);
      m.faces.push_back({t, 0.45f + 0.005f * t, 0.35f, 0.12f, 0.22f + 0.002f * t});
    }
  }
}

}  // namespace qm_test::recipe_media
