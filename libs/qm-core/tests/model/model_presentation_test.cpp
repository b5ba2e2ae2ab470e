// The presentation nobody has set, and the project writer leaving it out.
#include <string>

#include <gtest/gtest.h>

#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace model_presentation_test {

namespace model = qm_core::model;
namespace rec = qm_core::rec;

// Reads the fields straight from a value-initialised struct, so these are the C++ defaults and not
// those of the reader.
TEST(PresentationDefault, FieldByField) {
  const model::presentation::Presentation p{};
  EXPECT_EQ(p.mix.loudness, std::nullopt);
  EXPECT_EQ(p.mix.peak, -1.5f);
  EXPECT_TRUE(p.mix.limit);
  EXPECT_FALSE(p.brand || p.safe_zone || p.cover || p.watermark || p.template_use || p.motion_blur);
  EXPECT_TRUE(p.notes.empty());
  EXPECT_TRUE(p.protections.empty());
}

// The writer compares the whole presentation with its default, so changing one nested number, the
// peak from -1.5 to -1.0, brings the entire key back.
TEST(PresentationDefault, WrittenOnlyWhenItDiffers) {
  auto project = model::project::new_project("Plain");
  EXPECT_EQ(rec::to_text(project).find("\"presentation\""), std::string::npos);
  project.presentation.mix.peak = -1.0f;
  EXPECT_NE(rec::to_text(project).find("\"presentation\""), std::string::npos);
}

}  // namespace model_presentation_test
