// The code-layer frame cache: the look-ahead queues the next six frames once, decoded frames are
// ffmpeg's own and are taken once, frames that repeat the one before them are the picture of their
// run's first, at most 24 stay and at most six readers stay open, and PNG
// frames load as 8-bit RGBA within their size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "compositor/references.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "qm/engine/code/frame_holds.hpp"
#include "qm/engine/encode/webm_join.hpp"
#include "qm/engine/encode/webm_alpha.hpp"

namespace qm_engine::code {
namespace {

namespace fs = std::filesystem;
namespace ref = qm_engine::compositor::testing;

constexpr std::uint32_t kW = 32, kH = 18;

// A see-through frames video as code layers have it: frame i flat with red 8·i, green 255 − 8·i,
// and alpha 255 in the left half, 96 in the right.
// `first` numbers its first frame (a run of a layer's frames drawn on its own).
fs::path frames_video(const fs::path& folder, std::uint32_t frames, std::uint32_t first = 0,
                      const std::string& name = "frames.webm") {
  fs::create_directories(folder);
  const fs::path file = folder / name;
  auto w = encode::alpha::AlphaVideoWriter::open(file.string(), kW, kH, 10, true);
  EXPECT_TRUE(w);
  for (std::uint32_t f = first; f < first + frames; ++f) {
    std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        std::uint8_t* p = rgba.data() + (std::size_t(y) * kW + x) * 4;
        p[0] = std::uint8_t(8 * f);
        p[1] = std::uint8_t(255 - 8 * f);
        p[3] = x < kW / 2 ? 255 : 96;
      }
    EXPECT_TRUE(w->write_rgba_frame(rgba));
  }
  EXPECT_TRUE(std::move(*w).finish());
  return file;
}

// ffmpeg's decode of frame `n` (libvpx, which reads the alpha channel) as straight RGBA.
std::vector<std::uint8_t> ffmpeg_decode(const fs::path& video, std::uint32_t n,
                                        const fs::path& dir) {
  const fs::path out = dir / ("ref-" + std::to_string(n) + ".rgba");
  EXPECT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-c:v", "libvpx-vp9", "-i", video.string(),
                        "-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1",
                        "-pix_fmt", "rgba", "-f", "rawvideo", out.string()}));
  return ref::read_file(out);
}

void expect_near(const Frame& got, const std::vector<std::uint8_t>& want) {
  ASSERT_EQ(got.width, kW);
  ASSERT_EQ(got.height, kH);
  ASSERT_EQ(got.pixels.size(), want.size());
  int worst = 0;
  for (std::size_t i = 0; i < want.size(); ++i)
    worst = std::max(worst, std::abs(int(got.pixels[i]) - int(want[i])));
  EXPECT_LE(worst, 3);
}

struct Recorded {
  std::vector<FrameJob> jobs;
  bool refuse = false;
  CodeFrames frames{[this](FrameJob j) {
    if (refuse) return false;
    jobs.push_back(std::move(j));
    return true;
  }};
};

// A large see-through frame (converted in bands) against ffmpeg's conversion of it, colour and
// alpha, the video made by ffmpeg.
TEST(CodeFrameCache, LargeFramesMatchFfmpegsConversion) {
  const fs::path dir = ref::work_dir();
  const fs::path folder = dir / "code" / "00000000000000a1";
  fs::create_directories(folder);
  const fs::path video = folder / "frames.webm";
  ASSERT_TRUE(ref::run({"ffmpeg",
                        "-v",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "testsrc2=s=640x360:r=10:d=0.3,format=yuva420p,"
                        "geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='255*X/W'",
                        "-c:v",
                        "libvpx-vp9",
                        "-pix_fmt",
                        "yuva420p",
                        "-colorspace",
                        "bt709",
                        "-color_primaries",
                        "bt709",
                        "-color_trc",
                        "bt709",
                        "-color_range",
                        "tv",
                        video.string()}));
  Recorded r;
  const auto got = r.frames.frame(frames_key(video.string(), 1));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->width, 640u);
  ASSERT_EQ(got->height, 360u);
  // ffmpeg's exact conversion: BT.709 limited range, each pixel with the chroma of its block.
  const fs::path out = dir / "ref-large.rgba";
  ASSERT_TRUE(
      ref::run({"ffmpeg", "-v", "error", "-y", "-c:v", "libvpx-vp9", "-i", video.string(), "-vf",
                "select=eq(n\\,1),scale=in_color_matrix=bt709:in_range=tv:"
                "flags=neighbor+accurate_rnd+full_chroma_int",
                "-frames:v", "1", "-pix_fmt", "rgba", "-f", "rawvideo", out.string()}));
  const auto want = ref::read_file(out);
  ASSERT_EQ(got->pixels.size(), want.size());
  int worst = 0, worst_alpha = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    int& w = i % 4 == 3 ? worst_alpha : worst;
    w = std::max(w, std::abs(int(got->pixels[i]) - int(want[i])));
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(worst_alpha, 0);
}

