/*
 * Tests the engine's self-check from its parts up to one whole run on the computer at hand. The
 * generated pictures are pinned at single pixels first, because the export tests decode real files
 * with ffmpeg and compare them with those same generators. Verdicts, facts and the report are
 * tested on made-up input: fake checks, a fake system folder and a fake environment. The last test
 * runs the real table, where just the two checks that need no graphics hardware must pass. The
 * ffmpeg and ffprobe programs are needed.
 */
#include "qm/engine/selfcheck/selfcheck.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "encode/media_tools.hpp"
#include "qm/engine/encode/error.hpp"
#include "selfcheck/checks.hpp"

namespace qm_engine::selfcheck {
namespace {

namespace fs = std::filesystem;
using encode::testing::probe;
using encode::testing::run;
using encode::testing::scratch_dir;
using encode::testing::stream_of;
using Facts = std::vector<std::pair<std::string, std::string>>;

// The raw 8-bit planes ffmpeg decodes from frame `index` of a file, as `pix_fmt`.
std::string ffmpeg_frame(const fs::path& file, int index, const std::string& pix_fmt,
                         const std::vector<std::string>& decoder = {}) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
  // Options placed before -i apply to the input, so a chosen decoder has to go in here; after -i
  // the same option would pick an encoder.
  argv.insert(argv.end(), decoder.begin(), decoder.end());
  for (const char* a : {"-i", file.c_str(), "-vf"}) argv.emplace_back(a);
  // The backslash keeps the comma inside eq(); without it ffmpeg's filter parser would end the
  // filter there. Index 4 becomes select=eq(n\,4), with n counted from 0.
  argv.push_back("select=eq(n\\," + std::to_string(index) + ")");
  for (const char* a : {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pix_fmt.c_str(), "-"})
    argv.emplace_back(a);
  const auto r = run(argv);
  // A failed run is recorded but does not stop the caller, who still gets whatever was written and
  // notices a short plane by its size.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

double psnr(const std::string& decoded, const std::vector<std::uint8_t>& expected) {
  // Sizes differ when no whole frame was decoded. 0 dB then fails the caller's lower limit, and
  // the comparison below never reads past the shorter buffer.
  if (decoded.size() != expected.size()) return 0;
  return encode::testing::luma_psnr(reinterpret_cast<const std::uint8_t*>(decoded.data()),
                                    expected.data(), expected.size());
}

int counted_frames(const fs::path& file) {
  // With -count_frames ffprobe decodes the stream and counts, instead of relying on a number in
  // the header.
  const auto r = run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                      "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file.native()});
  // stoi stops at the line break after the digits. -1 matches no expected count, so a failed
  // ffprobe run fails the test.
  return r.exit_code == 0 ? std::stoi(r.out) : -1;
}

TEST(SelfCheckPictures, PatternsAtChosenPixels) {
  // Luma ((y + 3d) XOR (x + 7d)) mod 220 + 16; chroma (5d + p/2) mod 128 + 64.
  struct Luma {
    std::uint32_t d, x, y;
    int value;
  };
  // Frame 2 at x 5, y 3: (3 + 6) XOR (5 + 14) is 9 XOR 19 = 26, plus 16 is 42. At x 230 on frame 0
  // the modulo acts: 230 - 220 + 16 = 26.
  for (const Luma& c : {Luma{0, 0, 0, 16}, Luma{2, 5, 3, 42}, Luma{0, 200, 100, 188},
                        Luma{0, 230, 0, 26}, Luma{1, 255, 255, 16 + (258 ^ 262) % 220}}) {
    const Nv12Frame f = nv12_test_frame(c.d, 256, 256);
    EXPECT_EQ(f.luma[c.y * 256 + c.x], c.value) << c.d << " " << c.x << "," << c.y;
  }
  struct Chroma {
    std::uint32_t d;
    std::size_t p;
    int value;
  };
  // p is a byte offset into the interleaved plane, so p/2 gives both bytes of a pair the same
  // value, as offsets 0 and 1 show. Frame 3 at 300: 15 + 150 = 165, mod 128 is 37, plus 64 is 101.
  // Offset 256 wraps back to 64.
  for (const Chroma& c : {Chroma{0, 0, 64}, Chroma{0, 1, 64}, Chroma{0, 2, 65}, Chroma{3, 300, 101},
                          Chroma{0, 256, 64}}) {
    const Nv12Frame f = nv12_test_frame(c.d, 64, 32);
    // NV12 holds half as many chroma bytes as luma bytes: one row of 64 for every two picture
    // rows. ASSERT stops the test before the index below could run past the end.
    ASSERT_EQ(f.chroma.size(), 64u * 16);
    EXPECT_EQ(f.chroma[c.p], c.value) << c.d << " " << c.p;
  }

  // The card: the opaque band is the left half on frame 0 and moves 4 px a frame.
  struct Card {
    std::uint32_t i, x, y;
    std::array<int, 4> rgba;
  };
  // Outside the band the expected alpha grows down the picture and the colours are already
  // multiplied by it. At x 5, y 2 of 4 rows, alpha is 255 * 2 / 4 = 127, and red is 5 * 127 / 255,
  // rounded down to 2. On frame 1 the band covers x 4 to 7, so x 0 has become see-through.
  for (const Card& c :
       {Card{0, 3, 1, {3, 1, 2, 255}}, Card{0, 5, 2, {2, 0, 3, 127}}, Card{0, 4, 0, {0, 0, 0, 0}},
        Card{1, 0, 3, {0, 2, 2, 191}}, Card{1, 7, 3, {8, 3, 4, 255}}}) {
    const auto card = test_card(c.i, 8, 4);
    const std::uint8_t* p = &card[(c.y * 8 + c.x) * 4];
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), c.rgba)
        << c.i << " " << c.x << "," << c.y;
  }
}

