/*
 * Turns a decode error into one line of text: the kind picks the wording, and the detail is added
 * except when there is no video stream.
 */
#include "qm/engine/decode/decode_error.hpp"

namespace qm_engine::decode {

std::string DecodeError::text() const {
  switch (kind) {
    case Kind::ffmpeg:
      return "ffmpeg: " + detail;
    case Kind::no_video_stream:
      return "no video stream";
    case Kind::unsupported_pixel_format:
      return "unsupported pixel format " + detail;
    case Kind::message:
      return "video decoder: " + detail;
    case Kind::stuck:
      return "video decoder: no answer within " + detail + " s";
  }
  return detail;
}

}  // namespace qm_engine::decode
