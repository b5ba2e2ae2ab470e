/*
 * Tries out video encoding and decoding with generated pictures, and separately gathers facts
 * about the machine as name and value pairs. The table from check_table, filtered by
 * remove_mac_only if wanted, goes to run_checks, which calls each entry in order with one folder
 * and turns errors and exceptions into failed results. The checks share no state but that folder,
 * which must exist beforehand: work_folder only names a path. Pictures come from nv12_test_frame
 * or test_card, and two checks pass their file sizes on to a verdict function that decides the
 * outcome.
 */
#include "selfcheck/checks.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "qm/engine/compositor/planes.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/encode/error.hpp"
#include "qm/engine/encode/webm_alpha.hpp"

namespace qm_engine::selfcheck {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns 0 for an empty file and for one whose size can't be read, so callers can't tell the two
// apart. Nothing is thrown.
std::uint64_t file_size_or_zero(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Errors are dropped, so a file that is missing or can't be deleted doesn't change a check's
// outcome.
void remove_quietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

CheckOutcome codec_check(const fs::path& folder, encode::VideoCodec codec,
                         std::string_view extension) {
  ExportRequest request;
  request.path = folder / fmt::format("export.{}", extension);
  request.width = 1920;
  request.height = 1080;
  request.frames = 90;
  request.bitrate = 8'000'000;
  request.quality = 80;
  request.codec = codec;
  // ProRes is encoded with a set bitrate; the other codecs run at constant quality, since
  // test_export derives one mode from the opposite of this flag.
  request.set_bitrate = codec == encode::VideoCodec::ProRes;
  auto done = test_export(request);
  if (!done) return std::unexpected(std::move(done.error()));
  remove_quietly(request.path);
  // 90 frames at test_export's fixed 30 a second make 3 seconds of video, so an export taking 1.5
  // s reads as 2.0×. The lower bound keeps a zero time from dividing. A change to the frame count
  // must change the 3.0 too.
  const double speed = 3.0 / std::max(done->seconds, 0.000001);
  return fmt::format("{:.1f}× real time, {}", speed, done->description);
}

CheckOutcome bitrate_check(const fs::path& folder) {
  ExportRequest request;
  request.path = folder / "bitrate.mp4";
  request.width = 1280;
  request.height = 720;
  request.frames = 120;
  request.bitrate = 4'000'000;
  request.set_bitrate = true;
  request.codec = encode::VideoCodec::H264;
  auto done = test_export(request);
  if (!done) return std::unexpected(std::move(done.error()));
  // The size is read after test_export has finished the file and before the file is removed; the
  // other way round it would be 0.
  const std::uint64_t size = file_size_or_zero(request.path);
  remove_quietly(request.path);
  return bitrate_verdict(size, done->description);
}

struct QualityPreset {
  const char* name;
  std::uint8_t quality;
  std::uint64_t bitrate;
};
// The export presets' values at 1280 x 720 and 30 frames per second.
constexpr std::array<QualityPreset, 4> kPresets{{
    {"web", 75, 2'509'659},
    {"standard", 80, 4'015'455},
    {"high", 85, 6'023'183},
    {"max", 90, 10'038'639},
}};

// Sizes are stored in the order of kPresets, from lowest to highest quality, because
// presets_verdict expects them to rise with the index. Each export overwrites the description, so
// the verdict shows the last preset's.
CheckOutcome presets_check(const fs::path& folder) {
  std::array<std::uint64_t, 4> sizes{};
  std::string description;
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    ExportRequest request;
    request.path = folder / fmt::format("{}.mp4", kPresets[i].name);
    request.width = 1280;
    request.height = 720;
    request.frames = 60;
    request.bitrate = kPresets[i].bitrate;
    request.quality = kPresets[i].quality;
    request.codec = encode::VideoCodec::H264;
    auto done = test_export(request);
    if (!done) return std::unexpected(std::move(done.error()));
    sizes[i] = file_size_or_zero(request.path);
    remove_quietly(request.path);
    description = std::move(done->description);
  }
  return presets_verdict(sizes, description);
}

CheckOutcome alpha_check(const fs::path& folder, std::string_view extension) {
  const auto start = Clock::now();
  const fs::path path = folder / fmt::format("alpha.{}", extension);
  if (auto written = write_test_cards(path, 1280, 720, 30, extension == "webm"); !written)
    return std::unexpected(std::move(written.error()));
  // 30 cards at 30 frames a second are one second of video, hence the 1.0. The time includes
  // drawing and unpremultiplying the cards, so it is not pure encoder speed, but it stops before
  // the file is removed.
  const double speed = 1.0 / std::max(seconds_since(start), 0.000001);
  remove_quietly(path);
  // Apple's software encoder exists only on macOS, so its note never follows here.
  return fmt::format("{:.1f}× real time at 720p", speed);
}

// Writes a one-second video with alpha, then reads five frames back out of order, checking that
// each one arrives and has the written size. Pixel values are not compared.
CheckOutcome code_cache_check(const fs::path& folder) {
  const fs::path code = folder / "code";
  std::error_code ec;
  fs::create_directory(code, ec);
  const fs::path video = code / "frames.webm";
  // The code layers' frames video: VP9 with alpha at the code layers' quality.
  const std::string label = "VP9 with alpha";
  // A file left under the same name would otherwise still satisfy the existence test further down.
  remove_quietly(video);
  {
    // The inner block ends the writer's life before the decoder opens the same file. finish()
    // consumes the writer, and its error is checked because a failure can still surface when the
    // file is completed.
    auto writer =
        encode::alpha::AlphaVideoWriter::open_with_crf(video.string(), 640, 360, 30, true, "24");
    if (!writer) return std::unexpected(encoder_error_text(encode::to_text(writer.error())));
    for (std::uint32_t i = 0; i < 30; ++i) {
      auto card = test_card(i, 640, 360);
      compositor::unpremultiply_rgba(card);
      if (auto w = writer->write_rgba_frame(card); !w)
        return std::unexpected(encoder_error_text(encode::to_text(w.error())));
    }
    if (auto f = std::move(*writer).finish(); !f)
      return std::unexpected(encoder_error_text(encode::to_text(f.error())));
  }
  if (!fs::exists(video, ec)) return std::unexpected(std::string("no frames video"));
  auto decoder = decode::VideoDecoder::open(video.string(), false);
  if (!decoder) return std::unexpected(std::string("the frames video doesn't open"));
  // 30 stands in when the file gives no usable rate. Otherwise the fraction is rounded to a whole
  // number, so 30000/1001 becomes 30, and a rate below one half is raised to 1 so the division in
  // the loop is never by zero.
  long fps = 30;
  if (decoder->frame_rate_num() > 0 && decoder->frame_rate_den() > 0)
    fps = std::max(1L, std::lround(double(decoder->frame_rate_num()) / decoder->frame_rate_den()));
  const auto start = Clock::now();
  // The order jumps forwards and backwards, so reading straight through can't satisfy it. Times
  // are truncated to whole microseconds: at 30 a second, frame 29 is asked for at 966666.
  for (const std::int64_t index : {0, 29, 5, 17, 1}) {
    auto frame = decoder->seek_frame(index * 1'000'000 / fps);
    // Two failures are caught here: the seek reporting an error, and the seek succeeding without
    // giving a frame.
    if (!frame || !*frame) return std::unexpected(fmt::format("frame {} missing", index));
    if ((*frame)->width() != 640 || (*frame)->height() != 360)
      return std::unexpected(fmt::format("frame {} has the wrong size", index));
  }
  // The 5 is the number of indices in the loop and must follow it. Opening the decoder is not
  // timed, and the division drops the remainder: 48 ms in total shows as 9.
  const auto average =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() / 5;
  fs::remove_all(code, ec);
  return fmt::format("{}, {} ms a frame read out of order", label, average);
}

#if defined(__x86_64__)
constexpr const char* kBuiltFor = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kBuiltFor = "aarch64";
#else
constexpr const char* kBuiltFor = "unknown";
#endif

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return std::string(text.substr(first, last - first + 1));
}