TEST(CodeFrameCache, TheLookAheadQueuesTheNextSixFramesOnce) {
  const fs::path cache = ref::work_dir() / "code";
  const fs::path video = frames_video(cache / "0123456789abcdef", 20);
  const std::string v = video.string();
  Recorded r;
  r.frames.look_ahead(frames_key(v, 10), cache);
  ASSERT_EQ(r.jobs, (std::vector<FrameJob>{FramesJob{v, 11, 16}}));
  for (std::uint32_t i = 11; i <= 16; ++i) EXPECT_TRUE(r.frames.pending(frames_key(v, i))) << i;
  EXPECT_FALSE(r.frames.pending(frames_key(v, 17)));
  r.frames.look_ahead(frames_key(v, 10), cache);
  r.frames.look_ahead(v + "#+10", cache);
  EXPECT_EQ(r.jobs.size(), 1u) << "asking again queues nothing";

  // With 11 and 12 decoded already, the job starts at 13 and only 13 … 16 wait.
  Recorded two;
  two.frames.fill(v, 11, 12);
  EXPECT_TRUE(two.frames.cached(frames_key(v, 11)));
  EXPECT_FALSE(two.frames.pending(frames_key(v, 11)));
  two.frames.look_ahead(frames_key(v, 10), cache);
  ASSERT_EQ(two.jobs, (std::vector<FrameJob>{FramesJob{v, 13, 16}}));
  EXPECT_FALSE(two.frames.pending(frames_key(v, 12)));
  EXPECT_TRUE(two.frames.pending(frames_key(v, 13)));

  // Keys that aren't frames of the code cache are never looked ahead, and a queue with no
  // worker left marks nothing.
  Recorded other;
  const fs::path elsewhere = ref::work_dir() / "elsewhere";
  for (const std::string& key :
       {(elsewhere / "frames.webm").string() + "#3", v + "#x", v, (cache / "notes.txt").string(),
        (cache / ".." / "elsewhere" / "frames.webm").string() + "#3"})
    other.frames.look_ahead(key, cache);
  EXPECT_TRUE(other.jobs.empty());
  other.refuse = true;
  other.frames.look_ahead(frames_key(v, 1), cache);
  EXPECT_FALSE(other.frames.pending(frames_key(v, 2)));
}

TEST(CodeFrameCache, PicturesAheadThatExistAreQueued) {
  const fs::path cache = ref::work_dir() / "code";
  const fs::path job = cache / "fedcba9876543210";
  fs::create_directories(job);
  for (const char* name : {"00008.png", "00010.png", "00013.png", "00014.png", "cover.png"})
    std::ofstream(job / name) << "x";
  Recorded r;
  r.frames.look_ahead((job / "00007.png").string(), cache);
  EXPECT_EQ(r.jobs, (std::vector<FrameJob>{PictureJob{(job / "00008.png").string()},
                                           PictureJob{(job / "00010.png").string()},
                                           PictureJob{(job / "00013.png").string()}}));
  EXPECT_TRUE(r.frames.pending((job / "00010.png").string()));
  r.jobs.clear();
  for (const fs::path& key : {job / "cover.png", job / "00007.PNG", ref::work_dir() / "00007.png"})
    r.frames.look_ahead(key.string(), cache);
  EXPECT_TRUE(r.jobs.empty());
  // A picture that fails to load leaves the pending set, so it may be asked for again.
  r.frames.run(PictureJob{(job / "00010.png").string()});
  EXPECT_FALSE(r.frames.pending((job / "00010.png").string()));
  EXPECT_FALSE(r.frames.cached((job / "00010.png").string()));
}

