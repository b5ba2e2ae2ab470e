/*
 * Turns an EncoderError into text for the user, with FFmpeg codes going through av_strerror unless
 * they mean that memory ran out.
 */
#include "qm/engine/encode/error.hpp"

extern "C" {
#include <libavutil/error.h>
}

namespace qm_engine::encode {

namespace {
// Joins several lambdas into one callable, so std::visit picks the lambda by the error's type; an
// error type that no lambda accepts fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
}  // namespace

std::string ffmpeg_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

std::string ffmpeg_failure_text(int code) {
  // ffmpeg_failure rewrites vague codes to this one while memory is short, so those failures also
  // end up with this advice.
  if (code == AVERROR(ENOMEM))
    return "the computer ran out of memory: close other programs or ask for less at once (a "
           "smaller size or a shorter range), then try again";
  return "ffmpeg: " + ffmpeg_error_text(code);
}

std::string to_text(const EncoderError& error) {
  return std::visit(
      Overload{
          [](const Ffmpeg& e) { return ffmpeg_failure_text(e.code); },
          [](const Unavailable& e) { return "encoder " + e.name + " unavailable"; },
          [](const ProResMacOnly&) {
            // std::visit needs the same return type from every lambda, so the literal is wrapped
            // in a std::string.
            return std::string(
                "ProRes export is only on macOS (it uses Apple's codec). Export MP4, or WebM for "
                "a see-through video.");
          },
          [](const NoHardwareEncoder&) {
            return std::string(
                "This computer's graphics driver has no video encoder for MP4. Install your "
                "distro's video acceleration driver (Intel: intel-media-va-driver, AMD: "
                "mesa-va-drivers with H.264/HEVC, NVIDIA: the NVIDIA driver), or export WebM or "
                "GIF.");
          },
          [](const PictureMismatch& e) { return "picture does not fit the encoder: " + e.detail; },
      },
      error);
}

}  // namespace qm_engine::encode
