// The project template tools: their entries, the shared choices (take, shot, aspect, seed), the
// media overview, the template listing and blanks, the fill check, the build as one undo step
// with its roll-back, the scene tools on a built video, and an export of a built video read back
// with ffprobe.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/templates.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/project_template/project_template.hpp"
#include "tools_support.hpp"

namespace tools_project_template_test {

namespace fs = std::filesystem;
namespace pt = qm_mcp::project_template;
namespace tpl = qm_core::catalog::project_template;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::media::Word;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Times here are whole microseconds, so 16 * kSecond is 16,000,000.
constexpr std::int64_t kSecond = 1'000'000;

// Sentences spoken one after another: each word 0.3 s with 0.1 s between words, 0.3 s between
// sentences.
std::vector<Word> spoken(const std::vector<std::string>& sentences) {
  // t is the start of the next word. It moves 0.4 s per word and 0.3 s more after a sentence. The
  // five words of "Stop editing videos by hand." start at 0, 0.4, 0.8, 1.2 and 1.6 s, the last one
  // ends at 1.9 s, and the next sentence starts at 2.3 s.
  std::vector<Word> words;
  std::int64_t t = 0;
  for (const std::string& s : sentences) {
    std::istringstream in(s);
    std::string w;
    // Splitting at whitespace leaves the punctuation on the word, so "hand." keeps the full stop
    // that the expected line texts below contain.
    while (in >> w) {
      words.push_back(Word{w, Time{t}, Time{t + 300'000}, false});
      t += 400'000;
    }
    t += 300'000;
  }
  return words;
}

const std::vector<std::string> kSentences = {
    "Stop editing videos by hand.", "Every week I lost hours cutting clips.",
    "This app cuts them for me.",   "It finds the best lines on its own.",
    "Try it today and see.",        "Thanks for watching."};

// Each call draws a new random id, so two items made with the same arguments are still different
// media. Sound is on unless the caller says otherwise, which matters to media_overview: it marks a
// video with sound and no lines as not transcribed.
MediaRef video(std::string path, std::uint32_t w, std::uint32_t h, std::int64_t duration,
               bool audio = true) {
  MediaRef m;
  m.id = MediaId::random();
  m.path = std::move(path);
  m.kind = MediaKind::video;
  m.width = w;
  m.height = h;
  m.duration = Time{duration};
  m.has_audio = audio;
  return m;
}

// The defaults give a portrait take of 16 s, long enough for the last word, which ends at 15.0 s.
// A test that needs cuts past the end of the file shortens the duration afterwards and leaves the
// words alone.
MediaRef take_media(std::string path = "/takes/take.mp4", std::uint32_t w = 180,
                    std::uint32_t h = 320) {
  MediaRef m = video(std::move(path), w, h, 16 * kSecond);
  // The transcript is optional, so it has to be created before its words can be set.
  m.transcript.emplace();
  m.transcript->words = spoken(kSentences);
  return m;
}

// The default argument is evaluated on each call, so each project gets a take with its own id. A
// fill made for one host therefore doesn't fit another.
Project take_project(MediaRef take = take_media()) {
  Project p = tools_support::project_with();
  p.media.push_back(std::move(take));
  return p;
}

json call(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
  return qm_mcp::dispatch::call_tool(host, name, std::move(args));
}

// The callback can only hand back an Answer, so the count leaves through the captured variable and
// the Answer itself is dropped. If the callback isn't run, the result stays 0.
std::size_t undo_depth(qm_mcp::MemoryHost& host) {
  std::size_t depth = 0;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    depth = d.undo_steps().size();
    return json();
  });
  return depth;
}

// The project as compact text, taken before and after a call. Comparing the two strings shows
// whether anything that the text holds has changed, without naming single fields.
std::string project_text(qm_mcp::MemoryHost& host) {
  std::string text;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    text = qm_core::rec::to_text(d.project(), qm_core::rec::Style::compact);
    return json();
  });
  return text;
}

// Takes the first media item as the take, so a project with other media must keep the take in
// front, and front() needs at least one item. Without a snapshot the result is an empty string.
std::string take_id_of(qm_mcp::MemoryHost& host) {
  auto copy = pt::project_snapshot(host);
  return copy ? copy->media.front().id.to_string() : std::string();
}

json good_fill(const std::string& take) {
  // nlohmann reads a braced list as an object when each element is a pair that starts with a
  // string, and as an array otherwise. So {"lines", {1}} inside the outer braces becomes the key
  // "lines" with the array [1].
  return json{{"take", take},
              {"scenes",
               {{"hook", {{"lines", {1}}, {"word", "STOP"}}},
                {"product", {{"lines", {2, 3, 4}}}},
                {"cta", {{"lines", {5}}}}}}};
}

// ---- Entries ----

TEST(ProjectTemplateEntries, SevenToolsInListOrderWithTheirSchemas) {
  const json list = pt::definitions();
  std::vector<std::string> names;
  for (const json& e : list) names.push_back(e.at("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"project_template_list", "project_template_get",
                                             "media_overview", "project_template_build",
                                             "project_template_scene_set", "project_template_draft",
                                             "project_template_scene_options"}));
  // media_overview takes no arguments, so its schema is compared whole. The other tools are
  // checked by their required keys in the table below.
  EXPECT_EQ(list[2]["inputSchema"], json::parse(R"({"type":"object","properties":{}})"));
  struct Row {
    std::size_t index;
    json required;
  };
  // A null in the second column means that the schema must not have a "required" key at all, which
  // is different from an empty list.
  for (const Row& row : {Row{0, nullptr}, Row{1, {"id"}}, Row{3, {"id", "fill", "mode"}},
                         Row{4, {"scene"}}, Row{5, {"id"}}, Row{6, nullptr}}) {
    const json& schema = list[row.index]["inputSchema"];
    EXPECT_EQ(schema["type"], "object") << row.index;
    if (row.required.is_null())
      EXPECT_FALSE(schema.contains("required")) << row.index;
    else
      EXPECT_EQ(schema["required"], row.required) << row.index;
  }
  // The check test also passes "Build" with a capital, which isn't in this list, and expects it to
  // act as a check.
  EXPECT_EQ(list[3]["inputSchema"]["properties"]["mode"]["enum"], json({"check", "build"}));
  EXPECT_TRUE(list[0]["inputSchema"]["properties"].contains("drafts"));
  EXPECT_FALSE(list[5]["inputSchema"]["properties"].contains("fill"));
  EXPECT_NE(list[3]["description"].get<std::string>().find("mode \"check\" changes nothing"),
            std::string::npos);
}