TEST(CodeFrameCache, FramesAreFfmpegsAndAreTakenOnce) {
  const fs::path dir = ref::work_dir();
  const fs::path video = frames_video(dir / "code" / "0000000000000001", 30);
  const std::string v = video.string();
  Recorded r;
  // Decoded now, forwards and then backwards.
  for (std::uint32_t n : {5u, 9u, 2u}) {
    SCOPED_TRACE(n);
    const auto got = r.frames.frame(frames_key(v, n));
    ASSERT_TRUE(got);
    expect_near(*got, ffmpeg_decode(video, n, dir));
  }
  // A job's frames wait in the cache until taken, once.
  r.frames.run(FramesJob{v, 6, 8});
  for (std::uint32_t n : {6u, 7u, 8u}) EXPECT_TRUE(r.frames.cached(frames_key(v, n))) << n;
  const auto seven = r.frames.take(frames_key(v, 7));
  ASSERT_TRUE(seven);
  expect_near(*seven, ffmpeg_decode(video, 7, dir));
  EXPECT_FALSE(r.frames.take(frames_key(v, 7)));
  // Past the end nothing is decoded and nothing stays pending.
  r.frames.look_ahead(frames_key(v, 27), dir / "code");
  r.frames.run(r.jobs.back());
  EXPECT_TRUE(r.frames.cached(frames_key(v, 29)));
  EXPECT_FALSE(r.frames.cached(frames_key(v, 30)));
  EXPECT_FALSE(r.frames.pending(frames_key(v, 31)));
  // 24 frames at most: the ones put in first go.
  Recorded fresh;
  fresh.frames.fill(v, 0, 29);
  EXPECT_FALSE(fresh.frames.cached(frames_key(v, 5)));
  for (std::uint32_t n = 6; n < 30; ++n) EXPECT_TRUE(fresh.frames.cached(frames_key(v, n))) << n;
  EXPECT_FALSE(r.frames.frame("not a key"));
  EXPECT_FALSE(r.frames.frame((dir / "missing" / "frames.webm").string() + "#0"));
}

// Runs drawn side by side and joined: one video whose frames are the runs' in order, each with
// its alpha, at the times of one video written whole (ffprobe's and ffmpeg's reading), and read
// through by the layer's reader.
TEST(CodeFrameCache, JoinedRunsAreOneVideoOfTheirFramesInOrder) {
  const fs::path dir = ref::work_dir() / "join";
  fs::remove_all(dir);
  const std::vector<fs::path> parts{frames_video(dir, 7, 0, "frames-0.webm"),
                                    frames_video(dir, 7, 7, "frames-1.webm"),
                                    frames_video(dir, 8, 14, "frames-2.webm")};
  const fs::path joined = dir / "code" / "0000000000000001" / "frames.webm";
  fs::create_directories(joined.parent_path());
  ASSERT_TRUE(encode::alpha::join_videos(parts, joined));
  const fs::path times = dir / "times.txt";
  ASSERT_TRUE(
      ref::run({"sh", "-c",
                "ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 '" +
                    joined.string() + "' > '" + times.string() + "'"}));
  const auto text = ref::read_file(times);
  std::vector<double> shown;
  for (const char *c = reinterpret_cast<const char*>(text.data()), *end = c + text.size();
       c < end;) {
    char* next = nullptr;
    shown.push_back(std::strtod(c, &next));
    if (next == c) break;
    c = next;
    while (c < end && (*c == '\n' || *c == '\r')) ++c;
  }
  ASSERT_EQ(shown.size(), 22u);
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_NEAR(shown[i], double(i) / 10, 0.0015) << "frame " << i;
  Recorded r;
  for (std::uint32_t n : {0u, 6u, 7u, 13u, 14u, 21u}) {
    SCOPED_TRACE(n);
    const auto reference = ffmpeg_decode(joined, n, dir);
    ASSERT_EQ(reference.size(), std::size_t(kW) * kH * 4);
    // Frame n: red 8n, green 255 - 8n, alpha 255 on the left and 96 on the right.
    EXPECT_NEAR(reference[0], 8 * n, 6);
    EXPECT_NEAR(reference[1], 255 - 8 * n, 6);
    EXPECT_NEAR(reference[3], 255, 3);
    EXPECT_NEAR(reference[(std::size_t(kW) - 1) * 4 + 3], 96, 3);
    const auto got = r.frames.frame(frames_key(joined.string(), n));
    ASSERT_TRUE(got);
    expect_near(*got, reference);
  }
  EXPECT_FALSE(r.frames.frame(frames_key(joined.string(), 22))) << "no frame past the runs";
  EXPECT_FALSE(encode::alpha::join_videos({}, dir / "none.webm"));
  const std::vector<fs::path> missing{parts[0], dir / "missing.webm"};
  const auto failed = encode::alpha::join_videos(missing, dir / "half.webm");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("missing.webm"), std::string::npos) << failed.error();
}

