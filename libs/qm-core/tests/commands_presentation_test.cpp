// How recorded input shows (cursor, key chips, sounds, master mix) and the record of the project
// template that built the project.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/project/presentation_body.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_presentation_test {

using namespace qm_test::clips;
using qm_core::commands::CommandCall;
using qm_core::model::presentation::Cover;
using qm_core::model::presentation::CursorLook;
using qm_core::model::presentation::CursorStyle;
using qm_core::model::presentation::KeysStyle;
using qm_core::model::presentation::MixStyle;
using qm_core::model::presentation::Presentation;
using qm_core::model::presentation::SoundsStyle;
using qm_core::model::presentation::TemplateUse;
namespace ch = qm_core::edit::change;
namespace cp = qm_core::commands::project;
using cp::project_set_presentation::normalize_hex_colour;
using cp::project_set_presentation::ProjectSetPresentation;
using cp::project_set_template_use::ProjectSetTemplateUse;

const ch::PresentationChanged* only_entry(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1)
      << refusal(r) << (r ? " entries: " + std::to_string(r->size()) : "");
  if (!r || r->size() != 1) return nullptr;
  const auto* e = std::get_if<ch::PresentationChanged>(&r->front());
  EXPECT_NE(e, nullptr) << "not a presentation change";
  return e;
}

Presentation presented(const Result& r) {
  const auto* e = only_entry(r);
  return e ? *e->after : Presentation{};
}

Result set(const Project& p, ProjectSetPresentation args) {
  return CommandCall(std::move(args)).apply(p);
}

TemplateUse a_template() {
  TemplateUse t;
  t.id = "launch";
  t.version = 3;
  t.seed = std::numeric_limits<std::uint64_t>::max();
  t.brief = "A launch video";
  t.fill = nlohmann::json::parse(R"({"title": "Hi", "n": 1.0})");
  return t;
}

// A project whose presentation differs from the defaults in every part.
Project styled() {
  Project p = project({});
  p.presentation.cursor.size = 2;
  p.presentation.cursor.highlight_color = "#112233";
  p.presentation.keys.max_chips = 5;
  p.presentation.sounds.volume = 1.5f;
  p.presentation.mix.loudness = -14.0f;
  p.presentation.mix.peak = 0;
  p.presentation.cover = Cover{secs(2), {}};
  p.presentation.template_use = a_template();
  return p;
}

TEST(NormalizeHexColour, CanonicalFormOrTheTextAsGivenInTheReason) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: refused
  };
  const Case cases[] = {
      {"  ##e7226c ", "#E7226C"},
      {"0b0B0f", "#0B0B0F"},
      {"#ABCDEF", "#ABCDEF"},
      {"\t#123abc\n", "#123ABC"},
      {"#FFF", nullptr},
      {"", nullptr},
      {"  ", nullptr},
      {"#12345G", nullptr},
      {"#E7226C80", nullptr},
      {"# E7226C", nullptr},
      {"E7 226C", nullptr},
      {"#", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    auto got = normalize_hex_colour(c.text);
    if (c.want) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().as<qm_core::edit::error::Invalid>(), nullptr);
      EXPECT_EQ(got.error().message(), std::string(c.text) + " isn't a colour like #0B0B0F");
    }
  }
}

