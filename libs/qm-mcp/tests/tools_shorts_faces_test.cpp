// captions_clear_face and the caption tools' move off faces, shorts_suggest and short_detach,
// through the tool router.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_shorts_faces_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using tools_support::clip_at;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Calls the caption and shorts tools by name and checks both the JSON answer and the project the
// host is left with. The captions and suggestion tests build a Project in memory and hand it to a
// MemoryHost, while ShortDetach works on a FileHost in a scratch directory, since short_detach
// answers with the path of a package that the test opens again. held() takes a copy of the project
// and its number of undo steps, which is how a test tells an edit from a call that changed
// nothing. Times are whole microseconds, so s is one second.
constexpr std::int64_t s = 1'000'000;

json call(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
  return qm_mcp::dispatch::call_tool(host, name, std::move(args));
}

// A snapshot by value: it stays as it was when later calls change the host's project, so before
// and after can be compared.
struct Held {
  Project project;
  std::size_t steps = 0;
};
// The document is reached only inside the callback, so the copy leaves through out and the null
// answer is thrown away. If the callback did not run, value() throws and the test fails there
// instead of comparing an empty project.
Held held(qm_mcp::ToolHost& host) {
  std::optional<Held> out;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    out = Held{d.project(), d.undo_steps().size()};
    return json(nullptr);
  });
  return out.value();
}

// A caption 2 s long, so its middle time is start + 1 s. It spans 0.1 to 0.9 across the frame and
// so lies across the faces of talking_head, which are centred at 0.5; whether it covers one
// depends on y and height alone.
Clip caption(float y, float height, std::int64_t start = 0) {
  Clip c = clip_at(start, 2 * s, TrackKind::Captions);
  c.kind = ClipKind::Caption;
  qm_core::model::clip::TextContent t;
  t.text = "Words";
  t.size = 48;
  t.color = "#FFFFFF";
  c.content = qm_core::model::clip::ClipContent(std::move(t));
  c.transform = {0.1f, y, 0.8f, height};
  return c;
}

// Full-frame footage of a face whose centre and height (shares of the frame) are given.
Project talking_head(float face_y, float face_h) {
  Project p = tools_support::project_with();
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/footage/talk.mp4";
  m.duration = Time{10 * s};
  // Two sightings, at 0 s and at 5 s. The first is the face under test; the second is small and
  // near the top, 0.075 to 0.125 down the frame, so a caption low in the frame is clear of it.
  m.faces = {{0.0f, 0.5f, face_y, 0.2f, face_h}, {5.0f, 0.5f, 0.1f, 0.1f, 0.05f}};
  p.media.push_back(m);
  Clip v = clip_at(0, 10 * s, TrackKind::Camera);
  v.kind = ClipKind::CameraVideo;
  v.media_id = m.id;
  p.timeline.clips.push_back(v);
  return p;
}