TEST(SelfCheckExport, AttemptsAsFfprobeAndFfmpegReadThem) {
  const fs::path dir = scratch_dir();
  // VP9 opens everywhere; H.264 and HEVC need the graphics driver's encoder.
  const std::string no_hardware = encoder_error_text(encode::to_text(encode::NoHardwareEncoder{}));
  // The ending shows where encoder_error_text cuts the message. The whole shortened text is
  // compared again below when a hardware codec is refused.
  ASSERT_TRUE(no_hardware.ends_with("with H.264")) << no_hardware;
  struct Case {
    encode::VideoCodec codec;
    const char* file;
    const char* codec_name;
    bool set_bitrate;
  };
  // The two VP9 cases differ only in set_bitrate and file name, so both kinds of rate control are
  // tried even on a machine without a hardware encoder.
  for (const Case& c : {Case{encode::VideoCodec::Vp9, "a.webm", "vp9", false},
                        Case{encode::VideoCodec::Vp9, "b.webm", "vp9", true},
                        Case{encode::VideoCodec::H264, "c.mp4", "h264", false},
                        Case{encode::VideoCodec::Hevc, "d.mp4", "hevc", false}}) {
    SCOPED_TRACE(c.file);
    ExportRequest request;
    request.path = dir / c.file;
    request.width = 96;
    request.height = 64;
    request.frames = 6;
    request.bitrate = 4'000'000;
    request.set_bitrate = c.set_bitrate;
    request.quality = 90;
    request.codec = c.codec;
    const auto done = test_export(request);
    if (!done) {
      // Only the hardware codecs may be refused, and then with exactly the shortened text and no
      // file left behind. VP9 arriving here is a failure.
      EXPECT_NE(c.codec, encode::VideoCodec::Vp9) << done.error();
      EXPECT_EQ(done.error(), no_hardware);
      EXPECT_FALSE(fs::exists(request.path));
      continue;
    }
    EXPECT_GT(done->seconds, 0.0);
    // The description must open with the rate control in use. Every request carries a bitrate of
    // 4,000,000, so this also shows that the number alone does not switch to constant bit rate;
    // set_bitrate does.
    EXPECT_EQ(
        done->description.starts_with(c.set_bitrate ? "constant bit rate" : "constant quality"),
        true)
        << done->description;
    const auto info = probe(request.path);
    const auto* video = stream_of(info, "video");
    ASSERT_NE(video, nullptr) << info.dump();
    EXPECT_EQ((*video)["codec_name"], c.codec_name);
    EXPECT_EQ((*video)["width"], 96);
    EXPECT_EQ((*video)["height"], 64);
    EXPECT_EQ((*video)["r_frame_rate"], "30/1");
    EXPECT_EQ(stream_of(info, "audio"), nullptr);
    EXPECT_EQ(counted_frames(request.path), 6);
    // Frame 4 shows its own pattern, clearly closer than its neighbour's.
    const std::string gray = ffmpeg_frame(request.path, 4, "gray");
    const double own = psnr(gray, nv12_test_frame(4, 96, 64).luma);
    const double next = psnr(gray, nv12_test_frame(5, 96, 64).luma);
    std::printf("[selfcheck] %s frame 4: %.1f dB against its pattern, %.1f against frame 5's\n",
                c.file, own, next);
    // Both limits are needed. The first asks for a good picture, and the second catches an export
    // shifted by one frame, which would match frame 5's pattern better than its own.
    EXPECT_GT(own, 28.0);
    EXPECT_GT(own, next + 8.0) << own << " " << next;
  }
}

