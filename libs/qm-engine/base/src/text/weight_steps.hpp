// Snapping a requested weight to a face of its family that exists.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/font_db.hpp"

namespace qm_engine::text {

struct WeightBest {
  std::uint16_t distance = 0;  // from the requested weight
  std::uint16_t weight = 0;
  bool operator==(const WeightBest&) const = default;
};

// |a − b|.
std::uint16_t weight_distance(std::uint16_t a, std::uint16_t b);

// Whether one of the face's family names equals `family`, ASCII case ignored.
bool face_named(const FaceRecord& face, std::string_view family);

// One more face offered to the search: it becomes the best when one of its family names equals
// `family` (ASCII case ignored, same length) and its weight lies strictly nearer `requested`;
// on a tie the earlier face stays.
WeightBest closest_weight(const FaceRecord& face, std::string_view family, std::uint16_t requested,
                          WeightBest best);

}  // namespace qm_engine::text