TEST(CaptionsClearFace, MovesCoveringCaptionsUnderTheFaceOrToTheTop) {
  struct Case {
    const char* name;
    float face_y, face_h;       // the face at the captions' middle time
    float caption_y;            // a caption over it
    std::optional<float> moved;  // its new top; none: untouched
  };
  const Case cases[] = {
      // Face 0.3..0.5: under it at 0.515, 0.515 + 0.1 fits above 0.82.
      {"room under the face", 0.4f, 0.2f, 0.45f, 0.515f},
      // Face 0.5..0.76: 0.775 + 0.1 passes 0.82, so the top of the frame.
      {"no room under it", 0.63f, 0.26f, 0.7f, 0.1f},
      // A caption under the face already covers nothing.
      {"clear already", 0.3f, 0.2f, 0.75f, std::nullopt},
  };
  // Each case gets a fresh project and host, so the undo steps counted below belong to that case
  // alone. In the first, the caption covers 0.45 to 0.55 and the face ends at 0.5, so they
  // overlap; in the last, the face ends at 0.4 and the caption starts at 0.75.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = talking_head(c.face_y, c.face_h);
    const Clip cap = caption(c.caption_y, 0.1f);
    // It runs from 3 s to 5 s, so its middle is 4 s, nearer the sighting at 5 s than the one at 0
    // s.
    const Clip other = caption(0.85f, 0.1f, 3 * s);  // its own middle time has the small face
    p.timeline.clips.push_back(cap);
    p.timeline.clips.push_back(other);
    qm_mcp::MemoryHost host(p);
    const json answer = call(host, "captions_clear_face");
    ASSERT_FALSE(is_error(answer)) << first_text(answer);
    // The text is the same whether or not a caption moved, so only the undo steps and the position
    // below tell the cases apart.
    EXPECT_EQ(first_text(answer), "Captions are clear of the face.");
    const Held after = held(host);
    // A call that moves nothing must not leave an empty step for the user to undo.
    EXPECT_EQ(after.steps, c.moved ? 1u : 0u);
    const Clip* moved = after.project.timeline.find_clip(cap.id);
    ASSERT_TRUE(moved);
    // The new top comes from float sums such as 0.4 + 0.1 + 0.015, so it is compared with a
    // tolerance.
    EXPECT_NEAR(moved->transform.y, c.moved.value_or(c.caption_y), 1e-6);
    EXPECT_EQ(*after.project.timeline.find_clip(other.id), other);
  }
  // No faces and no captions: the same answer, nothing changed.
  qm_mcp::MemoryHost bare(tools_support::project_with());
  EXPECT_EQ(first_text(call(bare, "captions_clear_face")), "Captions are clear of the face.");
  EXPECT_EQ(held(bare).steps, 0u);
}

TEST(CaptionsClearFace, CaptionToolsMoveTheirCaptionsOffTheFace) {
  // The face fills the lower half of the frame, where captions go.
  qm_mcp::MemoryHost host(talking_head(0.75f, 0.5f));
  // The face is centred at 0.75 and is 0.5 high, so it reaches from 0.5 to the bottom edge. There
  // is no room below it, and the new caption has to go to the top, at 0.1.
  const json added = call(host, "caption_add", {{"text", "Hello there"}, {"start", 0}});
  ASSERT_FALSE(is_error(added)) << first_text(added);
  const Held after = held(host);
  // Points into the copy held by after, so after has to outlive it.
  const Clip* c = nullptr;
  for (const Clip& clip : after.project.timeline.clips)
    if (clip.kind == ClipKind::Caption) c = &clip;
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->transform.y, 0.1f);
  EXPECT_EQ(after.steps, 2u);  // the caption, then its move
  // Undoing the move leaves the caption where caption_add put it.
  ASSERT_FALSE(is_error(call(host, "history_undo")));
  // Reads the last clip in the list, and so counts on the added caption standing after the video
  // clip.
  EXPECT_NE(held(host).project.timeline.clips.back().transform.y, 0.1f);
}

TEST(ShortsSuggest, DefaultsAndOptionErrors) {
  qm_mcp::MemoryHost host(tools_support::project_with());
  const json plain = call(host, "shorts_suggest");
  ASSERT_FALSE(is_error(plain)) << first_text(plain);
  EXPECT_EQ(first_json(plain), json::array());  // nothing transcribed
  // Giving these three values in full must answer the same as leaving them out.
  EXPECT_EQ(first_text(call(host, "shorts_suggest",
                            {{"count", 5}, {"min_length", 15000000}, {"max_length", 60000000}})),
            first_text(plain));
  // One wrong type for each option: text for a number, a boolean, and a fraction where whole
  // microseconds are needed.
  for (const json& args :
       {json{{"count", "3"}}, json{{"min_length", true}}, json{{"max_length", 1.5}}}) {
    const json refused = call(host, "shorts_suggest", args);
    ASSERT_TRUE(is_error(refused)) << args;
    EXPECT_FALSE(first_text(refused).empty());
    // A refusal is a sentence to read, not a JSON list that could be taken for suggestions.
    EXPECT_FALSE(first_text(refused).starts_with("[")) << first_text(refused);
  }
}

