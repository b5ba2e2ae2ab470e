/*
 * Checks the rules that turn a codec, a quality and a bit rate into encoder settings, by comparing
 * returned values with tables; no encoder is opened here. Candidate names come first, and those
 * same names then select the options, the attempts with their fallback, the descriptions and the
 * thread counts. Keyframe spacing and the MP4 header option are checked on their own, from the
 * frame rate and the output path.
 */
#include "encode/encoder_choice.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qm_engine::encode {
namespace {

TEST(EncoderChoice, CandidatesInTryOrder) {
  using V = std::vector<std::string_view>;
  // Copies the result into a vector so that one comparison covers both the names and their order.
  auto list = [](VideoCodec c) {
    const auto s = candidate_encoders(c);
    return V(s.begin(), s.end());
  };
  EXPECT_EQ(list(VideoCodec::H264), (V{"h264_vaapi", "h264_nvenc", "h264_vulkan"}));
  EXPECT_EQ(list(VideoCodec::Hevc), (V{"hevc_vaapi", "hevc_nvenc", "hevc_vulkan"}));
  EXPECT_EQ(list(VideoCodec::ProRes), (V{"prores_ks"}));
  EXPECT_EQ(list(VideoCodec::Vp9), (V{"libvpx-vp9"}));
}

// The quality table of libvpx-vp9 and of the hardware quantiser, row by row.
TEST(EncoderChoice, QualityToCrfAndQp) {
  struct Row {
    int quality, crf, qp;
  };
  // Higher quality means a lower number on both scales. Both ends are clamped: 0 gives the same as
  // 1, and anything above 100 gives the same as 100, up to the largest byte value.
  const Row rows[] = {{0, 63, 51},   {1, 63, 51},   {10, 59, 48}, {25, 52, 43},
                      {50, 41, 35},  {75, 30, 26},  {80, 27, 25}, {99, 19, 18},
                      {100, 18, 18}, {101, 18, 18}, {255, 18, 18}};
  for (const Row& r : rows) {
    // The row keeps an int because a std::uint8_t would be printed as a character in the failure
    // message.
    const auto q = static_cast<std::uint8_t>(r.quality);
    EXPECT_EQ(vp9_crf(q), r.crf) << "quality " << r.quality;
    EXPECT_EQ(quality_qp(q), r.qp) << "quality " << r.quality;
    const OptionList vp9 = encoder_options("libvpx-vp9", Quality{q});
    // The zero bit rate belongs with crf: libvpx-vp9 then holds constant quality, while a nonzero
    // rate would act as a limit on it.
    const OptionList want = {
        {"deadline", "realtime"},       {"cpu-used", "8"}, {"row-mt", "1"}, {"lag-in-frames", "0"},
        {"crf", std::to_string(r.crf)}, {"b", "0"}};
    EXPECT_EQ(vp9, want) << "quality " << r.quality;
  }
}

TEST(EncoderChoice, OptionsPerEncoderAndMode) {
  struct Row {
    std::string_view encoder;
    Rate rate;
    OptionList want;
  };
  // Quality rows carry the number from the quantiser table, such as 50 becoming cq 35 for NVENC.
  // Constant and Capped rows name just the mode: the 9 in Capped{9} appears in none of the
  // options. VA-API takes its mode names in upper case, Vulkan in lower case.
  const Row rows[] = {
      {"libvpx-vp9",
       Constant{},
       {{"deadline", "realtime"}, {"cpu-used", "8"}, {"row-mt", "1"}, {"lag-in-frames", "0"}}},
      {"h264_nvenc",
       Quality{50},
       {{"preset", "p5"}, {"tune", "hq"}, {"rc", "vbr"}, {"cq", "35"}, {"b", "0"}}},
      {"hevc_nvenc", Constant{}, {{"preset", "p5"}, {"tune", "hq"}, {"rc", "cbr"}}},
      {"h264_nvenc", Capped{9}, {{"preset", "p5"}, {"tune", "hq"}, {"rc", "vbr"}}},
      {"h264_vaapi", Quality{100}, {{"rc_mode", "CQP"}, {"qp", "18"}}},
      {"hevc_vaapi", Constant{}, {{"rc_mode", "CBR"}}},
      {"h264_vaapi", Capped{9}, {{"rc_mode", "VBR"}}},
      {"h264_vulkan", Quality{0}, {{"rc_mode", "cqp"}, {"qp", "51"}}},
      {"hevc_vulkan", Constant{}, {{"rc_mode", "cbr"}}},
      {"hevc_vulkan", Capped{9}, {{"rc_mode", "vbr"}}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(encoder_options(r.encoder, r.rate), r.want) << r.encoder << " " << r.rate.index();
}

TEST(EncoderChoice, AttemptsAndTheirTexts) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  using A = std::vector<Attempt>;
  // With quality asked for, the fallback is capped at twice the given rate, 8,000,000 becoming
  // 16,000,000. Without it, the cap below is the rate itself.
  EXPECT_EQ(attempts_for("h264_vaapi", true, 80, 8'000'000),
            (A{{Quality{80}}, {Capped{16'000'000}}}));
  EXPECT_EQ(attempts_for("h264_vaapi", false, 80, 8'000'000),
            (A{{Constant{}}, {Capped{8'000'000}}}));
  // Doubling this rate would overflow 64 bits and wrap to a small cap, so it stops at the largest
  // value.
  EXPECT_EQ(attempts_for("hevc_nvenc", true, 80, kMax - 1), (A{{Quality{80}}, {Capped{kMax}}}));
  // The software encoder gets a single attempt, with no capped fallback in either mode.
  EXPECT_EQ(attempts_for("libvpx-vp9", true, 80, 8'000'000), (A{{Quality{80}}}));
  EXPECT_EQ(attempts_for("libvpx-vp9", false, 80, 8'000'000), (A{{Constant{}}}));

  EXPECT_EQ(debug_text({Capped{16'000'000}}),
            "Attempt { rate: Capped(16000000), allow_sw: false }");
  EXPECT_EQ(debug_text({Quality{80}}), "Attempt { rate: Quality(80), allow_sw: false }");
  EXPECT_EQ(debug_text({Constant{}}), "Attempt { rate: Constant, allow_sw: false }");

  EXPECT_EQ(describe_encoder("h264_vaapi", {Quality{80}}), "constant quality, VA-API");
  EXPECT_EQ(describe_encoder("hevc_nvenc", {Constant{}}), "constant bit rate, NVENC");
  EXPECT_EQ(describe_encoder("h264_vulkan", {Capped{1}}),
            "average bitrate with a cap, Vulkan Video");
  // No hardware interface is named for libvpx-vp9, so the text ends after the rate mode.
  EXPECT_EQ(describe_encoder("libvpx-vp9", {Quality{80}}), "constant quality");
}

TEST(EncoderChoice, GopIsTwoSeconds) {
  EXPECT_EQ(gop_size(30), 60);
  EXPECT_EQ(gop_size(1), 2);
  // Zero frames per second counts as one, which keeps the spacing at 2 instead of 0.
  EXPECT_EQ(gop_size(0), 2);
  EXPECT_EQ(gop_size(60), 120);
}

TEST(EncoderChoice, Vp9TakesHalfTheProcessors) {
  struct Row {
    int cpus, threads;
  };
  // Half is rounded down, 15 giving 7, but doesn't drop below two threads where two processors
  // exist: 3 gives 2, not 1. A count of 0 still gives one thread.
  for (const Row r : {Row{0, 1}, Row{1, 1}, Row{2, 2}, Row{3, 2}, Row{7, 3}, Row{15, 7}})
    EXPECT_EQ(encoder_threads("libvpx-vp9", r.cpus), r.threads) << r.cpus;
  // Other encoders keep the codec's own choice.
  EXPECT_EQ(encoder_threads("prores_ks", 15), 0);
  EXPECT_EQ(encoder_threads("h264_vaapi", 15), 0);
}

TEST(EncoderChoice, AnAskedCapHoldsVp9sCountDownAndLeavesTheCodecsOwnChoice) {
  struct Row {
    const char* encoder;
    int cpus, most, threads;
  };
  // A cap of 0 means no cap, so 15 processors still give 7. A cap above the computed count doesn't
  // raise it: 2 processors with a cap of 4 stay at 2.
  for (const Row r :
       {Row{"libvpx-vp9", 15, 2, 2}, Row{"libvpx-vp9", 15, 0, 7}, Row{"libvpx-vp9", 2, 4, 2},
        Row{"libvpx-vp9", 1, 2, 1}, Row{"libvpx-vp9", 15, 1, 1}, Row{"prores_ks", 15, 2, 0},
        Row{"h264_vaapi", 15, 2, 0}})
    EXPECT_EQ(encoder_threads(r.encoder, r.cpus, r.most), r.threads)
        << r.encoder << " on " << r.cpus << " at most " << r.most;
}

TEST(EncoderChoice, FaststartByExtension) {
  struct Row {
    std::string_view path;
    bool faststart;
  };
  // Letter case doesn't matter, and an extension on a folder doesn't count. The last path ends in
  // .mp4 but holds bytes that aren't valid UTF-8, and gets false.
  const Row rows[] = {{"/x/a.mp4", true},  {"/x/a.MP4", true},      {"a.m4v", true},
                      {"a.Mov", true},     {"/x/a.webm", false},    {"/x/a.mkv", false},
                      {"/x/noext", false}, {"/x.mp4/noext", false}, {"\xff\xfe.mp4", false}};
  for (const Row& r : rows) {
    EXPECT_EQ(wants_faststart(r.path), r.faststart) << r.path;
    // The header options must agree with the yes or no above: one flag for a yes, an empty list
    // otherwise.
    const OptionList want = r.faststart ? OptionList{{"movflags", "+faststart"}} : OptionList{};
    EXPECT_EQ(mp4_header_options(r.path), want) << r.path;
  }
}

}  // namespace
}  // namespace qm_engine::encode