// Reads in blocks until the end instead of asking for the size first, because files under /proc
// report a size of 0 although they have content.
std::optional<std::string> read_text(const fs::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  // The error flag has to be read before fclose ends the stream's life. A read that failed midway
  // gives nothing rather than a partial text.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return text;
}

// The text after `prefix` on the first line that begins with it.
std::optional<std::string> line_value(const std::string& text, std::string_view prefix) {
  // The last line counts even without a newline: end is then the text's size, and the next start
  // lies past it, which ends the loop. An empty text is one empty line.
  std::size_t at = 0;
  while (at <= text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
    at = end + 1;
  }
  return std::nullopt;
}

// An unset variable, an empty one and a missing lookup function all come back as no value, so
// callers have a single case to handle.
std::optional<std::string> non_empty(const FactSources& sources, const char* name) {
  if (!sources.env) return std::nullopt;
  auto value = sources.env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Joining an absolute path with / would discard root, so the leading slash is dropped first: root
// "/tmp/x" with "/proc/cpuinfo" gives "/tmp/x/proc/cpuinfo".
fs::path under(const fs::path& root, std::string_view absolute) {
  return root / fs::path(absolute).relative_path();
}

// Uses the first line that contains the mark and keeps what follows it, up to a second mark on the
// same line: "libpipewire A libpipewire B" gives "A". No output and output without the mark both
// read as "not found".
std::string pipewire_fact(const std::optional<std::string>& output) {
  if (!output) return "not found";
  constexpr std::string_view mark = "libpipewire ";
  std::size_t at = 0;
  while (at <= output->size()) {
    auto end = output->find('\n', at);
    if (end == std::string::npos) end = output->size();
    const std::string_view line(output->data() + at, end - at);
    if (const auto found = line.find(mark); found != std::string_view::npos) {
      std::string_view rest = line.substr(found + mark.size());
      if (const auto next = rest.find(mark); next != std::string_view::npos)
        rest = rest.substr(0, next);
      return trim(rest);
    }
    at = end + 1;
  }
  return "not found";
}

}  // namespace

