/*
 * Parses JSON texts into the capture option records and checks the values that come out, or the
 * error message when a text is refused. No recording is started.
 */
#include "qm/capture/record_options.hpp"

#include <gtest/gtest.h>

#include "qm/core/rec/api.hpp"

namespace qm_capture {
namespace {

namespace rec = qm_core::rec;

TEST(RecordOptionsText, TakesTheDefaultsOfAbsentKeys) {
  const auto o = rec::from_text<RecordOptions>(R"({"source": "display:portal"})");
  // ASSERT ends the test here on failure, so the dereferences below never touch an empty result.
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->source, "display:portal");
  EXPECT_TRUE(o->system_audio);
  EXPECT_FALSE(o->microphone);
  EXPECT_FALSE(o->area);
  EXPECT_FALSE(o->max_width);
  EXPECT_FALSE(o->shows_cursor);
  EXPECT_FALSE(o->include_self);
  EXPECT_EQ(o->fps, 30u);

  // Null counts as absent for optional fields only; the cases below refuse it for `system_audio`.
  const auto nulls = rec::from_text<RecordOptions>(
      R"({"source": "s", "max_width": null, "area": null, "microphone_device": null})");
  ASSERT_TRUE(nulls) << nulls.error().message;
  EXPECT_FALSE(nulls->max_width);

  // Values go to fields by position, the nested area included: the fifth, 1600, is `max_width` and
  // the ninth, 60, is `fps`. Reordering the record's fields breaks this form.
  const auto array = rec::from_text<RecordOptions>(
      R"(["window:portal", [1, 2, 3, 4], false, true, 1600, true, true, "mic", 60])");
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(array->area, (Area{1, 2, 3, 4}));
  EXPECT_EQ(array->max_width, 1600u);
  EXPECT_EQ(array->microphone_device, "mic");
  EXPECT_EQ(array->fps, 60u);
}

TEST(RecordOptionsText, RefusesWhatTheWindowMustNotSend) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"system_audio": true})", "missing field `source`"},
      {R"({"source": "s", "system_audio": null})", "invalid type"},
      {R"({"source": "s", "fps": "30"})", "invalid type"},
      {R"({"source": "s", "fps": 1, "fps": 2})", "duplicate field `fps`"},
      {R"({"source": "s", "area": {"x": 0, "y": 0, "width": 4}})", "missing field `height`"},
  };
  for (const auto& [text, message] : cases) {
    const auto o = rec::from_text<RecordOptions>(text);
    ASSERT_FALSE(o) << text;
    // A substring match, so the message may hold more text around the expected part.
    EXPECT_NE(o.error().message.find(message), std::string::npos) << o.error().message;
  }
  // An absent `draw_cursor` is an error here, not filled with a default.
  const auto defaults =
      rec::from_text<RecordingDefaults>(R"({"click_sounds": true, "typing_sounds": false})");
  ASSERT_FALSE(defaults);
  EXPECT_NE(defaults.error().message.find("missing field `draw_cursor`"), std::string::npos);
}

}  // namespace
}  // namespace qm_capture
