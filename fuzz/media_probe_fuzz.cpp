// The media probe and the video decoder on any bytes as an .mp4, .png, .webp or .wav file: the
// probe answers a media description or an error and never follows the file to other files,
// and the decoder opens, seeks, reads and is freed without hanging.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media_file_support.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/decode/video_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const names[] = {"in.mp4", "in.png", "in.webp", "in.wav"};
  const std::string path = qm_fuzz::media_file(names[data[0] % 4], data + 1, size - 1);
  const auto streams = qm_engine::probe::probe_media_streams(path);
  if (streams && streams->is_picture && !streams->size) qm_fuzz::fail("a picture without a size");
  (void)qm_engine::probe::media_has_alpha(path);
  // Pictures that may animate are read through a video made of them: the animated-picture
  // target covers that road, this one the decoder on the file itself.
  if (data[0] % 4 == 0 || data[0] % 4 == 3) {
    auto decoder = qm_engine::decode::VideoDecoder::open(path, false);
    if (decoder) {
      (void)decoder->frames_at(0);
      (void)decoder->frames_at(1'000'000);
      for (int i = 0; i < 8; ++i) {
        auto next = decoder->next_frame();
        if (!next || !*next) break;
      }
    }
  }
  return 0;
}
