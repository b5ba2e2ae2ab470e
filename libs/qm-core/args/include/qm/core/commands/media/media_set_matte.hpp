// Arguments of `media_set_matte`.
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::media::media_set_matte {

struct MediaSetMatte {
  MediaId media_id{};
  std::optional<std::string> matte{};    // none removes it
  std::optional<std::string> subject{};  // a named cut-out's id instead of Remove background's
  std::optional<std::string> label{};    // that cut-out's name
  bool operator==(const MediaSetMatte&) const = default;
};

const rec::RecordDesc& describe(const MediaSetMatte*);

// The body (commands/media/media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MediaSetMatte& args);

}  // namespace qm_core::commands::media::media_set_matte