// A 5-minute talk of twenty 10-second sentences, each 20 words of half a second.
Project transcribed_talk() {
  Project p = tools_support::project_with();
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/footage/talk.mp4";
  m.duration = Time{300 * s};
  m.has_audio = true;
  m.transcript.emplace();
  for (int sentence = 0; sentence < 20; ++sentence)
    for (int w = 0; w < 20; ++w) {
      // Sentences start every 15 s and last 10 s, which leaves 5 s of silence between them. Word 3
      // of sentence 1 starts at 15 s + 1.5 s = 16.5 s; the last sentence runs from 285 s to 295 s,
      // inside the 300 s of media.
      const std::int64_t from = sentence * 15 * s + w * s / 2;
      // Only the twentieth word carries a full stop, which marks the sentence's end in the text as
      // the pause does in the timing.
      m.transcript->words.push_back(
          {w == 19 ? "word." : "word", Time{from}, Time{from + s / 2}, false});
    }
  p.media.push_back(m);
  Clip v = clip_at(0, 300 * s, TrackKind::Screen);
  v.media_id = m.id;
  p.timeline.clips.push_back(v);
  return p;
}

TEST(ShortsSuggest, OptionsReachTheSuggestions) {
  qm_mcp::MemoryHost host(transcribed_talk());
  const auto suggested = [&](json args) {
    const json got = call(host, "shorts_suggest", std::move(args));
    EXPECT_FALSE(is_error(got)) << first_text(got);
    return first_json(got);
  };
  const json plain = suggested(json::object());
  ASSERT_FALSE(plain.empty());
  // The bounds checked here, at most 5 suggestions of 15 s to 60 s, are the defaults, as no option
  // was given. One sentence lasts 10 s, so a suggestion has to reach beyond a single sentence to
  // be long enough.
  EXPECT_LE(plain.size(), 5u);
  for (const json& one : plain) {
    for (const char* key : {"range", "title", "score", "reasons"})
      EXPECT_TRUE(one.contains(key)) << key;
    const std::int64_t length =
        one["range"]["end"].get<std::int64_t>() - one["range"]["start"].get<std::int64_t>();
    EXPECT_GE(length, 15 * s);
    EXPECT_LE(length, 60 * s);
  }
  EXPECT_EQ(suggested({{"count", 1}}).size(), 1u);
  // Shorts of at most 12 s: one sentence each.
  for (const json& one : suggested({{"min_length", 5 * s}, {"max_length", 12 * s}})) {
    // Two neighbouring sentences with their pause take 25 s, well over the 12 s limit.
    const std::int64_t length =
        one["range"]["end"].get<std::int64_t>() - one["range"]["start"].get<std::int64_t>();
    EXPECT_LE(length, 12 * s);
  }
  // Nothing changed.
  EXPECT_EQ(held(host).steps, 0u);
}

// The order of the members matters: dir_ comes first because host_ is built from it, and env_ is
// given the variable names before the constructor's body changes them. That body runs after host_
// is built, so the variables are in place for the first tool call but not while the host is
// constructed.
class ShortDetach : public ::testing::Test {
 protected:
  ShortDetach() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
  }
  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  qm_mcp::offline::FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