// The note of frames that repeat the one before them: made from the repeats, read back from its
// text, and any text that isn't increasing runs apart holds nothing.
TEST(FrameHolds, RunsOfRepeatedFramesShowTheirFirst) {
  const auto holds =
      FrameHolds::of_repeats({true, false, true, true, false, false, true, true, true});
  EXPECT_EQ(holds.text(), "1 3\n5 8\n");
  EXPECT_EQ(FrameHolds::parse(holds.text()), holds);
  EXPECT_EQ(FrameHolds::parse("1 3\n5 8"), holds) << "the last line's end may be left off";
  const std::pair<std::uint32_t, std::uint32_t> shown[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {8, 5}, {9, 9}, {UINT32_MAX, UINT32_MAX}};
  for (const auto& [index, want] : shown) EXPECT_EQ(holds.shown(index), want) << index;
  EXPECT_TRUE(FrameHolds::of_repeats({false, false}).empty());
  EXPECT_TRUE(FrameHolds::of_repeats({}).empty());
  for (const char* bad : {"3 1\n", "1 1\n", "1 3\n2 4\n", "1 3\n3 4\n", "5 8\n1 3\n", "1\n", "1 3 ",
                          "a b\n", "1 3\n\n5 8\n", "-1 3\n", "1 99999999999\n"}) {
    const auto read = FrameHolds::parse(bad);
    EXPECT_TRUE(read.empty()) << bad;
    EXPECT_EQ(read.shown(2), 2u) << bad;
  }
}