// ---- Choices ----

TEST(ProjectTemplateChoices, AspectFollowsAPortraitTakeOnlyForLandscapeTemplates) {
  MediaRef portrait = video("a", 1080, 1920, kSecond);
  MediaRef landscape = video("b", 1920, 1080, kSecond);
  // Width and height are optional. These two items each lack one of them, to pin down what a
  // half-known size does: with only the height known the take counts as portrait, with only the
  // width known it doesn't.
  MediaRef height_only = video("c", 0, 1920, kSecond);
  height_only.width.reset();
  MediaRef no_height = video("d", 1080, 0, kSecond);
  no_height.height.reset();
  struct Row {
    const char* aspect;
    const MediaRef* take;
    const char* expected;
  };
  // The aspect changes in just two rows, where a 16:9 template meets a take that counts as
  // portrait. A square template keeps its shape, and text that doesn't read as two numbers, such
  // as "wide" or "x:9", comes back as it was.
  for (const Row& row : {Row{"16:9", &portrait, "9:16"}, Row{"16:9", &landscape, "16:9"},
                         Row{"1:1", &portrait, "1:1"}, Row{"16:9", &height_only, "9:16"},
                         Row{"16:9", &no_height, "16:9"}, Row{"16:9", nullptr, "16:9"},
                         Row{"wide", &portrait, "wide"}, Row{"x:9", &portrait, "x:9"}})
    EXPECT_EQ(pt::aspect_for_take(row.aspect, row.take), row.expected) << row.aspect;
}

TEST(ProjectTemplateChoices, TakeByExactIdElseFirstVideoWithWords) {
  // A transcript without words must not win: this item is first in the list and a video, so it
  // would be picked if find_take only looked at whether a transcript exists.
  MediaRef silent_video = video("/v0.mp4", 100, 100, kSecond);
  silent_video.transcript.emplace();  // present, but no words
  MediaRef voice;
  voice.id = MediaId::random();
  voice.kind = MediaKind::audio;
  voice.transcript.emplace();
  voice.transcript->words = spoken({"Hello there."});
  MediaRef talk = take_media();
  // The vector holds copies, and the rows below compare addresses inside it. find_take must
  // therefore return a pointer into the list it was given, not to a copy.
  const std::vector<MediaRef> media = {silent_video, voice, talk};
  const std::string voice_id = voice.id.to_string();
  std::string upper = voice_id;
  // The lambda takes an unsigned char because std::toupper is undefined for negative values other
  // than EOF.
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  struct Row {
    std::optional<std::string> id;
    const MediaRef* expected;
  };
  // Without an id the search skips the wordless video and the audio item and lands on the third. A
  // given id may name an audio item too, but it has to match to the letter: another case or a
  // leading space gives null and doesn't fall back to the first fitting video.
  for (const Row& row : {Row{std::nullopt, &media[2]}, Row{voice_id, &media[1]},
                         Row{upper, nullptr}, Row{" " + voice_id, nullptr}})
    EXPECT_EQ(pt::find_take(media, row.id), row.expected) << row.id.value_or("(none)");
}

// Covers the order of choice: a usable named option first, then the best score, then the
// tie-break. The person shot counts only when the ready flag is true, and the word shot only when
// the fill has the word.
TEST(ProjectTemplateChoices, ShotTiesGoBySeedAndPositionAndANamedOptionMustBeUsable) {
  tpl::TemplateScene scene;
  scene.id = "s";
  tpl::TemplateShot a, b, person, needs_word;
  a.preset = "a.one";
  b.preset = "b.two";
  person.preset = "p.three";
  person.needs = "person";
  needs_word.preset = "w.four";
  needs_word.required_slots = {"word"};
  scene.shots = {a, b, person, needs_word};
  const tpl::JsonMap empty;
  // Turns the chosen shot into its key, with "none" for a null result, so a failing row prints a
  // readable name instead of a pointer.
  auto key_of = [&](const tpl::JsonMap& fill, bool ready, std::uint64_t seed, std::uint64_t pos) {
    const auto* shot = pt::choose_shot(scene, fill, ready, seed, pos);
    return shot ? tpl::template_item_key(*shot) : std::string("none");
  };
  // The tie rows fit (seed + pos) modulo the number of tied shots. Seed 0 at position 1 gives
  // index 1, "b.two"; seed 1 at position 1 gives 2 % 2 = 0, "a.one"; seed 2 at position 0 among
  // three gives index 2, "p.three".
  EXPECT_EQ(key_of(empty, false, 0, 0), "a.one");
  EXPECT_EQ(key_of(empty, false, 0, 1), "b.two");
  EXPECT_EQ(key_of(empty, false, 1, 1), "a.one");
  EXPECT_EQ(key_of(empty, true, 2, 0), "p.three");  // three tie once the person is ready
  // A named option that can't be used is passed over without an error, and the normal choice goes
  // on. Here that is the tie between the first two shots at index 0.
  EXPECT_EQ(key_of({{"option", json("p.three")}}, false, 0, 0), "a.one");
  EXPECT_EQ(key_of({{"option", json("p.three")}}, true, 0, 0), "p.three");
  EXPECT_EQ(key_of({{"option", json("w.four")}}, false, 0, 1), "b.two");  // not usable
  // An option that isn't a string is treated like no option, so this row gives the same shot as
  // the one with seed 0 and position 1 above.
  EXPECT_EQ(key_of({{"option", json(7)}}, false, 0, 1), "b.two");
  EXPECT_EQ(key_of({{"word", json("GO")}}, false, 5, 9), "w.four");  // the best score wins
  // When the scene's one shot lacks its required word, the result is null. Callers have to handle
  // a scene without a shot, as the last row of the next test does.
  tpl::TemplateScene closed;
  closed.shots = {needs_word};
  EXPECT_EQ(pt::choose_shot(closed, empty, true, 0, 0), nullptr);
}