TEST(ProjectSetPresentation, CursorNumbersAreHeldAndItsColourCanonical) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float size, opacity, hide_after, glide;
    float want_size, want_opacity, want_hide_after, want_glide;
  };
  const Case cases[] = {
      {10, 2, 100, 9, 5, 1, 30, 5},      {0, -1, 0, 0, 0.25f, 0, 0.2f, 0.2f},
      {1, 0.5f, 3, nan, 1, 0.5f, 3, 1},  {1, 0.5f, 3, inf, 1, 0.5f, 3, 1},
      {1, 0.5f, 3, -inf, 1, 0.5f, 3, 1}, {-inf, -inf, inf, 2.5f, 0.25f, 0, 30, 2.5f},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.size << " " << c.opacity << " " << c.hide_after << " " << c.glide);
    CursorStyle cursor;
    cursor.highlight_color = " ##e7226c ";
    cursor.look = CursorLook::ring;
    cursor.size = c.size;
    cursor.highlight_opacity = c.opacity;
    cursor.hide_after = c.hide_after;
    cursor.loop_glide = c.glide;
    const Presentation after = presented(set(p, {.cursor = cursor}));
    EXPECT_EQ(after.cursor.highlight_color, "#E7226C");
    EXPECT_EQ(after.cursor.look, CursorLook::ring);
    EXPECT_EQ(after.cursor.size, c.want_size);
    EXPECT_EQ(after.cursor.highlight_opacity, c.want_opacity);
    EXPECT_EQ(after.cursor.hide_after, c.want_hide_after);
    EXPECT_EQ(after.cursor.loop_glide, c.want_glide);
  }
}

TEST(ProjectSetPresentation, KeysNumbersAreHeld) {
  struct Case {
    KeysStyle given, want;
  };
  KeysStyle low;
  low.size = 0;
  low.hold = 0;
  low.background_opacity = -0.5f;
  low.font_size = 1;
  low.radius = -3;
  low.max_chips = 0;
  low.x = -7;  // taken as given
  KeysStyle low_want = low;
  low_want.size = 0.25f;
  low_want.hold = 0.2f;
  low_want.background_opacity = 0;
  low_want.font_size = 6;
  low_want.radius = 0;
  low_want.max_chips = 1;
  KeysStyle high;
  high.size = 9;
  high.hold = 11;
  high.background_opacity = 3;
  high.font_size = 500;
  high.radius = 101;
  high.max_chips = 12;
  high.y = 42;
  KeysStyle high_want = high;
  high_want.size = 4;
  high_want.hold = 10;
  high_want.background_opacity = 1;
  high_want.font_size = 200;
  high_want.radius = 100;
  high_want.max_chips = 8;
  KeysStyle edge;
  edge.max_chips = 255;
  edge.text_color = "#abcdef";
  edge.background = "123456";
  KeysStyle edge_want = edge;
  edge_want.max_chips = 8;
  edge_want.text_color = "#ABCDEF";
  edge_want.background = "#123456";
  const Case cases[] = {{low, low_want}, {high, high_want}, {edge, edge_want}};
  const Project p = project({});
  for (const Case& c : cases) {
    const Presentation after = presented(set(p, {.keys = c.given}));
    EXPECT_TRUE(after.keys == c.want) << qm_core::rec::to_text(after.keys);
    EXPECT_TRUE(after.cursor == p.presentation.cursor);
  }
}

