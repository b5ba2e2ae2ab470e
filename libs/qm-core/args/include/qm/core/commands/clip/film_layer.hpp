// Arguments of the Film layer commands.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::film_layer {

struct FilmLayerAdd {
  model::clip::FilmLook look{};
  std::optional<std::uint8_t> variant{};  // none: 0
  std::optional<float> amount{};          // none: 1
  std::optional<ClipId> over{};
  std::optional<Time> start{};
  std::optional<Time> duration{};
  bool operator==(const FilmLayerAdd&) const = default;
};

struct FilmLayerSet {
  ClipId clip_id{};
  std::optional<model::clip::FilmLook> look{};
  std::optional<std::uint8_t> variant{};
  std::optional<float> amount{};
  bool operator==(const FilmLayerSet&) const = default;
};

const rec::RecordDesc& describe(const FilmLayerAdd*);
const rec::RecordDesc& describe(const FilmLayerSet*);

// The body (commands/clip/film_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const FilmLayerAdd& args);

// The body (commands/clip/film_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const FilmLayerSet& args);

}  // namespace qm_core::commands::clip::film_layer