TEST(SelfCheckExport, SeeThroughCardsKeepTheirAlpha) {
  const fs::path dir = scratch_dir();
  const fs::path file = dir / "alpha.webm";
  // The last argument picks WebM; the call with false further down asks for QuickTime.
  ASSERT_TRUE(write_test_cards(file, 64, 32, 4, true));
  const auto info = probe(file);
  const auto* video = stream_of(info, "video");
  ASSERT_NE(video, nullptr) << info.dump();
  EXPECT_EQ((*video)["codec_name"], "vp9");
  EXPECT_EQ((*video)["width"], 64);
  EXPECT_EQ((*video)["height"], 32);
  const auto& tags = (*video)["tags"];
  // ffprobe may report the tag in either letter case, so the lookup falls back from one to the
  // other, and then to an empty text that fails the comparison.
  EXPECT_EQ(tags.value("alpha_mode", tags.value("ALPHA_MODE", "")), "1");
  EXPECT_EQ(counted_frames(file), 4);
  // The alpha plane of frame 2 against the card's: the band starts 8 px in.
  const std::string yuva = ffmpeg_frame(file, 2, "yuva420p", {"-c:v", "libvpx-vp9"});
  // ffmpeg's built-in VP9 decoder drops the alpha layer, which is why libvpx-vp9 is forced above.
  const std::size_t luma = 64 * 32;
  // yuva420p stores luma, two quarter-size chroma planes, then full-size alpha: 2048 + 2 * 512 +
  // 2048 = 5120 bytes. Alpha therefore starts at luma + luma / 2 = 3072.
  ASSERT_EQ(yuva.size(), luma * 2 + 2 * (luma / 4));
  // Averages the difference over all pixels. The card has alpha in every fourth byte, the decoded
  // plane one byte a pixel. The step through uint8_t keeps values above 127 from turning negative
  // where char is signed.
  const auto mean_alpha_error = [&](std::uint32_t card_frame) {
    const auto card = test_card(card_frame, 64, 32);
    double sum = 0;
    for (std::size_t p = 0; p < luma; ++p)
      sum += std::abs(int(std::uint8_t(yuva[luma + luma / 2 + p])) - card[p * 4 + 3]);
    return sum / double(luma);
  };
  std::printf(
      "[selfcheck] alpha of frame 2: mean error %.2f against its card, %.2f against frame 0's\n",
      mean_alpha_error(2), mean_alpha_error(0));
  // The first limit leaves room for lossy coding. The second proves that the measure can tell
  // frames apart: the band covers columns 8 to 39 here but 0 to 31 on frame 0, so a quarter of the
  // columns disagree.
  EXPECT_LT(mean_alpha_error(2), 2.0);
  EXPECT_GT(mean_alpha_error(0), 20.0);  // the band two frames earlier
  EXPECT_GE(std::uint8_t(yuva[luma + luma / 2 + 8]), 250);  // inside the band, top row

  // QuickTime see-through video is macOS only: refused, and no file left.
  const auto mov = write_test_cards(dir / "alpha.mov", 64, 32, 2, false);
  // error() may only be read when there is no value, so the test has to stop here if the call
  // succeeded.
  ASSERT_FALSE(mov);
  EXPECT_FALSE(mov.error().empty());
  // No slash may remain in the message, which also rules out a file path in it.
  EXPECT_EQ(mov.error().find('/'), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "alpha.mov"));
}

