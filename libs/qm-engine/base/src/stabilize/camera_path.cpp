/*
 * Describes the camera path record for the shared reader, parses it from text, and checks that its
 * parallel arrays have one entry per sample time. The length check is a separate step after
 * parsing.
 */
#include "qm/engine/stabilize/camera_path.hpp"

namespace qm_engine::stabilize {

namespace rec = qm_core::rec;

// The pointer only selects the overload and isn't read.
const rec::RecordDesc& describe(const CameraPath*) {
  using T = CameraPath;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::t>("t", rec::required, "Sample times, seconds."),
      rec::field<&T::x>("x", rec::required, "Summed shift across, picture widths."),
      rec::field<&T::y>("y", rec::required, "Summed shift down, picture heights."),
      rec::field<&T::a>("a", rec::defaulted, "Summed rotation term."),
      rec::field<&T::s>("s", rec::defaulted, "Summed log of the scale change."),
  };
  static constexpr rec::RecordDesc desc{"CameraPath", fields,
                                        "A media file's analysed camera motion.",
                                        "qm_engine::stabilize::CameraPath"};
  return desc;
}

std::expected<CameraPath, rec::ReadError> read_camera_path(std::string_view text) {
  return rec::from_text<CameraPath>(text);
}

std::optional<CameraPath> usable_camera_path(CameraPath path) {
  const std::size_t n = path.t.size();
  // Positions can't be guessed, so a length mismatch refuses the path.
  if (path.x.size() != n || path.y.size() != n) return std::nullopt;
  // Rotation and scale fall back to zeros, meaning no change, since zero is the log of scale 1.
  if (path.a.size() != n) path.a.assign(n, 0.0f);
  if (path.s.size() != n) path.s.assign(n, 0.0f);
  return path;
}

}  // namespace qm_engine::stabilize