TEST(ProjectSetPresentation, SoundsAndTheMixAreHeldWithinTheirRanges) {
  const Project p = project({});
  SoundsStyle loud;
  loud.volume = 7;
  loud.click_sound = "tick";
  Presentation after = presented(set(p, {.sounds = loud}));
  EXPECT_EQ(after.sounds.volume, 2);
  EXPECT_EQ(after.sounds.click_sound, "tick");
  loud.volume = -1;
  EXPECT_EQ(presented(set(p, {.sounds = loud})).sounds.volume, 0);

  // A target or ceiling past its range is held to the nearest bound; one that is not a number
  // is refused whole.
  struct Held {
    MixStyle mix;
    std::optional<float> loudness;
    float peak;
  };
  for (const auto& [mix, loudness, peak] :
       {Held{MixStyle{1e9f, -1.0f, true}, -5.0f, -1.0f},
        Held{MixStyle{-60.0f, 3.0f, true}, -40.0f, 0.0f},
        Held{MixStyle{-14.0f, 20.0f, true}, -14.0f, 0.0f},
        Held{MixStyle{std::nullopt, -20.0f, true}, std::nullopt, -12.0f}}) {
    const Presentation held = presented(set(p, {.mix = mix}));
    EXPECT_EQ(held.mix.loudness, loudness);
    EXPECT_EQ(held.mix.peak, peak);
  }
  for (const auto& [mix, text] :
       {std::pair{MixStyle{std::nanf(""), -1.0f, true}, "mix.loudness must be -40–-5 (got NaN)"},
        std::pair{MixStyle{-14.0f, std::nanf(""), true}, "mix.peak must be -12–0 (got NaN)"}}) {
    const Result r = set(p, {.mix = mix});
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), text);
  }
  after = presented(set(p, {.mix = MixStyle{-40.0f, 0.0f, false}}));
  EXPECT_EQ(after.mix.loudness, std::optional<float>(-40.0f));
  EXPECT_EQ(after.mix.peak, 0);
  EXPECT_FALSE(after.mix.limit);
  after = presented(set(p, {.mix = MixStyle{-5.0f, -12.0f, true}}));
  EXPECT_EQ(after.mix.loudness, std::optional<float>(-5.0f));
  EXPECT_EQ(after.mix.peak, -12);

  // No loudness keeps it unset, also over a project that had one: the part is replaced whole.
  Project leveled = project({});
  leveled.presentation.mix.loudness = -14.0f;
  after = presented(set(leveled, {.mix = MixStyle{std::nullopt, -1.0f, true}}));
  EXPECT_EQ(after.mix.loudness, std::nullopt);
  EXPECT_EQ(after.mix.peak, -1);
}

TEST(ProjectSetPresentation, OnlyTheGivenPartsChange) {
  const Project p = styled();
  SoundsStyle quiet;
  quiet.volume = 0.1f;
  const Result r = set(p, {.sounds = quiet});
  const auto* e = only_entry(r);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(*e->before == p.presentation);
  Presentation want = p.presentation;
  want.sounds = quiet;
  EXPECT_TRUE(*e->after == want);

  // A given part takes its record's defaults for what it leaves out.
  const Presentation after = presented(set(p, {.cursor = CursorStyle{}}));
  EXPECT_TRUE(after.cursor == CursorStyle{});
  EXPECT_TRUE(after.keys == p.presentation.keys);
  EXPECT_TRUE(after.mix == p.presentation.mix);
}

