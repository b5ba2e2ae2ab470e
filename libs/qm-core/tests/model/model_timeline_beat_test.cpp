/*
 * Checks the schema that `rec::root_schema` builds for `TimelineBeat`, comparing its description
 * texts, one default and the required list with literals, so rewording a description means
 * changing the text here too.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/api.hpp"

namespace model_timeline_beat_test {

namespace rec = qm_core::rec;
using json = nlohmann::json;

// Agents read these texts as the documentation of the beat argument.
TEST(TimelineBeatSchema, DescribesEveryField) {
  const json schema = rec::root_schema<qm_core::model::timeline::TimelineBeat>();
  EXPECT_EQ(schema.at("description"),
            "A steady beat on the timeline: `bpm` beats a minute from `first` (timeline time),\n"
            "bars of four starting at beat `bar_offset`, across `range`.");
  const json& p = schema.at("properties");
  EXPECT_EQ(p.at("bpm").at("description"), "Beats per minute.");
  EXPECT_EQ(p.at("first").at("description"), "Timeline time of the first beat.");
  EXPECT_EQ(p.at("bar_offset").at("description"), "Which of the first four beats starts a bar.");
  EXPECT_EQ(p.at("bar_offset").at("default"), 0);
  EXPECT_EQ(p.at("range").at("description"),
            "The stretch of the timeline it was found in (beats are shown only there).");
  // JSON arrays compare element by element, so order counts. `bar_offset` has a default of 0 and
  // is the one property checked here that is not required.
  EXPECT_EQ(schema.at("required"), json::parse(R"(["bpm","first","range"])"));
}

}  // namespace model_timeline_beat_test