// The order here is the order of running and of the results. Names are more than labels:
// remove_mac_only selects entries by how they begin.
std::vector<SelfCheck> check_table() {
  using encode::VideoCodec;
  return {
      {"H.264 export, 1080p",
       [](const fs::path& f) { return codec_check(f, VideoCodec::H264, "mp4"); }},
      {"HEVC export, 1080p",
       [](const fs::path& f) { return codec_check(f, VideoCodec::Hevc, "mp4"); }},
      {"Quality presets give different files", presets_check},
      {"Export with a set bitrate", bitrate_check},
      {"ProRes 422 HQ export",
       [](const fs::path& f) { return codec_check(f, VideoCodec::ProRes, "mov"); }},
      {"ProRes 4444 see-through export", [](const fs::path& f) { return alpha_check(f, "mov"); }},
      {"WebM see-through export", [](const fs::path& f) { return alpha_check(f, "webm"); }},
      {"Code layer cache", code_cache_check},
  };
}

// Matches the start of the name, which takes out the ProRes 422 HQ and ProRes 4444 entries and
// leaves six of the eight. Renaming an entry can change whether it is removed.
void remove_mac_only(std::vector<SelfCheck>& table) {
  std::erase_if(table, [](const SelfCheck& c) { return c.name.starts_with("ProRes"); });
}

