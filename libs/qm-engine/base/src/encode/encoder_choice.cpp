/*
 * Turns a codec and a wanted rate into encoder names, an ordered list of rate modes to try, and
 * the option strings for each mode. The suffix of an encoder's name decides its hardware
 * interface, and that in turn decides whether a second try exists and how the options are spelled.
 * The functions keep no state, so they can be called in any order.
 */
#include "encode/encoder_choice.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "qm/core/text/utf8.hpp"

namespace qm_engine::encode {

namespace {

constexpr std::array<std::string_view, 3> kH264 = {"h264_vaapi", "h264_nvenc", "h264_vulkan"};
constexpr std::array<std::string_view, 3> kHevc = {"hevc_vaapi", "hevc_nvenc", "hevc_vulkan"};
constexpr std::array<std::string_view, 1> kProRes = {"prores_ks"};
constexpr std::array<std::string_view, 1> kVp9 = {"libvpx-vp9"};

std::uint8_t clamp_quality(std::uint8_t q) { return std::min<std::uint8_t>(q, 100); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::span<const std::string_view> candidate_encoders(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264:
      return kH264;
    case VideoCodec::Hevc:
      return kHevc;
    case VideoCodec::ProRes:
      return kProRes;
    case VideoCodec::Vp9:
      return kVp9;
  }
  return {};
}

// Goes by the suffix alone, so a name without one of these endings counts as software and gets a
// single attempt.
HardwareInterface hardware_interface(std::string_view name) {
  if (name.ends_with("_vaapi")) return HardwareInterface::Vaapi;
  if (name.ends_with("_nvenc")) return HardwareInterface::Nvenc;
  if (name.ends_with("_vulkan")) return HardwareInterface::Vulkan;
  return HardwareInterface::None;
}

// The asked-for mode comes first. Hardware gets a capped second try: constant quality at a bitrate
// of 8000000 adds Capped(16000000), while constant bit rate adds Capped(8000000).
std::vector<Attempt> attempts_for(std::string_view name, bool constant_quality,
                                  std::uint8_t quality, std::uint64_t bitrate) {
  std::vector<Attempt> out;
  out.push_back(constant_quality ? Attempt{Quality{quality}} : Attempt{Constant{}});
  if (is_hardware_encoder(name)) {
    // Doubling stops at the largest 64-bit value instead of wrapping round to a small cap.
    const std::uint64_t cap = !constant_quality ? bitrate
                              : bitrate > std::numeric_limits<std::uint64_t>::max() / 2
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : bitrate * 2;
    out.push_back(Attempt{Capped{cap}});
  }
  return out;
}

// Runs downwards, as a lower quantiser means a better picture: quality 80 gives 51 - 26.4 = 24.6,
// rounded to 25.
int quality_qp(std::uint8_t quality) {
  const double qp = std::round(51.0 - 0.33 * clamp_quality(quality));  // halves away from zero
  return static_cast<int>(std::clamp(qp, 0.0, 255.0));
}

// The integer division drops its fraction before the subtraction, so the factor rounds up: quality
// 50 gives 2250 / 100 = 22, then 63 - 22 = 41.
int vp9_crf(std::uint8_t quality) { return 63 - 45 * clamp_quality(quality) / 100; }

int gop_size(std::uint32_t fps) { return 2 * static_cast<int>(std::max<std::uint32_t>(fps, 1)); }

int encoder_threads(std::string_view encoder_name, int cpus, int most) {
  if (encoder_name != "libvpx-vp9") return 0;
  // Eight processors give 4 threads, three give 2, and a count of zero or less still gives 1.
  const int chosen = cpus <= 2 ? std::max(cpus, 1) : std::max(2, cpus / 2);
  return most > 0 ? std::min(chosen, most) : chosen;
}

// Only the mode and the quality value become options here; the number inside Capped is not
// written, so the caller has to apply it elsewhere.
OptionList encoder_options(std::string_view name, const Rate& rate) {
  const Quality* quality = std::get_if<Quality>(&rate);
  const bool capped = std::holds_alternative<Capped>(rate);
  if (name == "libvpx-vp9") {
    // Real time draws no pictures from the frames ahead, yet libvpx holds 25 of them by default
    // (about 115 MB at 1080 x 1920): the same pictures come out without them.
    OptionList o = {
        {"deadline", "realtime"}, {"cpu-used", "8"}, {"row-mt", "1"}, {"lag-in-frames", "0"}};
    if (quality) {
      o.emplace_back("crf", std::to_string(vp9_crf(quality->value)));
      // libvpx treats crf as pure constant quality only when the bit rate is zero; with a rate
      // set, crf becomes a limit under that rate.
      o.emplace_back("b", "0");
    }
    return o;
  }
  switch (hardware_interface(name)) {
    case HardwareInterface::Nvenc: {
      OptionList o = {{"preset", "p5"}, {"tune", "hq"}};
      if (quality) {
        // A zero bit rate leaves the cq value in charge, without an average rate to aim for.
        o.insert(o.end(),
                 {{"rc", "vbr"}, {"cq", std::to_string(quality_qp(quality->value))}, {"b", "0"}});
      } else {
        o.emplace_back("rc", capped ? "vbr" : "cbr");
      }
      return o;
    }
    case HardwareInterface::Vaapi:
    case HardwareInterface::Vulkan: {
      // FFmpeg spells the rc_mode names in capitals for VA-API and in small letters for Vulkan,
      // and option names are matched by case.
      const bool upper = hardware_interface(name) == HardwareInterface::Vaapi;
      const auto mode = [upper](std::string_view m) {
        return upper ? std::string(m) : ascii_lower(m);
      };
      if (quality)
        return {{"rc_mode", mode("CQP")}, {"qp", std::to_string(quality_qp(quality->value))}};
      return {{"rc_mode", mode(capped ? "VBR" : "CBR")}};
    }
    case HardwareInterface::None:
      break;
  }
  return {};
}

std::string debug_text(const Attempt& attempt) {
  const std::string rate = std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        // The last branch takes whatever is neither Quality nor Constant and reads max_rate, so a
        // new rate type without that member fails to compile here.
        if constexpr (std::is_same_v<R, Quality>)
          return fmt::format("Quality({})", r.value);
        else if constexpr (std::is_same_v<R, Constant>)
          return "Constant";
        else
          return fmt::format("Capped({})", r.max_rate);
      },
      attempt.rate);
  return fmt::format("Attempt {{ rate: {}, allow_sw: {} }}", rate, attempt.allow_sw);
}

