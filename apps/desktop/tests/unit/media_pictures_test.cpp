// Thumbnails and sound outlines of imported media, checked against ffmpeg: the thumbnail is
// the frame ffmpeg decodes at the same moment (PSNR), the outline's peaks are what ffmpeg's
// astats measures over the same stretches, and both are announced and cached.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "commands/media/media_pictures.hpp"
#include "qm/core/folders.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;
namespace fs = std::filesystem;

void ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(testing::run_child(argv).status, 0);
}

// What ffmpeg prints on its standard error, through a shell-free child: the filter reports.
std::string ffmpeg_report(const std::vector<std::string>& args) {
  const fs::path log =
      fs::temp_directory_path() / ("qm-ffmpeg-" + std::to_string(::getpid()) + ".log");
  std::vector<std::string> argv = {"sh",     "-c",       "exec \"$0\" \"$@\" 2>\"$QM_LOG\"",
                                   "ffmpeg", "-nostdin", "-hide_banner"};
  argv.insert(argv.end(), args.begin(), args.end());
  ::setenv("QM_LOG", log.c_str(), 1);
  testing::run_child(argv);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  fs::remove(log);
  return text;
}

double psnr(const fs::path& a, const fs::path& b) {
  const auto text =
      ffmpeg_report({"-i", a.string(), "-i", b.string(), "-lavfi", "psnr", "-f", "null", "-"});
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(R"(average:(inf|[0-9.]+))"))) return -1;
  return m[1] == "inf" ? 1e9 : std::stod(m[1]);
}

// ffmpeg's own peak of the stretch [from, to) seconds, as a fraction of full scale, of the sound
// as the editor plays it: stereo at 48 kHz (a mono file spread over both sides at -3 dB each).
double astats_peak(const fs::path& file, double from, double to) {
  const auto text =
      ffmpeg_report({"-i", file.string(), "-af",
                     "aformat=sample_fmts=flt:sample_rates=48000:channel_layouts=stereo,atrim=" +
                         std::to_string(from) + ":" + std::to_string(to) + ",astats",
                     "-f", "null", "-"});
  // The overall block comes last.
  double db = -1000;
  const std::regex peak(R"(Peak level dB: (-?[0-9.]+|-inf))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), peak); it != std::sregex_iterator();
       ++it)
    db = (*it)[1] == "-inf" ? -1000 : std::stod((*it)[1]);
  return std::pow(10.0, db / 20.0);
}

struct MediaPicturesTest : ::testing::Test {
  void SetUp() override {
    t.ok("project_new", {{"title", "Pictures"}});
    media = t.dir.path() / "media";
    fs::create_directories(media);
  }
  json project() { return t.ok("project_get"); }
  // The payloads of one event so far, by media id.
  std::map<std::string, json> events(const std::string& name) {
    std::map<std::string, json> out;
    for (const auto& e : t.shell.events())
      if (e.name == name) out[e.payload["media_id"].get<std::string>()] = e.payload;
    return out;
  }
  void wait_for(const std::string& name, std::size_t n) {
    ASSERT_TRUE(testing::eventually(
        std::to_string(n) + " \"" + name + "\" events", [&] { return events(name).size() >= n; },
        std::chrono::seconds(30)));
  }
  TestApp t;
  fs::path media;
};