TEST(SelfCheckVerdicts, PresetSizesBitrateAndErrorTexts) {
  struct Presets {
    std::array<std::uint64_t, 4> sizes;
    bool passes;
    const char* kb;
  };
  // Web and standard may come out equal, but four equal sizes fail, and so does a standard file
  // smaller than the web one. KB are bytes / 1024 rounded down: 300'000 gives 292 and 1'023 gives
  // 0.
  for (const Presets& c : {Presets{{300'000, 300'000, 450'000, 900'000}, true, "292/292/439/878"},
                           Presets{{300'000, 300'000, 300'000, 300'000}, false, "292/292/292/292"},
                           Presets{{300'000, 290'000, 450'000, 900'000}, false, "292/283/439/878"},
                           Presets{{1'023, 2'048, 4'096, 8'192}, true, "0/2/4/8"},
                           Presets{{0, 0, 0, 0}, false, "0/0/0/0"}}) {
    const auto verdict = presets_verdict(c.sizes, "constant quality, VA-API");
    const std::string detail =
        std::string("web/standard/high/max ") + c.kb + " KB, constant quality, VA-API";
    EXPECT_EQ(verdict.has_value(), c.passes) << detail;
    // The failing text is the passing one behind a prefix, so the sizes can be read either way.
    EXPECT_EQ(verdict ? *verdict : verdict.error(),
              c.passes ? detail : "sizes out of order: " + detail);
  }

  struct Bitrate {
    std::uint64_t bytes;
    bool passes;
    const char* rate;
  };
  // 4 s of video: bytes x 8 / 4 bits a second; up to 10 % over 4 Mb/s passes.
  for (const Bitrate& c :
       {Bitrate{0, true, "0.0"}, Bitrate{2'000'000, true, "4.0"}, Bitrate{2'200'000, true, "4.4"},
        Bitrate{2'200'004, false, "4.4"}, Bitrate{3'000'000, false, "6.0"}}) {
    // The limit applies to the exact figure, not the printed one: 2'200'000 bytes are 4,400,000
    // bits a second and pass, 2'200'004 are 4,400,008 and fail, yet both print 4.4. Zero bytes
    // pass, as there is only an upper limit.
    const auto verdict = bitrate_verdict(c.bytes, "constant bit rate");
    const std::string detail = std::string(c.rate) + " of 4.0 Mb/s, constant bit rate";
    EXPECT_EQ(verdict.has_value(), c.passes) << c.bytes;
    EXPECT_EQ(verdict ? *verdict : verdict.error(),
              c.passes ? detail : "over the bitrate: " + detail);
  }

  struct Cut {
    const char* in;
    const char* out;
  };
  // The text is cut at its first slash, then trailing spaces, tabs and line breaks are trimmed. A
  // text that starts with a slash becomes empty.
  for (const Cut& c :
       {Cut{"ffmpeg: Invalid argument", "ffmpeg: Invalid argument"},
        Cut{"encoder hevc_vaapi  / more", "encoder hevc_vaapi"}, Cut{"a/b/c", "a"},
        Cut{"ends in space \t\n", "ends in space"}, Cut{"/starts with a slash", ""}, Cut{"", ""}}) {
    EXPECT_EQ(encoder_error_text(c.in), c.out) << c.in;
  }
}