TEST_F(ShortDetach, RefusalsAndTheShortsOwnProject) {
  // No project has been opened yet, and even a well-formed id must be refused.
  EXPECT_TRUE(is_error(call(host_, "short_detach", {{"short_id", ClipId::random().to_string()}})));
  ASSERT_FALSE(is_error(call(host_, "project_new", {{"title", "Talk"}})));
  // A 10 s title and a 10 s second title; the short takes 2–4 s and 12–13 s.
  for (const auto& [words, start] :
       {std::pair<const char*, std::int64_t>{"One", 0}, {"Two", 10 * s}})
    ASSERT_FALSE(is_error(
        call(host_, "clip_add_text", {{"text", words}, {"start", start}, {"duration", 10 * s}})));
  const json made = call(host_, "short_add",
                         {{"title", "Best bit"},
                          {"aspect", "9:16"},
                          {"pieces", json::array({json{{"start", 2 * s}, {"end", 4 * s}},
                                                  json{{"start", 12 * s}, {"end", 13 * s}}})}});
  ASSERT_FALSE(is_error(made)) << first_text(made);
  // Taken after the short is added and before it is detached, to show later that detaching only
  // reads the open project.
  const Project before = held(host_).project;
  ASSERT_EQ(before.timeline.shorts.size(), 1u);
  const std::string short_id = before.timeline.shorts[0].id.to_string();

  struct Refusal {
    json args;
    std::string text;
  };
  // From the outermost check inwards: the id is absent, has the wrong JSON type, is text that does
  // not parse as an id, and is a valid id that no short has.
  const Refusal refusals[] = {
      {json::object(), "short_id is required"},
      {json{{"short_id", 42}},
       "short_detach: short_id: invalid type: integer `42`, expected a string"},
      {json{{"short_id", "best"}}, "short_id is not a short's id"},
      {json{{"short_id", ClipId::random().to_string()}}, "no short with that id"},
  };
  for (const Refusal& r : refusals) {
    const json refused = call(host_, "short_detach", r.args);
    ASSERT_TRUE(is_error(refused)) << r.args;
    EXPECT_EQ(first_text(refused), r.text) << r.args;
  }

  const json detached = call(host_, "short_detach", {{"short_id", short_id}});
  ASSERT_FALSE(is_error(detached)) << first_text(detached);
  const json answer = first_json(detached);
  EXPECT_EQ(answer.at("title"), "Best bit");
  const auto opened =
      qm_library::package::open_project_package_simple(answer.at("path").get<std::string>());
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->metadata.title, "Best bit");
  EXPECT_EQ(opened->aspect.fmt(), "9:16");
  EXPECT_TRUE(opened->timeline.shorts.empty());
  // The new project needs an id of its own, or the two could not be told apart.
  EXPECT_NE(opened->id, before.id);
  // Its pieces end to end: 2 s of "One", then 1 s of "Two".
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> pieces;
  // std::get throws if a clip holds something other than text, so a stray clip of another kind
  // fails the test too.
  for (const Clip& c : opened->timeline.clips)
    pieces.emplace_back(std::get<qm_core::model::clip::TextContent>(*c.content).text, c.start.us,
                        c.duration.us);
  EXPECT_EQ(pieces, (decltype(pieces){{"One", 0, 2 * s}, {"Two", 2 * s, s}}));
  // The open project keeps its short, unchanged.
  EXPECT_EQ(held(host_).project, before);

  // A short without captions and with a headline: the captions stay behind, the headline is
  // a title over its start.
  ASSERT_FALSE(is_error(call(host_, "caption_add", {{"text", "Said"}, {"start", 2 * s}})));
  // The range of 2 s to 5 s takes in the caption added at 2 s, so its absence below comes from the
  // captions mode and not from the range.
  const json second = call(host_, "short_add",
                           {{"title", "Quiet"},
                            {"pieces", json::array({json{{"start", 2 * s}, {"end", 5 * s}}})},
                            {"captions", {{"mode", "off"}}},
                            {"headline", {{"text", "Watch this"}}}});
  ASSERT_FALSE(is_error(second)) << first_text(second);
  std::string quiet_id;
  // The project now holds two shorts, so the new one is found by its title rather than its
  // position.
  for (const auto& one : held(host_).project.timeline.shorts)
    if (one.title == "Quiet") quiet_id = one.id.to_string();
  ASSERT_FALSE(quiet_id.empty());
  const json quiet = call(host_, "short_detach", {{"short_id", quiet_id}});
  ASSERT_FALSE(is_error(quiet)) << first_text(quiet);
  const auto quiet_project = qm_library::package::open_project_package_simple(
      first_json(quiet).at("path").get<std::string>());
  ASSERT_TRUE(quiet_project);
  std::vector<std::pair<std::string, ClipKind>> shown;
  for (const Clip& c : quiet_project->timeline.clips)
    shown.emplace_back(std::get<qm_core::model::clip::TextContent>(*c.content).text, c.kind);
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, ClipKind>>{
                       {"One", ClipKind::Title}, {"Watch this", ClipKind::Title}}));
  // The headline is the last clip in the list above, and starting at 0 puts it over the start of
  // "One".
  EXPECT_EQ(quiet_project->timeline.clips.back().start, Time{0});
}

}  // namespace tools_shorts_faces_test