TEST(ProjectTemplateChoices, UnusedFillKeysAreTheTextsNothingOfTheSceneShows) {
  tpl::TemplateScene scene;
  scene.id = "hook";
  scene.role = "hook";
  tpl::TemplateOverlay lower;
  // The overlay belongs to the scene and not to the shot, so "name" counts as shown in each row
  // below, even the one without a shot.
  lower.values = {{"name", "name"}};
  scene.overlays = {lower};
  tpl::TemplateShot shot;
  shot.preset = "a.one";
  // The shot uses fill keys in three ways: through work ("footage"), through the right-hand side
  // of values ("headline") and through required_slots ("label"). Each must keep its key out of the
  // unused list.
  shot.work = "footage";
  shot.values = {{"text", "headline"}};
  shot.required_slots = {"label"};
  const auto fill_of = [](json object) {
    tpl::JsonMap out;
    for (auto& [k, v] : object.items()) out.emplace(k, qm_core::rec::JsonValue(v));
    return out;
  };
  // One key for each case. "lines" and "option" steer the build and aren't reported, blank and
  // null values count as not filled, and a number such as "count" is reported like a text.
  const json full = {{"lines", {1, 2}},   {"option", "a.one"}, {"word", "STOP"}, {"name", "Ana"},
                     {"headline", "Big"}, {"footage", "m1"},   {"label", "New"}, {"extra", "Left"},
                     {"empty", "  "},     {"count", 3},        {"none", nullptr}};
  struct Row {
    const tpl::TemplateShot* shot;
    std::string role;
    bool word_flag;
    std::vector<std::string> unused;
  };
  // The expected keys are in alphabetical order. Without a shot, "footage", "headline" and "label"
  // join the list because nothing else in the scene uses them.
  const Row rows[] = {
      {&shot, "hook", false, {"count", "extra", "word"}},
      {&shot, "hook", true, {"count", "extra"}},  // the hook's title shows the word
      {&shot, "cta", true, {"count", "extra", "word"}},  // only the hook's
      {nullptr, "hook", false, {"count", "extra", "footage", "headline", "label", "word"}},
  };
  for (const Row& row : rows) {
    // Each row gets its own copy of the scene, since the role changes. The plan keeps a pointer to
    // that copy, so the copy has to live as long as the plan is used.
    tpl::TemplateScene s = scene;
    s.role = row.role;
    pt::ScenePlan plan;
    plan.scene = &s;
    plan.fill = fill_of(full);
    plan.shot = row.shot;
    plan.word_flag = row.word_flag;
    EXPECT_EQ(pt::unused_fill_keys(plan), row.unused) << row.role << " " << row.word_flag;
  }
  // A scene with no shot, overlays or role still reports nothing here: "lines" is exempt and the
  // other value is blank.
  tpl::TemplateScene bare;
  pt::ScenePlan plan;
  plan.scene = &bare;
  plan.fill = fill_of({{"lines", {1}}, {"blank", ""}});
  EXPECT_TRUE(pt::unused_fill_keys(plan).empty());
}