TEST(SelfCheckRun, TableOrderFailuresAndProgress) {
  std::vector<std::string> names;
  auto table = check_table();
  for (const auto& c : table) names.push_back(c.name);
  EXPECT_EQ(names.size(), 8u);
  remove_mac_only(table);
  names.clear();
  for (const auto& c : table) names.push_back(c.name);
  // The order counts as well as the names: the whole-run test below picks checks 4 and 5 by index.
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "H.264 export, 1080p", "HEVC export, 1080p", "Quality presets give different files",
                "Export with a set bitrate", "WebM see-through export", "Code layer cache"}));

  const fs::path dir = scratch_dir();
  std::vector<fs::path> seen;
  // The fakes cover the ways a check can end: a value, an error and an exception. The fourth shows
  // that the run goes on after both kinds of failure.
  const std::vector<SelfCheck> fakes = {
      {"ok",
       [&](const fs::path& f) -> CheckOutcome {
         seen.push_back(f);
         return "fine";
       }},
      {"refused",
       [&](const fs::path& f) -> CheckOutcome {
         seen.push_back(f);
         return std::unexpected(std::string("no encoder"));
       }},
      {"throws",
       [&](const fs::path& f) -> CheckOutcome {
         seen.push_back(f);
         // The thrown text must not reach the result; run_checks has to report its own fixed words
         // instead.
         throw std::runtime_error("boom");
       }},
      {"after",
       [&](const fs::path& f) -> CheckOutcome {
         seen.push_back(f);
         // 20,000 microseconds are 20 ms, the least time the result may report for this check.
         usleep(20'000);
         return "still runs";
       }},
  };
  std::vector<float> progress;
  const auto results = run_checks(fakes, dir, [&](float p) { progress.push_back(p); });
  ASSERT_EQ(results.size(), 4u);
  struct Expected {
    const char* name;
    bool passed;
    const char* detail;
  };
  const std::array<Expected, 4> want{{{"ok", true, "fine"},
                                      {"refused", false, "no encoder"},
                                      {"throws", false, "stopped unexpectedly"},
                                      {"after", true, "still runs"}}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(results[i].name, want[i].name);
    EXPECT_EQ(results[i].passed, want[i].passed) << want[i].name;
    EXPECT_EQ(results[i].detail, want[i].detail);
  }
  EXPECT_GE(results[3].ms, 20u);
  EXPECT_EQ(seen, std::vector<fs::path>(4, dir));
  // One call after each check, with the share done so far. Quarters are exact in a float, so plain
  // equality works here.
  EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

  // The process number in the name gives each running process its own folder, so turns matter only
  // between runs inside one process.
  EXPECT_EQ(work_folder().filename(), "qm-self-check-" + std::to_string(::getpid()));
  EXPECT_EQ(work_folder().parent_path(), fs::temp_directory_path());
}

TEST(SelfCheckRun, RunsAtTheSameTimeTakeTurnsInTheWorkFolder) {
  // Each run leaves a file in the folder and looks again: a run that ended meanwhile must not
  // have removed the folder under it, and a run never finds the other's file (it would be
  // running beside it). The second run starts while the first one's check is under way, and
  // that check goes on once the second was started (the pause after only gives the second
  // time to reach its turn; the answers are the same without it).
  std::promise<void> first_inside, second_started;
  const auto second_go = second_started.get_future().share();
  const auto table = [](const char* name, const char* other, std::function<void()> inside) {
    // Builds a table of one check. The check leaves its own file, looks for the other run's, lets
    // the caller's step happen, and then needs its own file to be there still.
    return std::vector<SelfCheck>{{name, [name, other, inside](const fs::path& f) -> CheckOutcome {
                                     encode::testing::write_bytes(f / name, name);
                                     if (fs::exists(f / other))
                                       return std::unexpected(std::string("ran beside another"));
                                     inside();
                                     if (!fs::exists(f / name))
                                       return std::unexpected(std::string("folder removed"));
                                     return std::string("kept");
                                   }}};
  };
  std::vector<CheckResult> a, b;
  std::thread first([&] {
    a = run_in_work_folder(table("a", "b",
                                 [&] {
                                   first_inside.set_value();
                                   second_go.wait();
                                   usleep(150'000);
                                 }),
                           {});
  });
  // Wait until the first check is running; otherwise the second thread could win the first turn
  // and the overlap would not be tested.
  first_inside.get_future().wait();
  std::thread second([&] {
    // Signalled before the call, because the call may block until the first run ends. Signalled
    // after it, both runs would wait for each other for ever.
    second_started.set_value();
    b = run_in_work_folder(table("b", "a", [] {}), {});
  });
  // Each thread writes its own result vector, and they may be read only once both threads have
  // been joined.
  first.join();
  second.join();
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].detail, "kept");
  EXPECT_EQ(b[0].detail, "kept");
  // Once the last run has ended, the folder must be gone.
  EXPECT_FALSE(fs::exists(work_folder()));
}

