/*
 * Runs the export loop on made-up picture and sound sources and reads the written files back with
 * ffmpeg to see what really went in. The fake pictures carry their own time as brightness, so a
 * decoded frame can be traced to the moment it was drawn for, and the sound is a steady tone whose
 * level shows fades and silence. The sources also log their calls and can be told to fail or
 * throw. The tests of runs that stop early then look for leftover files, a wrong running-export
 * count or frames never taken back.
 */
#include "qm/engine/export/frame_loop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <set>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "encode/media_tools.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::encode::testing;
namespace fs = std::filesystem;

constexpr std::uint32_t fps = 30;

// Luma that names the frame, so decoded frames can be matched to their times.
std::uint8_t luma_of(std::int64_t t_us) {
  // Rounding undoes the truncation of frame times to whole microseconds: 33'333 us x 30 / 1e6 is
  // 0.99999, which must still name frame 1.
  const auto index = static_cast<int>(std::llround(static_cast<double>(t_us) * fps / 1e6));
  // Gives 40 to 211 in steps of 9 and repeats after 20 frames, so frames 0 and 20 look alike. A
  // step is about 10.5 in full-range gray, so the tests' tolerance of 4 still tells neighbouring
  // frames apart.
  return static_cast<std::uint8_t>(40 + (index % 20) * 9);
}

// A picture source without a GPU. Tests set the failure fields before the export and read the
// counters and logs after it. `render` sizes its buffers from `opened`, so `open` must have
// succeeded first.
class SyntheticFrames : public FrameSource {
 public:
  std::vector<std::string> missing;
  std::optional<std::int64_t> fail_at_us;
  std::optional<GpuFailure> open_failure;
  bool open_throws = false;
  bool render_throws = false;
  Size opened{};
  int rendered = 0;
  std::vector<std::uint64_t> running_seen;  // the running-export count at each frame
  // The running-export count at each flow prefetch, and whether `open` had run by then.
  std::vector<std::pair<std::uint64_t, bool>> prefetch_seen;

  void prefetch_flow() override {
    // `opened` stays 0 x 0 until `open` succeeds, so a non-zero width stands for "open has run".
    prefetch_seen.emplace_back(running_exports::running_export_count(), opened.width != 0);
  }

  std::vector<std::string> missing_media(std::span<const Range>) override { return missing; }
  std::expected<void, GpuFailure> open(Size size) override {
    // Both failures come before `opened` is set, so a failed open still reads as not opened.
    if (open_throws) throw std::runtime_error("the driver threw");
    if (open_failure) return std::unexpected(*open_failure);
    opened = size;
    return {};
  }
  std::expected<void, GpuFailure> render(std::int64_t t, FrameForm form,
                                         FramePicture& out) override {
    // The throw starts at 500'000 us, which is frame 15 at 30 fps, so 15 good frames are already
    // drawn by then. Both failure checks come before the counters, which therefore hold successful
    // frames alone.
    if (render_throws && t >= 500'000) throw std::runtime_error("the driver threw");
    if (fail_at_us && t >= *fail_at_us)
      return std::unexpected(GpuFailure{GpuFailure::Kind::readback_failed, "device lost"});
    ++rendered;
    running_seen.push_back(running_exports::running_export_count());
    const std::size_t n = std::size_t{opened.width} * opened.height;
    if (form == FrameForm::nv12) {
      // NV12 has a full-size luma plane and a half-size plane of interleaved chroma pairs: 160 x
      // 90 gives 14'400 luma and 7'200 chroma bytes. Chroma 128 is neutral, so the picture is
      // plain gray.
      out.luma.assign(n, luma_of(t));
      out.chroma.assign(n / 2, 128);
    } else {
      // The whole picture starts fully transparent, then the left half is painted opaque and
      // nearly white. The see-through test samples one point in each half.
      out.rgba.assign(n * 4, 0);
      for (std::uint32_t y = 0; y < opened.height; ++y)
        for (std::uint32_t x = 0; x < opened.width / 2; ++x) {
          std::uint8_t* p = &out.rgba[(std::size_t{y} * opened.width + x) * 4];
          p[0] = 250, p[1] = 250, p[2] = 250, p[3] = 255;
        }
    }
    return {};
  }
};

// A 440 Hz stereo tone with amplitude 0.25. The phase comes from the position asked for and not
// from a running counter, so blocks rendered one by one join without a jump and any position can
// be asked for.
class Sine : public SoundSource {
 public:
  bool has_sound() override { return true; }
  std::vector<float> render(std::int64_t position_us, std::size_t frames) override {
    std::vector<float> out(frames * 2);
    const double first = static_cast<double>(position_us) * 48000 / 1e6;
    for (std::size_t k = 0; k < frames; ++k) {
      const auto v =
          static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 440 * (first + k) / 48000));
      // Both channels get the same sample, interleaved, hence two floats for each sound frame.
      out[2 * k] = out[2 * k + 1] = v;
    }
    return out;
  }
};

