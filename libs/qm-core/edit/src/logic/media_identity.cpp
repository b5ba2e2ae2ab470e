#include "qm/core/logic/media_identity.hpp"

#include <string_view>

#include "qm/core/logic/canvas.hpp"

namespace qm_core::logic {

namespace {

// The part after the last slash or backslash; paths may come from either kind of system.
std::string_view file_name(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool same_media(const model::media::MediaRef& a, const model::media::MediaRef& b) {
  if (a.path == b.path) return true;
  if (a.kind != b.kind) return false;
  if (file_name(a.path) != file_name(b.path)) return false;
  if (a.bytes && b.bytes) return *a.bytes == *b.bytes;
  if (!a.duration || !b.duration || *a.duration != *b.duration) return false;
  return a.width == b.width && a.height == b.height;
}

bool is_animated_picture(const model::media::MediaRef& media) {
  return media.kind == model::media::MediaKind::video &&
         may_be_animated_image(file_name(media.path));
}

}  // namespace qm_core::logic
