// The words and style of a text clip keep one set of rules on every road: clip_add_text,
// clip_modify's style and content, and the validator reading a project written elsewhere.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "commands/clip/properties.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/model/clip/text_checks.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_text_checks_test {

using namespace qm_test::clips;
namespace model = qm_core::model;
namespace rec = qm_core::rec;
using json = nlohmann::json;
using model::clip::TextContent;
using qm_core::commands::clip::clip_add_content::ClipAddText;
using qm_core::commands::clip::clip_modify::ClipModify;

// Each value here passes the rules, so a refusal in a test comes from the one value that test
// changes. The size sits well inside 0 to 2000 and the weight inside 100–900.
TextContent sound_text() {
  TextContent t;
  t.text = "Hello";
  t.size = 96;
  t.weight = 700;
  t.color = "#FFFFFF";
  return t;
}

// The number n serves both as the id and as the lane index. Clips built here share the span 0 to 2
// s, so giving two of them different numbers keeps them from overlapping on one lane.
Clip text_clip(int n, TextContent t) {
  Clip c = clip(n, TrackKind::Titles, 0, 2, ClipKind::Title, static_cast<std::uint16_t>(n));
  c.content = model::clip::ClipContent(std::move(t));
  return c;
}

// Aims at clip 1 only. A test that wants another clip has to replace clip_ids on the returned
// command before it runs it. Each key of the JSON object becomes one entry of the style map.
ClipModify styled(json style) {
  ClipModify m;
  m.clip_ids = {cid(1)};
  m.style.emplace();
  for (auto& [k, v] : style.items()) (*m.style)[k] = rec::JsonValue(v);
  return m;
}

// One bad value in the two forms the commands take, with the single refusal text expected from
// both. A row whose add and style differ in value would compare two unrelated refusals.
struct BadValue {
  const char* name;
  std::function<void(ClipAddText&)> add;  // the same value given to clip_add_text
  json style;                             // and as clip_modify's style
  std::string refused;
};

// The table is static, so it is built on the first call and the returned reference stays valid
// afterwards. The refusal texts quote the value as it prints: 1e9 fits a float exactly, which is
// why the float given to the adding command and the double in the style both read 1000000000.
const std::vector<BadValue>& bad_values() {
  static const std::vector<BadValue> cases = {
      {"a colour that is no colour",
       [](ClipAddText& a) { a.color = "banana"; },
       {{"color", "banana"}},
       "banana isn't a colour like #FF5A36"},
      {"eight digits",
       [](ClipAddText& a) { a.color = "#FF5A3680"; },
       {{"color", "#FF5A3680"}},
       "#FF5A3680 isn't a colour like #FF5A36"},
      {"empty text", [](ClipAddText& a) { a.text = " "; }, {{"text", " "}}, "text can't be empty"},
      {"negative size",
       [](ClipAddText& a) { a.size = -50; },
       {{"size", -50}},
       "size must be a finite number above 0 (got -50)"},
      {"zero size",
       [](ClipAddText& a) { a.size = 0; },
       {{"size", 0}},
       "size must be a finite number above 0 (got 0)"},
      {"weight 0",
       [](ClipAddText& a) { a.weight = 0; },
       {{"weight", 0}},
       "weight must be 100–900 (got 0)"},
      {"weight 901",
       [](ClipAddText& a) { a.weight = 901; },
       {{"weight", 901}},
       "weight must be 100–900 (got 901)"},
      {"a size past what draws",
       [](ClipAddText& a) { a.size = 1e9f; },
       {{"size", 1e9}},
       "size must be at most 2000 (got 1000000000)"},
  };
  return cases;
}

TEST(TextChecks, ClipModifyRefusesWhatClipAddTextRefuses) {
  const Project p = project({text_clip(1, sound_text())});
  for (const BadValue& c : bad_values()) {
    SCOPED_TRACE(c.name);
    ClipAddText add;
    add.text = "Hello";
    c.add(add);
    EXPECT_EQ(refusal(run(p, add)), c.refused);
    EXPECT_EQ(refusal(run(p, styled(c.style))), c.refused);

    // A whole new content carrying the value is held to the same rules.
    auto content = rec::to_tree(model::clip::ClipContent(sound_text()));
    // Style keys are also the field names at the top of the content tree, so writing them there
    // overwrites the sound values. Reading the tree back must accept the bad value, because the
    // refusal is expected later, from running the command.
    for (auto& [k, v] : c.style.items()) content[k] = v;
    ClipModify replace;
    replace.clip_ids = {cid(1)};
    replace.content = rec::from_tree<model::clip::ClipContent>(std::move(content)).value();
    EXPECT_EQ(refusal(run(p, replace)), c.refused);
  }
}

