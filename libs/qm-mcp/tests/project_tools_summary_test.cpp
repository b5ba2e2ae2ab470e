// The project summary agents read: the clip rows, how the arguments narrow and reshape them,
// transcripts, safe zones, field groups and broken references.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/project_tools/summary.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/text/utf8.hpp"
#include "tools_support.hpp"

namespace project_tools_summary_test {

using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using qm_mcp::summary::project_summary;

// Builds the project through real clip_add_text commands rather than by filling in clips, so the
// rows under test come from clips as an edit makes them. Each title lasts 1'000'000 µs, one
// second, from its given start.
Project with_titles(std::initializer_list<std::pair<const char*, std::int64_t>> titles) {
  qm_core::edit::Document doc(qm_core::model::project::new_project("Summary"));
  for (const auto& [text, start] : titles) {
    auto call = qm_core::commands::CommandCall::from_value(
        json{{"command", "clip_add_text"},
             {"args", {{"text", text}, {"start", start}, {"duration", 1'000'000}}}});
    // EXPECT is used because the ASSERT macros return without a value and so can't stand in a
    // function that returns a Project.
    EXPECT_TRUE(call.has_value());
    EXPECT_TRUE(doc.apply(*call).has_value()) << text;
  }
  return doc.project();
}

// Passes no favourites and no lookups, so a summary made through this helper has no broken_refs;
// the test for those calls project_summary itself.
json summary_of(const Project& p, json args = json::object()) {
  return project_summary(p, args, {});
}

TEST(ClipSummary, TextClipRow) {
  // The two times are start and length, not start and end: 1'500'000 µs and 2'000'000 µs give a
  // row from 1.5 s to 1.5 + 2.0 = 3.5 s.
  Clip clip = Clip::make(ClipKind::Title, TrackKind::Titles, Time{1'500'000}, Time{2'000'000});
  const json row = qm_mcp::summary::clip_summary(clip);
  EXPECT_EQ(row["start_s"], 1.5);
  EXPECT_EQ(row["end_s"], 3.5);
  EXPECT_EQ(row["kind"], "title");
  EXPECT_EQ(row["track"], "titles");
  EXPECT_EQ(row["lane"], 0);
  // An unset crop stays in the row as null, while the keys listed below are left out altogether
  // when the clip has nothing for them.
  EXPECT_TRUE(row["crop"].is_null());
  for (const char* absent : {"media_id", "source_in_us", "speed", "sound", "keyframes", "group",
                             "label", "skeleton", "preset_ref"})
    EXPECT_FALSE(row.contains(absent)) << absent;
  // Compared as text because JSON numbers 0 and 0.0 count as equal: only the dump shows that a
  // whole second is still written with its decimal point.
  EXPECT_EQ(qm_mcp::summary::clip_summary(
                Clip::make(ClipKind::Title, TrackKind::Titles, Time{0}, Time{1}))["start_s"]
                .dump(),
            "0.0");
}

TEST(ClipSummary, MediaGroupAndRig) {
  Clip clip = Clip::make(ClipKind::Broll, TrackKind::Broll, Time{0}, Time{1'000'000});
  clip.media_id = qm_core::MediaId::random();
  // 0.1 has no exact binary form, so the float widened to double differs from the double 0.1. The
  // check below casts 0.1f for that reason.
  clip.volume = 0.1f;
  clip.group.emplace();
  clip.group->id = qm_core::GroupId::random();
  clip.group->name = "Card";
  clip.group->parts = {{qm_core::GroupId::random(), "Left"}, {qm_core::GroupId::random(), "Top"}};
  clip.skeleton.emplace();
  clip.skeleton->mesh.emplace();
  // Three indices make one triangle, so 300 of them must be reported as 100.
  clip.skeleton->mesh->triangles.assign(300, 0);
  clip.skeleton->mesh->vertices.resize(5);

  const json row = qm_mcp::summary::clip_summary(clip);
  EXPECT_EQ(row["media_id"], clip.media_id->to_string());
  EXPECT_EQ(row["sound"]["volume"], static_cast<double>(0.1f));
  EXPECT_EQ(row["sound"]["muted"], false);
  EXPECT_EQ(row["group"]["id"], clip.group->id.to_string());
  // The path holds the clip's own group first and then its parts in order: Card, Left, Top.
  ASSERT_EQ(row["group"]["path"].size(), 3u);
  EXPECT_EQ(row["group"]["path"][0], json({{"id", clip.group->id.to_string()}, {"name", "Card"}}));
  EXPECT_EQ(row["group"]["path"][2]["name"], "Top");
  EXPECT_EQ(row["groups"], row["group"]["path"]);
  EXPECT_EQ(row["skeleton"]["triangles"], 100);
  EXPECT_EQ(row["skeleton"]["vertices"], 5);
  // The row gives only the mesh's counts and names the tool that returns the mesh itself, which
  // keeps the row small.
  EXPECT_EQ(row["skeleton"]["full_mesh_tool"], "skeleton_get");
}

TEST(ClipSummary, TheGroupListStartsWithTheClipsOwnGroupThenTheFurtherOnes) {
  const std::vector<qm_core::model::clip::GroupPart> parts = {{qm_core::GroupId::random(), "Left"},
                                                              {qm_core::GroupId::random(), "Top"}};
  const json left = {{"id", parts[0].id.to_string()}, {"name", "Left"}};
  const json top = {{"id", parts[1].id.to_string()}, {"name", "Top"}};
  // The own group is handed in as ready JSON and comes out as it went in, so its id needn't be a
  // real one here.
  const json own = {{"id", "own"}, {"name", "Card"}};
  using qm_mcp::summary::clip_group_list;
  // With no group at all the result is an empty array, not null, so a caller can loop over it
  // without a check.
  EXPECT_EQ(clip_group_list(std::nullopt, {}), json::array());
  EXPECT_EQ(clip_group_list(own, {}), json::array({own}));
  EXPECT_EQ(clip_group_list(std::nullopt, parts), json::array({left, top}));
  EXPECT_EQ(clip_group_list(own, parts), json::array({own, left, top}));

  // A brief row keeps its "group" object and lists every group it is in under "groups".
  Project p = with_titles({{"A", 0}});
  Clip& clip = p.timeline.clips[0];
  clip.group.emplace();
  clip.group->id = qm_core::GroupId::random();
  clip.group->name = "Card";
  clip.group->parts = parts;
  const json row = summary_of(p, {{"brief", true}})["clips"][0];
  const json group = {{"id", clip.group->id.to_string()}, {"name", "Card"}};
  // The whole object is compared, so the brief row's "group" has just id and name; the "path" of
  // the longer row isn't in it.
  EXPECT_EQ(row["group"], group);
  EXPECT_EQ(row["groups"], json::array({group, left, top}));
}

TEST(ProjectSummary, WithoutArguments) {
  const Project p = with_titles({{"Hello", 0}});
  const json s = summary_of(p);
  // These keys are there even for a project with one plain title. Those in the second list below
  // appear only when the project has something to put in them.
  for (const char* key :
       {"title", "frame_rate", "aspect", "duration_us", "background", "recovery_notes", "clips",
        "media", "revision", "schema_version", "read_version", "units"})
    EXPECT_TRUE(s.contains(key)) << key;
  EXPECT_EQ(s["title"], "Summary");
  EXPECT_EQ(s["aspect"], "16:9");
  EXPECT_EQ(s["duration_us"], 1'000'000);
  EXPECT_EQ(s["read_version"], 2);
  EXPECT_EQ(s["revision"], qm_core::model::project::revision_id(p));
  // Pins the length of the units text in characters, so rewording it means changing this number as
  // well.
  EXPECT_EQ(qm_mcp::text::char_count(s["units"].get<std::string>()), 109u);
  ASSERT_EQ(s["clips"].size(), 1u);
  EXPECT_EQ(s["clips"][0]["content"]["text"], "Hello");
  for (const char* absent : {"folders", "brand", "shorts", "notes", "locks", "watermark",
                             "safe_zone", "safe_rect", "scope", "broken_refs"})
    EXPECT_FALSE(s.contains(absent)) << absent;
}

TEST(ProjectSummary, ReadsTheMixBackAsItIsSet) {
  Project p = with_titles({{"Hello", 0}});
  // The mix of a new project: a loudness that isn't set reads as null instead of being left out,
  // so the object keeps its three keys.
  EXPECT_EQ(summary_of(p)["mix"], json({{"loudness", nullptr}, {"peak", -1.5}, {"limit", true}}));
  // -16 and -2 are exact in a float, so they can be compared with plain doubles below, without the
  // cast that 0.1f needs.
  p.presentation.mix.loudness = -16.0f;
  p.presentation.mix.peak = -2.0f;
  p.presentation.mix.limit = false;
  const json s = summary_of(p);
  EXPECT_EQ(s["mix"], json({{"loudness", -16.0}, {"peak", -2.0}, {"limit", false}}));
  // It is one of the settings: `fields` without them leaves it out.
  EXPECT_FALSE(summary_of(p, {{"fields", {"clips"}}}).contains("mix"));
  EXPECT_TRUE(summary_of(p, {{"fields", {"settings"}}}).contains("mix"));
}

TEST(ProjectSummary, ClipFiltersAndForms) {
  // Three clips end to end, one second each: A from 0 to 1 s, B from 1 to 2 s and C from 2 to 3 s.
  // The ranges below are chosen against these edges.
  const Project p = with_titles({{"A", 0}, {"B", 1'000'000}, {"C", 2'000'000}});
  // Reads the text from either form of row: a brief one has it at the top, a longer one under
  // "content".
  const auto texts = [](const json& s) {
    std::vector<std::string> out;
    for (const json& c : s["clips"])
      out.push_back(c.contains("text") ? c["text"] : c["content"]["text"]);
    return out;
  };
  using V = std::vector<std::string>;
  // A clip that ends exactly at the start or begins exactly at the end is left out.
  EXPECT_EQ(texts(summary_of(p, {{"start_us", 1'000'000}, {"end_us", 2'000'000}})), V{"B"});
  // A runs until 1 s, so it overlaps a range that starts at 0.5 s and is kept whole; the filter
  // drops clips but doesn't trim them.
  EXPECT_EQ(texts(summary_of(p, {{"start_s", 0.5}})), (V{"A", "B", "C"}));
  // A bare "end" is read in microseconds here. B begins at 1'000'000, one below the end, and that
  // single microsecond of overlap is enough to keep it.
  EXPECT_EQ(texts(summary_of(p, {{"end", 1'000'001}})), (V{"A", "B"}));
  // A start of 2.5 µs would keep all three clips. Only C comes back, so start_s is what counts
  // beside a fractional start_us; B ends exactly at 2 s and drops out.
  EXPECT_EQ(texts(summary_of(p, {{"start_us", 2.5}, {"start_s", 2.0}})), V{"C"});
  // An empty list matches nothing. It doesn't mean "no filter", which is what leaving the key out
  // means.
  EXPECT_EQ(texts(summary_of(p, {{"tracks", json::array()}})), V{});
  // Track names are matched with their case, so "Titles" finds nothing where "titles" finds all
  // three.
  EXPECT_EQ(texts(summary_of(p, {{"tracks", {"Titles"}}})), V{});
  // An entry that isn't text is passed over, and the rest of the list still applies.
  EXPECT_EQ(texts(summary_of(p, {{"tracks", {"titles", 4}}})), (V{"A", "B", "C"}));
  const std::string b_id = p.timeline.clips[1].id.to_string();
  EXPECT_EQ(texts(summary_of(p, {{"clip_ids", {b_id}}})), V{"B"});
  EXPECT_EQ(texts(summary_of(p, {{"clip_ids", json::array()}})), V{});
  // Ids are matched as they are written: the same id in capitals matches nothing, and one given
  // twice or beside a text that is no id still finds its clip once.
  std::string upper = b_id;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const std::string c_id = p.timeline.clips[2].id.to_string();
  EXPECT_EQ(texts(summary_of(p, {{"clip_ids", {upper}}})), V{});
  // The ids ask for C first, but the rows come back in the project's clip order.
  EXPECT_EQ(texts(summary_of(p, {{"clip_ids", {c_id, "not an id", b_id, c_id}}})), (V{"B", "C"}));

  const json brief = summary_of(p, {{"brief", true}, {"clip_ids", {b_id}}});
  EXPECT_EQ(
      brief["clips"][0],
      json({{"id", b_id}, {"kind", "title"}, {"start_s", 1.0}, {"end_s", 2.0}, {"text", "B"}}));
  // When both are set, full wins over brief: the row is the clip's complete record.
  const json full = summary_of(p, {{"brief", true}, {"full", true}});
  EXPECT_EQ(full["clips"][0], qm_core::rec::to_tree(p.timeline.clips[0]));
}

TEST(ProjectSummary, FieldGroups) {
  Project p = with_titles({{"A", 0}});
  p.timeline.shorts.emplace_back();
  // The pieces last 2 s and 3 s, so the short's length is 5'000'000 µs; the gap from 2 to 4 s
  // isn't counted.
  p.timeline.shorts[0].pieces = {{qm_core::PieceId::random(), {Time{0}, Time{2'000'000}}},
                                 {qm_core::PieceId::random(), {Time{4'000'000}, Time{7'000'000}}}};
  // An empty field list turns off the groups but not the keys outside them. The short is still
  // reported, since shorts belong to no group that has to be asked for.
  const json none = summary_of(p, {{"fields", json::array()}});
  std::vector<std::string> keys;
  // The JSON library iterates an object's keys in sorted order, so the expected list is
  // alphabetical and says nothing about the order of writing.
  for (const auto& [key, value] : none.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"read_version", "revision", "schema_version", "shorts",
                                            "units"}));
  EXPECT_EQ(none["shorts"][0]["duration_us"], 5'000'000);

  const json settings = summary_of(p, {{"fields", {"settings"}}});
  EXPECT_TRUE(settings.contains("title"));
  EXPECT_FALSE(settings.contains("clips"));
  EXPECT_FALSE(settings.contains("media"));
  // The 3 is ignored like the number among the tracks, and "media" still takes effect.
  const json media = summary_of(p, {{"fields", {"media", 3}}});
  EXPECT_TRUE(media.contains("media"));
  EXPECT_FALSE(media.contains("title"));
}