// Gives one result for each check, in table order; a failed check doesn't stop those after it.
std::vector<CheckResult> run_checks(const std::vector<SelfCheck>& table, const fs::path& folder,
                                    const std::function<void(float)>& progress) {
  std::vector<CheckResult> results;
  results.reserve(table.size());
  for (const SelfCheck& check : table) {
    const auto start = Clock::now();
    CheckOutcome outcome;
    try {
      outcome = check.run(folder);
    } catch (...) {
      outcome = std::unexpected(std::string("stopped unexpectedly"));
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    CheckResult result;
    result.name = check.name;
    result.passed = outcome.has_value();
    result.detail = outcome ? std::move(*outcome) : std::move(outcome.error());
    result.ms = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0));
    results.push_back(std::move(result));
    // Reports the finished share after each check: with eight entries the first call gets 0.125
    // and the last gets 1. An empty table never reaches the division. The call is outside the try
    // block, so an exception from it leaves run_checks.
    if (progress) progress(static_cast<float>(results.size()) / static_cast<float>(table.size()));
  }
  return results;
}

// The process id keeps two running processes from sharing a folder. Nothing is created here.
fs::path work_folder() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / fmt::format("qm-self-check-{}", static_cast<long>(::getpid()));
}

// Luma stays within 16 to 235 and chroma within 64 to 191. Each step of d shifts the luma pattern
// by 7 columns and 3 rows, so successive frames differ: the top left pixel is 16 for d = 0 and (3
// ^ 7) + 16 = 20 for d = 1.
Nv12Frame nv12_test_frame(std::uint32_t d, std::uint32_t width, std::uint32_t height) {
  Nv12Frame frame;
  frame.luma.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      frame.luma[std::size_t{y} * width + x] =
          static_cast<std::uint8_t>(((y + 3 * d) ^ (x + 7 * d)) % 220 + 16);
  // NV12 stores one pair of chroma bytes for each 2 x 2 block, half the luma size for even sides.
  // p / 2 gives both bytes of a pair the same value.
  frame.chroma.resize(std::size_t{width} * height / 2);
  for (std::size_t p = 0; p < frame.chroma.size(); ++p)
    frame.chroma[p] = static_cast<std::uint8_t>((5 * std::size_t{d} + p / 2) % 128 + 64);
  return frame;
}

// Half the width is opaque, a band that moves 4 pixels left each frame and wraps around; elsewhere
// alpha grows from 0 at the top towards 255. At 640 x 360 in frame 0, x = 400 and y = 180 give
// alpha 127.
std::vector<std::uint8_t> test_card(std::uint32_t i, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> px(std::size_t{width} * height * 4);
  if (width == 0 || height == 0) return px;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t a =
          (std::uint64_t{x} + 4ull * i) % width < width / 2 ? 255 : std::uint64_t{y} * 255 / height;
      std::uint8_t* p = px.data() + (std::size_t{y} * width + x) * 4;
      // Each colour is scaled by alpha, so none exceeds it. With x = 400, i = 0 and alpha 127, red
      // is 144 * 127 / 255 = 71. Callers feeding a writer of straight colour must undo this first.
      p[0] = static_cast<std::uint8_t>((std::uint64_t{x} + i) % 256 * a / 255);
      p[1] = static_cast<std::uint8_t>(std::uint64_t{y} % 256 * a / 255);
      p[2] = static_cast<std::uint8_t>(std::uint64_t{x ^ y} % 256 * a / 255);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  return px;
}

std::expected<ExportDone, std::string> test_export(const ExportRequest& request) {
  const auto start = Clock::now();
  const auto fail = [](const encode::EncoderError& e) {
    return std::unexpected(encoder_error_text(encode::to_text(e)));
  };
  encode::VideoEncoderSettings settings;
  settings.path = request.path.string();
  settings.width = request.width;
  settings.height = request.height;
  settings.fps = 30;
  settings.bitrate = request.bitrate;
  // Bitrate and quality are both filled in whichever mode is used; this flag states which way the
  // encoder is to work.
  settings.constant_quality = !request.set_bitrate;
  settings.quality = request.quality;
  settings.codec = request.codec;
  auto encoder = encode::VideoEncoder::open(settings);
  if (!encoder) return fail(encoder.error());
  for (std::uint32_t d = 0; d < request.frames; ++d) {
    const Nv12Frame frame = nv12_test_frame(d, request.width, request.height);
    encode::Nv12Picture picture;
    picture.width = request.width;
    picture.height = request.height;
    picture.luma = frame.luma;
    picture.luma_stride = request.width;
    picture.chroma = frame.chroma;
    // Chroma has half as many columns but two bytes in each, so its rows are as long as the luma
    // rows.
    picture.chroma_stride = request.width;
    if (auto w = encoder->write_frame(picture); !w) return fail(w.error());
  }
  // The description is taken first because finish() consumes the encoder.
  std::string description = encoder->describe();
  if (auto f = std::move(*encoder).finish(); !f) return fail(f.error());
  return ExportDone{std::move(description), seconds_since(start)};
}

