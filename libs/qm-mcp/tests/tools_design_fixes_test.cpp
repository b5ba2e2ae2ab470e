// The design review's fixes: each removes its issue when applied (review again: gone), as one
// undo step; the auto-fix loop keeps a pass only when it made the project better.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/design_review/fix_steps.hpp"
#include "tools/design_review/project_steps.hpp"
#include "tools/design_review/readable_words.hpp"
#include "tools/design_review/review.hpp"
#include "tools/design_review/review_brief.hpp"
#include "tools/shared/batch_steps.hpp"
#include "tools_support.hpp"

namespace tools_design_fixes_test {

using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipContent;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using qm_mcp::design_review::DesignIssue;
using namespace tools_support;
namespace design_fix = qm_mcp::design_fix;

// Clip times are in microseconds, so 6 * s is a clip of six seconds.
constexpr std::int64_t s = 1'000'000;

// A white title over the first six seconds, in a box from 0.1 to 0.9 across and 0.3 to 0.6 down.
// The defaults are meant to pass the review, so a test breaks one thing at a time by changing the
// size, the font or the box.
Clip title(std::string words, float size = 110, std::string font = "") {
  Clip c = clip_at(0, 6 * s, TrackKind::Titles);
  c.kind = ClipKind::Title;
  json t{{"text", std::move(words)}, {"size", size}, {"weight", 400}, {"color", "#FFFFFF"}};
  // Left out when empty, so that the reader applies its own default instead of being handed an
  // empty font name.
  if (!font.empty()) t["font"] = font;
  auto read = qm_core::rec::from_tree<TextContent>(std::move(t));
  EXPECT_TRUE(read.has_value());
  c.content = ClipContent(*read);
  c.transform.x = 0.1f;
  c.transform.y = 0.3f;
  c.transform.width = 0.8f;
  c.transform.height = 0.3f;
  return c;
}

// A generated texture on the effects track. Its opacity decides which rule it trips: 0.7 is loud
// by itself, while 0.3 only matters when another texture overlaps it.
Clip texture(std::int64_t start, std::int64_t length, float opacity) {
  Clip c = clip_at(start, length, TrackKind::Effects);
  c.kind = ClipKind::Effect;
  c.content = ClipContent(qm_core::model::clip::GeneratorContent{});
  c.transform.opacity = opacity;
  return c;
}

// Six seconds of screen picture, as long as a title, so the titles in these projects have
// something under them throughout.
Clip footage() {
  Clip c = clip_at(0, 6 * s, TrackKind::Screen);
  c.kind = ClipKind::ScreenVideo;
  return c;
}

// A project whose clips each have a lane of their own, so that edits never find two on one.
Project laned(std::vector<Clip> clips) {
  // The lane is the clip's place in the list, and the order is kept: the tests rely on clips[1]
  // being the second clip they passed in.
  for (std::size_t i = 0; i < clips.size(); ++i)
    clips[i].lane_index = static_cast<std::uint16_t>(i);
  return project_with(std::move(clips));
}

// Reviews the project and keeps the issues of one rule, in the order the review gives them. The
// tests call it before and after a fix, so both sides are judged by the same settings.
std::vector<DesignIssue> of_rule(const Project& p, std::string_view rule) {
  std::vector<DesignIssue> out;
  for (auto& i : qm_mcp::design_review::review(p, true, false))
    if (i.rule == rule) out.push_back(std::move(i));
  return out;
}

// Takes each broken project through the whole path: review, turn the issues into commands, run
// them as one batch, review again, undo. The final comparison with the untouched project shows
// that a single undo takes back everything the batch did.
TEST(DesignFixes, EachFixRemovesItsIssueAsOneUndoStep) {
  struct Case {
    const char* rule;
    // A function and not a finished project, so that a case builds its project only when its turn
    // comes.
    std::function<Project()> broken;
  };
  const std::vector<Case> cases = {
      {"text_too_small",
       [] { return laned({footage(), title("Big", 110), title("Fine print", 24)}); }},
      {"timid_headline", [] { return laned({footage(), title("Small", 60)}); }},
      {"too_many_fonts",
       [] {
         // Three families over four titles. Inter is used twice and the other two once each.
         return laned({footage(), title("A", 110, "Inter"), title("B", 110, "Inter"),
                       title("C", 110, "Lora"), title("D", 110, "Oswald")});
       }},
      {"loud_texture", [] { return laned({footage(), title("Hi"), texture(0, 2 * s, 0.7f)}); }},
      {"stacked_texture",
       [] {
         // The textures run from 0 to 2 s and from 1 to 3 s, so they share one second. At 0.3 each
         // stays below what loud_texture objects to.
         return laned({footage(), title("Hi"), texture(0, 2 * s, 0.3f), texture(s, 2 * s, 0.3f)});
       }},
      {"off_brand_colour",
       [] {
         Project p = laned({footage(), title("Hi")});
         // Index 1 is the title, after the footage. The green matches nothing in the brand, whose
         // text colour is set to white below.
         std::get<TextContent>(*p.timeline.clips[1].content).color = "#12AB34";
         p.presentation.brand = qm_core::model::brand::Brand{};
         p.presentation.brand->text = "#FFFFFF";
         return p;
       }},
      {"off_frame",
       [] {
         Project p = laned({footage(), title("Off the side")});
         // The title is 0.8 wide, so from 0.6 it reaches 1.4, well past the right edge at 1.
         p.timeline.clips[1].transform.x = 0.6f;
         return p;
       }},
  };
  for (const Case& c : cases) {
    const Project before = c.broken();
    const auto found = of_rule(before, c.rule);
    ASSERT_FALSE(found.empty()) << c.rule << " should be found";
    EXPECT_EQ(found.front().action, std::optional<std::string_view>("auto")) << c.rule;
    // The commands for all issues of the rule are gathered first. Run one batch for each issue,
    // and the check for a single undo step would fail whenever a rule is found more than once.
    std::vector<qm_core::commands::CommandCall> calls;
    for (const auto& issue : found)
      for (auto& call : design_fix::fix_commands(before, issue)) calls.push_back(std::move(call));
    ASSERT_FALSE(calls.empty()) << c.rule;
    // The document works on its own copy, so `before` is still the broken project when it is
    // compared after the undo.
    Document d(before);
    const auto applied = qm_mcp::dispatch::design_fixes_batch(calls)(d);
    ASSERT_TRUE(applied.has_value()) << c.rule << ": " << applied.error();
    EXPECT_TRUE(of_rule(d.project(), c.rule).empty()) << c.rule << " should be gone after its fix";
    EXPECT_EQ(d.undo_steps().size(), 1u) << c.rule;
    ASSERT_TRUE(d.undo().has_value()) << c.rule;
    EXPECT_EQ(d.project(), before) << c.rule << ": one undo takes the fix away";
  }
}

TEST(DesignFixes, OfStackedTexturesTheLongestStaysWhateverTheirIds) {
  // A 4 s texture under the whole opening and a 2 s one over its middle; a 2 s one and a 2 s one
  // that starts later. Each id order is tried, since ids are random.
  struct Case {
    std::int64_t first_start, first_length, second_start, second_length;
  } cases[] = {{0, 4 * s, s, 2 * s}, {s, 2 * s, 0, 4 * s}, {0, 2 * s, s, 2 * s}};
  // In the first pair the first texture is longer and stays, in the second pair the second one
  // does. In the third both last 2 s, and the one that starts at 0 stays over the one that starts
  // at 1 s.
  for (const Case& c : cases)
    for (bool swap_ids : {false, true}) {
      Project p = laned({footage(), title("Hi"), texture(c.first_start, c.first_length, 0.3f),
                         texture(c.second_start, c.second_length, 0.3f)});
      // Only the ids change places, not the clips, so whichever texture had the lower id now has
      // the higher. `kept` is picked after the swap, or it would carry the wrong id.
      if (swap_ids) std::swap(p.timeline.clips[2].id, p.timeline.clips[3].id);
      const Clip kept =
          c.second_length > c.first_length ? p.timeline.clips[3] : p.timeline.clips[2];
      const auto found = of_rule(p, "stacked_texture");
      ASSERT_EQ(found.size(), 1u) << c.first_start << " " << swap_ids;
      Document d(p);
      ASSERT_TRUE(
          qm_mcp::dispatch::design_fixes_batch(design_fix::fix_commands(p, found.front()))(d)
              .has_value());
      // Gathers the textures that are left, told by their content and not by id, so a fix that
      // removed both or neither is caught as well.
      std::vector<qm_core::ClipId> left;
      for (const Clip& clip : d.project().timeline.clips)
        if (clip.content &&
            std::holds_alternative<qm_core::model::clip::GeneratorContent>(*clip.content))
          left.push_back(clip.id);
      EXPECT_EQ(left, std::vector<qm_core::ClipId>{kept.id}) << c.first_start << " " << swap_ids;
    }
}

TEST(DesignFixes, ScoresAndRuleSummaries) {
  // Builds an issue whose detail and fix are made from the rule's name, so that the summaries
  // below show where each of their texts came from.
  const auto issue = [](std::string_view rule, std::string_view severity,
                        std::vector<std::string> ids = {}) {
    DesignIssue i;
    i.rule = rule;
    i.severity = severity;
    i.clip_ids = std::move(ids);
    i.detail = std::string(rule) + " detail";
    i.fix = std::string(rule) + " fix";
    return i;
  };
  EXPECT_EQ(design_fix::design_score({}), 100u);
  // One issue of each severity takes 21 off together: 100 − 21 = 79.
  EXPECT_EQ(design_fix::design_score({issue("a", "high"), issue("b", "medium"), issue("c", "low")}),
            79u);
  EXPECT_EQ(design_fix::design_score({issue("a", "odd")}), 97u)
      << "any other severity weighs like low";
  // Nine high issues weigh more than 100 in total. The score is unsigned, so it has to stop at 0
  // instead of wrapping round to a huge number.
  EXPECT_EQ(design_fix::design_score(std::vector<DesignIssue>(9, issue("a", "high"))), 0u);

  // Issues of one rule fold into a single row: the two for "edge" give a count of 2. Their eight
  // clip ids are joined in order and cut to six. "contrast" comes first although it was found
  // second.
  const json rules = design_fix::rule_summaries({issue("edge", "medium", {"1", "2", "3", "4"}),
                                                 issue("contrast", "high"),
                                                 issue("edge", "medium", {"5", "6", "7", "8"})});
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]["rule"], "contrast");
  EXPECT_EQ(rules[1]["count"], 2);
  EXPECT_EQ(rules[1]["what"], "edge detail");
  EXPECT_EQ(rules[1]["do"], "edge fix");
  EXPECT_EQ(rules[1]["clip_ids"], json({"1", "2", "3", "4", "5", "6"}));
}

