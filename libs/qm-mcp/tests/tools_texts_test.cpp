// Texts that point an agent at a tool (tool and argument descriptions, each mode's
// instructions) name only tools the agent can reach in that mode: listed there, or found through
// the tool search that the mode's texts tell it to use. A name that is no tool at all is a fault
// in every mode.
#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/server/launch.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/tool_service.hpp"
#include "tools/text/unbuilt_tools.hpp"
#include "tools_support.hpp"

namespace tools_texts_test {

using nlohmann::json;
using qm_mcp::ToolMode;

// Being added alongside: count them as offered in the modes whose lists name them.
const std::map<std::string, std::set<std::string>> coming = {
    {"all", {"render_frame", "export_video", "media_add"}},
    {"lite", {"render_frame", "media_add"}},
    {"common", {"render_frame", "export_video", "media_add"}},
    {"code", {}},
};

// The service answers these in every mode, listed or not.
const std::set<std::string> meta_tools = {"tool_search", "tool_run", "run"};

void collect_descriptions(const json& value, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (key == "description" && item.is_string()) out.push_back(item.get<std::string>());
      collect_descriptions(item, out);
    }
  } else if (value.is_array()) {
    for (const json& item : value) collect_descriptions(item, out);
  }
}

// Every key and choice any schema uses: words of that shape that are no tool's name.
void collect_schema_words(const json& value, std::set<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      out.insert(key);
      if ((key == "const" || key == "default") && item.is_string())
        out.insert(item.get<std::string>());
      if (key == "enum" && item.is_array())
        for (const json& choice : item)
          if (choice.is_string()) out.insert(choice.get<std::string>());
      collect_schema_words(item, out);
    }
  } else if (value.is_array()) {
    for (const json& item : value) collect_schema_words(item, out);
  }
}

std::string first_segment(const std::string& word) { return word.substr(0, word.find('_')); }
std::string last_segment(const std::string& word) { return word.substr(word.rfind('_') + 1); }

struct Catalogue {
  std::set<std::string> tools;
  std::set<std::string> schema_words;
  std::set<std::string> firsts;  // "clip" of clip_move
  std::set<std::string> lasts;   // "move" of clip_move
  Catalogue() {
    const json list = qm_mcp::dispatch::tools_list();
    for (const json& entry : list.at("tools")) {
      const std::string name = entry.at("name").get<std::string>();
      tools.insert(name);
      firsts.insert(first_segment(name));
      lasts.insert(last_segment(name));
      if (entry.contains("inputSchema")) collect_schema_words(entry["inputSchema"], schema_words);
    }
    for (const auto& [mode, names] : coming)
      for (const std::string& name : names) tools.insert(name);
    tools.insert(meta_tools.begin(), meta_tools.end());
  }
  // Written as code, or shaped like a tool's name (a family and an action of real tools), yet
  // no tool, no schema's key or choice and no field of an answer the texts describe.
  bool phantom(const std::string& word, bool as_code) const {
    static const std::set<std::string> answer_fields = {
        "editing_by",    "schema_version", "transition_places", "not_undone",
        "set_aside",     "text_off_frame", "system_font",       "in_brand",
        "layer_id",      "clipped_high",   "clipped_low",       "channel_clipped_high",
        "black_point",   "white_point",    "saturation_peak",   "cast_hue",
        "cast_strength", "built_in",       "matches_project",   "on_canvas",
        "keep_out"};
    // Variables of a code layer's preset that a description names (rive-player's).
    static const std::set<std::string> preset_vars = {"talk_input", "talk_lane"};
    if (tools.contains(word) || schema_words.contains(word) || answer_fields.contains(word) ||
        preset_vars.contains(word))
      return false;
    return as_code || (firsts.contains(first_segment(word)) && lasts.contains(last_segment(word)));
  }
};

struct Word {
  std::string text;
  bool as_code = false;  // between backticks
};

std::vector<Word> tool_like_words(const std::string& text) {
  static const std::regex word(R"(`?[a-z][a-z0-9]*(?:_[a-z0-9]+)+`?)");
  std::vector<Word> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
       ++it) {
    std::string found = it->str();
    const bool code = found.size() > 2 && found.front() == '`' && found.back() == '`';
    std::erase(found, '`');
    out.push_back({std::move(found), code});
  }
  return out;
}