// The rate is fixed at 30 a second, which alpha_check's speed figure relies on. The first error
// ends the writing at once.
std::expected<void, std::string> write_test_cards(const fs::path& path, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t frames,
                                                  bool webm) {
  auto writer = encode::alpha::AlphaVideoWriter::open(path.string(), width, height, 30, webm);
  if (!writer) return std::unexpected(encoder_error_text(encode::to_text(writer.error())));
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The writer takes straight colour; the card is premultiplied.
    auto card = test_card(i, width, height);
    compositor::unpremultiply_rgba(card);
    if (auto w = writer->write_rgba_frame(card); !w)
      return std::unexpected(encoder_error_text(encode::to_text(w.error())));
  }
  if (auto f = std::move(*writer).finish(); !f)
    return std::unexpected(encoder_error_text(encode::to_text(f.error())));
  return {};
}

// Keeps only what precedes the first slash, which drops file paths and anything after them: "can't
// open /tmp/a.mp4: denied" becomes "can't open". A text beginning with a slash becomes empty.
std::string encoder_error_text(std::string_view text) {
  if (const auto slash = text.find('/'); slash != std::string_view::npos)
    text = text.substr(0, slash);
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return std::string(last == std::string_view::npos ? std::string_view{}
                                                    : text.substr(0, last + 1));
}

CheckOutcome presets_verdict(const std::array<std::uint64_t, 4>& sizes,
                             std::string_view description) {
  const std::string detail =
      fmt::format("web/standard/high/max {}/{}/{}/{} KB, {}", sizes[0] / 1024, sizes[1] / 1024,
                  sizes[2] / 1024, sizes[3] / 1024, description);
  // Neighbours may be equal, but the last must be larger than the first: 100, 100, 120, 130
  // passes, while four equal sizes fail. Bytes are compared although the text shows whole KB, so
  // sizes that look equal there may differ.
  const bool ordered = std::is_sorted(sizes.begin(), sizes.end()) && sizes.front() < sizes.back();
  if (!ordered) return std::unexpected(fmt::format("sizes out of order: {}", detail));
  return detail;
}

CheckOutcome bitrate_verdict(std::uint64_t size_bytes, std::string_view description) {
  // The 0.25 divides by the 4 seconds of bitrate_check's 120 frames: 2,000,000 bytes give 4.0
  // Mb/s. This and the 4.0 target must change together with that request.
  const double rate = static_cast<double>(size_bytes) * 8.0 * 0.25;
  const std::string detail = fmt::format("{:.1f} of 4.0 Mb/s, {}", rate / 1'000'000.0, description);
  // Up to ten percent over the target passes; 2,300,000 bytes are 4.6 Mb/s, a ratio of 1.15, and
  // fail. A rate below the target is not a failure.
  if (rate / 4'000'000.0 > 1.1) return std::unexpected(fmt::format("over the bitrate: {}", detail));
  return detail;
}