TEST(DesignFixes, TheLayoutFixesMoveEachNamedBoxByTheNumbers) {
  // A title moved to the given box. The expected numbers further down are worked out from these
  // boxes.
  const auto boxed = [](float x, float y, float w, float h) {
    Clip c = title("Box");
    c.transform.x = x;
    c.transform.y = y;
    c.transform.width = w;
    c.transform.height = h;
    return c;
  };
  Clip low = boxed(0.1f, 0.7f, 0.8f, 0.3f), high = boxed(0.1f, 0.3f, 0.8f, 0.3f),
       wide = boxed(-0.1f, 0.9f, 1.2f, 0.3f), tall_caption = boxed(0.1f, 0.2f, 0.8f, 0.3f),
       shadowed = title("Shaded");
  std::get<TextContent>(*shadowed.content).shadow = qm_core::model::clip::Shadow{};
  Clip block = clip_at(0, 6 * s, TrackKind::Shapes);
  block.kind = ClipKind::Shape;
  block.content = ClipContent(qm_core::model::clip::ShapeContent{});
  // The project holds copies with the same ids, so the clips above can still be used to name them.
  // In order they are low, high, wide, tall_caption, shadowed and block, at indexes 0 to 5.
  const Project p = laned({low, high, wide, tall_caption, shadowed, block});
  // Well formed as an id but on no clip, so it tests a clip that is gone and not an id that can't
  // be read.
  const std::string missing = "00000000-0000-4000-8000-000000000000";
  // Takes the arguments out of each command and checks on the way that it is a clip_modify, since
  // all the layout fixes work through that one command.
  const auto args_of = [](const std::vector<qm_core::commands::CommandCall>& calls) {
    std::vector<json> out;
    for (const auto& call : calls) {
      EXPECT_EQ(call.name(), "clip_modify");
      out.push_back(call.to_value().at("args"));
    }
    return out;
  };
  // Boxes are stored as floats, and 0.3f isn't exactly 0.3 once read as a double, hence the
  // tolerance. The ASSERT leaves only this lambda; the test goes on with the next number.
  const auto near = [](const json& args, const char* key, double want) {
    ASSERT_TRUE(args.contains(key) && args[key].is_number()) << key << " in " << args.dump();
    EXPECT_NEAR(args[key].get<double>(), want, 1e-6) << key;
  };
  // Overflow: 1.4 times taller; a low box moves up to keep its bottom at 0.96, a high one stays.
  const auto grown =
      args_of(design_fix::overflow_fix({low.id.to_string(), missing, high.id.to_string()}, p));
  ASSERT_EQ(grown.size(), 2u) << "an id naming no clip adds nothing";
  // 0.3 × 1.4 = 0.42. Kept at 0.7 the box would end at 1.12, so it moves up to 0.96 − 0.42 = 0.54.
  near(grown[0], "height", 0.42);
  near(grown[0], "y", 0.54);
  near(grown[1], "height", 0.42);
  // The grown box ends at 0.3 + 0.42 = 0.72, above the 0.96 limit, so its top stays where it was.
  near(grown[1], "y", 0.3);
  // Frame fit: at most 0.92 wide, inside the 4% margin.
  const auto fitted = args_of(design_fix::frame_fit_fix({wide.id.to_string()}, p));
  ASSERT_EQ(fitted.size(), 1u);
  // The box was 1.2 wide and began at −0.1. Cut to 0.92 and moved to 0.04 it ends at 0.96, and its
  // unchanged height of 0.3 puts the top at 0.96 − 0.3 = 0.66.
  near(fitted[0], "width", 0.92);
  near(fitted[0], "height", 0.3);
  near(fitted[0], "x", 0.04);
  near(fitted[0], "y", 0.66);
  // Below the face: a short caption's top at 0.74, a tall one's bottom at 0.96.
  const auto lowered = args_of(
      design_fix::caption_below_face_fix({high.id.to_string(), tall_caption.id.to_string()}, p));
  ASSERT_EQ(lowered.size(), 2u);
  // From 0.74 a box 0.3 tall would end at 1.04, so the bottom limit decides: 0.96 − 0.3 = 0.66.
  near(lowered[0], "y", 0.66);
  // Index 3 is tall_caption, now 0.1 tall: from 0.74 it ends at 0.84, inside the limit, so the top
  // is used as it is.
  Project short_caption = p;
  short_caption.timeline.clips[3].transform.height = 0.1f;
  near(args_of(design_fix::caption_below_face_fix({tall_caption.id.to_string()}, short_caption))
           .at(0),
       "y", 0.74);
  // Shadows on every clip named, but not on text that already has one.
  const auto shaded = args_of(design_fix::shadow_fix(
      {low.id.to_string(), shadowed.id.to_string(), block.id.to_string()}, p));
  // Three clips are named but two commands come back, one for each clip changed. The shape gets a
  // shadow too: only text that already has one is passed over.
  ASSERT_EQ(shaded.size(), 2u);
  EXPECT_EQ(shaded[0].at("clip_ids"), json::array({low.id.to_string()}));
  EXPECT_EQ(shaded[1].at("clip_ids"), json::array({block.id.to_string()}));
  // No preset with a size slider: nothing for an overlap.
  EXPECT_TRUE(design_fix::preset_size_fixes({low.id.to_string()}, p).empty());

  // The gathers.
  EXPECT_EQ(design_fix::find_clips(p, {high.id.to_string(), missing, low.id.to_string()}),
            (std::vector<const Clip*>{&p.timeline.clips[1], &p.timeline.clips[0]}));
  EXPECT_EQ(
      design_fix::clip_spans_of_ids(p.timeline.clips, {high.id.to_string(), low.id.to_string()}),
      (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 6 * s}, {0, 6 * s}}));
  Project grouped = p;
  qm_core::model::clip::ClipGroup group;
  group.id = qm_core::GroupId::random();
  // The members are the clips at 2 and 5, and they are listed in timeline order.
  grouped.timeline.clips[2].group = group;
  grouped.timeline.clips[5].group = group;
  EXPECT_EQ(design_fix::group_members(grouped, group),
            (std::vector<std::string>{wide.id.to_string(), block.id.to_string()}));
  DesignIssue a, b, other;
  a.rule = b.rule = "edge";
  // Differs from "edge" by one letter at the end, so a comparison by prefix would wrongly take it
  // in.
  other.rule = "edges";
  a.clip_ids = {"1", "2", "3", "4"};
  b.clip_ids = {"5", "6", "7"};
  a.detail = "first";
  b.detail = "second";
  const std::vector<DesignIssue> issues{a, other, b};
  // The pointers refer to elements of `issues`, not to copies, so the list has to stay alive and
  // unchanged for as long as they are used.
  const auto edge = design_fix::issues_of_rule(issues, "edge");
  EXPECT_EQ(edge, (std::vector<const DesignIssue*>{&issues[0], &issues[2]}));
  // Four ids and three make seven, of which the first six are kept.
  EXPECT_EQ(design_fix::rule_clip_ids(edge),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  // One text for each issue, in order. An issue without a detail gives an empty text, so positions
  // still match the list.
  EXPECT_EQ(design_fix::issue_texts(issues), (std::vector<std::string>{"first", "", "second"}));

  // After an edit only the touched clips' layout problems count.
  Clip out_left = title("Off the side"), out_right = title("Off the side");
  // One title runs from −0.6 to 0.2 and the other from 0.6 to 1.4. Both are off the frame, but
  // only the left one is named as touched, so the right one's issue must not appear.
  out_left.transform.x = -0.6f;
  out_right.transform.x = 0.6f;
  const Project off = laned({footage(), out_left, out_right});
  const auto touched = design_fix::check_touched(off, {out_left.id.to_string()});
  ASSERT_FALSE(touched.empty());
  for (const DesignIssue& i : touched)
    EXPECT_EQ(i.clip_ids, std::vector<std::string>{out_left.id.to_string()}) << i.rule;
  EXPECT_EQ(design_fix::issue_texts(touched).size(), touched.size());
  EXPECT_TRUE(design_fix::check_touched(off, {missing}).empty());
}