TEST(ToolTexts, NameOnlyToolsTheModeOffersOrSaysHowToReach) {
  const Catalogue catalogue;
  qm_mcp::MemoryHost host;
  const std::atomic<bool> not_cancelled{false};
  std::vector<std::string> faults;
  for (const auto& [mode_name, mode] :
       std::vector<std::pair<std::string, ToolMode>>{{"all", ToolMode::all},
                                                     {"lite", ToolMode::lite},
                                                     {"code", ToolMode::code},
                                                     {"common", ToolMode::common}}) {
    auto service = qm_mcp::make_tool_service(mode, host);
    const json listed = service->list_tools();
    std::set<std::string> offered = coming.at(mode_name);
    offered.insert(meta_tools.begin(), meta_tools.end());
    std::vector<std::pair<std::string, std::string>> texts;  // (where, text)
    for (const json& entry : listed) {
      const std::string name = entry.at("name").get<std::string>();
      offered.insert(name);
      std::vector<std::string> found;
      collect_descriptions(entry, found);
      for (std::string& text : found) texts.emplace_back(name, std::move(text));
    }
    const std::string instructions(qm_mcp::server::instructions_for(mode_name));
    texts.emplace_back("instructions", instructions);
    // The guide's answers are texts for agents too, where the mode offers it.
    if (offered.contains("guide"))
      for (const char* topic : {"", "all", "code", "catalogue"}) {
        const json args = *topic ? json{{"topic", topic}} : json::object();
        texts.emplace_back(
            std::string("guide ") + topic,
            tools_support::first_text(service->call_tool("guide", args, not_cancelled)));
      }

    // The search reaches an unlisted tool only where the mode lists it or its instructions
    // send the agent to it, and only when it really finds the tool.
    const bool search_named =
        offered.contains("tool_search") || instructions.find("`tool_search`") != std::string::npos;
    // One search by names for every catalogue tool the texts name: what it answers for each.
    std::set<std::string> named;
    for (const auto& [where, text] : texts)
      for (const auto& [word, as_code] : tool_like_words(text))
        if (catalogue.tools.contains(word) && !offered.contains(word)) named.insert(word);
    std::set<std::string> found_by_search;
    if (search_named && !named.empty()) {
      const json answer =
          service->call_tool("tool_search", json{{"names", json(named)}}, not_cancelled);
      const std::string text =
          tools_support::is_error(answer) ? std::string() : tools_support::first_text(answer);
      const std::string found_part = text.substr(0, text.find("// Not tools"));
      const json parsed = json::parse(text, nullptr, false);
      for (const std::string& tool : named) {
        bool found = false;
        if (parsed.is_object()) {
          for (const json& entry : parsed.value("tools", json::array()))
            found = found || entry.value("name", "") == tool;
        } else {
          found = found_part.find("qm." + tool + "(") != std::string::npos;
        }
        if (found) found_by_search.insert(tool);
      }
    }
    const auto reachable = [&](const std::string& tool) {
      if (offered.contains(tool)) return true;
      if (!search_named) return false;
      if (coming.at("all").contains(tool)) return true;  // the search will find them too
      return found_by_search.contains(tool);
    };

    for (const auto& [where, text] : texts) {
      for (const auto& [word, as_code] : tool_like_words(text)) {
        if (catalogue.tools.contains(word)) {
          if (!reachable(word))
            faults.push_back(mode_name + ": " + where + " names " + word +
                             ", which this mode neither offers nor finds");
        } else if (catalogue.phantom(word, as_code)) {
          faults.push_back(mode_name + ": " + where + " names " + word + ", which is no tool");
        }
      }
    }
  }
  std::sort(faults.begin(), faults.end());
  faults.erase(std::unique(faults.begin(), faults.end()), faults.end());
  std::string all;
  for (const auto& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

// Texts the core answers that point at a tool which prepares what an edit needs: a pointer to a
// tool this build lacks is replaced, so the answer an agent gets names no tool it can't call,
// and a pointer to one it has (lut_import, subject_prepare) stays.
TEST(ToolTexts, ErrorTextsNameOnlyToolsTheServerOffers) {
  const Catalogue catalogue;
  const std::vector<std::string> pointing = {
      "give the path lut_import returned for this LUT",
      "the clip has no cut-out \"Cat\": make it with subject_prepare",
      "this effect needs the person cut out: run person_prepare on the video first",
  };
  std::vector<std::string> answers;
  for (const std::string& text : pointing)
    answers.push_back(qm_mcp::text::without_unoffered_tools(text, qm_mcp::text::catalogue_offers));
  // And once as an agent meets it, from a tool call.
  auto clip = tools_support::clip_at(0, 1'000'000);
  const std::string id = clip.id.to_string();
  qm_mcp::MemoryHost host(tools_support::project_with({clip}));
  const json refused = qm_mcp::dispatch::call_tool(
      host, "clip_set_lut",
      {{"clip_ids", {id}}, {"lut", {{"path", ""}, {"name", "Warm"}, {"size", 33}}}});
  ASSERT_TRUE(tools_support::is_error(refused)) << refused.dump();
  answers.push_back(tools_support::first_text(refused));
  EXPECT_EQ(answers.back(), answers.front());

  for (const std::string& text : answers)
    for (const auto& [word, as_code] : tool_like_words(text))
      EXPECT_TRUE(catalogue.tools.contains(word) || !catalogue.phantom(word, as_code))
          << text << " names " << word;
  EXPECT_EQ(answers.front(), pointing.front());
  EXPECT_EQ(answers[1], pointing[1]);  // subject_prepare is offered now
  EXPECT_EQ(answers[2], pointing[2]);  // and person_prepare
  // A tool the server does offer keeps its pointer.
  EXPECT_EQ(
      qm_mcp::text::without_unoffered_tools(pointing[0], [](std::string_view) { return true; }),
      pointing[0]);
}

}  // namespace tools_texts_test
