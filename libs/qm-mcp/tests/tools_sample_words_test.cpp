// Catalogue fields still showing their sample copy, over a small catalogue: which kinds count,
// blank samples, values set on the clip, identical uses counted once; and export_video held
// back by them unless allow_samples is given.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/engine/export/preflight.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/design_review/sample_words.hpp"
#include "tools/export/export_tools.hpp"
#include "tools_support.hpp"

namespace tools_sample_words_test {

using nlohmann::json;
namespace presets = qm_core::catalog::presets;
using tools_support::first_text;
namespace model = qm_core::model;

// Tasks, title and value are the fields expected to count. The blank and null defaults, width, the
// slider and the colour are there to be passed over, and the alias lets a clip carry the former
// id.
const std::string catalogue_text =
    R"([{"id":"graphic.task_card","name":"Task card","tab":"graphics",
  "section":"s","group":"g","how":{"type":"motion","group":"entrance","name":"Fade"},"use_when":"u",
  "aliases":["graphic.old_card"],
  "values":[
    {"name":"tasks","label":"Tasks","kind":"list","default":"Plan the sprint, Ship it"},
    {"name":"title","label":"Title","kind":"text","default":"Today"},
    {"name":"blank","label":"Blank","kind":"text","default":"  "},
    {"name":"none","label":"None","kind":"text","default":null},
    {"name":"value","label":"Value","kind":"number","default":42},
    {"name":"width","label":"Width","kind":"number","default":3},
    {"name":"was","label":"Was","kind":"slider","default":9},
    {"name":"tint","label":"Tint","kind":"colour","default":"#FF0000"}]}])";

// The reference stores just the values passed in. A field left out has nothing set on the clip and
// so still shows the catalogue's default.
model::clip::Clip from_preset(std::string id, json values = json::object()) {
  auto c = tools_support::clip_at(0, 1'000'000);
  model::clip::PresetRef ref;
  ref.id = std::move(id);
  for (auto& [k, v] : values.items()) ref.values[k] = v;
  c.preset_ref = std::move(ref);
  return c;
}

TEST(SampleWords, FieldsStillShowingTheirSamples) {
  const presets::Catalogue catalogue(catalogue_text);
  // Without this, a catalogue that read as empty would still satisfy the cases that expect no
  // lines.
  ASSERT_EQ(catalogue.all().size(), 1u);
  // A line is the item's name, the field's label and the sample, quoted for text and lists and
  // bare for numbers.
  const std::vector<std::string> all_samples = {"Task card Tasks (\"Plan the sprint, Ship it\")",
                                                "Task card Title (\"Today\")",
                                                "Task card Value (42)"};
  struct Case {
    const char* what;
    std::vector<model::clip::Clip> clips;
    std::vector<std::string> lines;
  };
  // Uses are compared whole, not line by line. Two untouched cards give three lines, but a card
  // with tasks set is a different use: its title and value lines are added again, making 3 + 2 =
  // 5. Setting title to Today counts as set, although it equals the sample.
  const Case cases[] = {
      {"one use", {from_preset("graphic.task_card")}, all_samples},
      {"by a former id", {from_preset("graphic.old_card")}, all_samples},
      {"two identical uses count once",
       {from_preset("graphic.task_card"), from_preset("graphic.task_card")},
       all_samples},
      {"a set value, even the sample itself, is not a sample",
       {from_preset("graphic.task_card", {{"title", "Today"}, {"value", 7}})},
       {"Task card Tasks (\"Plan the sprint, Ship it\")"}},
      {"different values count on their own",
       {from_preset("graphic.task_card"), from_preset("graphic.task_card", {{"tasks", "Real"}})},
       {all_samples[0], all_samples[1], all_samples[2], all_samples[1], all_samples[2]}},
      {"an unknown item", {from_preset("graphic.gone")}, {}},
      {"no preset", {tools_support::clip_at(0, 1)}, {}},
  };
  for (const Case& c : cases) {
    const auto project = tools_support::project_with(c.clips);
    EXPECT_EQ(qm_mcp::design_review::sample_words(project, catalogue), c.lines) << c.what;
  }
}

// The refusal names every field; a project without samples exports, one with the program's own
// sample copy is held back, and allow_samples lets it through.
TEST(SampleWords, ExportIsHeldBackUntilAllowed) {
  // An empty list gives no refusal at all; otherwise the fields are joined with semicolons into
  // one message.
  EXPECT_EQ(qm_engine::export_::sample_words_refusal({}), std::nullopt);
  EXPECT_EQ(
      qm_engine::export_::sample_words_refusal({"Task card Title (\"Today\")", "Card Value (42)"}),
      "This still shows sample words: Task card Title (\"Today\"); Card Value (42). Replace "
      "them with preset_variables_set, or pass allow_samples: true if the person wants them.");
  ASSERT_FALSE(presets::all().empty());
  // One shipped item whose defaults are sample words, and one with none.
  const presets::PresetEntry* with_samples = nullptr;
  const presets::PresetEntry* without = nullptr;
  for (const auto& e : presets::all()) {
    const auto project = tools_support::project_with({from_preset(e.id)});
    // The slot is a reference to one of the two pointers, so the assignment below fills whichever
    // kind this item is, and the first of each kind is kept.
    auto& slot = qm_mcp::design_review::sample_words(project).empty() ? without : with_samples;
    if (!slot) slot = &e;
  }
  // Both pointers are read below, so the test has to stop here if either kind was not found.
  ASSERT_NE(with_samples, nullptr);
  ASSERT_NE(without, nullptr);

  int exports = 0;
  const auto export_count = [&](const std::string& id, const json& args) {
    qm_mcp::MemoryHost host(tools_support::project_with({from_preset(id)}));
    host.options().export_video = [&](const qm_mcp::ToolExportRequest&) -> qm_mcp::Answer {
      ++exports;
      return json{{"path", "/x/out.webm"}};
    };
    return qm_mcp::dispatch::call_tool(host, "export_video", args);
  };
  // The review holds sample words back too; past it, the sample-words check still does.
  const json webm{{"format", "webm"}, {"accept_review", true}};
  const json allowed{{"format", "webm"}, {"accept_review", true}, {"allow_samples", true}};
  // Without accept_review the call stops at the review, so the exporter is not reached and the
  // count is still 0 before the next call.
  EXPECT_TRUE(first_text(export_count(with_samples->id, {{"format", "webm"}}))
                  .starts_with("Not exported: fix these first"));
  EXPECT_FALSE(tools_support::is_error(export_count(without->id, webm)));
  EXPECT_EQ(exports, 1);
  const json held = export_count(with_samples->id, webm);
  EXPECT_TRUE(tools_support::is_error(held));
  EXPECT_TRUE(tools_support::first_text(held).starts_with("This still shows sample words: "))
      << tools_support::first_text(held);
  // Still 1 from the item without samples: the held call returned its error before reaching the
  // exporter. Adding allow_samples to the same arguments then brings it to 2.
  EXPECT_EQ(exports, 1);
  EXPECT_FALSE(tools_support::is_error(export_count(with_samples->id, allowed)));
  EXPECT_EQ(exports, 2);
}

}  // namespace tools_sample_words_test
