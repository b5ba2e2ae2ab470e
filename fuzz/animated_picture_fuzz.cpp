// The animated-picture probe and the shared frame cache on any bytes named as a GIF, an animated
// PNG or a WebP: the probe answers an animation within its limits, a refusal or nothing, and
// the frames decoded for it are the probe's count at a bounded size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media_file_support.hpp"
#include "qm/engine/picture/animated.hpp"

namespace animated = qm_engine::animated;
namespace cache = qm_engine::picture_cache;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const names[] = {"in.gif", "in.png", "in.webp"};
  static const bool once = [] {
    cache::set_budget(std::size_t{64} << 20);
    animated::set_video_folder(qm_fuzz::scratch_folder() + "/videos");
    return true;
  }();
  (void)once;
  const std::string path = qm_fuzz::media_file(names[data[0] % 3], data + 1, size - 1);
  const auto info = animated::probe(path);
  const auto refused = animated::refusal(path);
  if (info && refused) qm_fuzz::fail("both an animation and a refusal", *refused);
  if (!info) return 0;
  if (info->frame_count < 2 || info->starts.size() != info->frame_count)
    qm_fuzz::fail("an animation whose frames don't add up");
  if (std::uint64_t(info->width) * info->height > 2560u * 1440u || info->width > 8192 ||
      info->height > 8192 || info->duration > 300'000'001u)
    qm_fuzz::fail("an animation past the limits");
  if (const auto frames = cache::frames(path, 48)) {
    if (frames->frames.size() != info->frame_count)
      qm_fuzz::fail("frames unlike the probe's count");
    if (frames->width > 48 || frames->height > 48) qm_fuzz::fail("frames larger than asked");
  }
  cache::clear();
  return 0;
}