TEST(ProjectSetPresentation, NothingToChangeGivesNoEntry) {
  const Project p = styled();
  const Presentation& now = p.presentation;
  const struct {
    const char* name;
    ProjectSetPresentation args;
  } cases[] = {
      {"nothing given", {}},
      {"all as they are", {now.cursor, now.keys, now.sounds, now.mix}},
      {"held to what it is", {.mix = MixStyle{-14.0f, 5.0f, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = set(p, c.args);
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_TRUE(r->empty());
  }
  // A colour spelled another way is stored canonically, so it is no change either.
  CursorStyle cursor = now.cursor;
  cursor.highlight_color = " 112233";
  const Result r = set(p, {.cursor = cursor});
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_TRUE(r->empty());
}

TEST(ProjectSetPresentation, AColourThatIsNotOneRefusesTheWholeCommandInOrder) {
  CursorStyle bad_cursor;
  bad_cursor.highlight_color = "#FFF";
  KeysStyle bad_text;
  bad_text.text_color = "white";
  bad_text.background = "#12";
  KeysStyle bad_background;
  bad_background.background = " #GG0000 ";
  const struct {
    ProjectSetPresentation args;
    const char* reason;
  } cases[] = {
      {{.cursor = bad_cursor}, "#FFF isn't a colour like #0B0B0F"},
      {{.cursor = bad_cursor, .keys = bad_text}, "#FFF isn't a colour like #0B0B0F"},
      {{.keys = bad_text}, "white isn't a colour like #0B0B0F"},
      {{.keys = bad_background, .sounds = SoundsStyle{}}, " #GG0000  isn't a colour like #0B0B0F"},
  };
  const Project p = project({});
  for (const auto& c : cases) {
    const Result r = set(p, c.args);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().as<qm_core::edit::error::Invalid>(), nullptr);
    EXPECT_EQ(refusal(r), c.reason);
  }
}

TEST(ProjectSetPresentation, ReadFromJsonTheMissingFieldsTakeDefaults) {
  auto call = CommandCall::from_value(nlohmann::json::parse(
      R"({"command": "project_set_presentation",
          "args": {"keys": {"max_chips": 0, "background": "#0b0b0f"}, "mix": {"peak": -30}}})"));
  ASSERT_TRUE(call) << call.error().message;
  const Project p = styled();
  const Presentation after = presented(call->apply(p));
  KeysStyle keys;
  keys.max_chips = 1;
  keys.background = "#0B0B0F";
  EXPECT_TRUE(after.keys == keys);
  EXPECT_EQ(after.mix.loudness, std::nullopt);
  EXPECT_EQ(after.mix.peak, -12);
  EXPECT_TRUE(after.cursor == p.presentation.cursor);
  EXPECT_TRUE(after.sounds == p.presentation.sounds);
}

TEST(ProjectSetTemplateUse, SetsOrClearsTheRecordAndAlwaysAnswersOneEntry) {
  const Project plain = project({});
  const Project built = styled();
  const struct {
    const char* name;
    const Project& start;
    std::optional<TemplateUse> given;
  } cases[] = {
      {"set on a plain project", plain, a_template()},
      {"clear on a plain project", plain, std::nullopt},
      {"clear", built, std::nullopt},
      {"the same again", built, a_template()},
      {"replaced", built, TemplateUse{"other", 1, 0, "", nlohmann::json(nullptr)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = CommandCall(ProjectSetTemplateUse{c.given}).apply(c.start);
    const auto* e = only_entry(r);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(*e->before == c.start.presentation);
    Presentation want = c.start.presentation;
    want.template_use = c.given;
    EXPECT_TRUE(*e->after == want);
  }
}

TEST(ProjectSetTemplateUse, AnArgumentWithoutTemplateClearsIt) {
  auto call = CommandCall::from_value(
      nlohmann::json::parse(R"({"command": "project_set_template_use", "args": {}})"));
  ASSERT_TRUE(call) << call.error().message;
  const Project p = styled();
  const Presentation after = presented(call->apply(p));
  EXPECT_EQ(after.template_use, std::nullopt);
  EXPECT_TRUE(after.cover == p.presentation.cover);
  EXPECT_TRUE(after.mix == p.presentation.mix);

  auto full = CommandCall::from_value(nlohmann::json::parse(
      R"({"command": "project_set_template_use",
          "args": {"template": {"id": "launch", "version": 3, "seed": 18446744073709551615,
                                "brief": "A launch video", "fill": {"title": "Hi", "n": 1.0}}}})"));
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(presented(full->apply(project({}))).template_use, a_template());
}

const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  static const std::vector<qm_test::round_trip::Row> all = {
      {"presentation_cursor_keys", [] { return project({}); },
       [] {
         CursorStyle cursor;
         cursor.size = 9;
         KeysStyle keys;
         keys.max_chips = 0;
         return std::vector{command(CommandCall(ProjectSetPresentation{cursor, keys, {}, {}}))};
       }},
      {"presentation_mix", styled,
       [] {
         return std::vector{
             command(CommandCall(ProjectSetPresentation{.mix = MixStyle{-60.0f, 3.0f, false}}))};
       }},
      {"template_use_set", [] { return project({}); },
       [] { return std::vector{command(CommandCall(ProjectSetTemplateUse{a_template()}))}; }},
      {"template_use_clear", styled,
       [] { return std::vector{command(CommandCall(ProjectSetTemplateUse{}))}; }},
  };
  return all;
}

QM_ROUND_TRIP_ROWS(Presentation, rows);

}  // namespace commands_presentation_test