std::string describe_encoder(std::string_view name, const Attempt& attempt) {
  std::string text = std::holds_alternative<Quality>(attempt.rate) ? "constant quality"
                     : std::holds_alternative<Constant>(attempt.rate)
                         ? "constant bit rate"
                         : "average bitrate with a cap";
  switch (hardware_interface(name)) {
    case HardwareInterface::Vaapi:
      text += ", VA-API";
      break;
    case HardwareInterface::Nvenc:
      text += ", NVENC";
      break;
    case HardwareInterface::Vulkan:
      text += ", Vulkan Video";
      break;
    case HardwareInterface::None:
      break;
  }
  return text;
}

bool wants_faststart(std::string_view path) {
  if (!qm_core::text::utf8::valid(path)) return false;
  // The directory part is cut off first, so the dot in "/clips.mp4/take" is not taken for an
  // extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = ascii_lower(file.substr(dot + 1));
  return ext == "mp4" || ext == "mov" || ext == "m4v";
}

OptionList fragmented_header_options() {
  // empty_moov writes the header without waiting for any pictures, and default_base_moof makes the
  // offsets in a fragment relative to that fragment. The plus sign adds to the muxer's flags
  // instead of replacing them.
  return {{"movflags", "+frag_keyframe+empty_moov+default_base_moof"}};
}

OptionList mp4_header_options(std::string_view path) {
  if (wants_faststart(path)) return {{"movflags", "+faststart"}};
  return {};
}

}  // namespace qm_engine::encode
