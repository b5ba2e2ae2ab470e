// The tool rows: the list is the edit commands and then one entry per row, and every tool the
// list offers reaches its own handler through the dispatcher; and the edit commands' rows.
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "tools/captions/caption_colours.hpp"
#include "tools/captions/caption_faces.hpp"
#include "tools/dispatch/tool_rows.hpp"
#include "tools_support.hpp"

namespace {

using nlohmann::json;
using qm_mcp::dispatch::ToolRow;

TEST(ToolRows, TheListIsTheEditCommandsThenOneEntryPerRow) {
  std::vector<std::string> expected;
  for (std::string_view name : qm_core::commands::command_names()) expected.emplace_back(name);
  for (const ToolRow& row : qm_mcp::dispatch::tool_rows()) expected.emplace_back(row.name);
  const json list = qm_mcp::dispatch::tools_list();
  std::vector<std::string> names;
  for (const json& tool : list.at("tools")) names.push_back(tool.at("name"));
  EXPECT_EQ(names, expected);

  // A tool a module lists beside a row's own has a row too: none is listed without a handler
  // or left out of the list.
  std::set<std::string> unrowed;
  for (const ToolRow& row : qm_mcp::dispatch::tool_rows()) {
    EXPECT_EQ(qm_mcp::dispatch::find_tool_row(row.name), &row) << row.name;
    for (const json& entry : row.listing())
      if (!qm_mcp::dispatch::find_tool_row(entry.at("name").get<std::string>()))
        unrowed.insert(entry.at("name").get<std::string>());
  }
  EXPECT_TRUE(unrowed.empty()) << json(unrowed).dump();
  EXPECT_EQ(qm_mcp::dispatch::find_tool_row("clip_modify"), nullptr);
}

// A name that is no tool and no edit command is answered with this; no listed tool may be.
std::string unknown_text(std::string_view name) {
  return "No tool named " + std::string(name) + ". Nearest: ";
}

TEST(ToolRows, EveryListedToolReachesItsOwnHandler) {
  // The fonts tools stay off the network: with no fonts folder they say so.
  qm_mcp_test::EnvGuard fonts{"QUILLMONT_FONTS"};
  qm_mcp_test::EnvGuard::set("QUILLMONT_FONTS", std::string());
  qm_mcp::MemoryHost host(tools_support::project_with());
  const std::string nope =
      tools_support::first_text(qm_mcp::dispatch::call_tool(host, "nope", json::object()));
  ASSERT_TRUE(nope.starts_with(unknown_text("nope"))) << nope;
  // A slip of a name is answered with the few names nearest it, not every tool's.
  const std::string slip =
      tools_support::first_text(qm_mcp::dispatch::call_tool(host, "clip_ad_text", json::object()));
  EXPECT_TRUE(slip.starts_with(unknown_text("clip_ad_text") + "clip_add_text, ")) << slip;
  EXPECT_LT(slip.size(), 200u) << slip;

  // Empty arguments, then arguments of the wrong type: each tool answers them itself, with
  // its result or its own refusal.
  const json list = qm_mcp::dispatch::tools_list();
  for (const json& args : {json::object(), json::array({1})}) {
    for (const json& tool : list.at("tools")) {
      const std::string name = tool.at("name");
      const json result = qm_mcp::dispatch::call_tool(host, name, args);
      ASSERT_TRUE(result.contains("content")) << name << " " << result.dump().substr(0, 300);
      const json& content = result["content"];
      ASSERT_TRUE(content.is_array() && !content.empty()) << name;
      const std::string text = content[0].value("text", "");
      EXPECT_EQ(text.find(unknown_text(name)), std::string::npos)
          << name << " " << args.dump() << ": " << text.substr(0, 300);
    }
  }
}

// The columns that only make sense together: a write folder for a tool whose "path" names what it
// writes, edit calls for a tool that answers an edit result, a family that begins its own row's
// name and takes the names of it that no row has (the screenshot tests call one).
TEST(ToolRows, ColumnsThatGoTogether) {
  using qm_mcp::dispatch::PathGrants;
  for (const ToolRow& row : qm_mcp::dispatch::tool_rows()) {
    if (row.write_folder) {
      EXPECT_EQ(row.grants, PathGrants::writes) << row.name;
    }
    if (!row.calls.empty()) {
      EXPECT_EQ(row.answer, qm_mcp::dispatch::edit_result_answer) << row.name;
    }
    EXPECT_EQ(qm_mcp::dispatch::tool_row(row.name), &row) << row.name;
    if (row.family.empty()) continue;
    EXPECT_TRUE(row.name.value.starts_with(row.family)) << row.name;
    const std::string stray = std::string(row.family) + "no_such_step";
    EXPECT_EQ(qm_mcp::dispatch::find_tool_row(stray), nullptr) << stray;
    EXPECT_EQ(qm_mcp::dispatch::find_family_row(stray), &row) << stray;
  }
}

// The assistant's columns name tools it can be offered: one it loads from the start is no tool
// it is never offered, a build is a change, and a call leads to tools the list has.
TEST(ToolRows, TheAssistantsColumnsNameToolsItCanBeOffered) {
  std::set<std::string> listed;
  const json list = qm_mcp::dispatch::tools_list();
  for (const json& entry : list.at("tools")) listed.insert(entry.at("name").get<std::string>());
  for (const ToolRow& row : qm_mcp::dispatch::tool_rows()) {
    const qm_mcp::dispatch::AssistantUse& use = row.assistant;
    if (use.lite_base || use.full_base) {
      EXPECT_FALSE(qm_mcp::dispatch::reaches_projects(row.project)) << row.name;
    }
    if (use.builds) {
      EXPECT_FALSE(use.reads) << row.name;
    }
    for (const auto word : std::views::split(use.leads_to, ' ')) {
      const std::string name(word.begin(), word.end());
      EXPECT_TRUE(listed.contains(name)) << row.name << " leads to " << name;
    }
  }
}

}  // namespace