// A layer's held frames are never decoded: the look-ahead and its jobs go past them, and the
// layer's picture at a held frame is the one made for the first frame of its run, ffmpeg's
// reading of that frame.
TEST(CodeFrameCache, HeldFramesAreThePictureOfTheirRunsFirst) {
  const fs::path cache = ref::work_dir() / "held";
  fs::remove_all(cache);
  const fs::path video = frames_video(cache / "00000000000000aa", 12);
  const std::string v = video.string();
  ASSERT_TRUE(FrameHolds::parse("2 6\n").write(video));
  EXPECT_EQ(FrameHolds::read(video).text(), "2 6\n");
  EXPECT_FALSE(fs::exists(holds_file(video).string() + ".part"));

  Recorded r;
  (void)r.frames.reader(video);
  r.frames.look_ahead(frames_key(v, 1), cache);
  ASSERT_EQ(r.jobs, (std::vector<FrameJob>{FramesJob{v, 2, 7}}));
  for (std::uint32_t i = 2; i <= 7; ++i)
    EXPECT_EQ(r.frames.pending(frames_key(v, i)), i == 2 || i == 7) << i;
  r.frames.run(r.jobs.back());
  for (std::uint32_t i = 2; i <= 7; ++i) {
    EXPECT_EQ(r.frames.cached(frames_key(v, i)), i == 2 || i == 7) << i;
    EXPECT_FALSE(r.frames.pending(frames_key(v, i))) << i;
  }
  Recorded fresh;
  (void)fresh.frames.reader(video);
  fresh.frames.look_ahead(frames_key(v, 2), cache);
  EXPECT_EQ(fresh.jobs, (std::vector<FrameJob>{FramesJob{v, 7, 8}}))
      << "the frames holding frame 2 are passed over";

  set_code_cache_dir(cache);
  const auto at = [](std::uint32_t frame) {
    return std::int64_t(frame) * 100'000 + 50'000;
  };  // 10 fps
  const auto second = code_layer_picture(v, at(2), 64);
  ASSERT_TRUE(second);
  expect_near(*second, ffmpeg_decode(video, 2, cache));
  for (std::uint32_t held : {3u, 6u, 4u})
    EXPECT_EQ(code_layer_picture(v, at(held), 64), second)
        << "frame " << held << " is frame 2 again";
  const auto seventh = code_layer_picture(v, at(7), 64);
  ASSERT_TRUE(seventh);
  EXPECT_NE(seventh, second);
  expect_near(*seventh, ffmpeg_decode(video, 7, cache));
  const auto fifth = code_layer_picture(v, at(5), 64);
  ASSERT_TRUE(fifth);
  expect_near(*fifth, ffmpeg_decode(video, 2, cache));
  // The layer is drawn at the time of its run's first frame, so the drawing keeps its picture.
  for (const auto& [frame, drawn] :
       {std::pair{1u, 1u}, {2u, 2u}, {3u, 2u}, {6u, 2u}, {7u, 7u}, {11u, 11u}})
    EXPECT_EQ(held_code_frame_time(video, at(frame)), at(drawn)) << "frame " << frame;
  EXPECT_EQ(held_code_frame_time(cache / "none" / "frames.webm", at(4)), at(4))
      << "a layer without holds";
  forget_code_frames(video);
}

TEST(CodeFrameCache, ASeventhVideoClosesTheOldest) {
  const fs::path dir = ref::work_dir();
  Recorded r;
  std::weak_ptr<FramesReader> first = r.frames.reader(dir / "0" / "frames.webm");
  const auto second = r.frames.reader(dir / "1" / "frames.webm").get();
  for (int i = 2; i < 6; ++i) (void)r.frames.reader(dir / std::to_string(i) / "frames.webm");
  EXPECT_EQ(r.frames.reader(dir / "1" / "frames.webm").get(), second) << "an open reader is shared";
  EXPECT_FALSE(first.expired());
  (void)r.frames.reader(dir / "6" / "frames.webm");
  EXPECT_EQ(r.frames.readers_open(), 6u);
  EXPECT_TRUE(first.expired()) << "the least recently used reader closes";
  EXPECT_EQ(r.frames.reader(dir / "1" / "frames.webm").get(), second);
  r.frames.forget(dir / "1" / "frames.webm");
  EXPECT_EQ(r.frames.readers_open(), 5u);
}

TEST(CodeFrameCache, PngFramesLoadAsEightBitRgbaWithinTheLimit) {
  const fs::path dir = ref::work_dir();
  // 16-bit grey, checked against ffmpeg's own 8-bit reading of the same file.
  const fs::path grey = dir / "00001.png";
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=24x16",
                        "-frames:v", "1", "-pix_fmt", "gray16be", grey.string()}));
  const auto got = load_code_png(grey);
  ASSERT_TRUE(got);
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", grey.string(), "-pix_fmt", "rgba",
                        "-f", "rawvideo", (dir / "grey.rgba").string()}));
  const auto want = ref::read_file(dir / "grey.rgba");
  ASSERT_EQ(got->pixels.size(), want.size());
  int worst = 0;
  for (std::size_t i = 0; i < want.size(); ++i)
    worst = std::max(worst, std::abs(int(got->pixels[i]) - int(want[i])));
  EXPECT_LE(worst, 1);
  // 6000 x 6000 is past the most pixels a picture may have.
  const fs::path big = dir / "00002.png";
  ASSERT_TRUE(
      ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=6000x6000",
                "-frames:v", "1", "-pix_fmt", "rgba", big.string()}));
  EXPECT_FALSE(load_code_png(big));
  EXPECT_FALSE(load_code_png(dir / "gone.png"));
}

}  // namespace
}  // namespace qm_engine::code
