// The tool list in every mode, and the form of every tool's input schema.
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_service.hpp"
#include "tools/dispatch/schema_forms.hpp"
#include "tools/guide/guide.hpp"
#include "tools_support.hpp"

namespace tools_list_test {

using nlohmann::json;

// Keeps order and duplicates, which the order and uniqueness checks below rely on. An entry
// without a text name throws and fails the test.
std::vector<std::string> names_of(const json& tools) {
  std::vector<std::string> out;
  for (const json& t : tools) out.push_back(t.at("name").get<std::string>());
  return out;
}

// Makes a new host and service for each call, so lists of different modes share no state. The list
// is returned by value and outlives both.
json listed(qm_mcp::ToolMode mode) {
  qm_mcp::MemoryHost host;
  return qm_mcp::make_tool_service(mode, host)->list_tools();
}

// Every place of a schema where JSON Schema holds another schema must hold an object, as strict
// clients read them.
void expect_object_subschemas(const json& schema, const std::string& where) {
  // A fatal assertion leaves only the function it stands in, so a bad subschema ends its own
  // branch while the caller goes on to the next. Such assertions also need the function to return
  // void.
  ASSERT_TRUE(schema.is_object()) << where << ": " << schema.dump();
  // For keywords whose value maps names to schemas. The names are free text and aren't read as
  // keywords, so a property called "items" is checked as an ordinary member. The path in the
  // message grows at each level, as in "clip_move/properties/id".
  const auto each_member = [&](const char* key) {
    if (auto it = schema.find(key); it != schema.end()) {
      ASSERT_TRUE(it->is_object()) << where << "/" << key;
      for (const auto& [name, sub] : it->items())
        expect_object_subschemas(sub, where + "/" + key + "/" + name);
    }
  };
  // For keywords whose value is a list of schemas; the index goes into the path to point at the
  // failing one.
  const auto each_element = [&](const char* key) {
    if (auto it = schema.find(key); it != schema.end()) {
      ASSERT_TRUE(it->is_array()) << where << "/" << key;
      for (std::size_t i = 0; i < it->size(); ++i)
        expect_object_subschemas((*it)[i], where + "/" + key + "/" + std::to_string(i));
    }
  };
  for (const char* key : {"properties", "$defs", "definitions", "patternProperties"})
    each_member(key);
  for (const char* key : {"oneOf", "anyOf", "allOf", "prefixItems"}) each_element(key);
  // These hold a single schema. A bare true or false here fails the object check at the top of the
  // recursive call.
  for (const char* key : {"items", "not", "if", "then", "else", "contains"})
    if (auto it = schema.find(key); it != schema.end()) {
      // "items" can also be a list with one schema for each position, as older JSON Schema drafts
      // write tuples.
      if (it->is_array())
        for (std::size_t i = 0; i < it->size(); ++i)
          expect_object_subschemas((*it)[i], where + "/" + key + "/" + std::to_string(i));
      else
        expect_object_subschemas(*it, where + "/" + key);
    }
  // The one place where a boolean is accepted: additionalProperties false is the usual way to
  // close an object, and the strict form keeps it.
  if (auto it = schema.find("additionalProperties"); it != schema.end() && !it->is_boolean())
    expect_object_subschemas(*it, where + "/additionalProperties");
}

// Gathers the text of each "$ref" at any depth, inside "$defs" too, so references between
// definitions are checked as well. The set drops repeats.
void collect_refs(const json& value, std::set<std::string>& refs) {
  if (value.is_object()) {
    // The value must be text: a property that happens to be called "$ref" holds a schema object,
    // which the loop below walks like any other member.
    if (auto r = value.find("$ref"); r != value.end() && r->is_string())
      refs.insert(r->get<std::string>());
    for (const auto& [k, v] : value.items()) collect_refs(v, refs);
  } else if (value.is_array()) {
    for (const json& v : value) collect_refs(v, refs);
  }
}

// The checks a listed tool has to pass in both the all and the default mode. It returns void so
// that the fatal assertions can be used.
void expect_valid_entry(const json& tool) {
  const std::string name = tool.at("name");
  // Exactly name, description and inputSchema; with the lookups of those three, a size of 3 leaves
  // no room for another member.
  ASSERT_EQ(tool.size(), 3u) << name;
  ASSERT_TRUE(tool.at("description").is_string()) << name;
  const json& schema = tool.at("inputSchema");
  ASSERT_TRUE(schema.is_object()) << name;
  // value() gives "" when "type" is absent, so a schema without it fails here without throwing.
  EXPECT_EQ(schema.value("type", ""), "object") << name;
  expect_object_subschemas(schema, name);
  // Every reference resolves inside the tool's own schema.
  std::set<std::string> refs;
  collect_refs(schema, refs);
  for (const std::string& ref : refs) {
    // The prefix is 8 characters long, so substr(8) below leaves the bare name: "#/$defs/ClipId"
    // gives "ClipId". It is checked first because the cut means nothing for another form.
    ASSERT_TRUE(ref.starts_with("#/$defs/")) << name << " " << ref;
    // contains() has to come first: the schema is const, and operator[] on a const object must not
    // be given a missing key.
    EXPECT_TRUE(schema.contains("$defs") && schema["$defs"].contains(ref.substr(8)))
        << name << " " << ref;
  }
}

TEST(ToolsList, AllModeListsEveryEditCommandThenTheOtherTools) {
  const json tools = listed(qm_mcp::ToolMode::all);
  const auto names = names_of(tools);
  const auto commands = qm_core::commands::command_names();
  // Fatal, because the loop and the iterator arithmetic below read commands.size() names without
  // further checks.
  ASSERT_GE(names.size(), commands.size() + 5);
  for (std::size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(names[i], commands[i]);
  // What follows the edit commands. It is compared whole and in order, so a tool that is added,
  // removed or moved in the catalogue needs the same change in this list.
  const std::vector<std::string> rest(names.begin() + static_cast<long>(commands.size()),
                                      names.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"notes_get",
                                            "guide",
                                            "project_get",
                                            "export_check",
                                            "export_variants",
                                            "shorts_suggest",
                                            "short_detach",
                                            "project_validate",
                                            "skeleton_get",
                                            "project_list",
                                            "project_new",
                                            "project_open",
                                            "project_show",
                                            "open_projects_list",
                                            "open_project_switch",
                                            "open_project_close",
                                            "media_proxy_remake",
                                            "media_import_folder",
                                            "capture_script",
                                            "version_go_back",
                                            "slow_motion_status",
                                            "project_save",
                                            "project_cut",
                                            "agent_done",
                                            "history_undo",
                                            "history_redo",
                                            "batch",
                                            "render_frame",
                                            "record_sources",
                                            "record_start",
                                            "record_pause",
                                            "record_resume",
                                            "record_stop",
                                            "record_status",
                                            "media_fetch",
                                            "figma_frame_image",
                                            "figma_import",
                                            "captions_export",
                                            "playhead_set",
                                            "media_add",
                                            "animate_stagger",
                                            "zoom_auto",
                                            "transcribe",
                                            "voiceover_generate",
                                            "lut_import",
                                            "remove_background",
                                            "person_prepare",
                                            "subject_prepare",
                                            "find_subjects",
                                            "sfx_generate",
                                            "sfx_compose",
                                            "design_review",
                                            "loop_check",
                                            "layout_check",
                                            "captions_clear_face",
                                            "export_video",
                                            "privacy_find",
                                            "privacy_blur_add",
                                            "reframe_follow",
                                            "faces_find",
                                            "punch_ins",
                                            "script_get",
                                            "dead_air_remove",
                                            "fillers_find",
                                            "retakes_remove",
                                            "music_list",
                                            "music_add",
                                            "sfx_list",
                                            "background_list",
                                            "beats_detect",
                                            "edit_to_beats",
                                            "music_beats",
                                            "music_generate",
                                            "clips_match_loudness",
                                            "audio_auto_mix",
                                            "multicam_sync",
                                            "audio_sync",
                                            "color_auto",
                                            "color_white_balance",
                                            "color_key_pick",
                                            "color_key_view",
                                            "color_match",
                                            "grade_apply",
                                            "grade_export_lut",
                                            "scope_read",
                                            "looks",
                                            "favourites",
                                            "brand_kits",
                                            "brand_kit_save",
                                            "brand_kit_from_website",
                                            "brand_lut_apply",
                                            "brand_character_add",
                                            "broll_generate",
                                            "stock_search",
                                            "stock_add",
                                            "clip_extend_frame",
                                            "clip_animate_picture",
                                            "clip_extend_video",
                                            "clip_animate_between",
                                            "taste_note_add",
                                            "taste_note_remove",
                                            "library_assets",
                                            "library_organize",
                                            "kiv_pass_get",
                                            "kiv_pass_set",
                                            "kiv_pass_render",
                                            "mask_track",
                                            "follow_track",
                                            "storyboard",
                                            "review_status",
                                            "review_set",
                                            "review_finish",
                                            "storyboard_edit",
                                            "storyboard_decide",
                                            "presets_list",
                                            "presets_find",
                                            "preset_list",
                                            "preset_save",
                                            "preset_add",
                                            "transition_effects_list",
                                            "transition_effect_use",
                                            "clip_effects_list",
                                            "clip_effect_use",
                                            "code_presets",
                                            "project_apply",
                                            "project_examples",
                                            "project_spec",
                                            "project_template_list",
                                            "project_template_get",
                                            "media_overview",
                                            "project_template_build",
                                            "project_template_scene_set",
                                            "project_template_draft",
                                            "project_template_scene_options",
                                            "presets_choose",
                                            "scenes_build",
                                            "captions_auto",
                                            "music_auto",
                                            "fonts_search",
                                            "fonts_install",
                                            "fonts_packs",
                                            "icons_search",
                                            "emoji_search",
                                            "app_self_check",
                                            "caption_styles",
                                            "caption_style_save",
                                            "caption_style_delete",
                                            "reference_study",
                                            "reference_compare",
                                            "rive_inspect",
                                            "preview_range",
                                            "media_preview",
                                            "audio_audition",
                                            "audio_analyze",
                                            "media_contact_sheet",
                                            "media_describe",
                                            "media_search",
                                            "project_checkpoint",
                                            "project_diff",
                                            "edit_scope_set",
                                            "edit_scope_clear",
                                            "screenshot_get",
                                            "screenshot_undo",
                                            "screenshot_redo",
                                            "screenshot_export",
                                            "screenshot_mark_add",
                                            "screenshot_mark_modify",
                                            "screenshot_mark_remove",
                                            "screenshot_set_backdrop",
                                            "screenshot_set_device",
                                            "screenshot_set_crop",
                                            "screenshot_set_export"}));
  // Covers commands and other tools together: a command sharing its name with a tool further down
  // would pass both comparisons above.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

