/*
 * Encodes synthetic pictures into files in a scratch folder and reads the files back through
 * ffmpeg and a prober to check frames, timing, colour tags, chapters and sound. Tests go in either
 * through a write job run in one call, or by opening an encoder, writing frames and finishing it;
 * finishing is called on a moved encoder, so nothing may use it afterwards. Tests of the ways to
 * hand over a picture run encoders with equal settings side by side and compare their decoded
 * frames. Failure tests first plant a file at the target path and then check that it and its
 * folder are unchanged.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

#include "encode/encoder_choice.hpp"
#include "encode/hardware_frames.hpp"
#include "encode/media_tools.hpp"
#include "encode/split_chroma.hpp"
#include "encode/writer_fixture.hpp"
#include "encode/zeroed_pages.hpp"
#include "qm/engine/encode/video_encoder.hpp"

namespace qm_engine::encode {
namespace {

using namespace qm_engine::encode::testing;
using qm_engine::decode::DecodedFrame;
namespace fs = std::filesystem;

// Settings shared by most tests. The container is not set here: tests pick it through the
// extension of `path`. Tests that decode the luma again pass the same 320 x 240 by hand, so a
// change of size here must be made there too.
VideoEncoderSettings small_vp9(const fs::path& path, std::uint8_t quality = 100) {
  VideoEncoderSettings s;
  s.path = path.native();
  s.width = 320;
  s.height = 240;
  s.fps = 30;
  s.quality = quality;
  s.constant_quality = true;
  s.codec = VideoCodec::Vp9;
  return s;
}

// Top-level box types of an ISO media file, in file order.
std::vector<std::string> top_level_boxes(const std::string& bytes) {
  std::vector<std::string> types;
  std::size_t at = 0;
  // A box header is 8 bytes, a 32-bit size and a 4-byte type; fewer bytes left at the end are
  // ignored.
  while (at + 8 <= bytes.size()) {
    // Sizes are big-endian. The cast to unsigned char keeps bytes from 0x80 up from being
    // sign-extended over the bytes already shifted in.
    auto be32 = [&](std::size_t p) {
      std::uint64_t v = 0;
      for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[p + i]);
      return v;
    };
    std::uint64_t size = be32(at);
    types.push_back(bytes.substr(at + 4, 4));
    // Size 1 means the real size is the 64-bit number after the type: a high word of 1 and a low
    // word of 0 give 4294967296. If the file ends before that number, the size stays 1 and is
    // reported as bad below.
    if (size == 1 && at + 16 <= bytes.size()) size = (be32(at + 8) << 32) | be32(at + 12);
    // Size 0 means the box runs to the end of the file, so no box can follow; its type is already
    // in the list.
    if (size == 0) break;
    // A box can't be smaller than its own header. Stepping on by such a size would read the next
    // header from inside this one.
    if (size < 8) return {"<bad size>"};
    at += size;
  }
  return types;
}

// Each decoded frame's luma against the picture written for it.
std::vector<double> luma_psnrs(const fs::path& file, std::uint32_t w, std::uint32_t h) {
  // ffmpeg writes the decoded frames to its standard output as bare planes, one frame right after
  // another, with no headers to skip.
  const ChildResult r = run(
      {"ffmpeg", "-v", "error", "-i", file.native(), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
  std::vector<double> out;
  // A failed decode gives an empty list, so callers must check the count before they look at
  // values.
  if (r.exit_code != 0) return out;
  // 4:2:0 takes one and a half bytes per pixel: at 320 x 240 that is 76800 of luma and twice 19200
  // of chroma, 115200 in all.
  const std::size_t frame_bytes = std::size_t(w) * h * 3 / 2;
  // Counts whole frames; a partial one at the end is left out.
  for (std::size_t i = 0; (i + 1) * frame_bytes <= r.out.size(); ++i) {
    // The reference is made again from the frame's index, so this works just for files whose frame
    // `i` was written from `synthetic_frame(w, h, i)`.
    const SyntheticFrame f = synthetic_frame(w, h, static_cast<int>(i));
    // Luma comes first in each frame, so comparing `w * h` bytes from the frame's start leaves the
    // chroma out.
    out.push_back(luma_psnr(reinterpret_cast<const std::uint8_t*>(r.out.data()) + i * frame_bytes,
                            f.luma.data(), std::size_t(w) * h));
  }
  return out;
}

TEST(VideoWriter, WebmHasExactFramesRateColourAndKeyframes) {
  const fs::path dir = scratch_dir();
  const fs::path file = dir / "clip.webm";
  WriteJob job = video_job(small_vp9(file), 75);
  // 75 frames at 30 per second make the 2.5 seconds checked below.
  auto done = write_file(job);
  ASSERT_TRUE(done) << to_text(done.error());
  EXPECT_FALSE(done->has_value());  // no sound, no summary
  // The clip must be alone in its folder: a working file left behind would show up here.
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"clip.webm"});

  const nlohmann::json info = probe(file, true);
  ASSERT_TRUE(info.contains("streams")) << info.dump();
  ASSERT_EQ(info["streams"].size(), 1u);
  const auto& v = info["streams"][0];
  EXPECT_EQ(v["codec_name"], "vp9");
  EXPECT_EQ(v["width"], 320);
  EXPECT_EQ(v["height"], 240);
  EXPECT_EQ(v["r_frame_rate"], "30/1");
  EXPECT_EQ(v["color_space"], "bt709");
  // "tv" is ffmpeg's name for limited range.
  EXPECT_EQ(v["color_range"], "tv");
  EXPECT_EQ(v["color_primaries"], "bt709");
  EXPECT_EQ(v["color_transfer"], "bt709");
  EXPECT_DOUBLE_EQ(std::stod(info["format"]["duration"].get<std::string>()), 2.5);

  // `packets` is both the count and the index of the current video frame. Frame 1 is due at
  // 0.03333 s and stored as 0.033, which is 0.00033 off and within the tolerance. A negative
  // `last_key` means no keyframe yet, so the first one makes no gap.
  int packets = 0, last_key = -1000, widest_gap = 0;
  for (const auto& p : info["packets"]) {
    if (p["codec_type"] != "video") continue;
    // Frames are numbered in 1/30 s whatever else happens (WebM keeps milliseconds).
    EXPECT_NEAR(std::stod(p["pts_time"].get<std::string>()), packets / 30.0, 0.0005);
    // ffprobe marks a keyframe with K in the flags. Keyframes at 0 and 60 give a gap of 60, the
    // widest allowed; frames after the last keyframe are not measured.
    if (p.value("flags", "").find('K') != std::string::npos) {
      if (last_key >= 0) widest_gap = std::max(widest_gap, packets - last_key);
      last_key = packets;
    }
    ++packets;
  }
  EXPECT_EQ(packets, 75);
  EXPECT_GT(widest_gap, 0);   // more than one keyframe in 2.5 s
  EXPECT_LE(widest_gap, 60);  // at most two seconds apart
}

TEST(VideoWriter, TopQualityLumaSurvivesTheRoundTrip) {
  const fs::path dir = scratch_dir();
  // The same pictures go through both containers.
  for (const char* name : {"top.webm", "top.mp4"}) {
    const fs::path file = dir / name;
    auto done = write_file(video_job(small_vp9(file, 100), 20));
    ASSERT_TRUE(done) << to_text(done.error());
    const auto psnr = luma_psnrs(file, 320, 240);
    // The count comes first because an empty list, which a failed decode gives, would pass the
    // loop below without one comparison.
    ASSERT_EQ(psnr.size(), 20u) << name;
    for (std::size_t i = 0; i < psnr.size(); ++i)
      EXPECT_GE(psnr[i], 45.0) << name << " frame " << i;
  }
}

TEST(VideoWriter, Mp4PutsIndexFirstAndCarriesChapters) {
  const fs::path dir = scratch_dir();
  // The extension is in capitals on purpose: the box checks below prove that it still selects MP4.
  const fs::path file = dir / "talk.MP4";
  VideoEncoderSettings s = small_vp9(file, 60);
  // Chapter times are in microseconds: 500'000 reads back as 0.5 s. The last chapter ends at 1.5
  // s, which is also the length of 45 frames at 30 per second.
  s.chapters = {{0, 500'000, "Intro"}, {500'000, 1'500'000, "Main part"}};
  s.with_audio = true;
  WriteJob job = video_job(s, 45);
  // 72000 samples at the 48000 Hz checked below last 1.5 s, as long as the picture.
  job.sound = stereo_sine(72000, 440, 0.25f);
  auto done = write_file(job);
  ASSERT_TRUE(done) << to_text(done.error());
  // With sound a summary comes back, where a silent clip gives none.
  ASSERT_TRUE(done->has_value());

  const auto boxes = top_level_boxes(read_bytes(file));
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  // Both must be found before they are compared: a missing `mdat` would be `end()`, and any `moov`
  // would then count as lying in front of it.
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  // The index ahead of the media data lets a player start before it has the whole file.
  EXPECT_LT(moov, mdat);

  const nlohmann::json info = probe(file);
  // Streams are looked up by kind, not by position, so their order in the file is free.
  const nlohmann::json* v = stream_of(info, "video");
  ASSERT_NE(v, nullptr) << info.dump();
  EXPECT_EQ((*v)["codec_name"], "vp9");
  // ffprobe prints this count as text, so it is compared with a string, unlike the number of
  // channels below.
  EXPECT_EQ((*v)["nb_frames"], "45");
  EXPECT_EQ((*v)["r_frame_rate"], "30/1");
  EXPECT_EQ((*v)["color_space"], "bt709");
  EXPECT_EQ((*v)["color_range"], "tv");
  EXPECT_EQ((*v)["color_primaries"], "bt709");
  EXPECT_EQ((*v)["color_transfer"], "bt709");
  EXPECT_DOUBLE_EQ(std::stod((*v)["duration"].get<std::string>()), 1.5);

  const nlohmann::json* a = stream_of(info, "audio");
  ASSERT_NE(a, nullptr) << info.dump();
  EXPECT_EQ((*a)["codec_name"], "aac");
  EXPECT_EQ((*a)["sample_rate"], "48000");
  EXPECT_EQ((*a)["channels"], 2);

  const auto& chapters = info["chapters"];
  ASSERT_EQ(chapters.size(), 2u) << info.dump();
  EXPECT_EQ(chapters[0]["tags"]["title"], "Intro");
  EXPECT_EQ(chapters[1]["tags"]["title"], "Main part");
  EXPECT_NEAR(std::stod(chapters[0]["start_time"].get<std::string>()), 0.0, 1e-3);
  EXPECT_NEAR(std::stod(chapters[1]["start_time"].get<std::string>()), 0.5, 1e-3);
  EXPECT_NEAR(std::stod(chapters[1]["end_time"].get<std::string>()), 1.5, 1e-3);
}

TEST(VideoWriter, WebmCarriesChaptersWithIdsInListOrder) {
  const fs::path dir = scratch_dir();
  const fs::path file = dir / "parts.webm";
  VideoEncoderSettings s = small_vp9(file, 40);
  // The second chapter ends at 1 s, exactly where the 30 frames end.
  s.chapters = {{0, 400'000, "One"}, {400'000, 1'000'000, "Two"}};
  ASSERT_TRUE(write_file(video_job(s, 30)));
  const nlohmann::json info = probe(file);
  ASSERT_EQ(info["chapters"].size(), 2u) << info.dump();
  EXPECT_EQ(info["chapters"][0]["tags"]["title"], "One");
  EXPECT_EQ(info["chapters"][1]["tags"]["title"], "Two");
  EXPECT_NEAR(std::stod(info["chapters"][1]["start_time"].get<std::string>()), 0.4, 1e-3);
}

TEST(VideoWriter, PaddedRowsAreReadByStride) {
  const fs::path dir = scratch_dir();
  const fs::path file = dir / "strided.webm";
  auto enc = VideoEncoder::open(small_vp9(file));
  ASSERT_TRUE(enc) << to_text(enc.error());
  EXPECT_EQ(enc->encoder_name(), "libvpx-vp9");
  EXPECT_EQ(enc->describe(), "constant quality");
  for (int i = 0; i < 10; ++i) {
    // A stride of 384 leaves 64 bytes of padding after each row of 320. The picture itself must be
    // the one made without padding, since the check below compares with that.
    SyntheticFrame f = synthetic_frame(320, 240, i, 384);
    // Bytes past the width belong to no picture; they must not leak into it.
    for (std::size_t y = 0; y < 240; ++y) std::memset(f.luma.data() + y * 384 + 320, 255, 64);
    ASSERT_TRUE(enc->write_frame(f.view()));
  }
  // The file is read back only after `finish`, which completes it.
  ASSERT_TRUE(std::move(*enc).finish());
  const auto psnr = luma_psnrs(file, 320, 240);
  ASSERT_EQ(psnr.size(), 10u);
  for (double p : psnr) EXPECT_GE(p, 45.0);
}

// Decoded frames of a file as ffmpeg's framemd5 lists them, without its header lines.
std::string decoded_frames(const fs::path& file) {
  // framemd5 gives one line per frame with its timestamps, size and hash, so two equal listings
  // mean the same pictures at the same times.
  const ChildResult r = run({"ffmpeg", "-v", "error", "-i", file.native(), "-f", "framemd5", "-"});
  // An expectation, not an assertion, because gtest's fatal assertions can't return from a
  // function that yields a value. After a failure the text may be empty, so callers also count its
  // lines.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string frames;
  for (std::size_t at = 0; at < r.out.size();) {
    // Without a last newline `find` gives npos, and the minimum brings that back to the end of the
    // text. For "#a\nb\n" the first round skips to 3, the second takes "b\n" and moves to 5, which
    // ends the loop.
    const std::size_t end = std::min(r.out.find('\n', at), r.out.size());
    if (r.out[at] != '#') frames += r.out.substr(at, end + 1 - at);
    at = end + 1;
  }
  return frames;
}

// Lent planes are read in place, the chroma's interleaved pairs as they are: the file is the one
// the copying road makes of the same pictures, though every plane handed back is scribbled over
// at once and packed into again.
TEST(VideoWriter, LentPlanesMakeTheSameFileAsCopiedOnes) {
  const fs::path dir = scratch_dir();
  // The two encoders differ in nothing but the file name, so a difference in the frames can come
  // only from the way the pictures were handed over.
  auto copied = VideoEncoder::open(small_vp9(dir / "copied.webm", 70));
  auto lent = VideoEncoder::open(small_vp9(dir / "lent.webm", 70));
  ASSERT_TRUE(copied && lent);
  std::vector<std::uint8_t> luma, chroma;
  for (int i = 0; i < 12; ++i) {
    const SyntheticFrame f = synthetic_frame(320, 240, i);
    ASSERT_TRUE(copied->write_frame(f.view()));
    // The vectors that came back from the last picture are filled again, as a caller reusing its
    // buffers would do.
    luma.assign(f.luma.begin(), f.luma.end());
    chroma.assign(f.chroma.begin(), f.chroma.end());
    ASSERT_TRUE(lent->write_frame(luma, chroma));
    // Handed back for the next picture: the encoder is done with them.
    EXPECT_EQ(luma.size(), f.luma.size()) << "frame " << i;
    EXPECT_EQ(chroma.size(), f.chroma.size()) << "frame " << i;
    std::ranges::fill(luma, std::uint8_t{0xFF});
    std::ranges::fill(chroma, std::uint8_t{0x00});
  }
  // Planes that don't fit are refused and stay the caller's.
  const SyntheticFrame f = synthetic_frame(320, 240, 0);
  // One plane at a time is a row short, 239 rows of luma or 119 of chroma, and the other is whole,
  // so each length is tested on its own.
  std::vector<std::uint8_t> short_luma(320 * 239, 16), whole_chroma(f.chroma);
  EXPECT_FALSE(lent->write_frame(short_luma, whole_chroma));
  EXPECT_EQ(short_luma.size(), 320u * 239);
  EXPECT_EQ(whole_chroma, f.chroma);
  std::vector<std::uint8_t> whole_luma(f.luma), short_chroma(320 * 119, 128);
  EXPECT_FALSE(lent->write_frame(whole_luma, short_chroma));
  EXPECT_EQ(whole_luma, f.luma);
  EXPECT_EQ(short_chroma.size(), 320u * 119);
  ASSERT_TRUE(std::move(*copied).finish());
  ASSERT_TRUE(std::move(*lent).finish());
  const std::string expected = decoded_frames(dir / "copied.webm");
  // One line per frame. Without this count two empty listings would compare as equal.
  EXPECT_EQ(std::ranges::count(expected, '\n'), 12);
  EXPECT_EQ(decoded_frames(dir / "lent.webm"), expected);
}

// Planes lent with their holder's share are read in place: the file is the one the copying road
// makes of the same pictures, and every share is let go once the file is done. Planes that don't
// fit are refused and their share let go at once.
TEST(VideoWriter, HeldPlanesMakeTheSameFileAsCopiedOnesAndAreLetGo) {
  const fs::path dir = scratch_dir();
  auto copied = VideoEncoder::open(small_vp9(dir / "copied.webm", 70));
  auto held = VideoEncoder::open(small_vp9(dir / "held.webm", 70));
  ASSERT_TRUE(copied && held);
  std::vector<std::weak_ptr<const void>> shares;
  // Packs both planes into one shared block and lends views into it. The local pointer ends with
  // the call, so from then on the block lives only through the returned `LentPlanes` and whatever
  // copies of its share are taken.
  const auto lent_of = [&](std::vector<std::uint8_t> luma, std::vector<std::uint8_t> chroma) {
    const auto bytes =
        std::make_shared<const std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>>(
            std::move(luma), std::move(chroma));
    // Kept as a weak pointer, so that watching a block doesn't keep it alive.
    shares.push_back(bytes);
    return LentPlanes{bytes, bytes->first, bytes->second, {}};
  };
  for (int i = 0; i < 12; ++i) {
    const SyntheticFrame f = synthetic_frame(320, 240, i);
    ASSERT_TRUE(copied->write_frame(f.view()));
    ASSERT_TRUE(held->write_frame(lent_of(f.luma, f.chroma)));
  }
  const SyntheticFrame f = synthetic_frame(320, 240, 0);
  EXPECT_FALSE(held->write_frame(lent_of(std::vector<std::uint8_t>(320 * 239, 16), f.chroma)));
  // The lent temporary is gone by the end of the statement above, so the block has expired unless
  // the encoder held on to a refused picture.
  EXPECT_TRUE(shares.back().expired());
  EXPECT_FALSE(held->write_frame(lent_of(f.luma, std::vector<std::uint8_t>(320 * 119, 128))));
  EXPECT_TRUE(shares.back().expired());
  ASSERT_TRUE(std::move(*copied).finish());
  ASSERT_TRUE(std::move(*held).finish());
  // Checked after `finish`, because until then the encoder may still be reading lent planes.
  EXPECT_TRUE(std::ranges::all_of(shares, [](const auto& share) { return share.expired(); }));
  const std::string expected = decoded_frames(dir / "copied.webm");
  EXPECT_EQ(std::ranges::count(expected, '\n'), 12);
  EXPECT_EQ(decoded_frames(dir / "held.webm"), expected);
}

// A decoded frame lent whole goes in as a decoder's planar rows where it stands for them (rows
// padded past the width, as decoders lay them out), else as its packed planes: both make the
// file the copying road makes, and every frame is let go once the file is done. A frame of
// another size is refused.
TEST(VideoWriter, FramesLentWholeMakeTheSameFileWhetherPlanarOrPacked) {
  const fs::path dir = scratch_dir();
  auto copied = VideoEncoder::open(small_vp9(dir / "copied.webm", 70));
  auto planar = VideoEncoder::open(small_vp9(dir / "planar.webm", 70));
  auto packed = VideoEncoder::open(small_vp9(dir / "packed.webm", 70));
  ASSERT_TRUE(copied && planar && packed);
  struct Rows {
    std::vector<std::uint8_t> luma, cb, cr;
  };
  constexpr std::size_t kPad = 24;
  // The synthetic frame's planes as planar rows `kPad` bytes longer than their width.
  const auto planar_of = [&](const SyntheticFrame& f, std::uint32_t w, std::uint32_t h) {
    auto rows = std::make_shared<Rows>();
    // For a width of 320 the luma rows are 344 bytes and the chroma rows 184. A stride of 0 in the
    // synthetic frame stands for rows without padding.
    const std::size_t ls = w + kPad, cs = w / 2 + kPad, st = f.stride ? f.stride : w;
    // Filled with 0xEE first, so the padding holds bytes that belong to no picture and would
    // change the result if they were read.
    rows->luma.assign(ls * h, 0xEE);
    rows->cb.assign(cs * (h / 2), 0xEE);
    rows->cr.assign(cs * (h / 2), 0xEE);
    for (std::size_t y = 0; y < h; ++y)
      std::copy_n(f.luma.begin() + std::ptrdiff_t(y * st), w,
                  rows->luma.begin() + std::ptrdiff_t(y * ls));
    for (std::size_t y = 0; y < h / 2; ++y)
      for (std::size_t x = 0; x < w / 2; ++x) {
        // The pairs are interleaved, Cb first: column 5 comes from bytes 10 and 11 of the row.
        rows->cb[y * cs + x] = f.chroma[y * st + 2 * x];
        rows->cr[y * cs + x] = f.chroma[y * st + 2 * x + 1];
      }
    DecodedFrame frame;
    // The frame gets raw pointers into the vectors along with the share that owns them, so the
    // vectors must not be resized after this.
    frame.stand_for(w, h, {rows, rows->luma.data(), rows->cb.data(), rows->cr.data(), ls, cs});
    return frame;
  };
  std::vector<std::weak_ptr<const void>> shares;
  // The plane views stay empty and the frame goes in as the last member; the share is the frame's
  // own keeper, which is also what gets watched.
  const auto lent = [&](const DecodedFrame& frame) {
    shares.push_back(frame.keeper());
    return LentPlanes{frame.keeper(), {}, {}, frame};
  };
  for (int i = 0; i < 12; ++i) {
    const SyntheticFrame f = synthetic_frame(320, 240, i);
    ASSERT_TRUE(copied->write_frame(f.view()));
    DecodedFrame standing = planar_of(f, 320, 240);
    // Makes sure that the frame really offers planar rows; otherwise this encoder could take the
    // packed way and the test would prove nothing about the planar one.
    ASSERT_TRUE(standing.planar_rows());
    ASSERT_TRUE(planar->write_frame(lent(standing)));
    DecodedFrame nv12;
    auto bytes = nv12.reshape(320, 240, false);
    // The packed layout is the luma with the chroma right behind it, here from byte 76800 on.
    std::ranges::copy(f.luma, bytes.begin());
    std::ranges::copy(f.chroma, bytes.begin() + std::ptrdiff_t(f.luma.size()));
    ASSERT_TRUE(packed->write_frame(lent(nv12)));
  }
  // Two rows fewer than the encoder's 240, with the width unchanged.
  const SyntheticFrame small = synthetic_frame(320, 238, 0);
  EXPECT_FALSE(planar->write_frame(lent(planar_of(small, 320, 238))));
  EXPECT_TRUE(shares.back().expired());
  ASSERT_TRUE(std::move(*copied).finish());
  ASSERT_TRUE(std::move(*planar).finish());
  ASSERT_TRUE(std::move(*packed).finish());
  // The frames made in the loop are already destroyed, so a share still alive here would be held
  // by an encoder.
  EXPECT_TRUE(std::ranges::all_of(shares, [](const auto& share) { return share.expired(); }));
  const std::string expected = decoded_frames(dir / "copied.webm");
  EXPECT_EQ(std::ranges::count(expected, '\n'), 12);
  EXPECT_EQ(decoded_frames(dir / "planar.webm"), expected);
  EXPECT_EQ(decoded_frames(dir / "packed.webm"), expected);
}

// An encoder that gave back the pages it zeroed on opening writes the file one that kept them
// writes. VP9's token lists at 1280 x 720 are such a block, most of it still zero when opened.
TEST(VideoWriter, GivingBackTheZeroedPagesMakesTheSameFile) {
  const fs::path dir = scratch_dir();
  const auto settings = [&](const char* name, bool give_back) {
    VideoEncoderSettings s = small_vp9(dir / name, 70);
    s.width = 1280;
    s.height = 720;
    // The one setting in which the two compared files differ.
    s.give_back_zeroed = give_back;
    return s;
  };
  auto kept = VideoEncoder::open(settings("kept.webm", false));
  auto given = VideoEncoder::open(settings("given.webm", true));
  ASSERT_TRUE(kept && given);
  {
    // The blocks are found with the allocators this process runs on; a sanitizer's allocator
    // lays out no such blocks, and nothing is given back under it.
    const auto before = large_private_maps(kZeroedBlockAtLeast);
    // Opened after the snapshot of the mappings and with its own giving back switched off, so its
    // zeroed pages are still there for the direct call below, which reports how many bytes it
    // returned.
    auto counted = VideoEncoder::open(settings("counted.webm", false));
    ASSERT_TRUE(counted);
    // Unused where the check below is compiled out, hence the attribute.
    [[maybe_unused]] const std::size_t bytes = give_back_zeroed_pages(before, kZeroedBlockAtLeast);
#if !defined(__SANITIZE_ADDRESS__)
    // 30 MiB, or 31457280 bytes.
    EXPECT_GT(bytes, std::size_t{30} << 20);
#endif
  }
  // Frames are written after the pages were given back, so the encoder has to work with them
  // again; wrong contents there would show in the decoded pictures.
  for (int i = 0; i < 8; ++i) {
    const SyntheticFrame f = synthetic_frame(1280, 720, i);
    ASSERT_TRUE(kept->write_frame(f.view()));
    ASSERT_TRUE(given->write_frame(f.view()));
  }
  ASSERT_TRUE(std::move(*kept).finish());
  ASSERT_TRUE(std::move(*given).finish());
  const std::string expected = decoded_frames(dir / "kept.webm");
  EXPECT_EQ(std::ranges::count(expected, '\n'), 8);
  EXPECT_EQ(decoded_frames(dir / "given.webm"), expected);
}

// The chroma split goes sixteen pairs at a time with the rest one by one: every length around
// those steps gives each pair's bytes to its own plane and writes nothing past the row.
TEST(VideoWriter, ChromaRowsSplitIntoTheirPlanes) {
  // Covers nothing at all, less than one step of sixteen, exact multiples, and one more or less
  // than a multiple: 961 is sixty steps and a single pair.
  for (const std::size_t count : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 640u, 961u}) {
    std::vector<std::uint8_t> pairs(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
      // The values wrap at 256: pair 37 gives 260, stored as 4. One plane counts up and the other
      // down, from 1 and 255, so swapped planes or shifted pairs show.
      pairs[2 * i] = static_cast<std::uint8_t>(7 * i + 1);
      pairs[2 * i + 1] = static_cast<std::uint8_t>(255 - 3 * i);
    }
    constexpr std::uint8_t guard = 0xA5;
    // Sixteen guard bytes after each row are as many as one step writes to a plane, so even a
    // whole step too many lands in the guard and not outside the vector.
    std::vector<std::uint8_t> cb(count + 16, guard), cr(count + 16, guard);
    split_chroma_row(pairs.data(), cb.data(), cr.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(cb[i], pairs[2 * i]) << count << " pairs, at " << i;
      ASSERT_EQ(cr[i], pairs[2 * i + 1]) << count << " pairs, at " << i;
    }
    for (std::size_t i = count; i < cb.size(); ++i) {
      ASSERT_EQ(cb[i], guard) << count << " pairs: written past the row at " << i;
      ASSERT_EQ(cr[i], guard) << count << " pairs: written past the row at " << i;
    }
  }
}

TEST(VideoWriter, PicturesThatDoNotFitAreRefused) {
  const fs::path dir = scratch_dir();
  auto enc = VideoEncoder::open(small_vp9(dir / "fit.webm"));
  ASSERT_TRUE(enc) << to_text(enc.error());
  const SyntheticFrame good = synthetic_frame(320, 240, 0);
  const SyntheticFrame small = synthetic_frame(160, 120, 0);
  struct Case {
    const char* what;
    Nv12Picture picture;
  };
  Nv12Picture short_luma = good.view();
  short_luma.luma = short_luma.luma.first(320 * 239);
  Nv12Picture short_chroma = good.view();
  // 38399 bytes, a single byte less than the 38400 that 120 rows of 320 need.
  short_chroma.chroma = short_chroma.chroma.first(320 * 119 + 319);
  Nv12Picture narrow_stride = good.view();
  // The planes keep their full length, so it is the stride that must give this case away.
  narrow_stride.luma_stride = 300;
  Nv12Picture claims_big = small.view();
  // The stated size now matches the encoder while the planes are still those of 160 x 120, so
  // checking width and height alone would let reads run past their ends.
  claims_big.width = 320;
  claims_big.height = 240;
  const Case cases[] = {{"smaller picture", small.view()},
                        {"short luma plane", short_luma},
                        {"short chroma plane", short_chroma},
                        {"stride below width", narrow_stride},
                        {"planes of a smaller picture", claims_big}};
  for (const Case& c : cases) {
    auto r = enc->write_frame(c.picture);
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(std::holds_alternative<PictureMismatch>(r.error())) << c.what;
    EXPECT_TRUE(to_text(r.error()).starts_with("picture does not fit the encoder: ")) << c.what;
  }
  // The same encoder still takes a good picture, so a refusal does not end the file.
  EXPECT_TRUE(enc->write_frame(good.view()));
}

TEST(HardwareFrames, OnlyVaapiAndVulkanAndOnlyWithADevice) {
  auto cuda = HardwareFrames::create(AV_HWDEVICE_TYPE_CUDA, 320, 240);
  ASSERT_FALSE(cuda);
  EXPECT_EQ(to_text(cuda.error()), "encoder hardware frames unavailable");
  // No VA-API device here: the FFmpeg failure comes back.
  auto vaapi = HardwareFrames::create(AV_HWDEVICE_TYPE_VAAPI, 320, 240);
  // On a machine that has such a device this may succeed, and then there is nothing to check.
  if (!vaapi) {
    EXPECT_TRUE(std::holds_alternative<Ffmpeg>(vaapi.error()));
  }
}

// Every failure leaves an earlier file at the path as it was, and nothing beside it.
class EarlierFile : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. Since 37 is odd, `i * 37` cut to a byte passes through
  // all 256 values, so the earlier file holds every byte, zeros and newlines among them.
  void SetUp() override {
    dir_ = scratch_dir();
    target_ = dir_ / "movie.mp4";
    earlier_ = "an earlier export that must survive\n";
    for (int i = 0; i < 1000; ++i) earlier_.push_back(static_cast<char>(i * 37));
    write_bytes(target_, earlier_);
  }
  // Compares both the contents and the folder listing: a temporary file left next to the target
  // fails the second check.
  void expect_untouched() {
    EXPECT_EQ(read_bytes(target_), earlier_);
    EXPECT_EQ(folder_names(dir_), std::vector<std::string>{target_.filename().native()});
  }
  fs::path dir_, target_;
  std::string earlier_;
};

TEST_F(EarlierFile, OpeningFailuresGiveClearErrors) {
  const std::string no_hw =
      "This computer's graphics driver has no video encoder for MP4. Install your distro's video "
      "acceleration driver (Intel: intel-media-va-driver, AMD: mesa-va-drivers with H.264/HEVC, "
      "NVIDIA: the NVIDIA driver), or export WebM or GIF.";
  const std::string prores =
      "ProRes export is only on macOS (it uses Apple's codec). Export MP4, or WebM for a "
      "see-through video.";
  struct Case {
    const char* what;
    VideoCodec codec;
    std::vector<Chapter> chapters;
    EncoderError error;
    std::string text;
  };
  // The H.264 and HEVC cases expect a machine without a working hardware encoder. The last case
  // gets past the choice of codec and fails on its second chapter, which starts at 900 and ends at
  // 800.
  const Case cases[] = {
      {"H.264", VideoCodec::H264, {}, NoHardwareEncoder{}, no_hw},
      {"HEVC", VideoCodec::Hevc, {}, NoHardwareEncoder{}, no_hw},
      {"ProRes", VideoCodec::ProRes, {}, ProResMacOnly{}, prores},
      {"chapter ending before it starts",
       VideoCodec::Vp9,
       {{0, 10, "ok"}, {900, 800, "bad"}},
       Ffmpeg{AVERROR_INVALIDDATA},
       "ffmpeg: Invalid data found when processing input"},
  };
  for (const Case& c : cases) {
    VideoEncoderSettings s = small_vp9(target_);
    s.codec = c.codec;
    s.chapters = c.chapters;
    s.with_audio = true;
    ::testing::internal::CaptureStderr();
    auto enc = VideoEncoder::open(s);
    // Taken before the first assertion, so that the capture has ended even if the test returns
    // early.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(enc) << c.what;
    // Each hardware candidate that fails is named in one line; other lists log nothing.
    std::vector<std::string> ours;
    // Cuts out each logged line from its tag up to the newline; `++at` steps past the tag just
    // found, or the search would find it again forever.
    for (std::size_t at = 0; (at = log.find("[export] ", at)) != std::string::npos; ++at)
      ours.push_back(log.substr(at, log.find('\n', at) - at));
    const auto names = candidate_encoders(c.codec);
    if (c.codec == VideoCodec::H264 || c.codec == VideoCodec::Hevc) {
      ASSERT_EQ(ours.size(), 3u) << log;
      // The lines must come in the order of the candidate list. Only the start is compared, as the
      // reason after it can vary between machines.
      for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(ours[i].starts_with("[export] " + std::string(names[i]) + " unavailable: "))
            << ours[i];
      // The last candidate's reason is fixed: the encoder itself is unavailable by that name.
      EXPECT_EQ(ours[2], "[export] " + std::string(names[2]) + " unavailable: encoder " +
                             std::string(names[2]) + " unavailable");
    } else {
      EXPECT_TRUE(ours.empty()) << log;
    }
    EXPECT_EQ(enc.error(), c.error) << c.what;
    EXPECT_EQ(to_text(enc.error()), c.text) << c.what;
    expect_untouched();
  }
  // None of the cases above returns this error, so its text is checked directly.
  EXPECT_EQ(to_text(Unavailable{"libvpx-vp9"}), "encoder libvpx-vp9 unavailable");
}

// Dropping a writer mid-file also closes its sound pipeline and joins its threads.
TEST_F(EarlierFile, AbandonedWriteLeavesNoTrace) {
  VideoEncoderSettings s = small_vp9(target_);
  s.with_audio = true;
  auto enc = VideoEncoder::open(s);
  ASSERT_TRUE(enc) << to_text(enc.error());
  enc->set_peak_guard(1, -1.0f);
  // 1600 samples are the sound of one frame: 48000 per second over 30 frames.
  const std::vector<float> sound = stereo_sine(1600, 440, 0.9f);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(enc->write_frame(synthetic_frame(320, 240, i).view()));
    ASSERT_TRUE(enc->write_audio(sound));
  }
  // Assigning an error destroys the encoder at this point, without `finish`, so the folder can be
  // checked once it is gone.
  enc = std::unexpected<EncoderError>(Unavailable{"dropped"});
  expect_untouched();
}

TEST_F(EarlierFile, ReadOnlyFolderIsAClearError) {
  // Write permission is taken from the folder, not the file. The child must run unprivileged
  // because root is not held back by permission bits.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  const std::string text = in_child({.file_size = std::nullopt, .unprivileged = true}, [&] {
    auto r = write_file(video_job(small_vp9(target_), 5));
    // The child's outcome comes back as text, and "written" makes an unexpected success visible in
    // the comparison.
    return r ? std::string("written") : to_text(r.error());
  });
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(text, "ffmpeg: Permission denied");
  expect_untouched();
}

TEST_F(EarlierFile, FullDiskIsAClearError) {
  // A limit of 4096 bytes per file makes the write fail partway, as a full disk would. It is set
  // in a child so that the test process keeps its own limits.
  const std::string text = in_child({.file_size = 4096, .unprivileged = false}, [&] {
    auto r = write_file(video_job(small_vp9(target_), 30));
    return r ? std::string("written") : to_text(r.error());
  });
  EXPECT_EQ(text, "ffmpeg: File too large");
  expect_untouched();
}

TEST_F(EarlierFile, SuccessReplacesIt) {
  ASSERT_TRUE(write_file(video_job(small_vp9(target_, 30), 3)));
  // The counterpart of the failure tests: after success the earlier bytes are gone, and the new
  // file is again alone in the folder.
  EXPECT_NE(read_bytes(target_), earlier_);
  EXPECT_EQ(folder_names(dir_), std::vector<std::string>{"movie.mp4"});
  EXPECT_EQ(probe(target_)["streams"][0]["nb_frames"], "3");
}

}  // namespace
}  // namespace qm_engine::encode
