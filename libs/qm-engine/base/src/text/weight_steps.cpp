/*
 * Finds the face of a family whose weight lies nearest a requested one, one face at a time, the
 * caller passing each returned best back in.
 */
#include "text/weight_steps.hpp"

namespace qm_engine::text {

std::uint16_t weight_distance(std::uint16_t a, std::uint16_t b) {
  return static_cast<std::uint16_t>(a > b ? a - b : b - a);
}

bool face_named(const FaceRecord& face, std::string_view family) {
  for (const std::string& n : face.families)
    if (ascii_iequal(n, family)) return true;
  return false;
}

WeightBest closest_weight(const FaceRecord& face, std::string_view family, std::uint16_t requested,
                          WeightBest best) {
  if (!face_named(face, family)) return best;
  const std::uint16_t distance = weight_distance(face.weight, requested);
  // Asked for 500, faces of 400 and 600 both lie 100 away, so whichever came first stays.
  if (distance < best.distance) return {distance, face.weight};
  return best;
}

}  // namespace qm_engine::text