  // The dash in "0–1" is an en dash, not a hyphen, and must match the descriptions byte for byte.
  const std::string suffix =
      " (Edit command; undoable. Times are microseconds; positions and sizes are 0–1 of the "
      "canvas.)";
  // Stops at the last edit command, since the suffix and the missing "title" and "$schema" are
  // promised only for those.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string d = tools[i]["description"];
    EXPECT_TRUE(d.ends_with(suffix)) << names[i];
    // Edit-command schemas lose their document members; other tools keep what they declare.
    EXPECT_FALSE(tools[i]["inputSchema"].contains("title")) << names[i];
    EXPECT_FALSE(tools[i]["inputSchema"].contains("$schema")) << names[i];
  }
  for (const json& tool : tools) expect_valid_entry(tool);
}

// A measurement more than a check: the size goes to the output and into the test report, where its
// growth can be followed. No upper limit is set, so a larger list doesn't fail.
TEST(ToolsList, AllModeAnswerSize) {
  const std::string text =
      qm_mcp::dispatch::compact_json(json{{"tools", listed(qm_mcp::ToolMode::all)}});
  std::printf("[tools] all-mode tools/list result: %zu bytes of compact JSON\n", text.size());
  ::testing::Test::RecordProperty("all_mode_tools_list_bytes", std::to_string(text.size()));
  EXPECT_GT(text.size(), 0u);
}

