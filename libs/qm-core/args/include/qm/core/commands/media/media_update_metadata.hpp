// Arguments of `media_update_metadata`: what was read from a file, corrected. Values not
// given stay as they are.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::media::media_update_metadata {

struct MediaUpdateMetadata {
  MediaId media_id{};
  std::optional<std::uint16_t> rotation{};  // clockwise: 0, 90, 180 or 270
  std::optional<Time> duration{};
  std::optional<std::uint32_t> width{};  // as shown, after the turn
  std::optional<std::uint32_t> height{};
  std::optional<bool> has_audio{};
  bool operator==(const MediaUpdateMetadata&) const = default;
};

const rec::RecordDesc& describe(const MediaUpdateMetadata*);

// The body (commands/media/media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MediaUpdateMetadata& args);

}  // namespace qm_core::commands::media::media_update_metadata