std::optional<std::string> gpu_description(const fs::path& card) {
  const auto vendor_text = read_text(card / "device" / "vendor");
  if (!vendor_text) return std::nullopt;
  const std::string vendor = trim(*vendor_text);
  std::string driver = "no driver";
  std::error_code ec;
  // The driver's name is the last part of the link's target, so one ending in "drivers/i915" gives
  // "i915". Without a readable link the text stays "no driver".
  const fs::path target = fs::read_symlink(card / "device" / "driver", ec);
  if (!ec && !target.filename().empty()) driver = target.filename().string();
  // A vendor not listed below is shown by its raw id.
  std::string name = vendor;
  if (vendor == "0x8086")
    name = "Intel";
  else if (vendor == "0x1002")
    name = "AMD";
  else if (vendor == "0x10de")
    name = "NVIDIA";
  else if (vendor == "0x1af4")
    name = "virtual (virtio)";
  else if (vendor == "0x15ad")
    name = "virtual (VMware)";
  return fmt::format("{}, {}", name, driver);
}

// Facts whose file can't be read are left out, while Session, PipeWire, Cores and Built for are
// added on every run with a fallback value.
std::vector<std::pair<std::string, std::string>> gather_facts(const FactSources& sources) {
  std::vector<std::pair<std::string, std::string>> facts;
  if (auto text = read_text(under(sources.root, "/etc/os-release"))) {
    if (auto value = line_value(*text, "PRETTY_NAME=")) {
      std::string name = trim(*value);
      while (!name.empty() && name.front() == '"') name.erase(name.begin());
      while (!name.empty() && name.back() == '"') name.pop_back();
      facts.emplace_back("Linux", std::move(name));
    }
  }
  if (auto text = read_text(under(sources.root, "/proc/sys/kernel/osrelease")))
    facts.emplace_back("Kernel", trim(*text));
  // The stated session type wins; failing that, a set WAYLAND_DISPLAY means wayland, and x11 is
  // assumed when neither is there.
  if (auto session = non_empty(sources, "XDG_SESSION_TYPE"))
    facts.emplace_back("Session", std::move(*session));
  else if (non_empty(sources, "WAYLAND_DISPLAY"))
    facts.emplace_back("Session", "wayland");
  else
    facts.emplace_back("Session", "x11");
  if (auto desktop = non_empty(sources, "XDG_CURRENT_DESKTOP"))
    facts.emplace_back("Desktop", std::move(*desktop));
  if (auto text = read_text(under(sources.root, "/proc/cpuinfo"))) {
    if (auto value = line_value(*text, "model name")) {
      // cpuinfo repeats this line for each processor and line_value stops at the first. The cut is
      // at the first colon, so later colons stay in the name.
      const auto colon = value->find(':');
      if (colon != std::string::npos)
        facts.emplace_back("Processor", trim(value->substr(colon + 1)));
    }
  }
  std::vector<std::string> cards;
  std::error_code ec;
  // The error code forms are used so that a missing folder or a failed step ends the loop with the
  // cards found so far instead of throwing.
  for (fs::directory_iterator it(under(sources.root, "/sys/class/drm"), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Names with a dash, such as "card0-HDMI-A-1", are a card's connectors and would list the same
    // card again.
    if (!name.starts_with("card") || name.find('-') != std::string::npos) continue;
    if (auto description = gpu_description(it->path())) cards.push_back(std::move(*description));
  }
  // std::unique only drops neighbours, so sorting must come first; it also makes the numbering
  // independent of the folder's order. Two cards with the same vendor and driver become one entry.
  std::sort(cards.begin(), cards.end());
  cards.erase(std::unique(cards.begin(), cards.end()), cards.end());
  for (std::size_t i = 0; i < cards.size(); ++i)
    facts.emplace_back(fmt::format("Graphics {}", i + 1), cards[i]);
  facts.emplace_back("PipeWire", pipewire_fact(sources.pipewire_version ? sources.pipewire_version()
                                                                        : std::nullopt));
  facts.emplace_back("Cores", sources.cores ? std::to_string(*sources.cores) : "?");
  facts.emplace_back("Built for", kBuiltFor);
  return facts;
}

}  // namespace qm_engine::selfcheck