// The lite list and the code list each hold the tools that make and open a project: without
// them a session in either mode has nothing to work on.
TEST(ToolsList, LiteModeKeepsOnlyItsToolsInCatalogueOrder) {
  const std::set<std::string> lite = {
      "project_new",          "project_open",          "project_list",          "media_add",
      "transcribe",           "history_undo",          "scenes_build",          "render_frame",
      "captions_auto",        "design_review",         "media_overview",        "presets_choose",
      "project_template_get", "project_template_list", "project_template_build"};
  const auto all = names_of(listed(qm_mcp::ToolMode::all));
  // Filtering the full list gives the expected names in catalogue order, so the order of the set
  // above doesn't matter and a reordered catalogue needs no change here.
  std::vector<std::string> expected;
  for (const auto& n : all)
    if (lite.contains(n)) expected.push_back(n);
  EXPECT_EQ(names_of(listed(qm_mcp::ToolMode::lite)), expected);
  // Looked up separately because the filter would drop a name from the expected list if the all
  // mode lost it, and the comparison alone would still hold.
  for (const char* maker : {"project_new", "project_open"})
    EXPECT_NE(std::find(expected.begin(), expected.end(), maker), expected.end()) << maker;
}

TEST(ToolsList, CodeModeListsRunSearchGuideAndTheProjectTools) {
  const json tools = listed(qm_mcp::ToolMode::code);
  const auto names = names_of(tools);
  // The range below takes three names from the front, so a shorter list must end the test here.
  ASSERT_GE(names.size(), 3u);
  // Only the first three places are fixed; the project tools may stand anywhere after them.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"run", "tool_search", "guide"}));
  for (const char* maker : {"project_new", "project_open", "project_list"})
    EXPECT_NE(std::find(names.begin(), names.end(), maker), names.end()) << maker;
  // The first entry is "run", and "code" is the one argument it requires.
  EXPECT_EQ(tools[0]["inputSchema"]["required"], json::array({"code"}));
  for (const json& tool : tools) {
    EXPECT_EQ(tool["inputSchema"]["type"], "object");
    expect_object_subschemas(tool["inputSchema"], tool["name"]);
  }
}