TEST_F(MediaPicturesTest, ThumbnailsAndOutlinesMatchFfmpeg) {
  // A 3 s video with sound whose loudness steps from 0.2 to 0.8 of full scale at 1.5 s, a
  // picture and a sound file.
  const auto video = media / "clip.mov";
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=10:duration=3", "-f", "lavfi", "-i",
          "aevalsrc='if(lt(t,1.5),0.2,0.8)*sin(2*PI*440*t)':s=48000:d=3", "-pix_fmt", "yuv420p",
          // Tagged, so ffmpeg's reference frames use the same colour matrix as the thumbnails.
          "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a",
          "pcm_s16le", "-shortest", video.string()});
  const auto still = media / "still.png";
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", still.string()});
  const auto tone = media / "tone.wav";
  ffmpeg({"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*220*t)':s=48000:d=20", tone.string()});

  t.ok("media_import_files", {{"paths", {video.string(), still.string(), tone.string()}}});
  const auto items = project()["media"];
  ASSERT_EQ(items.size(), 3u);
  const std::string vid = items[0]["id"], pic = items[1]["id"], snd = items[2]["id"];
  wait_for("media:thumbnail", 2);
  wait_for("media:waveform", 2);

  const auto thumbs = events("media:thumbnail");
  EXPECT_FALSE(thumbs.contains(snd));
  // A picture is its own thumbnail; nothing is written for it.
  EXPECT_EQ(thumbs.at(pic)["path"], still.string());
  const auto folder = qm_core::folders::cache_dir() / "thumbs";
  EXPECT_FALSE(fs::exists(folder / (pic + ".jpg")));
  // The video's is the frame at a tenth of its length (0.3 s), at most 640 wide.
  const fs::path jpg = thumbs.at(vid)["path"].get<std::string>();
  EXPECT_EQ(jpg, folder / (vid + ".jpg"));
  const auto reference = t.dir.path() / "reference.png";
  ffmpeg({"-ss", "0.3", "-i", video.string(), "-frames:v", "1", "-vf", "scale=640:360:flags=area",
          reference.string()});
  EXPECT_GE(psnr(jpg, reference), 30.0);
  // The frame before it is another picture: the match is not a test card's sameness.
  const auto before = t.dir.path() / "before.png";
  ffmpeg({"-ss", "0.1", "-i", video.string(), "-frames:v", "1", "-vf", "scale=640:360:flags=area",
          before.string()});
  EXPECT_LT(psnr(jpg, before), psnr(jpg, reference));

  // Outlines: 100 peaks a second, at least 400; each step's level the square root of the peak
  // astats measures.
  const auto waves = events("media:waveform");
  EXPECT_FALSE(waves.contains(pic));
  const auto vpeaks = waves.at(vid)["peaks"].get<std::vector<int>>();
  ASSERT_EQ(vpeaks.size(), 400u);
  const auto tpeaks = waves.at(snd)["peaks"].get<std::vector<int>>();
  ASSERT_EQ(tpeaks.size(), 2000u);
  struct Stretch {
    fs::path file;
    const std::vector<int>* peaks;
    double seconds, from, to;
  };
  for (const auto& s : std::vector<Stretch>{{video, &vpeaks, 3, 0.1, 1.4},
                                            {video, &vpeaks, 3, 1.6, 2.9},
                                            {tone, &tpeaks, 20, 2, 18}}) {
    const double expected = std::sqrt(astats_peak(s.file, s.from, s.to)) * 255;
    const auto n = static_cast<double>(s.peaks->size());
    for (auto i = static_cast<std::size_t>(s.from / s.seconds * n);
         i < static_cast<std::size_t>(s.to / s.seconds * n); ++i)
      ASSERT_NEAR((*s.peaks)[i], expected, 3.0) << s.file << " peak " << i;
  }

  // Cached: the commands answer the same files and peaks, and start no work again.
  const auto listed = t.ok("media_thumbnails");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["media_id"], vid);
  EXPECT_EQ(listed[0]["path"], jpg.string());
  const auto outlines = t.ok("media_waveforms");
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0]["peaks"].get<std::vector<int>>(), vpeaks);
  EXPECT_EQ(fs::file_size(folder / (vid + ".peaks")), 400u);

  // Clearing frees exactly the files it wrote.
  const auto bytes = fs::file_size(jpg) + fs::file_size(folder / (vid + ".peaks")) +
                     fs::file_size(folder / (snd + ".peaks"));
  EXPECT_EQ(t.ok("media_clear_thumbnails").get<std::uint64_t>(), bytes);
  EXPECT_EQ(t.ok("media_clear_thumbnails").get<std::uint64_t>(), 0u);
  EXPECT_TRUE(t.ok("media_waveforms").empty());
}

TEST(MediaPictures, OutlineLengthFollowsTheDuration) {
  struct Case {
    std::optional<std::int64_t> us;
    std::size_t n;
  };
  for (const auto& c : std::vector<Case>{{30'000'000, 3000},
                                         {2'000'000, 400},
                                         {3'600'000'000, 200'000},
                                         {std::nullopt, 1000},
                                         {12'345'678, 1234}}) {
    qm_core::model::media::MediaRef m;
    if (c.us) m.duration = qm_core::Time{*c.us};
    EXPECT_EQ(commands::waveform_length(m), c.n) << (c.us ? *c.us : -1);
  }
}

}  // namespace
}  // namespace qm_desktop