TEST(ProjectSummary, Transcripts) {
  Project p = tools_support::project_with();
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/footage/talk.mp4";
  m.input = "/footage/talk.input.json";
  m.transcript.emplace();
  m.transcript->language = "en";
  // Fourteen words of 0.1 s each, two more than the twelve that the short form quotes, so the cut
  // is visible.
  for (int i = 0; i < 14; ++i)
    m.transcript->words.push_back(
        {"w" + std::to_string(i), Time{i * 100'000}, Time{(i + 1) * 100'000}, false});
  p.media.push_back(m);

  const json cut = summary_of(p)["media"][0];
  EXPECT_EQ(cut["transcript"],
            json({{"words", 14},
                  {"language", "en"},
                  {"starts", "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11"},
                  {"full", "project_get {transcripts: true, fields: [\"media\"]}"}}));
  // Without transcripts the row only says that recorded input exists; the path of its file appears
  // once transcripts are asked for, as checked below.
  EXPECT_EQ(cut["input"], "recorded pointer and keys (interactions)");

  // Words touching the range only at an end are left out.
  const json ranged = summary_of(
      p, {{"transcripts", true}, {"start_us", 200'000}, {"end_us", 400'000}})["media"][0];
  // From 0.2 to 0.4 s that leaves w2 (0.2 to 0.3) and w3 (0.3 to 0.4): w1 ends where the range
  // starts and w4 starts where it ends.
  ASSERT_EQ(ranged["transcript"]["words"].size(), 2u);
  EXPECT_EQ(ranged["transcript"]["words"][0]["text"], "w2");
  EXPECT_EQ(ranged["input"], "/footage/talk.input.json");
  // A start without an end doesn't narrow the transcript, so all fourteen words come back, even w0
  // and w1 from before the start.
  const json whole = summary_of(p, {{"transcripts", true}, {"start_us", 200'000}})["media"][0];
  EXPECT_EQ(whole["transcript"], qm_core::rec::to_tree(*m.transcript));
}

TEST(ProjectSummary, SafeZones) {
  Project p = tools_support::project_with();
  p.presentation.safe_zone = qm_core::model::brand::SafeZone::tiktok;
  // In the wide shape the zone is still named but has no rectangle; the same zone gets one as soon
  // as the aspect is tall.
  const json wide = summary_of(p);
  EXPECT_EQ(wide["safe_zone"], "tiktok");
  EXPECT_FALSE(wide.contains("safe_rect"));
  p.aspect = qm_core::model::project::Aspect::tall();
  const json tall = summary_of(p);
  // The side margins are 120/1080, about 0.111 each, which leaves about 0.778 for the third value.
  // The sum is done in float and in this order before the cast, so that the last bits agree.
  EXPECT_EQ(tall["safe_rect"],
            json::array({static_cast<double>(120.f / 1080.f), 0.125,
                         static_cast<double>(1.f - 120.f / 1080.f - 120.f / 1080.f), 0.53125}));
}

TEST(ProjectSummary, BrokenReferences) {
  Project p = with_titles({{"A", 0}});
  p.timeline.clips[0].preset_ref.emplace();
  p.timeline.clips[0].preset_ref->id = "title-gone";
  // Two of the five are broken: "My Style" is no known caption style and the bare "saved-caption:"
  // names none. "kept" is found below, and "colour:red" isn't reported at all.
  const std::vector<std::string> favourites = {
      "caption:bold_pop", "caption:My Style", "saved-caption:kept", "saved-caption:", "colour:red"};
  qm_mcp::summary::Lookups lookups;
  lookups.catalogue_has = [](std::string_view id) { return id != "title-gone"; };
  // " KEPT " has to match the favourite "kept", so saved names are compared without regard to case
  // or surrounding spaces.
  lookups.saved_caption_styles = [] { return std::vector<std::string>{" KEPT "}; };
  const json s = project_summary(p, json::object(), favourites, lookups);
  // One broken clip reference and two favourites. The clip comes first, then the favourites in the
  // order they were given, which the indices below rely on.
  ASSERT_EQ(s["broken_refs"].size(), 3u) << s["broken_refs"].dump();
  EXPECT_EQ(s["broken_refs"][0]["preset_id"], "title-gone");
  EXPECT_EQ(s["broken_refs"][0]["problem"],
            "catalogue item \"title-gone\" no longer exists, so preset_variables_set can't "
            "rebuild this clip; edit its layers directly or put a current item in its place "
            "(presets_list)");
  EXPECT_EQ(s["broken_refs"][1]["brand_favourite"], "caption:My Style");
  EXPECT_EQ(s["broken_refs"][2]["brand_favourite"], "saved-caption:");
  EXPECT_EQ(s["broken_refs"][2]["problem"],
            "the brand kit stars the saved caption style \"\", which isn't saved any more "
            "(renamed or deleted): caption tools skip it; pick another with caption_styles, or "
            "save it again");
  // Without the lookups nothing counts as broken.
  EXPECT_FALSE(project_summary(p, json::object(), favourites).contains("broken_refs"));
  // broken_refs belongs to no field group.
  EXPECT_TRUE(
      project_summary(p, {{"fields", json::array()}}, favourites, lookups).contains("broken_refs"));
}

// The answer's text, written without a tree of the brief rows, equals the tree's compact text:
// for every project and clip fixture and a project with the edge cases of the rows, under each
// mix of brief, full, field groups and clip filters.
std::vector<std::pair<std::string, Project>> summary_projects() {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, Project>> out;
  std::vector<Clip> clips;
  std::vector<qm_core::model::media::MediaRef> media;
  const fs::path folder =
      fs::path(QM_TEST_SOURCE_DIR) / ".." / ".." / "qm-core" / "tests" / "fixtures";
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The ".tree.json" files also end in ".json", so the extension alone wouldn't keep them out.
    if (entry.path().extension() != ".json" || name.ends_with(".tree.json")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Each file is tried as a project, a clip and a media list, and a reading that fails is simply
    // skipped, so no list of fixture names has to be kept.
    if (auto p = qm_core::rec::from_text<Project>(text.str())) out.emplace_back(name, *p);
    if (auto c = qm_core::rec::from_text<Clip>(text.str())) clips.push_back(*c);
    if (auto m = qm_core::rec::from_text<std::vector<qm_core::model::media::MediaRef>>(text.str()))
      media.insert(media.end(), m->begin(), m->end());
  }
  // Since failed readings are skipped silently, these checks catch a folder whose fixtures no
  // longer parse; without them the comparison would quietly cover less.
  EXPECT_FALSE(out.empty());
  EXPECT_FALSE(clips.empty());
  EXPECT_FALSE(media.empty());

  // Chosen for the writing of numbers and text: a start that isn't a round second, characters JSON
  // must escape, and letters of two and three bytes.
  Project mixed = with_titles(
      {{"Plain", 0}, {"Quote \" and \\ and \t", 1'000'001}, {"\xc3\xa9 \xe6\x97\xa5", 7}});
  for (Clip& c : clips) mixed.timeline.clips.push_back(c);
  for (auto& m : media) mixed.media.push_back(m);
  // Ends at 1'000'000'000'002 µs, which is 1000000.000002 s, so the seconds need many digits on
  // both sides of the point.
  Clip grouped = Clip::make(ClipKind::Title, TrackKind::Titles, Time{3}, Time{999'999'999'999});
  grouped.group.emplace();
  grouped.group->id = qm_core::GroupId::random();
  // The bytes ff and fe never occur in UTF-8, and the name ends in the first two bytes of a
  // three-byte character. Both writers must treat such bytes alike.
  grouped.group->name = "Caf\xc3\xa9 \"card\" \xff\xfe cut \xe2\x82";
  grouped.group->parts = {{qm_core::GroupId::random(), "Left \xff"}};
  grouped.content = qm_core::model::clip::TextContent{};
  // Here c3 announces a second byte but "(" follows, and 01 is a control character that JSON can't
  // hold unescaped.
  std::get<qm_core::model::clip::TextContent>(*grouped.content).text = "bad \xc3( and \x01 end";
  mixed.timeline.clips.push_back(grouped);
  // A group with neither name nor parts, on a clip one microsecond long that ends at 0.123457 s.
  Clip nameless = Clip::make(ClipKind::Broll, TrackKind::Broll, Time{123'456}, Time{1});
  nameless.group.emplace();
  mixed.timeline.clips.push_back(nameless);
  out.emplace_back("titles, fixture clips, groups and awkward text", std::move(mixed));
  out.emplace_back("no clips", qm_core::model::project::new_project("Empty"));
  return out;
}

TEST(ProjectSummary, TextEqualsTheTreesText) {
  const auto projects = summary_projects();
  // A null stands for leaving the key out, which is a different case from false. With 2 full, 5
  // field and 4 filter forms this makes 3 × 2 × 5 × 4 = 120 mixes for each project.
  const std::vector<json> brief_forms = {json(), json(true), json(false)};
  const std::vector<json> full_forms = {json(), json(true)};
  const std::vector<json> field_forms = {json(), json::array(), json::array({"clips"}),
                                         json::array({"settings", "clips", "media"}),
                                         json::array({"media", "notes"})};
  for (const auto& [name, p] : projects) {
    // The id comes from the project itself so that the id filter keeps a row; a project without
    // clips gets a text that matches nothing.
    const std::string some_id =
        p.timeline.clips.empty() ? "none" : p.timeline.clips[0].id.to_string();
    const std::vector<json> filters = {json::object(), json{{"start_us", 5}, {"end_s", 2.0}},
                                       json{{"tracks", {"titles"}}},
                                       json{{"clip_ids", {some_id, "not an id"}}}};
    for (const json& brief : brief_forms)
      for (const json& full : full_forms)
        for (const json& fields : field_forms)
          for (const json& filter : filters) {
            // A copy, because the keys added below must not carry over into the next mix.
            json args = filter;
            if (!brief.is_null()) args["brief"] = brief;
            if (!full.is_null()) args["full"] = full;
            if (!fields.is_null()) args["fields"] = fields;
            SCOPED_TRACE(name + " " + args.dump());
            // The tree and the text are given the same arguments, the fixed last one included, so
            // a difference can only come from how the two are written.
            const json tree = project_summary(p, args, {}, {}, "r0123456789abcdef");
            EXPECT_EQ(qm_mcp::summary::project_summary_text(p, args, {}, {}, "r0123456789abcdef"),
                      qm_mcp::dispatch::compact_json(tree));
          }
  }
}

}  // namespace project_tools_summary_test