TEST(ToolsList, DefaultModeListsCommonToolsThenSearchAndRun) {
  // Four texts that all lead to the common list: its own name, an empty text, an unknown word, and
  // "ALL" in capitals, which shows that mode names are matched by exact case.
  for (const char* mode : {"common", "", "ALL", "whatever"}) {
    const json tools = listed(qm_mcp::tool_mode_from_text(mode));
    const auto names = names_of(tools);
    // size() is unsigned, so with fewer than two names the subtraction below would wrap around to
    // a huge index.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "tool_search");
    EXPECT_EQ(names.back(), "tool_run");
    EXPECT_NE(std::find(names.begin(), names.end(), "clip_move"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "batch"), names.end());
    // The common list is a selection: clip_move is in it, clip_modify is not.
    EXPECT_EQ(std::find(names.begin(), names.end(), "clip_modify"), names.end());
    for (const json& tool : tools) expect_valid_entry(tool);
  }
}

// ---- the rewrites of command schemas ----

TEST(ToolsSchemaForms, WholeRecordReferencesBecomePlainObjects) {
  // Clip and MediaRef stand for whole records, one used directly and one inside an array's items.
  // ClipId is a plain reference that has to survive, and nothing points at Unused.
  json schema = json::parse(R"({"type":"object","properties":{
      "clip":{"$ref":"#/$defs/Clip","description":"x"},
      "media":{"items":{"$ref":"#/$defs/MediaRef"},"type":"array"},
      "near":{"$ref":"#/$defs/ClipId"}},
    "$defs":{"Clip":{"type":"object"},"MediaRef":{"type":"object"},"ClipId":{"type":"string"},
             "Unused":{"type":"string"}}})");
  // Replacing comes before pruning: once the references to Clip and MediaRef are gone, their
  // definitions count as unused. The other way round, both would stay in "$defs".
  qm_mcp::dispatch::replace_whole_record_refs(schema);
  qm_mcp::dispatch::prune_schema_defs(schema);
  // The property's own description "x" is replaced along with the reference, and "type" is put in
  // its place.
  EXPECT_EQ(
      schema["properties"]["clip"],
      json::parse(R"({"type":"object","description":"A whole clip, as project_get returns it."})"));
  EXPECT_EQ(schema["properties"]["media"]["items"]["description"],
            "A whole media entry, as project_get returns it.");
  // Three of the four definitions go: two whose references were replaced, and Unused.
  EXPECT_EQ(schema["$defs"], json::parse(R"({"ClipId":{"type":"string"}})"));
}

