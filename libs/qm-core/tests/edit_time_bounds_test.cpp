// Times near the ends of the 64-bit range, through the edit commands: every clip ends by the
// longest timeline, whatever command moves, lengthens, trims or slips it, and a refused edit
// leaves the project as it was.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time/longest.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_time_bounds_test {

using namespace qm_test::clips;
using qm_core::commands::CommandCall;
using json = nlohmann::json;

// Sends edit commands with times at the ends of the 64-bit range through the same path as ordinary
// ones: JSON is read into a CommandCall, which Document::apply then takes or refuses. A table
// pairs a call with the refusal expected of it. Taken edits must leave a project whose times pass
// the model's own check, and refused ones must leave it equal to a copy made beforehand.
constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
// In microseconds, like the times in the commands; the refusals call it 24 hours, which is
// 86,400,000,000.
constexpr std::int64_t longest = qm_core::time::longest_timeline.us;

// A title from 0 to 5 s and a recording of 10 s played from 1 s, for 4 s from 6 s.
Project project() {
  Clip t = title(1, 0, 5);
  t.label = "Intro";
  // The clip plays seconds 1 to 5 of the recording, so 5 s remain after it. A slip as such has
  // room, and it is the extreme value that gets refused.
  Clip shown = with_media(clip(2, TrackKind::Screen, 6, 4), 1, 1);
  return qm_test::clips::project({t, shown}, {media(1, MediaKind::video, 10)});
}

std::string id(int n) { return cid(n).to_string(); }

// Returns nothing when the edit is taken and the refusal's words otherwise. A call that can't be
// read gets its own prefix, so the test can tell a malformed call from a refused edit.
std::optional<std::string> applied(qm_core::edit::Document& doc, const json& call) {
  auto read = CommandCall::from_value(json(call));
  if (!read) return "unreadable: " + read.error().message;
  auto done = doc.apply(std::move(*read));
  if (!done) return done.error().message();
  return std::nullopt;
}

TEST(EditTimeBounds, NoCommandTakesAClipPastTheLongestTimeline) {
  const std::string intro = "clip “Intro” ends past 24 hours, the longest a timeline may run";
  struct Case {
    const char* what;
    json call;
    std::optional<std::string> refusal;  // nothing: the edit is taken; "": refused, any words
  };
  // The first case matters for its arithmetic: a start at the 64-bit end plus 1,000,000 overflows
  // a signed number, so an end can't be found by plain addition. The limit itself is inclusive: a
  // text from longest - 1,000,000 that lasts 1,000,000 is taken, and one that lasts 1,000,001 is
  // refused.
  const std::vector<Case> cases = {
      {"a text that starts at the 64-bit end",
       {{"command", "clip_add_text"},
        {"args", {{"text", "Late"}, {"start", most}, {"duration", 1'000'000}}}},
       ""},
      {"a text as long as 64 bits go",
       {{"command", "clip_add_text"},
        {"args", {{"text", "Long"}, {"start", 0}, {"duration", most}}}},
       "clip “Long” ends past 24 hours, the longest a timeline may run"},
      {"a text that ends at the longest timeline",
       {{"command", "clip_add_text"},
        {"args", {{"text", "Last"}, {"start", longest - 1'000'000}, {"duration", 1'000'000}}}},
       std::nullopt},
      {"a text that ends a microsecond past it",
       {{"command", "clip_add_text"},
        {"args", {{"text", "Over"}, {"start", longest - 1'000'000}, {"duration", 1'000'001}}}},
       "clip “Over” ends past 24 hours, the longest a timeline may run"},
      {"moved to the 64-bit end",
       {{"command", "clip_move"}, {"args", {{"clip_ids", {id(1)}}, {"to", most}}}},
       intro},
      {"moved by the 64-bit end",
       {{"command", "clip_move"}, {"args", {{"clip_ids", {id(1)}}, {"delta", most}}}},
       intro},
      {"moved by the 64-bit start",
       {{"command", "clip_move"}, {"args", {{"clip_ids", {id(1)}}, {"delta", least}}}},
       ""},
      {"a length of the 64-bit end",
       {{"command", "clip_set_duration"}, {"args", {{"clip_ids", {id(1)}}, {"duration", most}}}},
       intro},
      {"the end trimmed to the 64-bit end",
       {{"command", "clip_trim"}, {"args", {{"clip_id", id(1)}, {"edge", "end"}, {"to", most}}}},
       intro},
      {"the start trimmed to the 64-bit start",
       {{"command", "clip_trim"}, {"args", {{"clip_id", id(1)}, {"edge", "start"}, {"to", least}}}},
       ""},
      {"the media slipped to the 64-bit end",
       {{"command", "clip_slip"}, {"args", {{"clip_id", id(2)}, {"source_in", most}}}},
       ""},
      {"the cut rolled to the 64-bit end",
       {{"command", "edit_roll"}, {"args", {{"clip_id", id(1)}, {"to", most}}}},
       ""},
      {"slid by the 64-bit end",
       {{"command", "edit_slide"}, {"args", {{"clip_id", id(2)}, {"by", most}}}},
       ""},
      // The document brings a key outside its clip back onto the clip's end.
      {"a key at the 64-bit end",
       {{"command", "keyframe_add"},
        {"args", {{"clip_id", id(1)}, {"property", "opacity"}, {"time", most}, {"value", 1}}}},
       std::nullopt},
      {"a zoom to the 64-bit end",
       {{"command", "zoom_add"}, {"args", {{"range", {{"start", 0}, {"end", most}}}}}},
       "a zoom block reaches more than 24 hours from 0:00, past the longest a timeline may run"},
  };
  for (const Case& c : cases) {
    // A new document for this case, so an edit taken earlier can't shift the clips that this one
    // names.
    qm_core::edit::Document doc(project());
    const Project before = doc.project();
    const auto refused = applied(doc, c.call);
    // A missing refusal and an empty one mean opposite things: the first expects the edit to be
    // taken, the second a refusal in any words.
    if (!c.refusal) {
      EXPECT_FALSE(refused) << c.what << ": " << refused.value_or("");
      EXPECT_LE(doc.project().timeline.duration().us, longest) << c.what;
      EXPECT_TRUE(qm_core::model::project::check_times(doc.project())) << c.what;
      // Key times count from the clip's start, so the clip's length is their upper bound. A key
      // brought back to the end sits exactly on it, hence less than or equal.
      for (const Clip& clip : doc.project().timeline.clips)
        for (const auto& k : clip.keyframes) EXPECT_LE(k.time, clip.duration) << c.what;
      continue;
    }
    // Stops the test here, since the next checks dereference the refusal.
    ASSERT_TRUE(refused) << c.what << " was taken";
    // Without this, a mistyped command in the table would pass as a refusal wherever any words are
    // accepted.
    EXPECT_FALSE(refused->starts_with("unreadable")) << c.what << ": " << *refused;
    if (!c.refusal->empty()) {
      EXPECT_EQ(*refused, *c.refusal) << c.what;
    }
    EXPECT_EQ(doc.project(), before) << c.what;
  }
}

}  // namespace edit_time_bounds_test
