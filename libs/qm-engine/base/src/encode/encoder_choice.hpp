// Which FFmpeg encoders serve a codec, how each is tried, and the options each rate mode gets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/engine/encode/video_encoder.hpp"

namespace qm_engine::encode {

// In the order they are tried.
std::span<const std::string_view> candidate_encoders(VideoCodec codec);

enum class HardwareInterface { None, Vaapi, Nvenc, Vulkan };

HardwareInterface hardware_interface(std::string_view encoder_name);
inline bool is_hardware_encoder(std::string_view encoder_name) {
  return hardware_interface(encoder_name) != HardwareInterface::None;
}

// The rate-control tries: the asked-for mode, and for hardware a capped average after it.
std::vector<Attempt> attempts_for(std::string_view encoder_name, bool constant_quality,
                                  std::uint8_t quality, std::uint64_t bitrate);

using OptionList = std::vector<std::pair<std::string, std::string>>;

// The encoder's private options for one rate mode.
OptionList encoder_options(std::string_view encoder_name, const Rate& rate);

// Hardware quantiser for quality q (0..100, more counts as 100): 51 at 0, 18 at 100.
int quality_qp(std::uint8_t quality);
// libvpx-vp9 constant-rate factor for quality q: 63 at 0, 18 at 100.
int vp9_crf(std::uint8_t quality);
// Two seconds of frames; fps below 1 counts as 1.
int gop_size(std::uint32_t fps);
// The encoder's threads on `cpus` processors (0: the codec's own choice). An export draws,
// decodes and mixes on the same processors while libvpx encodes, so its threads past half of
// them only spin and hand work about: half, and at least two where there are two. `most`, when
// not 0, caps a count chosen here (each libvpx thread holds buffers sized by the frame); the
// codec's own choice is left as it is.
int encoder_threads(std::string_view encoder_name, int cpus, int most = 0);

// "Attempt { rate: Capped(16000000), allow_sw: false }"
std::string debug_text(const Attempt& attempt);
std::string describe_encoder(std::string_view encoder_name, const Attempt& attempt);

// MP4, MOV and M4V put the index in front of the data ("+faststart").
bool wants_faststart(std::string_view path);
// A fragmented MP4 or MOV: fragments at key pictures, no index at the end.
OptionList fragmented_header_options();
OptionList mp4_header_options(std::string_view path);

}  // namespace qm_engine::encode
