// The probes of pictures that may move, on any bytes under a picture's name or a video's: the
// animated-picture probe and the media probe agree, and whatever either takes in keeps within
// the limits: an animation's frames start in order within its one pass of at most five
// minutes, a video or sound runs at most a day, a still picture has a size within the pixels a
// picture may have and no length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media_file_support.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/engine/picture/picture.hpp"

namespace animated = qm_engine::animated;
namespace probe = qm_engine::probe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const names[] = {"in.gif", "in.png", "in.apng", "in.webp", "in.mkv"};
  static const bool once = [] {
    animated::set_video_folder(qm_fuzz::scratch_folder() + "/videos");
    return true;
  }();
  (void)once;
  const std::string path = qm_fuzz::media_file(names[data[0] % 5], data + 1, size - 1);
  const auto info = animated::probe(path);
  const auto refused = animated::refusal(path);
  if (info && refused) qm_fuzz::fail("both an animation and a refusal", *refused);
  if (info) {
    if (info->frame_count < 2 || info->starts.size() != info->frame_count)
      qm_fuzz::fail("an animation whose frames don't add up");
    for (std::size_t k = 1; k < info->starts.size(); ++k)
      if (info->starts[k] < info->starts[k - 1]) qm_fuzz::fail("frames starting out of order");
    if (info->starts.front() != 0 || info->starts.back() >= std::int64_t(info->duration))
      qm_fuzz::fail("frames starting outside the pass");
    if (info->duration > 300'000'001u) qm_fuzz::fail("an animation past five minutes");
  }
  const auto streams = probe::probe_media_streams(path);
  if (!streams) {
    if (info) qm_fuzz::fail("an animation the media probe refuses", streams.error().text());
    if (streams.error().text().empty()) qm_fuzz::fail("a refusal without words");
    return 0;
  }
  if (refused) qm_fuzz::fail("a refused animation the media probe takes in", *refused);
  if (info && streams->duration_us != std::int64_t(info->duration))
    qm_fuzz::fail("an animation whose length the media probe doesn't repeat");
  if (streams->duration_us &&
      (*streams->duration_us < 0 || *streams->duration_us > probe::kMostMediaDuration))
    qm_fuzz::fail("a length past a day");
  if (streams->is_picture) {
    if (!streams->size) qm_fuzz::fail("a picture without a size");
    if (streams->duration_us) qm_fuzz::fail("a still picture with a length");
    if (std::uint64_t(streams->size->first) * streams->size->second >
        qm_engine::sprite::kMostPicturePixels)
      qm_fuzz::fail("a picture past the pixels a picture may have");
  }
  return 0;
}
