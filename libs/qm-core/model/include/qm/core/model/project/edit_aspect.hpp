// The kinds of change an edit can make, as protections keep them and edit scopes allow them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::project {

// The order is significant: sets of aspects sort in it and messages list them in it.
enum class EditAspect : std::uint8_t {
  text,
  timing,
  geometry,
  style,
  brand,
  animation,
  media,
  audio,
  structure,
  project,
};

const rec::EnumDesc& describe(const EditAspect*);

// The names of the aspects in `set` ("text", "timing", ...), in the order above.
template <class Set>
std::vector<std::string_view> edit_aspect_names(const Set& set) {
  static constexpr std::string_view names[] = {"text",      "timing",    "geometry", "style",
                                               "brand",     "animation", "media",    "audio",
                                               "structure", "project"};
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (set.contains(static_cast<EditAspect>(i))) out.push_back(names[i]);
  return out;
}

}  // namespace qm_core::model::project