TEST(SelfCheckRun, ReportText) {
  SelfCheckReport report;
  report.version = "2.0.0-dev";
  report.facts = {{"Kernel", "6.1.0"}, {"Cores", "8"}};
  const char* names[] = {"A", "B", "C", "D", "E", "F"};
  // Even indices pass and odd ones fail, so index 3 becomes D with 30 ms, failed, and its reason.
  for (int i = 0; i < 6; ++i)
    report.checks.push_back({names[i], i % 2 ? "why" : "what", std::uint64_t(i * 10), i % 2 == 0});
  EXPECT_EQ(report_text(report),
            "Quillmont 2.0.0-dev self-check: 3 of 6 passed\n"
            "\n"
            "Kernel: 6.1.0\n"
            "Cores: 8\n"
            "\n"
            "PASS  A  (0 ms)  what\n"
            "FAIL  B  (10 ms)  why\n"
            "PASS  C  (20 ms)  what\n"
            "FAIL  D  (30 ms)  why\n"
            "PASS  E  (40 ms)  what\n"
            "FAIL  F  (50 ms)  why\n");
  // Without facts and checks both blank separator lines stay, hence three line breaks at the end.
  EXPECT_EQ(report_text(SelfCheckReport{"v", {}, {}}),
            "Quillmont v self-check: 0 of 0 passed\n\n\n");
}

// Creates missing parent folders first, so callers can name deep paths such as
// proc/sys/kernel/osrelease directly.
void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  encode::testing::write_bytes(file, text);
}

// A graphics card folder as /sys/class/drm shows it: a vendor file and a driver link.
void make_card(const fs::path& drm, const std::string& name, const char* vendor,
               const char* driver) {
  fs::create_directories(drm / name / "device");
  if (vendor) write_file(drm / name / "device" / "vendor", vendor);
  // The link target need not exist: the expected facts use just its last part, i915 for the first
  // card. A null vendor or driver leaves that entry out.
  if (driver) fs::create_directory_symlink(driver, drm / name / "device" / "driver");
}

FactSources fake_sources(const fs::path& root, std::map<std::string, std::string> env,
                         std::optional<std::string> pipewire, std::optional<unsigned> cores) {
  FactSources s;
  s.root = root;
  // The map is captured by value, so the lookup still works after this function returns. A name
  // missing from the map gives nullopt, which is not the same as a name set to an empty text.
  s.env = [env](const char* name) -> std::optional<std::string> {
    if (auto it = env.find(name); it != env.end()) return it->second;
    return std::nullopt;
  };
  s.pipewire_version = [pipewire] { return pipewire; };
  s.cores = cores;
  return s;
}