TEST(DesignFixes, AutoFixPolishesAsOneStepPerKeptPassAndSettlesNothingWhenClean) {
  qm_mcp::MemoryHost host(
      laned({footage(), title("Small", 60), title("Tiny", 20), texture(0, 2 * s, 0.7f)}));
  auto report = design_fix::auto_fix(host);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_LT(report->score_before, report->score_after);
  // Three things are broken on purpose, a small headline, tiny text and a loud texture, so at
  // least three fixes are due. The number isn't pinned, as one pass may lead to another.
  EXPECT_GE(report->fixes_applied, 3u);
  for (const char* rule : {"timid_headline", "text_too_small", "loud_texture"})
    EXPECT_NE(std::find(report->fixed_rules.begin(), report->fixed_rules.end(), rule),
              report->fixed_rules.end())
        << rule;
  host.with_project([&](Document& d) {
    EXPECT_FALSE(d.undo_steps().empty());
    // Several passes may each leave a step, so the label is checked on all of them and their
    // number is left open.
    for (const auto& step : d.undo_steps()) EXPECT_EQ(step.label, "Polish");
    return qm_mcp::Answer(json(nullptr));
  });

  // Nothing to fix: no pass, no step.
  qm_mcp::MemoryHost clean(laned({footage(), title("Ship it")}));
  auto calm = design_fix::auto_fix(clean);
  ASSERT_TRUE(calm.has_value());
  EXPECT_TRUE(calm->fixed_rules.empty());
  EXPECT_EQ(calm->fixes_applied, 0u);
  EXPECT_EQ(calm->score_before, calm->score_after);

  // A host without an open project: the error has to come back as a value, not as a crash or an
  // empty report.
  qm_mcp::MemoryHost none;
  EXPECT_FALSE(design_fix::auto_fix(none).has_value());
  // New layers that are gone: nothing to settle, no review.
  auto settled = design_fix::settle_new_clips(clean, {qm_core::ClipId::random().to_string()});
  ASSERT_TRUE(settled.has_value());
  EXPECT_TRUE(settled->empty());
}

