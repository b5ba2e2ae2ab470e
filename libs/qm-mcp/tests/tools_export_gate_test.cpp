// The design review's issues that hold an export back: which copy faults block, which near
// misses don't, that medium and low issues and high suggestions never block, and export_video
// refusing before any other argument is looked at unless accept_review is the boolean true.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/engine/export/preflight.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/design_review/design_review.hpp"
#include "tools/design_review/review.hpp"
#include "tools/export/export_tools.hpp"
#include "tools_support.hpp"

namespace tools_export_gate_test {

using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using tools_support::clip_at;
using tools_support::first_text;
using tools_support::is_error;

Clip words(std::string text, ClipKind kind = ClipKind::Title) {
  Clip c =
      clip_at(0, 3'000'000, kind == ClipKind::Caption ? TrackKind::Captions : TrackKind::Titles);
  c.kind = kind;
  qm_core::model::clip::TextContent t;
  t.text = std::move(text);
  t.size = 60;
  t.color = "#FFFFFF";
  c.content = qm_core::model::clip::ClipContent(std::move(t));
  c.transform.x = 0.25f;
  c.transform.y = 0.4f;
  c.transform.width = 0.5f;
  c.transform.height = 0.2f;
  return c;
}

Clip flexed(bool shrunk, bool truncated) {
  Clip c = words("Fits");
  c.flex.emplace();
  c.flex->shrunk = shrunk;
  c.flex->truncated = truncated;
  return c;
}

Clip comment_card(bool with_comment) {
  Clip c = clip_at(0, 3'000'000);
  c.preset_ref.emplace();
  c.preset_ref->id = "graphic.comment.bubble";
  if (with_comment) c.preset_ref->values["comment"] = json("");
  return c;
}

// The rules behind the blocking notes, sorted.
std::vector<std::string> blocking_rules(std::vector<Clip> clips) {
  std::vector<std::string> out;
  for (const json& n : qm_mcp::design_review::export_blockers(tools_support::project_with(clips))) {
    EXPECT_EQ(n.at("severity"), "high");
    out.push_back(n.at("rule").get<std::string>());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ExportGate, CopyFaultsBlockAndNearMissesDoNot) {
  using Rules = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<Clip> clips;
    Rules rules;
  };
  const Case cases[] = {
      {"a title that is the phrase, any case", {words("  Your Title ")}, {"placeholder_copy"}},
      {"the phrase opening a longer title", {words("headline goes here")}, {"placeholder_copy"}},
      {"the phrase run into another word", {words("Headlines today")}, {}},
      {"a title ending with the phrase", {words("Our subtitle")}, {}},
      {"a caption with the phrase", {words("your title", ClipKind::Caption)}, {}},
      {"a needle inside a sentence, caption or not",
       {words("Save $00 today", ClipKind::Caption), words("Up 00% this year")},
       {"placeholder"}},
      {"a needle that is also placeholder copy",
       {words("Your text for 00 days")},
       {"placeholder", "placeholder_copy"}},
      {"text cut off by its preset", {flexed(true, true), flexed(false, true)}, {"text_cut"}},
      {"text only made smaller", {flexed(true, false)}, {}},
      {"a comment card with its sample comment", {comment_card(false)}, {"sample_comment"}},
      {"a comment card with any comment set", {comment_card(true)}, {}},
      {"real words", {words("Launch day")}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(blocking_rules(c.clips), c.rules) << c.what;

  // The placeholder-copy note keeps the writer's case and drops the spaces around it.
  const json notes =
      qm_mcp::design_review::export_blockers(tools_support::project_with({words("  Your Title ")}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].at("detail"), "\"Your Title\" is placeholder copy.") << notes[0].dump();
  // A black stretch of 4 s is a high issue and holds the export back; medium and low ones (a
  // still stretch, no music, no plan written down) never do.
  Clip late = words("Launch day");
  late.start = qm_core::Time{4'000'000};
  late.duration = qm_core::Time{30'000'000};
  EXPECT_EQ(blocking_rules({late}), std::vector<std::string>{"empty_frame"});
  const auto blocking = blocking_rules({late});
  std::size_t quiet = 0;
  for (const auto& issue :
       qm_mcp::design_review::review(tools_support::project_with({late}), false, false)) {
    if (issue.severity == "high") continue;
    ++quiet;
    EXPECT_EQ(std::ranges::count(blocking, std::string(issue.rule)), 0) << issue.rule;
  }
  EXPECT_GT(quiet, 0u);

  // A high suggestion is taste, which only the person settles: three type families and a
  // thick outline are reviewed as high and still never hold the export back.
  std::vector<Clip> styled{words("One"), words("Two"), words("Three")};
  const char* fonts[] = {"Inter", "Lora", "Oswald"};
  for (std::size_t i = 0; i < styled.size(); ++i)
    std::get<qm_core::model::clip::TextContent>(*styled[i].content).font = fonts[i];
  std::get<qm_core::model::clip::TextContent>(*styled[0].content).stroke_width = 8;
  std::set<std::string> high;
  for (const auto& issue :
       qm_mcp::design_review::review(tools_support::project_with(styled), false, false))
    if (issue.severity == "high") high.insert(std::string(issue.rule));
  EXPECT_EQ(high, (std::set<std::string>{"heavy_stroke", "too_many_fonts"}));
  EXPECT_EQ(blocking_rules(styled), std::vector<std::string>{});
}

TEST(ExportGate, ExportVideoIsRefusedUntilTheReviewIsAccepted) {
  int exports = 0;
  qm_mcp::MemoryHost host(tools_support::project_with({words("Your title"), comment_card(false)}));
  host.options().export_video = [&](const qm_mcp::ToolExportRequest&) -> qm_mcp::Answer {
    ++exports;
    return json{{"path", "/x/out.webm"}};
  };
  const auto call = [&](json args) {
    return qm_mcp::dispatch::call_tool(host, "export_video", std::move(args));
  };
  // Wrong arguments get their own refusal first: no review would mend them.
  const struct {
    json args;
    const char* message;
  } wrong[] = {
      {{{"quality", "High"}}, "quality must be web, standard, high or max"},
      {{{"format", "avi"}},
       "format must be one of mp4, webm, gif, webp, mov, mov_alpha, svg, lottie, wav (got "
       "\"avi\")"},
      {{{"width", 9000}}, "width must be a whole number from 2 to 8192 (got 9000)"},
      {{{"start", 5}, {"end", 5}}, "end must be after start (both in microseconds)"},
  };
  for (const auto& w : wrong) EXPECT_EQ(first_text(call(w.args)), w.message) << w.args.dump();
  // Good arguments meet the review: both notes in one array.
  const json held = call(json::object());
  ASSERT_TRUE(is_error(held));
  const std::string text = first_text(held);
  const std::string head =
      "Not exported: fix these first, they're what makes a video look amateur: ";
  const std::string tail =
      ". Only if the person asked for it this way, pass accept_review: true and tell them why.";
  ASSERT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
  const json listed =
      json::parse(text.substr(head.size(), text.size() - head.size() - tail.size()));
  ASSERT_EQ(listed.size(), 2u);
  std::set<std::string> rules;
  for (const json& n : listed) rules.insert(n.at("rule").get<std::string>());
  EXPECT_EQ(rules, (std::set<std::string>{"placeholder_copy", "sample_comment"})) << listed.dump();
  // Only the boolean true accepts the review; a text is refused, naming it.
  EXPECT_EQ(first_text(call({{"accept_review", false}})), text);
  EXPECT_EQ(first_text(call({{"accept_review", "true"}})),
            "export_video: accept_review: invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(first_text(call({{"accept_review", true}, {"quality", "High"}})),
            "quality must be web, standard, high or max");
  EXPECT_EQ(exports, 0);
  EXPECT_FALSE(is_error(call({{"accept_review", true}, {"format", "webm"}})));
  EXPECT_EQ(exports, 1);
  // export_variants has no review gate.
  EXPECT_FALSE(
      is_error(qm_mcp::dispatch::call_tool(host, "export_variants", {{"aspects", {"1:1"}}})));
  EXPECT_EQ(exports, 2);
  EXPECT_EQ(qm_engine::export_::review_refusal(json::array()), std::nullopt);
}

// A blocking note naming a clip whose bytes aren't UTF-8 still makes export_video's refusal, and
// the tool's answer is valid UTF-8 JSON: the bad bytes stand as U+FFFD.
TEST(ExportGate, RefusalNamingTextThatIsNotUtf8IsValidJson) {
  const json blockers = json::array({{{"rule", "placeholder_copy"},
                                      {"severity", "high"},
                                      {"detail", "\"Your title \xff\xfe\" is placeholder copy."}}});
  const auto refusal = qm_engine::export_::review_refusal(blockers);
  ASSERT_TRUE(refusal);
  const json answer = qm_mcp::dispatch::error_result(*refusal);
  const std::string wire = answer.dump();  // strict: throws on bytes that aren't UTF-8
  EXPECT_EQ(json::parse(wire), answer);
  EXPECT_NE(
      first_text(answer).find("\\\"Your title \xef\xbf\xbd\xef\xbf\xbd\\\" is placeholder copy."),
      std::string::npos)
      << first_text(answer);
}

}  // namespace tools_export_gate_test
