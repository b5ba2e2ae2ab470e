// Arguments of the brand, safe-zone, cover and watermark commands. A setting given as none
// clears it.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/model/project/presentation.hpp"
#include "qm/core/model/project/watermark.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_set_brand {

struct ProjectSetBrand {
  std::optional<model::brand::Brand> brand{};
  bool apply = false;  // restyle what is already built
  bool operator==(const ProjectSetBrand&) const = default;
};

struct ProjectSetSafeZone {
  std::optional<model::brand::SafeZone> zone{};
  bool operator==(const ProjectSetSafeZone&) const = default;
};

struct ProjectSetCover {
  std::optional<model::presentation::Cover> cover{};
  bool operator==(const ProjectSetCover&) const = default;
};

struct ProjectSetWatermark {
  std::optional<model::watermark::Watermark> watermark{};
  bool operator==(const ProjectSetWatermark&) const = default;
};

const rec::RecordDesc& describe(const ProjectSetBrand*);
const rec::RecordDesc& describe(const ProjectSetSafeZone*);
const rec::RecordDesc& describe(const ProjectSetCover*);
const rec::RecordDesc& describe(const ProjectSetWatermark*);

// The body (commands/project/project_set_brand_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetBrand& args);

// The body (commands/project/project_set_brand_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetSafeZone& args);

// The body (commands/project/project_set_brand_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetCover& args);

// The body (commands/project/project_set_brand_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetWatermark& args);

}  // namespace qm_core::commands::project::project_set_brand