TEST(TextChecks, SoundValuesAndCountersPass) {
  TextContent counter = sound_text();
  // Empty text is refused on an ordinary title, so this clip passes only because of the Counter
  // effect set on the next line.
  counter.text.clear();
  counter.effect = model::clip::TextEffect(model::clip::text_effect::Counter{});
  const Project p = project({text_clip(1, sound_text()), text_clip(2, counter)});

  // Each value tests the tolerant side of a rule: a colour with spaces around it, small letters
  // and no hash, a size under 1 but above 0, and the lowest weight allowed. The colour is stored
  // as #FF5A36.
  const Result r = run(p, styled({{"color", " ff5a36 "}, {"size", 0.5}, {"weight", 100}}));
  ASSERT_TRUE(r) << refusal(r);
  const Clip after = changed(r->front()).after;
  const auto& t = std::get<TextContent>(*after.content);
  EXPECT_EQ(t.color, "#FF5A36") << "the colour is normalised as clip_add_text does";
  EXPECT_EQ(t.weight, 100);

  // 900 is the upper end of the weight range and is still allowed. The target has to be changed to
  // clip 2, since the helper aims at clip 1.
  ClipModify restyle_counter = styled({{"weight", 900}});
  restyle_counter.clip_ids = {cid(2)};
  EXPECT_TRUE(run(p, restyle_counter)) << "a counter draws its own digits";
  EXPECT_TRUE(run(p, styled({{"color", ""}}))) << "no colour at all is allowed";

  // The main text is empty, yet the command passes because a span carries words. Compare the row
  // with a blank text and no spans, which is refused.
  ClipAddText spans_only;
  spans_only.text = "";
  spans_only.spans.push_back({});
  spans_only.spans.back().text = "Hi";
  EXPECT_TRUE(run(p, spans_only));
}

TEST(TextChecks, ARestyleKeepsASeeThroughColourTheClipHolds) {
  TextContent see_through = sound_text();
  // Eight digits are refused when given to a command, so the clip is built with this colour
  // directly, as if it had been stored earlier.
  see_through.color = "#FFFFFFAA";
  const Project p = project({text_clip(1, see_through), text_clip(2, sound_text())});

  // Another font or size leaves the stored colour as it is.
  const Result r = run(p, styled({{"font", "Inter"}, {"size", 0.4}}));
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(std::get<TextContent>(*changed(r->front()).after.content).color, "#FFFFFFAA");
  // A colour given anew keeps the adding command's rule, also on a clip that holds one like it.
  EXPECT_EQ(refusal(run(p, styled({{"color", "#FFFFFF80"}}))),
            "#FFFFFF80 isn't a colour like #FF5A36");
  ClipModify onto_plain = styled({{"color", "#FFFFFFAA"}});
  // Clip 2 holds plain white, and the exact colour stored on clip 1 is refused for it. What is
  // tolerated is leaving a stored colour alone, not the value itself.
  onto_plain.clip_ids = {cid(2)};
  EXPECT_EQ(refusal(run(p, onto_plain)), "#FFFFFFAA isn't a colour like #FF5A36");
  // The other rules still hold while the colour is kept.
  EXPECT_EQ(refusal(run(p, styled({{"weight", 0}}))), "weight must be 100–900 (got 0)");
  // The limit is 2000, so 2400 is refused even though the 0.4 above passed on the same clip.
  EXPECT_EQ(refusal(run(p, styled({{"size", 2400}}))), "size must be at most 2000 (got 2400)");
}

TEST(TextChecks, ValidateReportsEveryBadValueReadFromAFile) {
  // Breaks four rules at once, to show that validation goes on after the first problem instead of
  // stopping there.
  TextContent bad;  // as another program might write it
  bad.text = "  ";
  bad.color = "banana";
  bad.size = -50;
  bad.weight = 0;
  // Writing the project to text and reading it back must succeed with the bad values still in it.
  // Reading doesn't enforce these rules; the validator does.
  const Project written = project({text_clip(1, sound_text()), text_clip(2, bad)});
  const auto read = rec::from_text<Project>(rec::to_text(written));
  ASSERT_TRUE(read) << read.error().message;

  const auto report = model::project::validate(*read);
  EXPECT_FALSE(report.valid);
  // The whole list is compared, so the order of the errors counts and clip 1 must not appear in
  // it. The colour message differs from the commands' one: it also names the eight-digit form,
  // which a stored project may hold.
  const std::string clip = "clip " + cid(2).to_string() + ": ";
  EXPECT_EQ(report.errors, (std::vector<std::string>{
                               clip + "banana isn't a colour like #FF5A36 or #FF5A3680",
                               clip + "size must be a finite number above 0 (got -50)",
                               clip + "text can't be empty",
                               clip + "weight must be 100–900 (got 0)",
                           }));
  EXPECT_TRUE(model::project::validate(project({text_clip(1, sound_text())})).valid);
  // Recipes store see-through text colours: a file holding one is valid.
  TextContent see_through = sound_text();
  see_through.color = "#FFFFFF99";
  EXPECT_TRUE(model::project::validate(project({text_clip(1, see_through)})).valid);
}

}  // namespace commands_text_checks_test