TEST(SelfCheckFacts, ReadFromTheSystemsFiles) {
  const fs::path root = scratch_dir();
  // The first PRETTY_NAME wins, without its quotes and the spaces around them; the NAME line must
  // not be mistaken for it.
  write_file(root / "etc/os-release",
             "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME= \"Debian GNU/Linux 12 (bookworm)\" \n"
             "PRETTY_NAME=\"second\"\n");
  write_file(root / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  // The value starts after the first colon, so a later colon stays part of the processor name. The
  // second model name is ignored.
  write_file(root / "proc/cpuinfo",
             "processor\t: 0\nmodel name\t: Fake CPU @ 3.00GHz: fast\nmodel name\t: other\n");
  const fs::path drm = root / "sys/class/drm";
  make_card(drm, "card0", "0x8086\n", "../../../bus/pci/drivers/i915");
  make_card(drm, "card1", "0x8086", "../../../bus/pci/drivers/i915");  // the same again
  make_card(drm, "card0-HDMI-A-1", "0x10de", "nvidia");
  make_card(drm, "renderD128", "0x1002", "amdgpu");
  make_card(drm, "card2", nullptr, "virtio-pci");  // no vendor: left out
  make_card(drm, "card3", "0x1234", nullptr);
  make_card(drm, "card4", "0x1af4", "virtio-pci");
  const auto facts = gather_facts(fake_sources(
      root, {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
      "pipewire\nCompiled with libpipewire 0.3.65\nLinked with libpipewire 0.3.66\n", 8));
  // Graphics entries are sorted by their text, not by card number, so card3 comes first. card0 and
  // card1 merge although only one vendor file ends in a line break, connector and render entries
  // are skipped, and an unlisted vendor keeps its raw number. For PipeWire the first version
  // printed is taken.
  EXPECT_EQ(facts, (Facts{{"Linux", "Debian GNU/Linux 12 (bookworm)"},
                          {"Kernel", "6.1.0-18-amd64"},
                          {"Session", "wayland"},
                          {"Desktop", "GNOME"},
                          {"Processor", "Fake CPU @ 3.00GHz: fast"},
                          {"Graphics 1", "0x1234, no driver"},
                          {"Graphics 2", "Intel, i915"},
                          {"Graphics 3", "virtual (virtio), virtio-pci"},
                          {"PipeWire", "0.3.65"},
                          {"Cores", "8"},
                          {"Built for", "x86_64"}}));

  // Nothing to read: only the facts with a fallback remain.
  const fs::path empty = scratch_dir();
  EXPECT_EQ(
      gather_facts(fake_sources(empty, {}, std::nullopt, std::nullopt)),
      (Facts{
          {"Session", "x11"}, {"PipeWire", "not found"}, {"Cores", "?"}, {"Built for", "x86_64"}}));
}

TEST(SelfCheckFacts, SessionAndPipeWireFallbacks) {
  const fs::path root = scratch_dir();
  struct Session {
    std::map<std::string, std::string> env;
    const char* session;
  };
  // A non-empty XDG_SESSION_TYPE wins, even tty. An empty one counts as unset, and then a
  // non-empty WAYLAND_DISPLAY means wayland and anything else x11.
  for (const Session& c :
       {Session{{{"XDG_SESSION_TYPE", ""}, {"WAYLAND_DISPLAY", "wayland-0"}}, "wayland"},
        Session{{{"XDG_SESSION_TYPE", "tty"}, {"WAYLAND_DISPLAY", "wayland-0"}}, "tty"},
        Session{{{"WAYLAND_DISPLAY", ""}}, "x11"}, Session{{}, "x11"}}) {
    const auto facts = gather_facts(fake_sources(root, c.env, std::nullopt, 1));
    ASSERT_FALSE(facts.empty());
    EXPECT_EQ(facts[0], (std::pair<std::string, std::string>{"Session", c.session}));
    EXPECT_EQ(facts[1].first, "PipeWire");  // an empty desktop name is no fact
  }
  struct Pipe {
    std::optional<std::string> out;
    const char* value;
  };
  // The version is the word after the first "libpipewire", however many spaces lie between.
  // "pipewire 0.3.65" lacks that word and so gives no version.
  for (const Pipe& c : {Pipe{"libpipewire 1.0.5\n", "1.0.5"},
                        Pipe{"x libpipewire  0.3.65 libpipewire 9\n", "0.3.65"},
                        Pipe{"pipewire 0.3.65\n", "not found"}, Pipe{"", "not found"},
                        Pipe{std::nullopt, "not found"}}) {
    const auto facts = gather_facts(fake_sources(root, {}, c.out, 1));
    ASSERT_GE(facts.size(), 2u);
    EXPECT_EQ(facts[1], (std::pair<std::string, std::string>{"PipeWire", c.value}));
  }
}

TEST(SelfCheckFacts, PipeWireAnswersThroughTheProgramOnThePath) {
  // A stand-in program that prints what pipewire prints, and one folder with no program at all.
  const fs::path bin = scratch_dir();
  // The script answers only to --version and also writes to stderr; the expected text below shows
  // that only stdout is returned.
  write_file(bin / "pipewire",
             "#!/bin/sh\n[ \"$1\" = --version ] || exit 2\n"
             "echo pipewire\necho 'Compiled with libpipewire 0.3.65'\necho oops >&2\n");
  fs::permissions(bin / "pipewire", fs::perms::owner_all);
  const fs::path empty = scratch_dir();
  const char* old = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer from getenv.
  const std::string saved = old ? old : "";
  struct Case {
    std::string path;
    std::optional<std::string> out;
  };
  for (const Case& c :
       {Case{bin.string() + ":" + saved, "pipewire\nCompiled with libpipewire 0.3.65\n"},
        Case{empty.string(), std::nullopt}}) {
    setenv("PATH", c.path.c_str(), 1);
    const auto out = platform_sources().pipewire_version();
    // Restored before the comparison, so later tests find their programs again whatever the
    // outcome.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(out, c.out) << c.path;
  }
}

TEST(SelfCheckRun, WholeRunOnThisComputer) {
  std::vector<float> progress;
  // The full name is required: the using-declaration for the test helper run hides the engine's
  // own run in this namespace.
  const auto report = qm_engine::selfcheck::run("9.9.9", [&](float p) { progress.push_back(p); });
  EXPECT_EQ(report.version, "9.9.9");
  ASSERT_EQ(report.checks.size(), 6u);
  EXPECT_EQ(progress.size(), 6u);
  // Sixths are not exact in a float, so nearly equal is enough here.
  for (std::size_t i = 0; i < progress.size(); ++i)
    EXPECT_FLOAT_EQ(progress[i], float(i + 1) / 6.0f);
  EXPECT_FALSE(fs::exists(work_folder()));
  // The see-through writer and the frames video need no hardware.
  EXPECT_TRUE(report.checks[4].passed) << report.checks[4].detail;
  EXPECT_TRUE(report.checks[4].detail.ends_with("× real time at 720p")) << report.checks[4].detail;
  EXPECT_TRUE(report.checks[5].passed) << report.checks[5].detail;
  EXPECT_TRUE(report.checks[5].detail.starts_with("VP9 with alpha, ")) << report.checks[5].detail;
  EXPECT_TRUE(report.checks[5].detail.ends_with(" ms a frame read out of order"));
  for (const auto& c : report.checks) EXPECT_EQ(c.name.find("ProRes"), std::string::npos);

  std::map<std::string, std::string> facts(report.facts.begin(), report.facts.end());
  // The file ends in a line break that the gathered fact does not have, so it is trimmed before
  // comparing.
  std::string kernel = encode::testing::read_bytes("/proc/sys/kernel/osrelease");
  while (!kernel.empty() && std::isspace(static_cast<unsigned char>(kernel.back())))
    kernel.pop_back();
  EXPECT_EQ(facts["Kernel"], kernel);
  const auto nproc = run(std::vector<std::string>{"nproc"});
  // nproc ends its output with a line break, so one is added to the fact.
  EXPECT_EQ(facts["Cores"] + "\n", nproc.out);
  EXPECT_EQ(report.facts.back(), (std::pair<std::string, std::string>{"Built for", "x86_64"}));

  const std::string text = report_text(report);
  std::printf("%s", text.c_str());
  // The number of passes depends on the machine, so the expected heading is built from the
  // report's own results.
  std::size_t passed = 0;
  for (const auto& c : report.checks) passed += c.passed;
  EXPECT_TRUE(text.starts_with("Quillmont 9.9.9 self-check: " + std::to_string(passed) +
                               " of 6 passed\n\n"))
      << text;
}

}  // namespace
}  // namespace qm_engine::selfcheck