// Walks one host through the steps a polishing run is made of: apply the commands, fold them into
// one undo step or roll them back, and take a copy to compare with. The checks build on each
// other, since each mark is a depth of the undo history left by the steps before.
TEST(ProjectSteps, MarksFoldsTakeBacksAndCopies) {
  namespace steps = qm_mcp::project_steps;
  const Clip words = title("Words");
  qm_mcp::MemoryHost host(laned({footage(), words}));
  const std::string id = words.id.to_string();
  // A clip_modify that sets the text colour of one clip. Aimed at a random id it reads well but
  // fails when applied, which is how the tests get a failing command.
  const auto restyle = [&](std::string_view colour, std::string target) {
    return *design_fix::command_from_json(
        "clip_modify", json{{"clip_ids", {std::move(target)}}, {"style", {{"color", colour}}}});
  };
  const std::vector<qm_core::commands::CommandCall> calls{
      restyle("#FF0000", id), restyle("#00FF00", qm_core::ClipId::random().to_string()),
      restyle("#0000FF", id)};
  // Read from the host at each call, so it shows the undo history as it is at that moment.
  const auto labels = [&] {
    std::vector<std::string> out;
    host.with_project([&](Document& d) {
      for (const auto& step : d.undo_steps()) out.push_back(step.label);
      return qm_mcp::Answer(json(nullptr));
    });
    return out;
  };
  const auto colour = [&] {
    auto copy = steps::open_project_copy(host);
    EXPECT_TRUE(copy.has_value());
    return std::get<TextContent>(*copy->timeline.find_clip(words.id)->content).color;
  };

  // A call that fails is skipped and not counted; each that applies is a step of its own.
  std::size_t mark = 99, applied = 0;
  ASSERT_TRUE(host.with_project(
      [&](Document& d) { return steps::step_apply_each_counted(d, calls, mark, applied); }));
  // The mark is the number of undo steps before the commands ran. Starting it at 99 shows that it
  // was really written.
  EXPECT_EQ(mark, 0u);
  EXPECT_EQ(applied, 2u);
  EXPECT_EQ(labels().size(), 2u);
  // Blue is the third command. Seeing it proves that the run went on after the second one failed.
  EXPECT_EQ(colour(), "#0000FF");

  // Kept: one "Polish"; folding again with nothing above the mark changes nothing.
  ASSERT_TRUE(host.with_project([&](Document& d) { return steps::step_squash_polish(d, mark); }));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Polish"}));
  ASSERT_TRUE(host.with_project(
      [&](Document& d) { return steps::step_squash_labelled(d, 1, "Build: x"); }));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Polish"}));

  // A copy stays as it was when the project changes after it.
  const auto before = steps::open_project_copy(host);
  ASSERT_TRUE(before.has_value());
  std::size_t top = 0;
  ASSERT_TRUE(host.with_project([&](Document& d) { return steps::step_read_mark(d, top); }));
  EXPECT_EQ(top, 1u);
  ASSERT_TRUE(host.with_project(
      [&](Document& d) { return steps::step_apply_each(d, std::span(calls).first(1)); }));
  EXPECT_EQ(colour(), "#FF0000");
  // The copy was taken while the words were blue, so it must still say so although the project
  // itself has just turned red.
  EXPECT_EQ(std::get<TextContent>(*before->timeline.find_clip(words.id)->content).color, "#0000FF");

  // Taken back to the mark, and not to be redone.
  ASSERT_TRUE(
      host.with_project([&](Document& d) { return steps::step_roll_back_to_mark(d, top); }));
  EXPECT_EQ(colour(), "#0000FF");
  host.with_project([&](Document& d) {
    // Rolling back drops the steps for good. If they stayed on the redo list, a redo would bring
    // back a pass that had been rejected.
    EXPECT_TRUE(d.redo_steps().empty());
    return qm_mcp::Answer(json(nullptr));
  });

  // A template's calls: one "Template" step and the ids it added; a failure leaves both as they
  // were.
  std::vector<std::string> added{"kept"};
  const auto add_text = *design_fix::command_from_json(
      "clip_add_text", json{{"text", "New"}, {"start", 0}, {"duration", 1'000'000}});
  // The first command applies and the second fails, so the added text must be taken out again for
  // the project to be as it was.
  const std::vector<qm_core::commands::CommandCall> failing{
      add_text, restyle("#123456", qm_core::ClipId::random().to_string())};
  const auto failed =
      host.with_project([&](Document& d) { return steps::step_apply_template(d, failing, added); });
  EXPECT_FALSE(failed.has_value());
  // The list still has what the caller put there: new ids are handed over only once the whole
  // template has gone in.
  EXPECT_EQ(added, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(labels().size(), 1u);
  ASSERT_TRUE(host.with_project([&](Document& d) {
    return steps::step_apply_template(d, std::span(failing).first(1), added);
  }));
  ASSERT_EQ(added.size(), 1u);
  // On success the list is replaced, not added to: "kept" is gone and only the new clip's id is
  // there.
  EXPECT_NE(added[0], "kept");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Polish", "Template"}));

  qm_mcp::MemoryHost none;
  EXPECT_FALSE(steps::open_project_copy(none).has_value());
  EXPECT_FALSE(steps::read_undo_mark(none).has_value());
  // The mark counts undo steps: "Polish" and "Template" make 2.
  EXPECT_EQ(*steps::read_undo_mark(host), 2u);
}

}  // namespace tools_design_fixes_test