// The working settings that the tests start from; a test that needs another codec, rate or alpha
// changes the returned copy.
ExportSettings small(const fs::path& path) {
  ExportSettings s;
  s.path = path.native();
  s.width = 161;  // rounded down to even
  s.height = 90;
  s.fps = fps;
  s.quality = 60;
  return s;
}

TEST(ExportFrameLoop, FramesAndSoundBecomeVp9AndAacInMp4) {
  const fs::path file = scratch_dir() / "out" / "video.mp4";  // the folder is made
  SyntheticFrames frames;
  Sine sine;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  ExportControl control;
  control.progress = [&](std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds) {
    calls.emplace_back(done, total);
    return true;
  };
  const auto outcome = export_project(frames, &sine, small(file), 2'000'000, control);
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  EXPECT_EQ(outcome->frames, 60u);
  EXPECT_EQ(outcome->bytes, fs::file_size(file));
  EXPECT_EQ(frames.opened, (Size{160, 90}));
  // One call comes before the first frame with 0 done, then one after each of the 60 frames, which
  // makes 61.
  ASSERT_EQ(calls.size(), 61u);
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(calls[i], (std::pair<std::uint64_t, std::uint64_t>{i, 60}));

  const nlohmann::json info = probe(file, true);
  const nlohmann::json* video = stream_of(info, "video");
  const nlohmann::json* audio = stream_of(info, "audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->value("codec_name", ""), "vp9");
  EXPECT_EQ(video->value("color_space", ""), "bt709");
  EXPECT_EQ(video->value("width", 0), 160);
  EXPECT_EQ(audio->value("codec_name", ""), "aac");
  EXPECT_EQ(audio->value("sample_rate", ""), "48000");
  EXPECT_EQ(audio->value("channels", 0), 2);
  int video_packets = 0;
  for (const auto& p : info["packets"]) video_packets += p.value("codec_type", "") == "video";
  EXPECT_EQ(video_packets, 60);
  EXPECT_NEAR(std::stod(info["format"].value("duration", "0")), 2.0, 0.05);
  const std::string bytes = read_bytes(file);
  // The index comes before the media data, so a player can start without reading to the end of the
  // file. If "moov" is absent, find returns npos and the check fails too.
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

  const ChildResult gray = run(
      {"ffmpeg", "-v", "error", "-i", file.native(), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  const std::size_t plane = 160 * 90;
  ASSERT_EQ(gray.out.size(), 60 * plane);
  for (int i = 0; i < 60; ++i) {
    // Row 45, column 80 is the middle of the 160 x 90 picture. The cast makes the byte read as 0
    // to 255 before it is compared.
    const auto at = static_cast<std::uint8_t>(gray.out[i * plane + 45 * 160 + 80]);
    // ffmpeg's gray output is full range.
    const double expected = (luma_of(std::llround(i * 1e6 / fps)) - 16) * 255.0 / 219.0;
    // Limited-range luma 16 to 235 is stretched to 0 to 255: frame 0 has luma 40, so (40 - 16) x
    // 255 / 219 gives about 27.9.
    EXPECT_NEAR(at, expected, 4) << "frame " << i;
  }
  // Nothing but the finished file may remain, so a temporary file left in the folder fails here.
  EXPECT_EQ(folder_names(file.parent_path()), std::vector<std::string>{"video.mp4"});
}

TEST(ExportFrameLoop, FrameCountsAreExact) {
  struct Case {
    Range range;
    std::uint32_t fps;
    std::uint64_t frames;
  };
  // A part frame counts as a whole one: 10.01 s x 30 is 300.3, so 301. Empty and reversed ranges
  // give 0, a rate of 0 counts as 1 fps (2.5 s gives 3), and a negative start is measured like any
  // other. In the last case even the length of the range doesn't fit in a signed 64-bit number.
  for (const Case& c :
       {Case{{0, 10'000'000}, 30, 300}, Case{{0, 10'010'000}, 30, 301}, Case{{500, 500}, 30, 0},
        Case{{900, 100}, 30, 0}, Case{{0, 2'500'000}, 0, 3}, Case{{-1'000'000, 1'000'000}, 60, 120},
        Case{{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
             30,
             553'402'322'211'287}}) {  // ceil((2^64 - 1) x 30 / 1e6), no overflow
    EXPECT_EQ(range_frames(c.range, c.fps), c.frames) << c.range.start_us << ".." << c.range.end_us;
  }
}

TEST(ExportFrameLoop, RangesJoinWithShortSoundFades) {
  const fs::path file = scratch_dir() / "joined.mp4";
  SyntheticFrames frames;
  Sine sine;
  // The second between the ranges is left out, so in the file the join falls at 1 s.
  const Range ranges[] = {{0, 1'000'000}, {2'000'000, 3'000'000}};
  const auto outcome = export_ranges(frames, &sine, small(file), ranges, {});
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  EXPECT_EQ(outcome->frames, 60u);
  const ChildResult pcm = run({"ffmpeg", "-v", "error", "-i", file.native(), "-vn", "-ac", "1",
                               "-ar", "48000", "-f", "f32le", "-"});
  // Two seconds of mono float samples at 48 kHz, 4 bytes each.
  ASSERT_GE(pcm.out.size(), 96000u * 4);
  std::vector<float> samples(pcm.out.size() / 4);
  std::memcpy(samples.data(), pcm.out.data(), samples.size() * 4);
  const auto rms = [&](double from_s, double to_s) {
    double sum = 0;
    const auto a = static_cast<std::size_t>(from_s * 48000),
               b = static_cast<std::size_t>(to_s * 48000);
    for (std::size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(b - a));
  };
  // The reference level is taken well away from the join, and the later checks are relative to it.
  const double steady = rms(0.5, 0.6);
  ASSERT_GT(steady, 0.1);  // the tone is there (the mono downmix scale is ffmpeg's)
  // The tone completes 440 whole cycles a second, so its phase at 1 s and at 2 s is the same and a
  // bare cut would keep the level steady. The dip can therefore come only from the fades.
  EXPECT_LT(rms(0.997, 1.003), 0.5 * steady);        // faded out and in around the join
  EXPECT_NEAR(rms(1.95, 1.99), steady, 0.1 * steady);  // no fade before the export's end
}

// The mix runs on its own thread ahead of the pictures, asked for each frame's samples in frame
// order exactly as the loop itself would ask; a mix that fails stops the export cleanly.
TEST(ExportFrameLoop, SoundIsMixedAheadInFrameOrder) {
  // Logs what the mixer asks for and from which thread. The containers have no lock: the test
  // reads them after export_ranges has returned.
  struct Recorded : Sine {
    std::vector<std::pair<std::int64_t, std::size_t>> calls;
    std::set<std::thread::id> threads;
    std::optional<std::size_t> fail_at;
    std::vector<float> render(std::int64_t position_us, std::size_t frames) override {
      // The check comes before the log entry, so `fail_at` is the zero-based index of the call
      // that throws, and `calls` holds just the ones that succeeded.
      if (fail_at && calls.size() == *fail_at) throw std::runtime_error("decoder gone");
      calls.emplace_back(position_us, frames);
      threads.insert(std::this_thread::get_id());
      return Sine::render(position_us, frames);
    }
  };
  const fs::path dir = scratch_dir();
  SyntheticFrames frames;
  Recorded sound;
  const Range ranges[] = {{0, 1'000'000}, {2'000'000, 3'000'000}};
  const auto outcome = export_ranges(frames, &sound, small(dir / "a.mp4"), ranges, {});
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  ASSERT_EQ(sound.calls.size(), 60u);
  for (std::size_t h = 0; h < 60; ++h) {
    // Frames 0 to 29 come from the first range and 30 to 59 from the second, each range counting
    // from its own start.
    const std::int64_t start = h < 30 ? 0 : 2'000'000;
    const std::size_t into = h < 30 ? h : h - 30;  // 1600 samples a frame at 30 fps
    // The position is worked out from the range's whole sample count and then cut to microseconds,
    // so the error doesn't add up: frame 1 is at 33'333, frame 2 at 66'666 and frame 3 at exactly
    // 100'000.
    EXPECT_EQ(sound.calls[h],
              (std::pair<std::int64_t, std::size_t>{
                  start + static_cast<std::int64_t>(into * 1600 * 1'000'000 / 48000), 1600}))
        << "frame " << h;
  }
  EXPECT_EQ(sound.threads.size(), 1u);
  EXPECT_FALSE(sound.threads.contains(std::this_thread::get_id()));

  Recorded failing;
  failing.fail_at = 20;
  SyntheticFrames more;
  const auto failed = export_ranges(more, &failing, small(dir / "b.mp4"), ranges, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(fmt_error(failed.error()), "couldn't write the file: mixing the sound stopped");
  // Sound exists for frames 0 to 19, and the limit leaves room for one more frame to be drawn
  // before the failure is noticed.
  EXPECT_LE(more.rendered, 21);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"a.mp4"});
  EXPECT_EQ(running_exports::running_export_count(), 0u);
}

TEST(ExportFrameLoop, CancellingKeepsTheEarlierFile) {
  const fs::path dir = scratch_dir();
  const fs::path file = dir / "keep.mp4";
  write_bytes(file, "earlier export");
  // An export can be cancelled through the stop token or by a progress callback that returns
  // false. With the token, progress keeps answering true, so the token alone has to end the run.
  for (const bool by_token : {false, true}) {
    SyntheticFrames frames;
    Sine sine;
    std::stop_source stop;
    ExportControl control;
    control.stop = stop.get_token();
    control.progress = [&](std::uint64_t done, std::uint64_t, std::chrono::nanoseconds) {
      if (done == 10 && by_token) stop.request_stop();
      return by_token || done < 10;
    };
    const auto outcome = export_project(frames, &sine, small(file), 3'000'000, control);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(fmt_error(outcome.error()), "export cancelled");
    // The full export would be 90 frames. The cancel comes after 10, and the bound allows for
    // frames already drawn by then.
    EXPECT_LT(frames.rendered, 20);
    // The earlier file must survive byte for byte, and no part-written file may stay beside it.
    EXPECT_EQ(read_bytes(file), "earlier export");
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"keep.mp4"});
  }
}

TEST(ExportFrameLoop, FailuresAreNamedAndWriteNothing) {
  const fs::path dir = scratch_dir();
  const fs::path file = dir / "x.mp4";
  Sine sine;
  // One way to fail: `setup` spoils a source, settings and range list that would otherwise export
  // well, and `text` is the full message expected.
  struct Case {
    const char* name;
    std::function<void(SyntheticFrames&, ExportSettings&, std::vector<Range>&)> setup;
    std::string text;
    bool past_the_checks = false;  // failed while drawing or encoding
  };
  // An empty list and a zero-length range both count as an empty timeline. The message about
  // missing media lists bare file names without their folders.
  const Case cases[] = {
      {"missing media",
       [](SyntheticFrames& f, ExportSettings&, std::vector<Range>&) {
         f.missing = {"/media/usb/clip one.mp4", "/media/usb/song.wav"};
       },
       "couldn't read 2 of the project's files, so the export didn't start. Check that the drive "
       "they're on is connected, then try again: clip one.mp4, song.wav"},
      {"no ranges", [](SyntheticFrames&, ExportSettings&, std::vector<Range>& r) { r.clear(); },
       "nothing to export: the timeline is empty"},
      {"empty timeline",
       [](SyntheticFrames&, ExportSettings&, std::vector<Range>& r) { r = {{0, 0}}; },
       "nothing to export: the timeline is empty"},
      {"size", [](SyntheticFrames&, ExportSettings& s, std::vector<Range>&) { s.width = 1; },
       "couldn't write the file: the export size 1 x 90 is not allowed: each side must be from 2 "
       "to 8192 pixels"},
      {"readback",
       [](SyntheticFrames& f, ExportSettings&, std::vector<Range>&) { f.fail_at_us = 500'000; },
       "readback failed: device lost", true},
      // The writer sets itself up while the GPU opens: a GPU that doesn't open leaves no file
      // of either kind.
      {"GPU that doesn't open",
       [](SyntheticFrames& f, ExportSettings&, std::vector<Range>&) {
         f.open_failure = GpuFailure{GpuFailure::Kind::no_adapter, "none here"};
       },
       "no GPU adapter: none here", true},
      {"GPU that doesn't open, see-through",
       [](SyntheticFrames& f, ExportSettings& s, std::vector<Range>&) {
         f.open_failure = GpuFailure{GpuFailure::Kind::device_unavailable, "lost"};
         // The see-through case needs the WebM extension along with alpha, so that the GPU failure
         // is the one thing wrong with it.
         s.path = (fs::path(s.path).parent_path() / "x.webm").native();
         s.alpha = 1;
       },
       "GPU device unavailable: lost", true},
      {"no hardware encoder",
       [](SyntheticFrames&, ExportSettings& s, std::vector<Range>&) {
         s.codec = encode::VideoCodec::H264;
       },
       encode::to_text(encode::NoHardwareEncoder{}), true},
  };
  for (const Case& c : cases) {
    SyntheticFrames frames;
    // Sources, settings and ranges are made anew for each case, so one case's damage can't reach
    // the next. The folder is shared, though, and a file left by one case would also fail those
    // after it.
    ExportSettings settings = small(file);
    std::vector<Range> ranges = {{0, 1'000'000}};
    c.setup(frames, settings, ranges);
    const auto outcome = export_ranges(frames, &sine, settings, ranges, {});
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(fmt_error(outcome.error()), c.text) << c.name;
    EXPECT_TRUE(folder_names(dir).empty()) << c.name;
    EXPECT_EQ(running_exports::running_export_count(), 0u) << c.name;
    // Flow is asked for only by an export that goes on to draw frames.
    EXPECT_EQ(frames.prefetch_seen.size(), c.past_the_checks ? 1u : 0u) << c.name;
  }
}

// A source that throws while opening or drawing: the throw reaches the caller (the encoder
// waiting for frames is let go, not waited for) and leaves no file.
TEST(ExportFrameLoop, ASourceThatThrowsLetsTheEncoderGo) {
  const fs::path dir = scratch_dir();
  Sine sine;
  // The first round throws before any frame exists, the second after 15 frames have been drawn.
  for (const bool while_opening : {true, false}) {
    SyntheticFrames frames;
    frames.open_throws = while_opening;
    frames.render_throws = !while_opening;
    const std::vector<Range> ranges = {{0, 1'000'000}};
    // The exception must come out of the call itself and not be turned into an error value.
    EXPECT_THROW((void)export_ranges(frames, &sine, small(dir / "x.mp4"), ranges, {}),
                 std::runtime_error)
        << while_opening;
    EXPECT_TRUE(folder_names(dir).empty()) << while_opening;
    EXPECT_EQ(running_exports::running_export_count(), 0u) << while_opening;
  }
}

// A source that keeps frames in flight: `begin` draws into a queue, `finish` hands over the
// oldest, and every call is logged ("b" begun, "f" finished, with the frame's index).
class FramesInFlight final : public SyntheticFrames {
 public:
  std::vector<std::string> calls;
  std::size_t most_in_flight = 0;
  // How many frames the export loop may keep begun but not finished; tests set it before the run.
  std::size_t depth = 2;
  std::size_t frames_in_flight() const override { return depth; }
  std::expected<void, GpuFailure> begin(std::int64_t t, FrameForm form) override {
    FramePicture picture;
    // Drawing happens here and not in `finish`, so a failure shows up at `begin` and the failed
    // frame never enters the queue or the log.
    if (auto drawn = render(t, form, picture); !drawn) return drawn;
    calls.push_back(fmt::format("b{}", std::llround(static_cast<double>(t) * fps / 1e6)));
    queue_.push_back(std::move(picture));
    most_in_flight = std::max(most_in_flight, queue_.size());
    return {};
  }
  std::expected<void, GpuFailure> finish(FramePicture& out) override {
    // Taking the front of an empty deque is undefined, so a `finish` without a matching `begin` is
    // answered with an error.
    if (queue_.empty())
      return std::unexpected(GpuFailure{GpuFailure::Kind::readback_failed, "none begun"});
    // The number counts hand-overs and isn't read from the picture; that the right picture came
    // out is shown by the decoded luma.
    calls.push_back(fmt::format("f{}", finished_++));
    out = std::move(queue_.front());
    queue_.pop_front();
    return {};
  }
  std::size_t still_in_flight() const { return queue_.size(); }

 private:
  std::deque<FramePicture> queue_;
  int finished_ = 0;
};

// The next frames are begun before the oldest one is handed over, as many ahead as the source
// keeps in flight; the file holds every frame in order with its sound, and a run that stops
// early takes back every frame it began.
TEST(ExportFrameLoop, FramesInFlightKeepTheirOrderAndAreAllTakenBack) {
  const fs::path dir = scratch_dir();
  const fs::path file = dir / "flight.mp4";
  // The expected start and end of the call log for one depth. With depth 2, two frames are begun,
  // then one finish and one begin alternate; after b29 nothing is left to begin, and f28 and f29
  // empty the queue.
  struct Ring {
    std::size_t depth;
    std::vector<std::string> first_calls, last_calls;
  } rings[] = {{2, {"b0", "b1", "f0", "b2", "f1", "b3"}, {"b29", "f28", "f29"}},
               {3, {"b0", "b1", "b2", "f0", "b3", "f1", "b4"}, {"b29", "f27", "f28", "f29"}}};
  for (const Ring& ring : rings) {
    SCOPED_TRACE("depth " + std::to_string(ring.depth));
    FramesInFlight frames;
    frames.depth = ring.depth;
    Sine sine;
    const auto outcome = export_project(frames, &sine, small(file), 1'000'000, {});
    ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
    EXPECT_EQ(outcome->frames, 30u);
    // 30 begins and 30 finishes.
    ASSERT_EQ(frames.calls.size(), 60u);
    EXPECT_EQ(
        std::vector<std::string>(frames.calls.begin(),
                                 frames.calls.begin() + std::ptrdiff_t(ring.first_calls.size())),
        ring.first_calls);
    EXPECT_EQ(std::vector<std::string>(frames.calls.end() - std::ptrdiff_t(ring.last_calls.size()),
                                       frames.calls.end()),
              ring.last_calls);
    EXPECT_EQ(frames.most_in_flight, ring.depth);
    EXPECT_EQ(frames.still_in_flight(), 0u);
    const ChildResult gray = run(
        {"ffmpeg", "-v", "error", "-i", file.native(), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    const std::size_t plane = 160 * 90;
    ASSERT_EQ(gray.out.size(), 30 * plane);
    for (int i = 0; i < 30; ++i) {
      const auto at = static_cast<std::uint8_t>(gray.out[i * plane + 45 * 160 + 80]);
      EXPECT_NEAR(at, (luma_of(std::llround(i * 1e6 / fps)) - 16) * 255.0 / 219.0, 4)
          << "frame " << i;
    }
    const nlohmann::json info = probe(file, true);
    const nlohmann::json* audio = stream_of(info, "audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(std::stod(audio->value("duration", "0")), 1.0, 0.05);
    // The next depth writes the same path, and the failure cases below expect the folder to be
    // empty.
    fs::remove(file);
  }
  struct Case {
    const char* name;
    std::optional<std::int64_t> fail_at_us;
    std::uint64_t cancel_at;  // frames done when the progress answers false; 0: never
    std::string text;
  } cases[] = {{"a frame fails", 500'000, 0, "readback failed: device lost"},
               {"cancelled", std::nullopt, 10, "export cancelled"}};
  // Frame 15 fails in `begin` while earlier frames are still queued: frame 14 at depth 2, frames
  // 13 and 14 at depth 3. The export has to finish those before it returns its error.
  for (const Case& c : cases)
    for (const Ring& ring : rings) {
      FramesInFlight frames;
      frames.depth = ring.depth;
      frames.fail_at_us = c.fail_at_us;
      Sine sine;
      ExportControl control;
      control.progress = [&](std::uint64_t done, std::uint64_t, std::chrono::nanoseconds) {
        return c.cancel_at == 0 || done < c.cancel_at;
      };
      const auto outcome = export_project(frames, &sine, small(file), 1'000'000, control);
      ASSERT_FALSE(outcome.has_value()) << c.name;
      EXPECT_EQ(fmt_error(outcome.error()), c.text) << c.name;
      EXPECT_EQ(frames.still_in_flight(), 0u) << c.name << ", depth " << ring.depth;
      EXPECT_TRUE(folder_names(dir).empty()) << c.name;
    }
}

// A mix that limits asks for the guard on the encoded sound, which then reports its peak.
TEST(ExportFrameLoop, ALimitingMixGuardsTheEncodedSound) {
  // The same tone from a source that also names a ceiling of -1.5 dB, so the guard is the only
  // difference between the two exports.
  struct Limited : Sine {
    std::optional<float> peak_guard_db() override { return -1.5f; }
  };
  const fs::path dir = scratch_dir();
  SyntheticFrames plain_frames, guarded_frames;
  Sine plain;
  Limited guarded;
  const auto unguarded = export_project(plain_frames, &plain, small(dir / "a.mp4"), 500'000, {});
  const auto limited = export_project(guarded_frames, &guarded, small(dir / "b.mp4"), 500'000, {});
  ASSERT_TRUE(unguarded.has_value() && limited.has_value());
  EXPECT_FALSE(unguarded->peak_measured);
  EXPECT_TRUE(limited->peak_measured);
  // A 0.25 sine is about -12 dB, far under the ceiling.
  EXPECT_NEAR(limited->output_peak_db, -12.0, 1.0);
}

TEST(ExportFrameLoop, RunningExportsAreCountedWhileTheyRun) {
  const fs::path dir = scratch_dir();
  SyntheticFrames frames;
  Sine sine;
  // The count is shared across the process, so an export still running from elsewhere would spoil
  // the numbers below.
  ASSERT_EQ(running_exports::running_export_count(), 0u);
  std::optional<bool> waited;
  // Declared after `waited`, so it is destroyed first: if an assertion leaves the test early, the
  // thread is joined while the variable it writes still exists.
  std::jthread waiter;
  ExportControl control;
  control.progress = [&](std::uint64_t done, std::uint64_t, std::chrono::nanoseconds) {
    // A waiter that starts mid-export is woken when the export ends.
    if (done == 1)
      waiter = std::jthread(
          [&] { waited = running_exports::wait_for_no_exports(std::chrono::seconds(30)); });
    return true;
  };
  const auto outcome = export_project(frames, &sine, small(dir / "a.mp4"), 500'000, control);
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  // The join makes `waited` safe to read. The 30 s limit turns a missed wake-up into a false
  // result instead of a hang.
  waiter.join();
  EXPECT_EQ(waited, std::optional<bool>(true));
  // 500'000 us at 30 fps is 15 frames, and each must see exactly one running export.
  EXPECT_EQ(frames.running_seen, std::vector<std::uint64_t>(15, 1));
  // The flow prefetch runs once, while the export counts as running and before the first frame.
  EXPECT_EQ(frames.prefetch_seen, (std::vector<std::pair<std::uint64_t, bool>>{{1, false}}));
  EXPECT_EQ(running_exports::running_export_count(), 0u);
  EXPECT_TRUE(running_exports::wait_for_no_exports(std::chrono::milliseconds(0)));

  // Cancelled midway: counted while it ran, not after.
  SyntheticFrames cancelled;
  ExportControl stop;
  stop.progress = [](std::uint64_t done, std::uint64_t, std::chrono::nanoseconds) {
    return done < 3;
  };
  EXPECT_FALSE(export_project(cancelled, &sine, small(dir / "b.mp4"), 500'000, stop).has_value());
  // Progress answers true at 0, 1 and 2 done and false at 3, so exactly three frames are drawn.
  EXPECT_EQ(cancelled.running_seen, std::vector<std::uint64_t>(3, 1));
  EXPECT_EQ(running_exports::running_export_count(), 0u);
}

TEST(ExportFrameLoop, SeeThroughVideoHasAlphaAndNoSound) {
  const fs::path file = scratch_dir() / "clear.webm";
  SyntheticFrames frames;
  Sine sine;
  ExportSettings settings = small(file);
  settings.alpha = 1;
  const auto outcome = export_project(frames, &sine, settings, 1'000'000, {});
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  EXPECT_EQ(outcome->frames, 30u);
  const nlohmann::json info = probe(file);
  // A sound source was passed in, yet a see-through export must leave the audio stream out.
  EXPECT_EQ(stream_of(info, "audio"), nullptr);
  ASSERT_NE(stream_of(info, "video"), nullptr);
  // The decoder is named because ffmpeg's built-in VP9 decoder drops the alpha plane, while libvpx
  // returns it.
  const ChildResult rgba = run({"ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i", file.native(),
                                "-frames:v", "1", "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
  ASSERT_EQ(rgba.out.size(), 160u * 90 * 4);
  const auto alpha_at = [&](int x, int y) {
    return static_cast<std::uint8_t>(rgba.out[(y * 160 + x) * 4 + 3]);
  };
  // Column 20 lies in the opaque left half and column 140 in the transparent right half.
  EXPECT_EQ(alpha_at(20, 45), 255);
  EXPECT_EQ(alpha_at(140, 45), 0);
}

// A source with a cover picture of its own luma, or none, or one that can't be made.
class CoveredFrames : public SyntheticFrames {
 public:
  // Holds true for a cover, false for none, or the reason why it can't be made.
  std::expected<bool, std::string> cover = true;
  int covers_drawn = 0;
  // Above the 211 that luma_of can reach at most, so a cover frame can't be taken for a timeline
  // frame.
  static constexpr std::uint8_t cover_luma = 230;

  std::expected<bool, std::string> prepare_cover() override { return cover; }
  std::expected<void, GpuFailure> render_cover(FrameForm form, FramePicture& out) override {
    // Cover frames have their own counter and leave `rendered` alone, so tests can tell the
    // lead-in from the timeline.
    ++covers_drawn;
    const std::size_t n = std::size_t{opened.width} * opened.height;
    if (form == FrameForm::rgba) {
      out.rgba.assign(n * 4, 255);
    } else {
      out.luma.assign(n, cover_luma);
      out.chroma.assign(n / 2, 128);
    }
    return {};
  }
};

// Decoded frames' luma in the middle of the picture (ffmpeg's gray is full range).
std::vector<double> middle_luma(const fs::path& file) {
  const ChildResult gray = run(
      {"ffmpeg", "-v", "error", "-i", file.native(), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  std::vector<double> out;
  const std::size_t plane = 160 * 90;
  // Steps by whole pictures, so a cut-off last picture is ignored and empty output gives an empty
  // list. The value is mapped back to limited range: gray 28 gives about 40.
  for (std::size_t at = 0; at + plane <= gray.out.size(); at += plane)
    out.push_back(static_cast<std::uint8_t>(gray.out[at + 45 * 160 + 80]) * 219.0 / 255.0 + 16);
  return out;
}

TEST(ExportFrameLoop, CoverLeadInShowsTheCoverForATenthOfASecondInSilence) {
  struct Case {
    std::uint32_t fps;
    bool see_through;
    std::expected<bool, std::string> cover;
    std::uint64_t lead;  // cover frames expected
    std::optional<encode::anim::AnimKind> anim = std::nullopt;
  };
  // A tenth of a second is rounded up to whole frames: 25 fps gives 2.5 and so 3, and 1 fps gives
  // 0.1 and so 1.
  const Case cases[] = {
      {30, false, true, 3},
      {25, false, true, 3},
      {60, false, true, 6},
      {1, false, true, 1},
      {30, false, false, 0},
      {30, true, true, 0},  // not before a see-through video
      {30, false, true, 0, encode::anim::AnimKind::gif},  // nor an animated picture
      {30, false, true, 0, encode::anim::AnimKind::webp}};
  for (const Case& c : cases) {
    // Reading `*c.cover` is allowed because each case in the table holds a value; a cover that
    // fails has its own test.
    const std::string name = std::to_string(c.fps) + (c.see_through ? "-clear" : "") +
                             (*c.cover ? "" : "-none") + (c.anim ? "-anim" : "");
    const char* ext = c.anim ? (*c.anim == encode::anim::AnimKind::gif ? ".gif" : ".webp")
                             : (c.see_through ? ".webm" : ".mp4");
    const fs::path file = scratch_dir() / (name + ext);
    CoveredFrames frames;
    frames.cover = c.cover;
    Sine sine;
    ExportSettings settings = small(file);
    settings.fps = c.fps;
    settings.cover_lead_in = true;
    if (c.see_through) settings.alpha = 1;
    settings.anim = c.anim;
    const auto outcome = export_project(frames, &sine, settings, 1'000'000, {});
    ASSERT_TRUE(outcome.has_value()) << name << ": " << fmt_error(outcome.error());
    // The timeline lasts one second, so it adds as many frames as the rate, and the lead-in comes
    // on top.
    EXPECT_EQ(outcome->frames, c.fps + c.lead) << name;
    EXPECT_EQ(frames.covers_drawn, static_cast<int>(c.lead)) << name;
    if (c.see_through || c.anim) continue;
    const std::vector<double> luma = middle_luma(file);
    ASSERT_EQ(luma.size(), c.fps + c.lead) << name;
    for (std::uint64_t i = 0; i < c.lead; ++i)
      EXPECT_NEAR(luma[i], CoveredFrames::cover_luma, 4) << name;
    // Time 0 gives luma 40 at whatever rate, while later times would not match, since luma_of
    // counts at 30 fps.
    EXPECT_NEAR(luma[c.lead], luma_of(0), 4) << name << ": the timeline starts after the cover";
  }

  // The sound waits for the timeline: silent under the cover, the tone right after it.
  const fs::path file = scratch_dir() / "sound.mp4";
  CoveredFrames frames;
  Sine sine;
  ExportSettings settings = small(file);
  settings.cover_lead_in = true;
  ASSERT_TRUE(export_project(frames, &sine, settings, 1'000'000, {}).has_value());
  // The pan filter takes the left channel unscaled, so levels can be compared with the tone's real
  // amplitude.
  const ChildResult pcm = run({"ffmpeg", "-v", "error", "-i", file.native(), "-map", "0:a", "-af",
                               "pan=mono|c0=c0", "-f", "f32le", "-"});
  std::vector<float> samples(pcm.out.size() / 4);
  std::memcpy(samples.data(), pcm.out.data(), samples.size() * 4);
  // Divides by the length asked for, so samples missing at the end would count as silence.
  const auto rms = [&](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i)
      sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
  };
  // One second of tone after the 4'800 samples of a 0.1 s lead-in.
  ASSERT_GE(samples.size(), 48000u + 4800u);
  // Both windows stay 500 samples away from the change at 4'800, where the encoder may smear the
  // edge. The RMS of a 0.25 sine is 0.25 / sqrt(2), about 0.177.
  EXPECT_LT(rms(0, 4300), 0.005);
  EXPECT_NEAR(rms(5300, 48000), 0.25 / std::sqrt(2.0), 0.01);
}

TEST(ExportFrameLoop, ACoverThatCantBeMadeFailsBeforeAnythingIsWritten) {
  const fs::path dir = scratch_dir();
  CoveredFrames frames;
  frames.cover = std::unexpected(std::string("no video, audio or image in this file"));
  ExportSettings settings = small(dir / "x.mp4");
  settings.cover_lead_in = true;
  const auto outcome = export_project(frames, nullptr, settings, 1'000'000, {});
  ASSERT_FALSE(outcome.has_value());
  // The cover's own message is passed on unchanged as a write error.
  EXPECT_EQ(outcome.error(), ExportError(Write{"no video, audio or image in this file"}));
  EXPECT_TRUE(folder_names(dir).empty());

  // Stopped during the lead-in: nothing is left behind.
  CoveredFrames stopped;
  ExportControl control;
  control.progress = [](std::uint64_t done, std::uint64_t, std::chrono::nanoseconds) {
    // The lead-in is 3 frames at 30 fps, so stopping at 2 falls inside it, and no timeline frame
    // may have been drawn.
    return done < 2;
  };
  const auto cancelled = export_project(stopped, nullptr, settings, 1'000'000, control);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), ExportError(Cancelled{}));
  EXPECT_EQ(stopped.rendered, 0);
  EXPECT_TRUE(folder_names(dir).empty());
}

}  // namespace
}  // namespace qm_engine::export_