TEST(ToolsSchemaForms, PruningKeepsDefinitionsReachedThroughOthers) {
  // The property a leads to A and A leads to B, so both stay. C also points at B, but nothing
  // points at C: being reached counts, not pointing at something.
  json schema = json::parse(R"({"properties":{"a":{"$ref":"#/$defs/A"}},
    "$defs":{"A":{"items":{"$ref":"#/$defs/B"}},"B":{"type":"string"},"C":{"$ref":"#/$defs/B"}}})");
  qm_mcp::dispatch::prune_schema_defs(schema);
  EXPECT_EQ(schema["$defs"].size(), 2u);
  EXPECT_TRUE(schema["$defs"].contains("A") && schema["$defs"].contains("B"));

  // When no definition is left, the "$defs" member itself goes, not just its content.
  json unused = json::parse(R"({"properties":{},"$defs":{"A":{}}})");
  qm_mcp::dispatch::prune_schema_defs(unused);
  EXPECT_FALSE(unused.contains("$defs"));
}

TEST(ToolsSchemaForms, EachEditCommandBecomesAToolEntryInTheGivenOrder) {
  const std::string note =
      " (Edit command; undoable. Times are microseconds; positions and sizes are 0\u20131 of the "
      "canvas.)";
  // One command as given and as listed: its name and schema, then the description and input schema
  // its tool entry should have.
  struct Case {
    const char* name;
    json schema;
    std::string description;
    json input;
  };
  // clip_move loses "$schema" and "title" but keeps its description inside the schema as well. A
  // missing description, or one that isn't text such as 7, gives the stock sentence, and the 7
  // stays where it was. In whole_clip the Clip definition goes, yet ClipId stays because the
  // property id still points at it; in only_media nothing is left, so "$defs" goes too. A schema
  // that is just true passes through unchanged.
  const Case cases[] = {
      {"clip_move",
       json::parse(R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"ClipMove",
                       "description":"Moves clips.","type":"object","properties":{}})"),
       "Moves clips." + note,
       json::parse(R"({"description":"Moves clips.","type":"object","properties":{}})")},
      {"no_words", json::parse(R"({"title":"NoWords","type":"object"})"),
       "Quillmont edit command." + note, json::parse(R"({"type":"object"})")},
      {"not_text", json::parse(R"({"description":7,"type":"object"})"),
       "Quillmont edit command." + note, json::parse(R"({"description":7,"type":"object"})")},
      {"whole_clip",
       json::parse(
           R"({"type":"object","properties":{"clip":{"$ref":"#/$defs/Clip"},"id":{"$ref":"#/$defs/ClipId"}},
                       "$defs":{"Clip":{"type":"object","properties":{"id":{"$ref":"#/$defs/ClipId"}}},
                                "ClipId":{"type":"string"}}})"),
       "Quillmont edit command." + note, json::parse(R"({"type":"object","properties":{
                       "clip":{"type":"object","description":"A whole clip, as project_get returns it."},
                       "id":{"$ref":"#/$defs/ClipId"}},"$defs":{"ClipId":{"type":"string"}}})")},
      {"only_media", json::parse(R"({"type":"object","properties":{"m":{"$ref":"#/$defs/MediaRef"}},
                       "$defs":{"MediaRef":{"type":"object"}}})"),
       "Quillmont edit command." + note, json::parse(R"({"type":"object","properties":{
                       "m":{"type":"object","description":"A whole media entry, as project_get returns it."}}})")},
      {"bare", json(true), "Quillmont edit command." + note, json(true)},
  };
  std::vector<std::pair<std::string_view, json>> schemas;
  // The schemas are copied, so cases stays intact for the comparison. The names are views of
  // string literals, which live as long as the program.
  for (const Case& c : cases) schemas.emplace_back(c.name, c.schema);
  const json entries = qm_mcp::dispatch::edit_command_tools(std::move(schemas));
  // Fatal, because the loop indexes entries by the position in cases.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Puts the command's name into each failure message of this round.
    SCOPED_TRACE(cases[i].name);
    // With the three lookups below, a size of 3 means the entry has no other member.
    EXPECT_EQ(entries[i].size(), 3u);
    EXPECT_EQ(entries[i].at("name"), cases[i].name);
    EXPECT_EQ(entries[i].at("description"), cases[i].description);
    EXPECT_EQ(entries[i].at("inputSchema"), cases[i].input);
  }
}