// The build test compares the stored seed with this same function, so it wouldn't notice a changed
// hash. These fixed values do.
TEST(ProjectTemplateChoices, SeedIsSixtyFourBitFnv1a) {
  // Test vectors published with the FNV hash.
  EXPECT_EQ(pt::template_seed(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(pt::template_seed("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(pt::template_seed("foobar"), 0x85944171f73967e8ull);
}

// ---- media_overview ----

TEST(MediaOverview, StartsFollowEachTrackAndLinesAreNumbered) {
  // The project already has a b-roll clip from 2 s that lasts 10 s, so new b-roll can start at 12
  // s. The first expected start rests on that.
  Project p = tools_support::project_with(
      {tools_support::clip_at(2 * kSecond, 10 * kSecond, TrackKind::Broll)});
  MediaRef take = take_media("/takes/me.mp4");
  MediaRef no_duration = video("C:\\clips\\walk.mov", 1920, 1080, 0);
  no_duration.duration.reset();
  // 2,449,999 is just below 2.45 s and the song's 2,450,000 is exactly on it. The pair pins the
  // rounding to tenths: 2.4 for the one, 2.5 for the other.
  MediaRef silent = video("/b/silent.mp4", 1920, 1080, 2'449'999, false);
  MediaRef picture;
  picture.id = MediaId::random();
  picture.path = "/pics/logo.png";
  picture.kind = MediaKind::image;
  MediaRef builtin = picture;
  builtin.id = MediaId::random();
  builtin.path = "qm:sticker/star";
  MediaRef song;
  song.id = MediaId::random();
  song.path = "/m/song.mp3";
  song.kind = MediaKind::audio;
  song.duration = Time{2'450'000};
  // Six items go in and five come out, because the "qm:" sticker is left out. The order of the
  // others is kept, so the indexes below follow this list without it.
  p.media = {take, builtin, no_duration, silent, picture, song};
  qm_mcp::MemoryHost host(p);
  const json answer = first_json(call(host, "media_overview"));
  ASSERT_EQ(answer["count"], 5) << answer.dump();
  const json& m = answer["media"];
  struct Row {
    const char* file;
    const char* track;
    std::int64_t start;
    json seconds;
  };
  // The b-roll starts add up: 12 s plus the take's 16 s gives 28 s, and the item without a
  // duration takes 5 s, so the next one starts at 33 s. Images and music have tracks of their own
  // and start at 0. The Windows path shows that a file name is also cut at a backslash.
  const Row rows[] = {{"me.mp4", "broll", 12 * kSecond, 16.0},
                      {"walk.mov", "broll", 28 * kSecond, nullptr},
                      {"silent.mp4", "broll", 33 * kSecond, 2.4},
                      {"logo.png", "images", 0, nullptr},
                      {"song.mp3", "music", 0, 2.5}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(m[i]["file"], rows[i].file) << i;
    EXPECT_EQ(m[i]["track"], rows[i].track) << i;
    EXPECT_EQ(m[i]["start"], rows[i].start) << i;
    EXPECT_EQ(m[i]["seconds"], rows[i].seconds) << i;
  }
  EXPECT_EQ(m[0]["id"], take.id.to_string());
  ASSERT_EQ(m[0]["lines"].size(), 6u);
  // The seconds run from the start of the line's first word to the end of its last: 0 to 1.9 s
  // here, and 2.3 to 5.0 s, so 2.7, for the second line. The numbers count from 1 and are the ones
  // a fill's "lines" refers to.
  EXPECT_EQ(m[0]["lines"][0], "1. [1.9s] Stop editing videos by hand.");
  EXPECT_EQ(m[0]["lines"][1], "2. [2.7s] Every week I lost hours cutting clips.");
  EXPECT_FALSE(m[0].contains("transcribed"));
  EXPECT_EQ(m[1]["transcribed"], false);  // a video with sound and no lines
  EXPECT_FALSE(m[2].contains("transcribed"));  // silent
  EXPECT_FALSE(m[4].contains("transcribed"));
  EXPECT_EQ(m[3]["kind"], "image");
  EXPECT_NE(answer["place"].get<std::string>().find("clip_add_from_media"), std::string::npos);
}

TEST(MediaOverview, OnlyBuiltInItemsCountAsEmpty) {
  Project p = tools_support::project_with();
  MediaRef builtin;
  builtin.id = MediaId::random();
  builtin.path = "qm:sound/click";
  builtin.kind = MediaKind::audio;
  p.media = {builtin};
  qm_mcp::MemoryHost host(p);
  const json answer = first_json(call(host, "media_overview"));
  EXPECT_EQ(answer["count"], 0);
  EXPECT_EQ(answer["media"], json::array());
  EXPECT_EQ(answer["place"], "The project's Media is empty.");
  // A host without a project is an error, while a project with nothing of the person's own in it
  // is a normal answer with count 0.
  qm_mcp::MemoryHost none;
  EXPECT_TRUE(is_error(call(none, "media_overview")));
}

// ---- project_template_list and project_template_get ----

TEST(ProjectTemplateList, DraftsComeWithTheArgumentOrTheVariable) {
  qm_mcp_test::EnvGuard env({"QM_TEMPLATE_DRAFTS"});
  std::size_t shipped = 0;
  // The comparison gives a bool that adds 0 or 1. Counting from the catalogue keeps the test right
  // when templates are added or change status.
  for (const auto& t : tpl::all()) shipped += t.status == tpl::TemplateStatus::shipped;
  struct Row {
    std::optional<std::string> variable;
    json args;
    std::size_t count;
  };
  // The argument and the variable are each enough alone. The last row passes no argument and gets
  // the drafts because the variable is set.
  for (const Row& row :
       {Row{std::nullopt, json::object(), shipped}, Row{std::nullopt, {{"drafts", false}}, shipped},
        Row{std::nullopt, {{"drafts", true}}, tpl::all().size()},
        Row{"", json::object(), tpl::all().size()}}) {
    // The variable is set again for each row, also to "not set", so that no row sees what the one
    // before it left.
    qm_mcp_test::EnvGuard::set("QM_TEMPLATE_DRAFTS", row.variable);
    qm_mcp::MemoryHost host;
    const json answer = first_json(call(host, "project_template_list", row.args));
    ASSERT_EQ(answer["templates"].size(), row.count) << row.args.dump();
    EXPECT_EQ(answer["next"], row.count ? "Pick one, then project_template_get."
                                        : "No template is ready yet. Use the guide to build this "
                                          "by hand.");
  }
  // The last row left the variable set. It is cleared here so that the next answer depends on the
  // argument alone.
  qm_mcp_test::EnvGuard::set("QM_TEMPLATE_DRAFTS", std::nullopt);
  {
    qm_mcp::MemoryHost host;
    // A wrong type is refused with a message that names the tool and the argument. It isn't read
    // as false.
    EXPECT_EQ(first_text(call(host, "project_template_list", {{"drafts", "yes"}})),
              "project_template_list: drafts: invalid type: string \"yes\", expected a boolean");
  }
  qm_mcp_test::EnvGuard::set("QM_TEMPLATE_DRAFTS", "1");
  qm_mcp::MemoryHost host;
  const json all = first_json(call(host, "project_template_list"));
  // Looked up by id because the place in the list may change. The end() check has to stop the
  // test, since the next line dereferences the result.
  const auto entry = std::ranges::find_if(
      all["templates"], [](const json& e) { return e["id"] == "ugc-talking-head"; });
  ASSERT_NE(entry, all["templates"].end());
  EXPECT_EQ(*entry, json::parse(R"({"aspect":"9:16","footage":true,"id":"ugc-talking-head",
      "name":"UGC talking head","seconds":[10.0,90.0],"source":"take","status":"shipped",
      "use_when":"One person talking to camera. Their take becomes a vertical video with captions, effects and music."})"));
}

TEST(ProjectTemplateGet, BlanksDescribeTheirLimitsAndAMissingIdListsEveryTemplate) {
  qm_mcp::MemoryHost host;
  const json missing = call(host, "project_template_get", {{"id", "nope"}});
  ASSERT_TRUE(is_error(missing));
  // Builds the expected list from the catalogue in its own order, with ", " before each id but the
  // first, so a new template doesn't break the message check.
  std::string ids;
  for (const auto& t : tpl::all()) ids += (ids.empty() ? "" : ", ") + t.id;
  EXPECT_EQ(first_text(missing), "No template \"nope\". Use one of: " + ids + ".");

  // Here "form" is a string, not the boolean true. The call succeeds and the slots stay null,
  // whereas "drafts" refuses a string.
  const json got =
      first_json(call(host, "project_template_get", {{"id", "ugc-talking-head"}, {"form", "yes"}}));
  EXPECT_EQ(got["next"], "media_overview, then project_template_build with mode check.");
  EXPECT_EQ(got["seconds"], json({10.0, 90.0}));
  ASSERT_EQ(got["scenes"].size(), 5u);
  const json& hook = got["scenes"][0];
  EXPECT_EQ(hook["scene"], "hook");
  EXPECT_EQ(hook["slots"], nullptr);
  // A blank's text is the slot's hint followed by its limits in brackets. The form further down
  // gives the same slot as fields: max 2, no min, required.
  EXPECT_EQ(hook["blanks"]["lines"],
            "The one line that stops someone scrolling. (up to 2 line numbers, required)");
  EXPECT_EQ(hook["blanks"]["word"],
            "One big word from that line, shown behind the person. (1-2 words, optional)");
  const json& product = got["scenes"][2];
  EXPECT_EQ(
      product["blanks"]["footage"],
      "A screen recording or picture of the product, from media_overview. (media id, optional)");
  EXPECT_EQ(product["blanks"]["widgets"],
            "Short facts that float around the person, separated by commas. (2-4 items, comma "
            "separated, optional)");
  EXPECT_EQ(got["scenes"][3]["blanks"]["number"],
            "A number they said or the brief gives. Never invent one. (a number, optional)");

  const json form =
      first_json(call(host, "project_template_get", {{"id", "ugc-talking-head"}, {"form", true}}));
  EXPECT_EQ(
      form["scenes"][0]["slots"]["lines"],
      json::parse(
          R"({"hint":"The one line that stops someone scrolling.","kind":"transcript_lines","max":2,"min":null,"required":true})"));
}

// ---- project_template_build: the check ----

TEST(ProjectTemplateCheck, WithoutATakeTheFixSaysWhatToDoFirst) {
  qm_mcp::MemoryHost empty(tools_support::project_with());
  Project untranscribed = tools_support::project_with();
  untranscribed.media.push_back(video("/v.mp4", 100, 100, kSecond));
  qm_mcp::MemoryHost host(untranscribed);
  // Only the scenes of the fill are passed on. With the "take" key left out, the tool has to look
  // for a take itself, and both projects have none that fits.
  const json args = {{"id", "ugc-talking-head"},
                     {"fill", {{"scenes", good_fill("x")["scenes"]}}},
                     {"mode", "check"}};
  struct Row {
    qm_mcp::MemoryHost* host;
    const char* action;
  };
  // The problem code is the same for both projects, and only the advice differs: one has no video
  // yet, the other has a video without words.
  for (const Row& row :
       {Row{&empty, "Add the person's video first with media_add, then transcribe it."},
        Row{&host, "Transcribe the video first with transcribe, then media_overview."}}) {
    const json answer = first_json(call(*row.host, "project_template_build", args));
    EXPECT_EQ(
        answer,
        (json{{"ok", false},
              {"fix",
               {{{"slot", "take"}, {"problem", "no_transcribed_video"}, {"do", row.action}}}}}));
  }
}

TEST(ProjectTemplateCheck, AFillWithoutScenesIsRefusedWithTheReadersMessage) {
  qm_mcp::MemoryHost host(take_project());
  // A fill of the wrong shape is a tool error that shows the expected shape, while a well-formed
  // fill with wrong content comes back as a normal answer with "ok": false and a fix list.
  const json answer =
      call(host, "project_template_build",
           {{"id", "ugc-talking-head"}, {"fill", {{"take", "x"}}}, {"mode", "check"}});
  ASSERT_TRUE(is_error(answer));
  const std::string text = first_text(answer);
  EXPECT_TRUE(text.starts_with("fill should be {\"scenes\": {\"hook\": {\"lines\": [1]}}}: "))
      << text;
  EXPECT_NE(text.find("scenes"), std::string::npos) << text;
  EXPECT_TRUE(
      is_error(call(host, "project_template_build", {{"id", "nope"}, {"fill", json::object()}})));
}

TEST(ProjectTemplateCheck, TheTableNamesEachScenesLinesAndShotAndChangesNothing) {
  qm_mcp::MemoryHost host(take_project());
  const std::string take = take_id_of(host);
  const std::string before = project_text(host);
  // Only the exact word "build" builds. Another spelling or a missing mode must act as a check;
  // the null entry stands for leaving the key out.
  for (const json& mode : {json("check"), json("Build"), json(nullptr)}) {
    json args = {{"id", "ugc-talking-head"}, {"fill", good_fill(take)}};
    if (!mode.is_null()) args["mode"] = mode;
    const json answer = first_json(call(host, "project_template_build", args));
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    const json& rows = answer["scenes"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["scene"], "hook");
    EXPECT_EQ(rows[0]["says"], "Stop editing videos by hand.");
    EXPECT_EQ(rows[1]["says"],
              "Every week I lost hours cutting clips. This app cuts them for me. It finds the best "
              "lines on its own.");
    // No cut-out exists, so the hook's word-behind shot gives way to the punch-in.
    EXPECT_EQ(rows[0]["preset"], "presenter.punch_in");
    EXPECT_EQ(rows[0]["needs_cut_out"], false);
    // The template's pace shows the hook's word as its own title over the punch-in.
    EXPECT_EQ(rows[0]["unused_blanks"], json::array());
    EXPECT_GT(rows[0]["seconds"].get<double>(), 0.0);
  }
  // Compared once after the three calls: if one of them had changed the project, the text or the
  // undo depth would show it.
  EXPECT_EQ(project_text(host), before);
  EXPECT_EQ(undo_depth(host), 0u);
}

TEST(ProjectTemplateCheck, FillProblemsComeBackAsFixItems) {
  qm_mcp::MemoryHost host(take_project());
  json fill = good_fill(take_id_of(host));
  // There are six lines, so 99 names none of them, and "nowhere" isn't a scene of the template.
  // Both problems must come back in one answer, so the caller can mend them together.
  fill["scenes"]["hook"]["lines"] = {99};
  fill["scenes"]["nowhere"] = json::object();
  const json answer =
      first_json(call(host, "project_template_build",
                      {{"id", "ugc-talking-head"}, {"fill", fill}, {"mode", "build"}}));
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["next"], "Fix each one and call again with mode check.");
  std::vector<std::string> problems;
  for (const json& f : answer["fix"]) problems.push_back(f["problem"]);
  EXPECT_NE(std::ranges::find(problems, "no_such_line"), problems.end()) << answer.dump();
  EXPECT_NE(std::ranges::find(problems, "unknown_scene"), problems.end()) << answer.dump();
  // The mode was "build", so this shows that the fill is checked before the timeline is touched.
  EXPECT_EQ(undo_depth(host), 0u);
}

// ---- project_template_build: the build ----

TEST(ProjectTemplateBuild, TheBuildIsOneUndoStepThatUndoTakesOut) {
  // The music step records the track it used in the data folder: a folder of this test's own.
  qm_mcp_test::TempDir data_dir;
  // Made before the variable is changed. Locals are destroyed in reverse order, so the guard goes
  // before the folder that the variable points to.
  qm_mcp_test::EnvGuard data_env({"XDG_DATA_HOME"});
  ::setenv("XDG_DATA_HOME", (data_dir.path() / "data").c_str(), 1);
  qm_mcp::MemoryHost host(take_project());
  // The take's id is random, so the fill needs the one this host holds. It is read before the
  // build, while the take is known to be the first media item.
  const std::string take = take_id_of(host);
  const std::string before = project_text(host);
  const json built = call(host, "project_template_build",
                          {{"id", "ugc-talking-head"},
                           {"fill", good_fill(take)},
                           {"mode", "build"},
                           {"brief", "Show what our users say about it"}});
  ASSERT_FALSE(is_error(built)) << built.dump();
  const json report = first_json(built);
  ASSERT_EQ(report["ok"], true) << report.dump();
  EXPECT_EQ(report["next"], "Tell the person what you made. Export only if they asked.");
  // The build adds clips, markers, music and settings, yet it must count as one step. Otherwise
  // the single history_undo at the end couldn't bring back the old text.
  ASSERT_EQ(undo_depth(host), 1u);
  std::string label;
  auto project = pt::project_snapshot(host);
  ASSERT_TRUE(project.has_value());
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    label = d.undo_steps().back().label;
    return json();
  });
  EXPECT_EQ(label, "Build: UGC talking head");
  // The take lies on the screen track cut into the scenes, back to back from 0.
  std::int64_t at = 0;
  // Walks the screen clips in stored order and adds up their lengths. A gap, an overlap or a clip
  // out of order makes a start differ from the sum so far, and at ends as the length of the whole
  // video.
  std::size_t takes = 0;
  for (const auto& c : project->timeline.clips) {
    if (c.track != TrackKind::Screen) continue;
    ++takes;
    EXPECT_EQ(c.start.us, at);
    at += c.duration.us;
  }
  // Three scenes are filled, so the take must be cut into at least three pieces.
  EXPECT_GT(takes, 2u);
  // The report gives seconds in tenths. A sum of 12,340,000 would become 123.4, be rounded to 123
  // and be reported as 12.3.
  EXPECT_DOUBLE_EQ(report["seconds"].get<double>(), std::round(static_cast<double>(at) / 1e5) / 10);
  EXPECT_EQ(project->aspect, qm_core::model::project::Aspect::tall());
  ASSERT_TRUE(project->presentation.template_use.has_value());
  EXPECT_EQ(project->presentation.template_use->id, "ugc-talking-head");
  EXPECT_EQ(project->presentation.template_use->seed, pt::template_seed(take));
  std::vector<std::string> chapters;
  for (const auto& m : project->timeline.markers) chapters.push_back(m.title);
  // The chapters are numbered over the scenes that are in the video, not over the template's five,
  // so the cta is 3.
  EXPECT_EQ(chapters, (std::vector<std::string>{"1 hook", "2 product", "3 cta"}));
  EXPECT_EQ(report["scenes"].size(), 3u);
  // A brief that asks for users' words without a figure, and a fill with a cta scene.
  std::vector<std::string> rules;
  for (const json& item : report["need_you"]) rules.push_back(item["rule"]);
  EXPECT_EQ(std::ranges::count(rules, "missing_fact"), 1);
  EXPECT_EQ(std::ranges::count(rules, "no_call_to_action"), 0);
  const auto notes = report["notes"].get<std::vector<std::string>>();
  // The catalogue's tracks of the template's moods give it music.
  EXPECT_EQ(std::ranges::find(notes, "No fitting music was found."), notes.end());
  // The hook's first choice shows the person cut out, which this server can't prepare here (no
  // cut-out model): the build says so and leaves those effects out.
  EXPECT_EQ(std::ranges::count_if(notes,
                                  [](const std::string& n) {
                                    return n.starts_with("Couldn't cut out the person (") &&
                                           n.ends_with("), so effects behind them were left out.");
                                  }),
            1)
      << json(notes).dump();
  // The hook's word is its title over the punch-in, so it isn't reported as left out.
  EXPECT_TRUE(std::ranges::any_of(project->timeline.clips, [](const qm_core::model::clip::Clip& c) {
    // get_if needs a pointer to the variant, and content may be missing, so that is tested first.
    // Clips with other content give null and are passed over.
    const auto* t =
        c.content ? std::get_if<qm_core::model::clip::TextContent>(&*c.content) : nullptr;
    return t && t->text.find("STOP") != std::string::npos;
  })) << "the hook's title shows the fill's word";
  EXPECT_EQ(std::ranges::find(notes, "hook.word wasn't shown: this scene's shot doesn't use it."),
            notes.end())
      << json(notes).dump();

  const json undone = call(host, "history_undo");
  ASSERT_FALSE(is_error(undone)) << undone.dump();
  // The whole text has to match, so undo must also take back the aspect, the markers and the
  // record of the template, not just the clips.
  EXPECT_EQ(project_text(host), before);
  EXPECT_EQ(undo_depth(host), 0u);
}

TEST(ProjectTemplateBuild, TheMusicStepPicksATrackOfTheTemplatesMoods) {
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env({"XDG_DATA_HOME"});
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  qm_mcp::MemoryHost host(take_project());
  const json built =
      call(host, "project_template_build",
           {{"id", "ugc-talking-head"}, {"fill", good_fill(take_id_of(host))}, {"mode", "build"}});
  ASSERT_FALSE(is_error(built)) << built.dump();
  const json report = first_json(built);
  const auto notes = report["notes"].get<std::vector<std::string>>();
  EXPECT_EQ(std::ranges::find(notes, "No fitting music was found."), notes.end());
  auto project = pt::project_snapshot(host);
  ASSERT_TRUE(project.has_value());
  std::vector<std::string> music;
  // Collects the end of the latest clip that isn't music. The music clips can only be measured
  // against it in a second loop, because one may be stored before the last of the others.
  std::int64_t end = 0;
  for (const auto& c : project->timeline.clips) {
    if (c.track != TrackKind::Music) {
      end = std::max(end, c.start.us + c.duration.us);
      continue;
    }
    const auto* media = qm_core::model::project::media_of(*project, c);
    // A music clip must point to media that the project holds. The check stops the test here
    // because the path is read next.
    ASSERT_NE(media, nullptr);
    music.push_back(media->path);
  }
  // A track (not a loop, though the tech loop fits too) of the moods tech, minimal, warm or
  // energetic.
  ASSERT_EQ(music.size(), 1u);
  const std::set<std::string> fitting = {"qm:music/track-01-punchy-launch",
                                         "qm:music/track-03-sleek-tech",
                                         "qm:music/track-07-minimal-electronic"};
  EXPECT_TRUE(fitting.contains(music[0])) << music[0];
  for (const auto& c : project->timeline.clips)
    if (c.track == TrackKind::Music) {
      EXPECT_EQ(c.start.us, 0);
      // The music may end early, but it must not make the video longer than its other clips.
      EXPECT_LE(c.start.us + c.duration.us, end);
    }
  // Still one undo step.
  EXPECT_EQ(undo_depth(host), 1u);
}

TEST(ProjectTemplateBuild, OtherClipsNeedReplaceAndAFailedBuildLeavesNothing) {
  // The music step records the track it used in the data folder: a folder of this test's own.
  qm_mcp_test::TempDir data_dir;
  qm_mcp_test::EnvGuard data_env({"XDG_DATA_HOME"});
  ::setenv("XDG_DATA_HOME", (data_dir.path() / "data").c_str(), 1);
  Project crowded = take_project();
  // One b-roll clip that no template put there is enough for the build to ask before it clears the
  // timeline.
  crowded.timeline.clips.push_back(tools_support::clip_at(0, kSecond, TrackKind::Broll));
  qm_mcp::MemoryHost host(crowded);
  const std::string take = take_id_of(host);
  const json args = {{"id", "ugc-talking-head"}, {"fill", good_fill(take)}, {"mode", "build"}};
  EXPECT_EQ(first_json(call(host, "project_template_build", args)),
            (json{{"ok", false},
                  {"fix",
                   {{{"slot", "replace"},
                     {"problem", "timeline_has_other_clips"},
                     {"do", "Ask the person, then call again with replace: true."}}}}}));
  EXPECT_EQ(undo_depth(host), 0u);

  // A take whose file ends before its words do: the cuts past its end are refused after the
  // timeline was already reset.
  MediaRef cut_short = take_media();
  cut_short.duration = Time{3 * kSecond};
  Project locked = take_project(cut_short);
  locked.timeline.clips.push_back(tools_support::clip_at(0, kSecond, TrackKind::Broll));
  qm_mcp::MemoryHost held(locked);
  const std::string before = project_text(held);
  json replacing = args;
  // The second project has a take of its own with another id. With the id from the first host the
  // fill would be wrong and the roll-back wouldn't be reached.
  replacing["fill"]["take"] = take_id_of(held);
  replacing["replace"] = true;
  const json failed = call(held, "project_template_build", replacing);
  ASSERT_TRUE(is_error(failed)) << failed.dump();
  EXPECT_TRUE(first_text(failed).starts_with("Nothing changed: ")) << first_text(failed);
  // The text includes the b-roll clip that "replace" had already cleared, so the roll-back has to
  // restore it and not merely drop the new clips. No undo step may stay behind either.
  EXPECT_EQ(project_text(held), before);
  EXPECT_EQ(undo_depth(held), 0u);
}

// ---- The scene tools ----

TEST(ProjectTemplateScenes, ToolsNeedAVideoBuiltFromATemplate) {
  qm_mcp::MemoryHost host(take_project());
  // Both tools work from the template record that a build stores in the project. A project with a
  // good take but no such record gets the same refusal from each.
  for (const char* tool : {"project_template_scene_options", "project_template_scene_set"}) {
    const json answer = call(host, tool, {{"scene", "hook"}});
    ASSERT_TRUE(is_error(answer)) << tool;
    EXPECT_EQ(first_text(answer), "This project wasn't built from a template.");
  }
}

TEST(ProjectTemplateScenes, OptionsShowTheVideoAndASceneSetRebuildsItAsOneStep) {
  // The music step records the track it used in the data folder: a folder of this test's own.
  qm_mcp_test::TempDir data_dir;
  qm_mcp_test::EnvGuard data_env({"XDG_DATA_HOME"});
  ::setenv("XDG_DATA_HOME", (data_dir.path() / "data").c_str(), 1);
  qm_mcp::MemoryHost host(take_project());
  const std::string take = take_id_of(host);
  ASSERT_FALSE(
      is_error(call(host, "project_template_build",
                    {{"id", "ugc-talking-head"}, {"fill", good_fill(take)}, {"mode", "build"}})));
  const json options = first_json(call(host, "project_template_scene_options"));
  EXPECT_EQ(options["template"], "UGC talking head");
  // The options list the template's five scenes, also the two that weren't filled, so that a
  // caller can add one later.
  ASSERT_EQ(options["scenes"].size(), 5u);
  const json& hook = options["scenes"][0];
  EXPECT_EQ(hook["in_video"], true);
  EXPECT_EQ(hook["lines"], json({1}));
  EXPECT_EQ(hook["at_us"], 0);
  EXPECT_GT(hook["seconds"].get<double>(), 0.0);
  // The first option is still offered though the build fell back to another shot for want of a
  // cut-out. Its "needs" is empty because the fill already has the word.
  EXPECT_EQ(hook["options"][0]["key"], "presenter.word_behind");
  EXPECT_EQ(hook["options"][0]["needs_cut_out"], true);
  EXPECT_EQ(hook["options"][0]["needs"], json::array());
  const json& problem = options["scenes"][1];
  EXPECT_EQ(problem["in_video"], false);
  EXPECT_EQ(problem["fill"], json::object());
  EXPECT_EQ(problem["at_us"], nullptr);
  EXPECT_EQ(problem["seconds"], 0.0);
  // This scene has an empty fill, so its first option names the blank that is still to be filled
  // before it can be used.
  EXPECT_EQ(problem["options"][0]["needs"], json::array({"headline"}));
  ASSERT_EQ(options["lines"].size(), 6u);
  EXPECT_EQ(options["lines"][5],
            (json{{"n", 6}, {"scene", nullptr}, {"text", "Thanks for watching."}}));
  EXPECT_EQ(options["lines"][2]["scene"], "product");
  EXPECT_EQ(
      first_json(call(host, "project_template_scene_options", {{"scene", "cta"}}))["scenes"].size(),
      1u);

  // Only the change is passed. The rest comes from the fill kept with the project, and the video
  // is built again from it.
  const json removed =
      call(host, "project_template_scene_set", {{"scene", "cta"}, {"remove", true}});
  ASSERT_FALSE(is_error(removed)) << removed.dump();
  const json report = first_json(removed);
  EXPECT_EQ(report["scenes"].size(), 2u);
  std::vector<std::string> rules;
  for (const json& item : report["need_you"]) rules.push_back(item["rule"]);
  // The first build, with its cta, doesn't give this rule. Removing the scene has to bring it up,
  // so the advice is worked out anew on each rebuild.
  EXPECT_EQ(std::ranges::count(rules, "no_call_to_action"), 1);
  // One step for the build and one for the scene change, so a single undo goes back to the video
  // with the cta.
  EXPECT_EQ(undo_depth(host), 2u);
  auto rebuilt = pt::project_snapshot(host);
  ASSERT_TRUE(rebuilt.has_value());
  std::vector<std::string> chapters;
  for (const auto& m : rebuilt->timeline.markers) chapters.push_back(m.title);
  EXPECT_EQ(chapters, (std::vector<std::string>{"1 hook", "2 product"}));
  // A removed scene stays in the options and can be put back; it just has no place in the video
  // any more.
  const json after = first_json(call(host, "project_template_scene_options", {{"scene", "cta"}}));
  EXPECT_EQ(after["scenes"][0]["in_video"], false);
  EXPECT_EQ(after["scenes"][0]["at_us"], nullptr);
}

// ---- An export of a built video ----

TEST(ProjectTemplateExport, ABuiltVideoExportsAtItsLengthAndShape) {
  // Chooses the software Vulkan driver, so the export doesn't depend on the machine's graphics
  // card. It has to come before anything starts the GPU.
  qm_engine::gpu::testing::pin_lavapipe();
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"});
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  ::setenv("QM_ACTIVITY_FILE", (dir.path() / "activity.jsonl").c_str(), 1);
  ::setenv("QM_SETTINGS_FILE", (dir.path() / "settings.json").c_str(), 1);
  const fs::path file = dir.path() / "take.mkv";
  // The file must agree with what take_media claims about it: 180x320 and 16 s, with a tone as
  // sound. The words in the transcript are made up, since the build cuts by their times and not by
  // what is heard.
  const auto made = media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                      "testsrc2=s=180x320:r=30:d=16", "-f", "lavfi", "-i",
                                      "sine=f=440:d=16", "-vf", "format=yuv420p", "-c:v", "ffv1",
                                      "-c:a", "pcm_s16le", "-y", file.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  Project p = take_project(take_media(file.native(), 180, 320));
  // The file host opens projects by path, so the project is first written to disk. It keeps the
  // ids of p, which is why the fill below can use p's take id.
  auto package = qm_library::package::create_project_package(dir.path() / "Projects", p);
  ASSERT_TRUE(package.has_value());
  qm_mcp::offline::FileHost host{dir.path() / "Projects", dir.path() / "Exports"};
  ASSERT_FALSE(is_error(call(host, "project_open", {{"path", package->string()}})));
  const json built = call(host, "project_template_build",
                          {{"id", "ugc-talking-head"},
                           {"fill", good_fill(p.media[0].id.to_string())},
                           {"mode", "build"}});
  ASSERT_FALSE(is_error(built)) << built.dump();
  const double seconds = first_json(built)["seconds"];
  // Only the width is asked for. The height must follow from the 9:16 shape: 180 * 16 / 9 = 320.
  const json exported = call(host, "export_video", {{"format", "webm"}, {"width", 180}});
  ASSERT_FALSE(is_error(exported)) << exported.dump();
  const fs::path out = first_json(exported).at("path").get<std::string>();
  const json info = media_tools::probe(out);
  const json* stream = media_tools::stream_of(info, "video");
  ASSERT_NE(stream, nullptr) << info.dump();
  EXPECT_EQ(stream->value("width", 0), 180);
  EXPECT_EQ(stream->value("height", 0), 320);
  // ffprobe gives the duration as text. If it is missing, "0" is parsed instead, so the comparison
  // fails with the probe's output rather than with an exception.
  const double length = std::stod(info["format"].value("duration", "0"));
  // The reported seconds are rounded to tenths and may be 0.05 s off by that alone. The rest of
  // the tolerance leaves room for the file ending on a whole frame.
  EXPECT_NEAR(length, seconds, 0.1) << info.dump();
}

}  // namespace tools_project_template_test