namespace {

// The window reads from the rows which calls claim its project and how its Agents feed shows a
// call: the tools that make, open, find, show, save, switch, close or let go of projects claim
// none; frames and previews are looked at, files exported; anything else edits.
TEST(ToolRows, TheWindowsClaimsAndFeedComeFromTheRows) {
  using qm_mcp::dispatch::Activity;
  struct Case {
    const char* tool;
    bool claims_none;
    Activity activity;
  };
  const Case cases[] = {
      {"project_new", true, Activity::edits},
      {"project_open", true, Activity::edits},
      {"project_list", true, Activity::edits},
      {"project_show", true, Activity::edits},
      {"project_save", true, Activity::edits},
      {"agent_done", true, Activity::edits},
      {"open_projects_list", true, Activity::edits},
      {"open_project_close", true, Activity::edits},
      {"open_project_switch", true, Activity::edits},
      {"clip_add_text", false, Activity::edits},
      {"media_add", false, Activity::edits},
      {"render_frame", false, Activity::looks},
      {"preview_range", false, Activity::looks},
      {"media_preview", false, Activity::looks},
      {"design_review", false, Activity::looks},
      {"reference_compare", false, Activity::looks},
      {"media_contact_sheet", false, Activity::looks},
      {"export_video", false, Activity::exports},
      {"captions_export", false, Activity::exports},
      {"screenshot_export", false, Activity::exports},
  };
  for (const Case& c : cases) {
    const ToolRow* row = qm_mcp::dispatch::tool_row(c.tool);
    if (!row) {
      // An edit command has no row: it claims the project and edits.
      EXPECT_FALSE(c.claims_none) << c.tool;
      EXPECT_EQ(c.activity, Activity::edits) << c.tool;
      continue;
    }
    EXPECT_EQ(qm_mcp::dispatch::reaches_projects(row->project) || row->handles_projects,
              c.claims_none)
        << c.tool;
    EXPECT_EQ(row->activity, c.activity) << c.tool;
  }
}

}  // namespace

namespace {

using qm_mcp::dispatch::EditRow;

// Every edit command's row is found by its name through the tools' door, and no tool's row
// shadows it (the readers ask for a tool's row first, so a command's facts would go unread); the
// columns that only make sense together go together.
TEST(ToolRows, EveryEditCommandsRowIsFoundByItsNameAndNoToolShadowsIt) {
  const auto rows = qm_mcp::dispatch::edit_rows();
  ASSERT_EQ(rows.size(), qm_core::commands::command_names().size());
  for (const EditRow& row : rows) {
    EXPECT_EQ(qm_mcp::dispatch::edit_row(row.name), &row) << row.name;
    EXPECT_EQ(qm_mcp::dispatch::tool_row(row.name), nullptr) << row.name;
    if (!row.marker.empty()) {
      EXPECT_NE(row.step, nullptr) << row.name;
    }
    if (row.notes_colours) {
      EXPECT_TRUE(row.caption_style) << row.name;
    }
    if (!row.group_move.empty()) {
      EXPECT_NE(row.group_move, row.name.value);
      EXPECT_NE(row.step, nullptr) << row.name;
    }
  }
  EXPECT_EQ(qm_mcp::dispatch::edit_row("project_get"), nullptr);
  EXPECT_EQ(qm_mcp::dispatch::edit_row("no_such_command"), nullptr);
}

// The caption steps run for the commands whose rows ask for them: the starred style on the three
// that add or restyle captions, the colour note on a restyle that doesn't keep its colours, and
// captions moved off a face after every command that places them.
TEST(ToolRows, TheCaptionStepsRunForTheCommandsWhoseRowsSaySo) {
  const struct {
    const char* name;
    bool style, colours, faces;
  } cases[] = {
      {"caption_add", true, false, true},       {"captions_restyle", true, true, true},
      {"captions_generate", true, false, true}, {"captions_retime", false, false, true},
      {"caption_edit", false, false, false},    {"clip_add_text", false, false, false},
      {"captions_auto", false, false, false},
  };
  for (const auto& c : cases) {
    json schema = {{"type", "object"}};
    qm_mcp::caption_styles::add_style_arguments(c.name, schema);
    EXPECT_EQ(schema.contains("properties"), c.style) << c.name;
    EXPECT_EQ(qm_mcp::caption_colours::notes_colours(c.name, json::object()), c.colours) << c.name;
    EXPECT_FALSE(qm_mcp::caption_colours::notes_colours(c.name, {{"keep_colours", true}}))
        << c.name;
    EXPECT_EQ(qm_mcp::caption_faces::refreshes_caption_places(c.name), c.faces) << c.name;
  }
}

}  // namespace