TEST(ToolsSchemaForms, StrictFormHasNoBareBooleanSchemas) {
  // Bare booleans in each kind of place: a property, an array's items, an element of oneOf and a
  // definition. additionalProperties is there as the exception.
  json schema = json::parse(R"({"properties":{"any":true,"never":false,
      "list":{"type":"array","items":true},"either":{"oneOf":[true,{"type":"string"}]}},
      "additionalProperties":false,"$defs":{"D":true}})");
  qm_mcp::dispatch::make_strict_object_schema(schema);
  // true accepts anything, and so does the empty object, so the meaning stays the same in object
  // form.
  EXPECT_EQ(schema["properties"]["any"], json::object());
  // false accepts nothing. Its object form is the negation of the schema that accepts anything.
  EXPECT_EQ(schema["properties"]["never"], json::parse(R"({"not":{}})"));
  EXPECT_EQ(schema["properties"]["list"]["items"], json::object());
  EXPECT_EQ(schema["properties"]["either"]["oneOf"][0], json::object());
  EXPECT_EQ(schema["$defs"]["D"], json::object());
  // This boolean is left alone; turned into an object, it would no longer be the plain form that
  // closes the arguments.
  EXPECT_EQ(schema["additionalProperties"], false);
  // The input had no "type" at the top, so the rewrite adds it; expect_valid_entry requires it of
  // listed tools.
  EXPECT_EQ(schema["type"], "object");

  // A schema that is only true becomes an open object here, with "type" added, whereas
  // edit_command_tools above hands it on as true.
  json bare = true;
  qm_mcp::dispatch::make_strict_object_schema(bare);
  EXPECT_EQ(bare, json::parse(R"({"type":"object"})"));
}

namespace {

// Collects the text of each "description" at any depth, so a tool's own words and those of its
// arguments and definitions land in one list, which the test below searches.
void descriptions_in(const json& value, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      // Only text counts. A property that is itself called "description" holds a schema object,
      // and the walk goes on inside it to find that property's own description.
      if (key == "description" && member.is_string())
        out.push_back(member.get<std::string>());
      else
        descriptions_in(member, out);
    }
  } else if (value.is_array()) {
    for (const json& e : value) descriptions_in(e, out);
  }
}

}  // namespace

// What a tool's description (and its arguments') points at must be there for the agent: no
// design documents it can't open, no tool this build lacks, and guide topics the guide has.
TEST(ToolsList, DescriptionsPointOnlyAtWhatAnAgentCanOpen) {
  const json tools = listed(qm_mcp::ToolMode::all);
  const auto names = names_of(tools);
  // The tools in the all-mode list, which decides below whether a name may be mentioned.
  const std::set<std::string> offered(names.begin(), names.end());
  // Matches names of at least two characters in capitals and underscores that end in .md:
  // "SOME_NOTES.md" is caught, "notes.md" isn't. The word boundary keeps out longer endings such
  // as ".mdx".
  const std::regex document(R"([A-Z][A-Z_]+\.md\b)");
  // The group catches only the topic, a run of at least two capital letters, so "guide topic
  // COLOR" gives "COLOR". Topics written in lower case aren't picked up.
  const std::regex topic(R"(guide topic ([A-Z][A-Z]+))");
  for (const json& tool : tools) {
    std::vector<std::string> texts;
    descriptions_in(tool, texts);
    for (const std::string& text : texts) {
      // Names the tool and shows the first 120 characters of the text, enough to find the
      // description without printing long ones in full.
      SCOPED_TRACE(tool["name"].get<std::string>() + ": " + text.substr(0, 120));
      std::smatch m;
      EXPECT_FALSE(std::regex_search(text, m, document)) << m.str();
      for (const char* missing : {"transition_places", "person_prepare", "subject_prepare"}) {
        // A name is forbidden only while the list lacks that tool. Once the tool is offered,
        // descriptions may mention it freely.
        if (!offered.contains(missing)) {
          EXPECT_EQ(text.find(missing), std::string::npos) << missing;
        }
      }
      // One text can name several topics, so the iterator walks all matches; a default-built
      // iterator marks the end. It refers into text, which has to stay alive throughout the loop.
      for (auto it = std::sregex_iterator(text.begin(), text.end(), topic);
           it != std::sregex_iterator(); ++it) {
        // Entry 1 of the match is the topic without the words before it. An answer starting with
        // "No part called" is how an unknown topic is recognised here.
        EXPECT_FALSE(qm_mcp::guide::lookup((*it)[1].str()).starts_with("No part called"))
            << (*it)[1].str();
      }
    }
  }
}

}  // namespace tools_list_test