namespace tools_design_fixes_test {

namespace fs = std::filesystem;

// A project whose look is two type families.
Project styled(std::string title_text, std::vector<std::string> fonts) {
  std::vector<Clip> clips{footage()};
  // The titles share one text and one size, so the fonts are what sets two looks apart.
  for (const auto& f : fonts) clips.push_back(title("x", 110, f));
  Project p = laned(std::move(clips));
  // The title is what a later note quotes to say which project is being repeated.
  p.metadata.title = std::move(title_text);
  return p;
}

TEST(DesignHistory, RepeatsOfARecentLookAndTheTwelveKept) {
  // The process id keeps runs at the same time apart. The folder is removed first because an
  // earlier run with the same id may have left one; it isn't created here, so the first recording
  // has to work without it.
  const fs::path dir = fs::temp_directory_path() / ("design-history-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "design-history.json";
  using qm_mcp::design_review::check_recent_designs;

  // Nothing recorded yet: no note; the first review records this one.
  const Project first = styled("First", {"Inter", "Lora"});
  EXPECT_FALSE(check_recent_designs(first, file).has_value());
  // Two of four texts shared: 0.5, a repeat; one shared: none.
  const auto note =
      check_recent_designs(styled("Second", {"Inter", "Lora", "Oswald", "Roboto"}), file);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->rule, "same_as_recent");
  EXPECT_EQ(note->severity, "medium");
  // The note names the earlier project by its title and lists only the shared parts. Oswald and
  // Roboto are new and aren't mentioned.
  EXPECT_EQ(note->detail, "It reuses \"First\"'s font Inter, font Lora.");
  EXPECT_FALSE(
      check_recent_designs(styled("Third", {"Inter", "Oswald2", "Mono"}), file).has_value());
  // A look with no signature is never recorded.
  const Project bare = laned({footage()});
  EXPECT_FALSE(check_recent_designs(bare, file).has_value());
  std::ifstream in(file);
  json history = json::parse(in);
  // Entries are keyed by project id. The project with footage alone has none, which leaves the
  // three styled ones.
  EXPECT_FALSE(history.contains(bare.id.to_string()));
  EXPECT_TRUE(history.contains(first.id.to_string()));
  EXPECT_EQ(history.size(), 3u);

  // Thirteen projects: twelve entries stay, the oldest goes.
  for (int i = 0; i < 12; ++i)
    (void)check_recent_designs(styled("P" + std::to_string(i), {"F" + std::to_string(i)}), file);
  // Opened again because the first stream has already been read to its end. Three looks were there
  // and the loop adds twelve more, so fifteen have been recorded and twelve remain.
  std::ifstream again(file);
  history = json::parse(again);
  EXPECT_EQ(history.size(), 12u);
  // A broken file reads as empty and is replaced by a valid one.
  {
    // The stream is a temporary, so it is closed at the end of the statement and the broken text
    // is on disk before the next check reads it.
    std::ofstream(file) << "{not json";
  }
  EXPECT_FALSE(check_recent_designs(first, file).has_value());
  std::ifstream mended(file);
  // Only the look just reviewed is there: the twelve earlier entries were lost with the broken
  // file and aren't recovered.
  EXPECT_EQ(json::parse(mended).size(), 1u);
  fs::remove_all(dir);
}

TEST(DesignBrief, EachFindingIsADefectOrASuggestionAndNamesOnlySavedDesigns) {
  // The severity is the same for each finding, so what sorts them into defects and suggestions is
  // the rule.
  const auto finding = [](std::string_view rule, std::vector<std::string> ids) {
    DesignIssue i;
    i.rule = rule;
    i.severity = "medium";
    i.clip_ids = std::move(ids);
    i.detail = std::string(rule);
    i.fix = "Fix it.";
    return i;
  };
  // From clip id to the words that say where its design is saved. "b" and "x" are left out on
  // purpose, to stand for clips with no saved design.
  const qm_mcp::review_brief::KeptDesigns kept{{"a", "catalogue item text.chrome"},
                                               {"c", "locked (prop_lock)"}};
  const std::vector<DesignIssue> findings{finding("even_pacing", {"b"}),
                                          finding("contrast", {"c", "b", "a"}),
                                          finding("no_music", {}), finding("text_cut", {"x"})};
  const json defects = qm_mcp::review_brief::defect_rows(findings, kept);
  const json suggestions = qm_mcp::review_brief::suggestion_rows(findings, kept);
  // Inside this test `s` is the list of suggestions and hides the microsecond constant of the same
  // name.
  std::vector<std::string> d, s;
  for (const json& row : defects) d.push_back(row.at("rule"));
  for (const json& row : suggestions) s.push_back(row.at("rule"));
  EXPECT_EQ(d, (std::vector<std::string>{"contrast", "text_cut"}));
  EXPECT_EQ(s, (std::vector<std::string>{"even_pacing", "no_music"}));
  // Saved designs in the finding's order; none saved, no "saved_design" at all.
  EXPECT_EQ(qm_mcp::review_brief::saved_designs_of({"c", "b", "a"}, kept),
            (std::vector<std::string>{"locked (prop_lock)", "catalogue item text.chrome"}));
  EXPECT_TRUE(qm_mcp::review_brief::saved_designs_of({"b", "x"}, kept).empty());
  // The finding names c, b and a. b has no saved design and drops out, and the rest keep that
  // order, not the order of the map.
  EXPECT_EQ(defects[0].at("saved_design"),
            json({"locked (prop_lock)", "catalogue item text.chrome"}));
  EXPECT_FALSE(defects[1].contains("saved_design"));
  EXPECT_FALSE(suggestions[0].contains("saved_design"));
}

TEST(DesignFixes, FaintWordsMixTowardWhiteOrBlackKeepingTheirAlpha) {
  EXPECT_EQ(design_fix::mixed_colour("#7C5CFF", true, 0.0), "#7C5CFF");
  // Halfway to white for each channel: 7C is 124, and (124 + 255) / 2 = 189.5 rounds to 190, BE;
  // 5C is 92 and gives 173.5, so 174, AE. FF is white already and stays.
  EXPECT_EQ(design_fix::mixed_colour("#7C5CFF", true, 0.5), "#BEAEFF");
  EXPECT_EQ(design_fix::mixed_colour("#7c5cff", false, 1.0), "#000000");
  EXPECT_EQ(design_fix::mixed_colour("#80808040", true, 1.0), "#FFFFFF40");
  // Refused in turn: no leading #, three digits, letters that aren't hex, nothing at all, and
  // seven digits, which is neither a colour nor a colour with alpha.
  for (const char* bad : {"7C5CFF", "#7C5", "#GG0000", "", "#7C5CFF4"})
    EXPECT_FALSE(design_fix::mixed_colour(bad, true, 0.5).has_value()) << bad;
}

// Under a brand, faint words take the first of the brand's colours that reads where they are
// (else the one that reads best), so lifting them never brings in a colour off the brand; without
// one, the least mix of their own colour toward white or black that reads.
TEST(DesignFixes, FaintWordsTakeABrandColourUnderABrand) {
  Project branded = project_with();
  branded.presentation.brand = qm_core::model::brand::Brand{};
  auto& brand = *branded.presentation.brand;
  brand.text = "#F4F4F4";
  // Written without the # and in lower case, to show that the brand's colours are brought to one
  // form before they are compared or handed out.
  brand.background = "0b1f3a";
  brand.primary = "#FF6B00";
  brand.accent = "#FFD60A";
  brand.secondary = "#ffffff";
  // The order is the order in which they are tried: text, background, primary, secondary, accent.
  // Black closes the list although no field set here names it.
  EXPECT_EQ(
      design_fix::brand_colours(branded),
      (std::vector<std::string>{"#F4F4F4", "#0B1F3A", "#FF6B00", "#FFFFFF", "#FFD60A", "#000000"}));
  EXPECT_TRUE(design_fix::brand_colours(project_with()).empty());

  // Stands in for the contrast measured on the picture: only the dark blue and black read well. It
  // compares beginnings because a colour may carry two alpha digits at its end.
  const auto dark_reads = [](std::string_view c) {
    return c.starts_with("#0B1F3A") || c.starts_with("#000000") ? 10.0 : 1.5;
  };
  // Both the dark blue and black read, and the dark blue comes earlier in the brand's list. With
  // the alpha 80 on the words, as below, the same colour is chosen and the 80 is put back on it.
  EXPECT_EQ(design_fix::readable_colour(branded, "#FFFFFF", dark_reads), "#0B1F3A");
  EXPECT_EQ(design_fix::readable_colour(branded, "#FFFFFF80", dark_reads), "#0B1F3A80");
  const auto none_reads = [](std::string_view c) { return c.starts_with("#FF6B00") ? 3.0 : 1.0; };
  EXPECT_EQ(design_fix::readable_colour(branded, "#FFFFFF", none_reads), "#FF6B00");

  // Looks at the red digits alone, which is enough for greys. Comparing them as text works because
  // in ASCII the digits sort before the capital letters, so "99" < "9A" < "FF".
  const auto dark_enough = [](std::string_view c) { return c.substr(1, 2) <= "99" ? 5.0 : 1.0; };
  // White is darkened only as far as needed: 0x99 is 153, which is 255 × 0.6, so a mix of 0.4
  // toward black is the first that passes.
  EXPECT_EQ(design_fix::readable_colour(project_with(), "#FFFFFF", dark_enough), "#999999");
  EXPECT_EQ(
      design_fix::readable_colour(project_with(), "#333333", [](std::string_view) { return 1.0; }),
      "#FFFFFF");
  // A colour name isn't a hex colour, so there is no answer, even though the brand has colours
  // that would read.
  EXPECT_EQ(design_fix::readable_colour(branded, "white", dark_reads), std::nullopt);
}

TEST(DesignBrief, WishesSetTasteAsideWholeWordsAndNotNegated) {
  DesignIssue pacing;
  pacing.rule = "even_pacing";
  pacing.severity = "low";
  DesignIssue music;
  music.rule = "no_music";
  music.severity = "medium";
  DesignIssue defect;
  defect.rule = "contrast";
  defect.severity = "high";
  const Project p = laned({footage()});
  struct Case {
    const char* brief;
    std::vector<std::string> set_aside;
  };
  // "not" and "shouldn't" cancel a wish even with a word in between, and "calmly" and "becalm"
  // aren't the word "calm". In "no music" the "no" belongs to the wish itself and doesn't cancel
  // it, nor does a "not" in front of it.
  const Case cases[] = {
      {"keep it calm", {"even_pacing"}},
      {"not calm at all", {}},
      {"it shouldn't feel calm", {}},
      {"calmly", {}},
      {"becalm", {}},
      {"no music please", {"no_music"}},
      {"not no music", {"no_music"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const auto split =
        qm_mcp::review_brief::classify(p, {pacing, music, defect}, std::string(c.brief));
    std::vector<std::string> aside;
    for (const json& e : split.set_aside) aside.push_back(e["rule"]);
    EXPECT_EQ(aside, c.set_aside) << c.brief;
    // Checked for each brief, so that a wish about taste can't carry the contrast issue out of the
    // review along with it.
    EXPECT_TRUE(std::any_of(split.kept.begin(), split.kept.end(), [](const auto& i) {
      return i.rule == "contrast";
    })) << "a defect is never set aside";
  }
  const auto split = qm_mcp::review_brief::classify(p, {music}, std::string("no music please"));
  ASSERT_EQ(split.set_aside.size(), 1u);
  // The reason quotes the words that were matched in the brief, so the reader can see what led to
  // the finding being set aside.
  EXPECT_EQ(split.set_aside[0]["why"], "the brief asks for no music (\"no music\")");

  // Grades by the weights of what is kept.
  const auto graded = [&](std::vector<std::string_view> severities) {
    std::vector<DesignIssue> issues;
    for (auto sev : severities) {
      // A copy of the contrast defect with another severity, so that only the weights differ
      // between the graded lists.
      DesignIssue i = defect;
      i.severity = sev;
      issues.push_back(i);
    }
    const json brief = qm_mcp::review_brief::compose(p, issues, std::nullopt);
    return std::pair{brief["score"].get<int>(), brief["grade"].get<std::string>()};
  };
  // High takes off 12, medium 6 and low 3. Six mediums and a high make 36 + 12 = 48, which leaves
  // 52, a D.
  EXPECT_EQ(graded({"medium", "medium", "medium", "medium", "medium", "medium", "high"}),
            (std::pair{52, std::string("D")}));
  // 12 + 12 + 3 = 27 leaves 73, a C. The two cases below lose 15 and 9, which gives 85, a B, and
  // 91, an A.
  EXPECT_EQ(graded({"high", "high", "low"}), (std::pair{73, std::string("C")}));
  EXPECT_EQ(graded({"high", "low"}), (std::pair{85, std::string("B")}));
  EXPECT_EQ(graded({"medium", "low"}), (std::pair{91, std::string("A")}));
  EXPECT_EQ(graded({}), (std::pair{100, std::string("A")}));
}

}  // namespace tools_design_fixes_test
