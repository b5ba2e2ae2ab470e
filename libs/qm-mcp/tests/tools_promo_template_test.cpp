// The promo template's checks and plan: which recordings count, the one missing piece it asks
// for, in its order, and the plan of its three scenes; a check never changes the project.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_support.hpp"

namespace tools_promo_template_test {

using nlohmann::json;
using qm_core::MediaId;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Project;
using tools_support::first_text;
using tools_support::is_error;

// Builds a media entry that is in no project yet. Each call draws a new random id, so two entries
// with the same path still count as separate media. Size and the 8 s duration are set for audio
// too.
MediaRef media(const char* path, MediaKind kind, bool words = false) {
  MediaRef m;
  m.id = MediaId::random();
  m.path = path;
  m.kind = kind;
  m.width = 1920;
  m.height = 1080;
  m.duration = qm_core::Time{8'000'000};
  // A single timed word, 0 to 0.3 s, is all it takes here for a recording to count as having a
  // voice.
  if (words) {
    m.transcript.emplace();
    m.transcript->words.push_back({"hello", qm_core::Time{0}, qm_core::Time{300'000}, false});
  }
  return m;
}

// Runs each case through the real tool call on a fresh in-memory host and compares the whole
// answer text, then looks at the undo history.
TEST(PromoTemplate, ChecksInOrderThenThePlan) {
  const MediaRef screen = media("/rec/a.mp4", MediaKind::video);
  // Same path as the entry above but another id: the plan must report one video for the pair, so
  // recordings are told apart by file and not by id.
  const MediaRef same_file = media("/rec/a.mp4", MediaKind::video);
  const MediaRef voiced = media("/rec/b.mp4", MediaKind::video, true);
  const MediaRef song = media("/rec/song.wav", MediaKind::audio);
  struct Case {
    const char* what;
    std::vector<MediaRef> media;
    bool clips;  // a clip already on the timeline
    json open;   // the fill's "open" scene
    json app;    // the fill's "app" scene
    const char* mode;
    bool replace;
    std::string expected;  // the answer's text
  };
  // Shared by the two cases that reach a plan. Expected texts list their keys alphabetically,
  // because nlohmann's json sorts object keys when it writes them out.
  const std::string plan_next =
      R"("next":"Show this to the person. Build with mode build when they agree.")";
  // The footage case passes the id of a song that is not in its project, which gives the same
  // answer as having no video. A footage value of 3 is no id at all and is passed over, so the
  // plan still comes out. That case also has a clip on the timeline, yet only the build case is
  // stopped by one. A voiced recording makes the line optional: it comes back as null.
  const Case cases[] = {
      {"no video at all",
       {song},
       false,
       {{"name", "Acme"}, {"line", "Ships fast"}},
       json::object(),
       "check",
       false,
       R"({"fix":[{"do":"Add a screen recording of the product first.","problem":"no_recording","slot":"app.footage"}],"ok":false})"},
      {"footage naming no video",
       {screen},
       false,
       {{"name", "Acme"}, {"line", "Ships fast"}},
       {{"footage", song.id.to_string()}},
       "check",
       false,
       R"({"fix":[{"do":"Add a screen recording of the product first.","problem":"no_recording","slot":"app.footage"}],"ok":false})"},
      {"a blank name",
       {screen},
       false,
       {{"name", "   "}, {"line", "Ships fast"}},
       json::object(),
       "check",
       false,
       R"({"fix":[{"do":"Ask the person for the product's name.","problem":"no_name","slot":"open.name"}],"ok":false})"},
      {"no line and no voice",
       {screen},
       false,
       {{"name", "Acme"}},
       json::object(),
       "check",
       false,
       R"({"fix":[{"do":"Ask the person what the product does, in one short line.","problem":"no_line","slot":"open.line"}],"ok":false})"},
      {"two entries of one file, a number for footage",
       {screen, same_file},
       true,
       {{"name", " Acme "}, {"line", "Ships fast"}},
       {{"footage", 3}},
       "check",
       false,
       R"({)" + plan_next +
           R"(,"ok":true,"scenes":[{"line":"Ships fast","name":"Acme","scene":"open"},{"scene":"app","videos":1,"voiceover":false},{"scene":"end"}]})"},
      {"a voice without a line",
       {screen, voiced},
       false,
       {{"name", "Acme"}},
       json::object(),
       "check",
       false,
       R"({)" + plan_next +
           R"(,"ok":true,"scenes":[{"line":null,"name":"Acme","scene":"open"},{"scene":"app","videos":2,"voiceover":true},{"scene":"end"}]})"},
      {"building over other clips",
       {screen},
       true,
       {{"name", "Acme"}, {"line", "Ships fast"}},
       json::object(),
       "build",
       false,
       R"({"fix":[{"do":"Ask the person, then call again with replace: true.","problem":"timeline_has_other_clips","slot":"replace"}],"ok":false})"},
  };
  for (const Case& c : cases) {
    Project p =
        tools_support::project_with(c.clips ? std::vector{tools_support::clip_at(0, 1'000'000)}
                                            : std::vector<qm_core::model::clip::Clip>{});
    // Assigned rather than appended, so the case's list is all the media the tool can find.
    p.media = c.media;
    qm_mcp::MemoryHost host(p);
    const json answer =
        qm_mcp::dispatch::call_tool(host, "project_template_build",
                                    {{"id", "saas-launch-30s"},
                                     {"mode", c.mode},
                                     {"replace", c.replace},
                                     {"fill", {{"scenes", {{"open", c.open}, {"app", c.app}}}}}});
    // A missing piece is a normal answer with ok false, not a tool error, so the fix cases must
    // pass here too.
    ASSERT_FALSE(is_error(answer)) << c.what << ": " << first_text(answer);
    EXPECT_EQ(first_text(answer), c.expected) << c.what;
    (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      // Holds for the refused build as well: it has to stop before its first edit.
      EXPECT_TRUE(d.undo_steps().empty()) << c.what;
      return json();
    });
  }
}

}  // namespace tools_promo_template_test
