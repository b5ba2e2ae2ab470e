// Project-wide settings: the canvas colour and backdrop, motion blur, safe zone, brand (with the
// restyle of what is built), cover, watermark, notes, and the lane repair.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/project/notes_body.hpp"
#include "commands/project/project_set_brand_body.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/project/project_repair.hpp"
#include "qm/core/commands/project/project_set_backdrop.hpp"
#include "qm/core/commands/project/project_set_background.hpp"
#include "qm/core/commands/project/project_set_motion_blur.hpp"
#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_project_settings_test {

using namespace qm_test::clips;
using qm_core::NoteId;
using qm_core::commands::CommandCall;
using qm_core::model::brand::Brand;
using qm_core::model::brand::SafeZone;
using qm_core::model::clip::ClipContent;
using qm_core::model::clip::CodeContent;
using qm_core::model::clip::GeneratorContent;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using qm_core::model::presentation::Cover;
using qm_core::model::presentation::MotionBlur;
using qm_core::model::presentation::NoteAuthor;
using qm_core::model::presentation::Presentation;
using qm_core::model::presentation::ProjectNote;
using qm_core::model::project::Backdrop;
using qm_core::model::watermark::Watermark;
using qm_core::model::watermark::WatermarkSource;
namespace ch = qm_core::edit::change;
namespace cp = qm_core::commands::project;
using cp::project_notes::ProjectNoteAdd;
using cp::project_notes::ProjectNoteEdit;
using cp::project_notes::ProjectNoteRemove;
using cp::project_repair::ProjectRepair;
using cp::project_set_backdrop::ProjectSetBackdrop;
using cp::project_set_background::ProjectSetBackground;
using cp::project_set_brand::ProjectSetBrand;
using cp::project_set_brand::ProjectSetCover;
using cp::project_set_brand::ProjectSetSafeZone;
using cp::project_set_brand::ProjectSetWatermark;
using cp::project_set_motion_blur::ProjectSetMotionBlur;

// The presentation after the one entry a setter answers.
Presentation presented(const Result& r) {
  // The expectation is not fatal, so the helper goes on after a failure and needs its own guard
  // before it reads the list.
  EXPECT_TRUE(r && r->size() == 1)
      << refusal(r) << (r ? " entries: " + std::to_string(r->size()) : "");
  // A refusal or an empty list has no front entry to read. A list of two or more still goes on
  // with its first entry, since the test has already failed above.
  if (!r || r->empty()) return {};
  // get_if gives null for another kind of change, so a wrong entry is reported as a test failure
  // instead of throwing out of the helper.
  const auto* e = std::get_if<ch::PresentationChanged>(&r->front());
  EXPECT_NE(e, nullptr) << "not a presentation change";
  return e ? *e->after : Presentation{};
}

// A refusal is not "unchanged": the result must hold a value and its list must be empty. Tests
// that expect a no-op therefore fail when the command is refused.
bool unchanged(const Result& r) { return r && r->empty(); }

// The id comes from n, so two calls with the same n give notes with the same id. The remove test
// uses this to build a list with a repeated id.
ProjectNote note(int n, std::string text, NoteAuthor by = NoteAuthor::person) {
  return ProjectNote{id_of<NoteId>(n), std::move(text), by};
}

// Writes the list straight into the project without the add command, so a test can start from
// states such as two notes sharing an id.
Project with_notes(std::vector<ProjectNote> notes) {
  Project p = project({});
  p.presentation.notes = std::move(notes);
  return p;
}

// Repeats whole byte sequences, not single chars. "é" takes two bytes in UTF-8, so 600 repeats
// make 1200 bytes but 600 characters, which tells a character limit from a byte limit.
std::string repeated(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// ---- notes

TEST(ProjectNotes, TextIsTrimmedAndLimitedToSixHundredCharacters) {
  // A row fills either `stored` or `refused`; a non-empty `refused` decides which of the two the
  // loop expects.
  struct Case {
    const char* name;
    std::string text;
    std::string stored;  // "" when refused
    std::string refused;
  };
  const std::string too_long = "keep a note under 600 characters (one fact or decision each)";
  // The rows sit on both sides of the limit: 600 passes and 601 is refused. Trimming must come
  // before counting, because 600 letters with two spaces on each side are 604 characters and still
  // pass. U+00A0 and U+3000 are trimmed too, so a check for ASCII spaces alone would fail here.
  const Case cases[] = {
      {"spaces around", "  keep it under a minute \t", "keep it under a minute", ""},
      {"no-break and ideographic spaces around", "\u00A0short\u3000", "short", ""},
      {"only spaces", "   \t ", "", "a note can't be empty"},
      {"empty", "", "", "a note can't be empty"},
      {"600 letters", std::string(600, 'a'), std::string(600, 'a'), ""},
      {"601 letters", std::string(601, 'a'), "", too_long},
      {"600 letters with spaces around", "  " + std::string(600, 'a') + "  ", std::string(600, 'a'),
       ""},
      {"600 two-byte letters", repeated("é", 600), repeated("é", 600), ""},
      {"601 two-byte letters", repeated("é", 601), "", too_long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = cp::note_text(c.text);
    // One comparison serves both outcomes: the result gives its text or its error message, and the
    // row gives the column that matches. A refusal where text was expected shows its message in
    // the failure output.
    EXPECT_EQ(text ? *text : text.error().message(), c.refused.empty() ? c.stored : c.refused);

    // The add and edit commands refuse and store the same way.
    const Project p = with_notes({note(1, "old words")});
    // The new note is written as the AI while the old one belongs to a person, so a command that
    // ignored the given author would be noticed.
    const auto added = cp::project_notes::run(p, ProjectNoteAdd{c.text, NoteAuthor::ai});
    const auto edited = cp::project_notes::run(p, ProjectNoteEdit{id_of<NoteId>(1), c.text});
    if (!c.refused.empty()) {
      EXPECT_EQ(refusal(added), c.refused);
      EXPECT_EQ(refusal(edited), c.refused);
      // Refused rows stop here, because presented() below would report the missing entry as a
      // failure.
      continue;
    }
    const auto add_notes = presented(added).notes;
    // Fatal, since the lines below index the second note. The new note has to come after the old
    // one, which stays as it was.
    ASSERT_EQ(add_notes.size(), 2u);
    EXPECT_EQ(add_notes[0], p.presentation.notes[0]);
    EXPECT_EQ(add_notes[1].text, c.stored);
    EXPECT_EQ(add_notes[1].by, NoteAuthor::ai);
    // The command makes the id itself, so its value can't be predicted; the test only asks that it
    // differs from the default id.
    EXPECT_FALSE(add_notes[1].id == NoteId{});
    // An edit replaces the text and nothing else: id 1 and the person as author must survive.
    EXPECT_EQ(presented(edited).notes, std::vector{note(1, c.stored)});
  }
}

TEST(ProjectNoteAdd, DuplicatesIgnoringAsciiCaseAddNothingEvenAtTheLimit) {
  // The surrounding spaces and the letter case both differ, so the new text must be trimmed and
  // folded before it is compared with the stored notes.
  EXPECT_TRUE(unchanged(cp::project_notes::run(with_notes({note(1, "Audience: Developers")}),
                                               ProjectNoteAdd{" audience: DEVELOPERS "})));
  // Only ASCII letters fold: other characters must match exactly.
  const auto accented =
      cp::project_notes::run(with_notes({note(1, "café")}), ProjectNoteAdd{"CAFÉ"});
  // "CAF" folds to "caf", but É and é are outside ASCII and stay different, so the second note is
  // added.
  EXPECT_EQ(presented(accented).notes.size(), 2u);

  // Fills the project to its limit with "fact 0" to "fact 59". The duplicate check has to run
  // before the limit check: "FACT 7" matches a stored note and gives an empty list, while a text
  // that is new is refused.
  std::vector<ProjectNote> sixty;
  for (int i = 0; i < 60; ++i) sixty.push_back(note(i, "fact " + std::to_string(i)));
  const Project full = with_notes(sixty);
  EXPECT_TRUE(unchanged(cp::project_notes::run(full, ProjectNoteAdd{"FACT 7"})));
  EXPECT_EQ(refusal(cp::project_notes::run(full, ProjectNoteAdd{"a new fact"})),
            "a project keeps up to 60 notes; remove or merge some first");
  // With 59 notes left, the next one lands exactly on 60, which is still allowed.
  sixty.pop_back();
  EXPECT_EQ(presented(cp::project_notes::run(with_notes(sixty), ProjectNoteAdd{"a new fact"}))
                .notes.size(),
            60u);
}

TEST(ProjectNoteEdit, KeepsIdAuthorAndOrderAndRefusesUnknownIds) {
  // The note in the middle is the one edited and the only one by the AI, so a lost author or a
  // changed order would show.
  const Project p = with_notes({note(1, "one"), note(2, "two", NoteAuthor::ai), note(3, "three")});
  EXPECT_EQ(presented(cp::project_notes::run(p, ProjectNoteEdit{id_of<NoteId>(2), " 2 "})).notes,
            (std::vector{note(1, "one"), note(2, "2", NoteAuthor::ai), note(3, "three")}));
  // "two " equals the stored text once trimmed, so the comparison for "no change" must use the
  // trimmed text.
  EXPECT_TRUE(unchanged(cp::project_notes::run(p, ProjectNoteEdit{id_of<NoteId>(2), "two "})));
  EXPECT_EQ(refusal(cp::project_notes::run(p, ProjectNoteEdit{id_of<NoteId>(9), "x"})),
            "no note with that id");
  // The text is checked before the id is looked up.
  EXPECT_EQ(refusal(cp::project_notes::run(p, ProjectNoteEdit{id_of<NoteId>(9), " "})),
            "a note can't be empty");
}

TEST(ProjectNoteRemove, RemovesEveryNoteWithTheIdAndRefusesAMissingOne) {
  // Id 1 is in the list twice, with another note between. Both must go in one command, and the
  // rest keep their order.
  const Project p =
      with_notes({note(1, "one"), note(2, "two"), note(1, "again"), note(3, "three")});
  EXPECT_EQ(presented(cp::project_notes::run(p, ProjectNoteRemove{id_of<NoteId>(1)})).notes,
            (std::vector{note(2, "two"), note(3, "three")}));
  EXPECT_EQ(refusal(cp::project_notes::run(p, ProjectNoteRemove{id_of<NoteId>(9)})),
            "no note with that id");
  EXPECT_EQ(refusal(cp::project_notes::run(project({}), ProjectNoteRemove{id_of<NoteId>(1)})),
            "no note with that id");
}

TEST(ProjectNotes, SettingTheListTheProjectHasChangesNothing) {
  const Project p = with_notes({note(1, "one")});
  // notes_change compares whole lists and answers no entry for an equal one, so callers can pass
  // the list they computed without checking it first.
  EXPECT_TRUE(cp::notes_change(p, p.presentation.notes).empty());
  // Going from one note to none is a real change, so an empty list must not be taken for "nothing
  // given".
  EXPECT_EQ(cp::notes_change(p, {}).size(), 1u);
}

// ---- motion blur and safe zone

TEST(ProjectSetMotionBlur, OnlyGivenFieldsChangeAndTheShutterStopsAt360) {
  // `before` is the project's setting, `args` the partial request and `after` the merged value. An
  // empty `after` has two meanings, so `refused` has to be looked at first.
  struct Case {
    const char* name;
    std::optional<MotionBlur> before;
    ProjectSetMotionBlur args;
    std::optional<MotionBlur> after;  // none: refused or unchanged
    std::string refused;
  };
  const MotionBlur on{true, 180, true};
  // Fields left out come from the project's setting, or from the default {false, 180, true} when
  // it has none. So a shutter of 90 alone gives {false, 90, true}. An empty request is a change
  // only on a project without blur, where the default gets stored. The 361 row also turns blur
  // off, and that valid part must be refused along with the bad one.
  const Case cases[] = {
      {"nothing given on a project without blur stores the default",
       {},
       {},
       MotionBlur{false, 180, true},
       ""},
      {"only the shutter", {}, {.shutter_deg = 90}, MotionBlur{false, 90, true}, ""},
      {"360 accepted", on, {.shutter_deg = 360}, MotionBlur{true, 360, true}, ""},
      {"0 accepted", on, {.shutter_deg = 0}, MotionBlur{true, 0, true}, ""},
      {"361 refused",
       on,
       {.on = false, .shutter_deg = 361},
       {},
       "shutter_deg must be 0–360 (got 361)"},
      {"the largest value refused",
       {},
       {.shutter_deg = 65535},
       {},
       "shutter_deg must be 0–360 (got 65535)"},
      {"off and no frame blend",
       on,
       {.on = false, .frame_blend = false},
       MotionBlur{false, 180, false},
       ""},
      {"the same values", on, {.on = true, .shutter_deg = 180}, {}, ""},
      {"nothing given keeps what is set", on, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = project({});
    p.presentation.motion_blur = c.before;
    const auto r = cp::project_set_motion_blur::run(p, c.args);
    // The refusal is tested before the empty `after`, because refused rows leave `after` empty too
    // and would otherwise be expected to succeed without entries.
    if (!c.refused.empty())
      EXPECT_EQ(refusal(r), c.refused);
    else if (!c.after)
      EXPECT_TRUE(unchanged(r)) << refusal(r);
    else
      EXPECT_EQ(presented(r).motion_blur, c.after);
  }
}

TEST(ProjectSetSafeZone, SetsReplacesAndClears) {
  Project p = project({});
  EXPECT_EQ(
      presented(cp::project_set_brand::run(p, ProjectSetSafeZone{SafeZone::tiktok})).safe_zone,
      SafeZone::tiktok);
  // The run above only returned entries and left p as it was, so p still has no safe zone and
  // clearing it changes nothing.
  EXPECT_TRUE(unchanged(cp::project_set_brand::run(p, ProjectSetSafeZone{})));
  // Set by hand, so that the same zone can be given again and then cleared from a project that
  // really has one.
  p.presentation.safe_zone = SafeZone::all;
  EXPECT_TRUE(unchanged(cp::project_set_brand::run(p, ProjectSetSafeZone{SafeZone::all})));
  EXPECT_EQ(presented(cp::project_set_brand::run(p, ProjectSetSafeZone{})).safe_zone, std::nullopt);
}

// ---- brand

Brand acme() {
  // The colours are already in their stored form, a hash and six upper-case digits, so giving this
  // kit to a project that holds it counts as no change. The secondary colour and the defaults stay
  // unset; tests that need them add them.
  Brand b;
  b.name = "Acme";
  b.primary = "#1D4ED8";
  b.accent = "#F59E0B";
  b.background = "#0B0B0F";
  b.text = "#F8FAFC";
  b.heading_font = "Heading Sans";
  b.body_font = "Body Serif";
  return b;
}

TEST(ProjectSetBrand, ColoursAreCheckedAndNormalised) {
  Brand b = acme();
  b.name = "  Acme \t";
  // Covers trimming, a doubled hash and lower-case digits at once; the stored form is "#4F7CFF".
  // The canvas colour is stricter and refuses a doubled hash.
  b.accent = "##4f7cff ";
  // A colour without a hash is accepted and gets one when stored.
  b.secondary = "abcdef";
  const Presentation after = presented(cp::project_set_brand::run(project({}), ProjectSetBrand{b}));
  ASSERT_TRUE(after.brand);
  EXPECT_EQ(after.brand->name, "Acme");
  EXPECT_EQ(after.brand->accent, "#4F7CFF");
  EXPECT_EQ(after.brand->secondary, "#ABCDEF");
  EXPECT_EQ(after.brand->primary, "#1D4ED8");

  struct Case {
    const char* field;
    // A pointer to member lets each row name the field it spoils, so the loop starts from a valid
    // kit and breaks just one colour.
    std::string Brand::* colour;
    std::string value;
  };
  // The rows are five digits, seven digits, a character that isn't hexadecimal, and an empty
  // string. The message quotes the value as it was given, so the spaces around " #4F7C-F " must
  // appear in it.
  const Case refused[] = {
      {"primary", &Brand::primary, "#4F7CF"},
      {"accent", &Brand::accent, "4F7CFFF"},
      {"background", &Brand::background, " #4F7C-F "},
      {"text", &Brand::text, ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.field);
    Brand bad = acme();
    bad.*c.colour = c.value;
    EXPECT_EQ(refusal(cp::project_set_brand::run(project({}), ProjectSetBrand{bad})),
              c.value + " isn't a colour like #4F7CFF");
  }
  // The secondary colour may be left out, as acme() does, but when one is given it is checked like
  // the others.
  Brand bad_secondary = acme();
  bad_secondary.secondary = "#12";
  EXPECT_EQ(refusal(cp::project_set_brand::run(project({}), ProjectSetBrand{bad_secondary})),
            "#12 isn't a colour like #4F7CFF");
  // The first failing colour in field order is the one reported.
  Brand two_bad = acme();
  two_bad.primary = "p";
  two_bad.text = "t";
  EXPECT_EQ(refusal(cp::project_set_brand::run(project({}), ProjectSetBrand{two_bad})),
            "p isn't a colour like #4F7CFF");
}

TEST(ProjectSetBrand, KitDefaultsFillOnlyWhatTheProjectLeftUnsetAndOnlyForANewName) {
  // The kit brings a default for the watermark, the safe zone and the loudness; a bare project has
  // none of them set and takes all three.
  Brand b = acme();
  Watermark kit_mark;
  kit_mark.source = WatermarkSource::Text{"acme.example"};
  b.defaults.watermark = kit_mark;
  b.defaults.safe_zone = SafeZone::reels;
  b.defaults.loudness = -14.0f;

  // Kept for the end of the test, where it stands for a project that the kit has already filled
  // in.
  Presentation fresh = presented(cp::project_set_brand::run(project({}), ProjectSetBrand{b}));
  EXPECT_EQ(fresh.watermark, kit_mark);
  EXPECT_EQ(fresh.safe_zone, SafeZone::reels);
  EXPECT_EQ(fresh.mix.loudness, -14.0f);

  // Each default is decided by itself: this project's own safe zone and loudness win over the
  // kit's, while the watermark it lacks is still filled in.
  Project chosen = project({});
  chosen.presentation.safe_zone = SafeZone::shorts;
  chosen.presentation.mix.loudness = -16.0f;
  Presentation kept = presented(cp::project_set_brand::run(chosen, ProjectSetBrand{b}));
  EXPECT_EQ(kept.watermark, kit_mark);
  EXPECT_EQ(kept.safe_zone, SafeZone::shorts);
  EXPECT_EQ(kept.mix.loudness, -16.0f);

  // The same kit again: nothing; the same name with another colour: only the brand changes.
  Project branded = project({});
  // The project holds the kit without defaults. The recoloured kit below does carry them, but its
  // name is still "Acme", so they must not be applied; only a new name brings them in.
  branded.presentation.brand = acme();
  EXPECT_TRUE(unchanged(cp::project_set_brand::run(branded, ProjectSetBrand{acme()})));
  Brand recoloured = b;
  recoloured.accent = "#00FF00";
  Presentation same_name =
      presented(cp::project_set_brand::run(branded, ProjectSetBrand{recoloured}));
  EXPECT_EQ(same_name.brand->accent, "#00FF00");
  EXPECT_EQ(same_name.watermark, std::nullopt);
  EXPECT_EQ(same_name.safe_zone, std::nullopt);
  EXPECT_EQ(same_name.mix.loudness, std::nullopt);

  // Clearing keeps what the kit filled in earlier.
  Project filled = project({});
  // Starts from the filled project, so that the watermark could be lost if clearing the brand also
  // undid its defaults.
  filled.presentation = fresh;
  Presentation cleared = presented(cp::project_set_brand::run(filled, ProjectSetBrand{}));
  EXPECT_EQ(cleared.brand, std::nullopt);
  EXPECT_EQ(cleared.watermark, kit_mark);
  EXPECT_TRUE(unchanged(cp::project_set_brand::run(project({}), ProjectSetBrand{})));
}

Clip text_clip(int n, std::string colour, std::uint16_t weight = 400,
               std::optional<std::string> font = std::nullopt) {
  // Clip n starts at n seconds and lasts one second, so text clips with different numbers never
  // overlap. Without a font the clip is left for the brand to give one.
  Clip c = title(n, n, 1);
  TextContent t;
  t.text = "Words";
  t.color = std::move(colour);
  t.weight = weight;
  t.font = std::move(font);
  c.content = ClipContent{std::move(t)};
  return c;
}

Clip shape_clip(int n, std::optional<std::string> fill, std::optional<std::string> stroke) {
  // Timed like text_clip, with n as both id and start, but on the shapes track. Fill and stroke
  // can each be left out.
  Clip c = clip(n, TrackKind::Shapes, n, 1, ClipKind::Shape);
  ShapeContent s;
  s.fill = std::move(fill);
  s.stroke = std::move(stroke);
  c.content = ClipContent{std::move(s)};
  return c;
}

// The clip must have content of the kind asked for: std::get throws on another kind, and the
// optional is read without a check. The reference points into the clip, so the clip has to outlive
// it.
const TextContent& text_of(const Clip& c) { return std::get<TextContent>(*c.content); }
const ShapeContent& shape_of(const Clip& c) { return std::get<ShapeContent>(*c.content); }

// The restyled clips of a brand change with `apply`, after its presentation entry.
std::vector<Clip> restyled(const Project& p, const Brand& b) {
  // The second argument asks for the restyle of clips already in the project; without it just the
  // brand itself is set.
  const auto r = cp::project_set_brand::run(p, ProjectSetBrand{b, true});
  EXPECT_TRUE(r) << refusal(r);
  std::vector<Clip> out;
  if (!r) return out;
  for (std::size_t i = 0; i < r->size(); ++i) {
    // The presentation entry is skipped only where it really is one, because a list that begins
    // with a clip change must keep that first clip.
    if (i == 0 && std::holds_alternative<ch::PresentationChanged>((*r)[0])) continue;
    out.push_back(changed((*r)[i]).after);
  }
  return out;
}

TEST(ProjectSetBrand, ApplyOnAProjectWithoutBrandMovesWhiteAndPinkToTheBrand) {
  Clip code = clip(10, TrackKind::Effects, 10, 1, ClipKind::Effect);
  CodeContent page;
  // The colours are chosen through the variable's name as well as its value. "accent" and "color"
  // move to the brand, but "other" holds the same pink and must stay. "pink" isn't a hex colour,
  // so it stays despite the word accent in its name.
  page.vars = {{"accent", "#E7226C"},
               {"color", "#ffffff"},
               {"text", "#F0F0F0"},
               {"other", "#E7226C"},
               {"accent_name", "pink"}};
  code.content = ClipContent{page};
  Clip generator = clip(11, TrackKind::Effects, 11, 1, ClipKind::Effect);
  GeneratorContent g;
  g.color = "#3366CC";
  g.accent = "#E7226C";
  generator.content = ClipContent{g};
  // A single clip with four colours: a dark one, the default pink, an own blue with alpha and a
  // near white. Only the pink may move, which shows that each colour is judged by itself.
  Clip styled_text = text_clip(5, "#0A0A0A");
  auto& t = std::get<TextContent>(*styled_text.content);
  t.box_color = "#E7226C";
  t.stroke = "#3366cc80";
  t.background = qm_core::model::clip::TextBackground{};
  t.background->color = "#F4F4F4";

  // Nine clips go in and eight come back. The clips with ids 3 and 7 keep their colours, yet they
  // are in the result because they have no font and take the brand's.
  const Project p = project({text_clip(1, "#FFFFFF"), text_clip(2, "#ffffffCC"),
                             text_clip(3, "#F0F0F0"), shape_clip(4, "#808080", "#E7226C"),
                             styled_text, shape_clip(6, "#3366CC", std::nullopt), code, generator,
                             text_clip(7, "not a colour")});
  const std::vector<Clip> got = restyled(p, acme());
  ASSERT_EQ(got.size(), 8u);  // each but the blue shape has a colour or a font to move
  // Looks clips up by id, so the checks don't depend on the order of the entries. The fallback to
  // the first clip needs a list that isn't empty, which the size check above makes sure of.
  auto of = [&](int n) -> const Clip& {
    for (const Clip& c : got)
      if (c.id == cid(n)) return c;
    ADD_FAILURE() << "clip " << n << " not restyled";
    return got.front();
  };
  // Pure white text takes the brand's text colour, here #F8FAFC.
  EXPECT_EQ(text_of(of(1)).color, "#F8FAFC");
  EXPECT_EQ(text_of(of(2)).color, "#F8FAFCCC");  // the alpha stays
  EXPECT_EQ(text_of(of(3)).color, "#F0F0F0");    // a chosen near white stays
  EXPECT_EQ(shape_of(of(4)).fill, "#808080");    // grey is never a brand colour
  // The default pink becomes the brand's accent, here #F59E0B, in a stroke just as in text.
  EXPECT_EQ(shape_of(of(4)).stroke, "#F59E0B");
  const TextContent& s = text_of(of(5));
  EXPECT_EQ(s.color, "#0A0A0A");              // dark, left
  EXPECT_EQ(s.box_color, "#F59E0B");          // a mapped colour, whatever its role
  EXPECT_EQ(s.stroke, "#3366cc80");           // a colour the clip was given stays
  EXPECT_EQ(s.background->color, "#F4F4F4");
  for (const Clip& c : got) EXPECT_NE(c.id, cid(6));  // its own blue
  const auto& vars = std::get<CodeContent>(*of(10).content).vars;
  EXPECT_EQ(vars.at("accent"), "#F59E0B");
  EXPECT_EQ(vars.at("color"), "#F8FAFC");
  EXPECT_EQ(vars.at("text"), "#F0F0F0");
  EXPECT_EQ(vars.at("other"), "#E7226C");
  EXPECT_EQ(vars.at("accent_name"), "pink");
  const auto& gen = std::get<GeneratorContent>(*of(11).content);
  // The two generator colours are treated separately: its own blue stays and its pink accent
  // moves.
  EXPECT_EQ(gen.color, "#3366CC");
  EXPECT_EQ(gen.accent, "#F59E0B");
  // A value that can't be read as a colour is passed through as it is and doesn't make the command
  // fail.
  EXPECT_EQ(text_of(of(7)).color, "not a colour");
  // These clips have weight 400 and no font of their own, so they get the body font.
  for (int n : {1, 5, 7}) EXPECT_EQ(text_of(of(n)).font, "Body Serif");
}

TEST(ProjectSetBrand, ApplyWithFootageKeepsWhiteTextWhite) {
  // A screen clip in the project is what makes white text stay white; pink still moves to the
  // accent. Both texts name a font, so the white one has nothing left to change and must be
  // missing from the result.
  const Project p =
      project({clip(1, TrackKind::Screen, 0, 5), text_clip(2, "#FFFFFF", 400, "Elsewhere"),
               text_clip(3, "#E7226C", 400, "Elsewhere")});
  const std::vector<Clip> got = restyled(p, acme());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, cid(3));
  EXPECT_EQ(text_of(got[0]).color, "#F59E0B");
}

TEST(ProjectSetBrand, ApplyOverAnOldBrandMapsItsColoursAndFonts) {
  // The old brand shares accent, background and text colour with the new one. Primary, secondary,
  // heading font and name differ, so moves between the two can be traced by role.
  Brand old = acme();
  old.name = "Old";
  old.primary = "#112233";
  old.secondary = "#445566";
  old.heading_font = "Old Display";
  old.body_font = std::nullopt;
  Brand next = acme();
  next.secondary = "#AABBCC";

  Clip secondary_shape = shape_clip(4, "#445566", "#112233");
  // The third text changes nothing: #F8FAFC is the text colour of both brands, and "Unlisted" is
  // not a font of the old one. Four clips therefore give three results, and the shape comes at
  // index 2.
  const Project base =
      project({text_clip(1, "#0b0b0f", 700, "Old Display"), text_clip(2, "#F8FAFC", 300),
               text_clip(3, "#F8FAFC", 300, "Unlisted"), secondary_shape});
  Project p = base;
  p.presentation.brand = old;
  const std::vector<Clip> got = restyled(p, next);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(text_of(got[0]).color, "#0B0B0F");  // old background onto the new one
  // "Old Display" was the old heading font, so the clip moves to the new heading font.
  EXPECT_EQ(text_of(got[0]).font, "Heading Sans");
  EXPECT_EQ(text_of(got[1]).font, "Body Serif");  // no font takes the body font by weight
  // Fill and stroke follow the role each colour had in the old brand: #445566 goes from old to new
  // secondary, and #112233 from old to new primary.
  EXPECT_EQ(shape_of(got[2]).fill, "#AABBCC");
  EXPECT_EQ(shape_of(got[2]).stroke, "#1D4ED8");

  // A brand with only a heading font gives it to body text too; with no fonts the font stays.
  Brand heading_only = next;
  heading_only.body_font = std::nullopt;
  EXPECT_EQ(text_of(restyled(p, heading_only)[1]).font, "Heading Sans");
  Brand no_fonts = next;
  no_fonts.heading_font = no_fonts.body_font = std::nullopt;
  // The first clip is still in the list without any fonts, because its colour goes from #0b0b0f to
  // #0B0B0F; its font must come through untouched.
  EXPECT_EQ(text_of(restyled(p, no_fonts)[0]).font, "Old Display");

  // Clearing with apply restyles nothing.
  const auto cleared = cp::project_set_brand::run(p, ProjectSetBrand{std::nullopt, true});
  ASSERT_TRUE(cleared);
  // The one entry is the brand being removed. With no new brand there are no colours to move the
  // clips to.
  EXPECT_EQ(cleared->size(), 1u);
}

// ---- cover and watermark

TEST(ProjectSetCover, TimeIsHeldAtZeroAndABlankImageIsNoImage) {
  struct Case {
    const char* name;
    std::optional<Cover> given;
    std::optional<Cover> stored;
  };
  // A negative time becomes zero. The lowest 64-bit value has no positive counterpart, so this row
  // also covers code that would overflow by negating it. A blank image counts as none, but " a.png
  // " is kept with its spaces, since trimming serves only the blank check.
  const Case cases[] = {
      {"negative time", Cover{secs(-2), {}}, Cover{Time{}, {}}},
      {"blank image", Cover{secs(3), "   "}, Cover{secs(3), {}}},
      {"image kept untrimmed", Cover{secs(3), " a.png "}, Cover{secs(3), " a.png "}},
      {"the lowest time", Cover{Time::from_us(std::numeric_limits<std::int64_t>::min()), {}},
       Cover{Time{}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(presented(cp::project_set_brand::run(project({}), ProjectSetCover{c.given})).cover,
              c.stored);
  }
  EXPECT_TRUE(unchanged(cp::project_set_brand::run(project({}), ProjectSetCover{})));
  Project covered = project({});
  covered.presentation.cover = Cover{secs(1), {}};
  // The blank image is turned into no image before the comparison, so this request equals the
  // stored cover and gives no entry.
  EXPECT_TRUE(
      unchanged(cp::project_set_brand::run(covered, ProjectSetCover{Cover{secs(1), "  "}})));
  EXPECT_EQ(presented(cp::project_set_brand::run(covered, ProjectSetCover{})).cover, std::nullopt);
}

TEST(ProjectSetWatermark, NumbersAreBroughtIntoRangeAndTextIsRequired) {
  // Three numbers lie outside their ranges: opacity 0 rises to 0.05, size 2 drops to 0.8 and an
  // interval of zero becomes half a second. They are corrected and not refused.
  Watermark wild;
  wild.source = WatermarkSource::Logo{};
  wild.opacity = 0;
  wild.size = 2;
  wild.interval = Time{};
  const auto stored = presented(cp::project_set_brand::run(project({}), ProjectSetWatermark{wild}));
  ASSERT_TRUE(stored.watermark);
  EXPECT_EQ(stored.watermark->opacity, 0.05f);
  EXPECT_EQ(stored.watermark->size, 0.8f);
  EXPECT_EQ(stored.watermark->interval, Time::from_us(500000));

  Watermark edge = wild;
  // NaN compares false with every number, so a plain clamp would let it through. It has to come
  // out as the lowest opacity, 0.05.
  edge.opacity = std::nanf("");
  edge.size = 0.01f;
  // One microsecond above the shortest interval is kept exactly, so the value is limited but not
  // rounded.
  edge.interval = Time::from_us(500001);
  const auto kept = presented(cp::project_set_brand::run(project({}), ProjectSetWatermark{edge}));
  EXPECT_EQ(kept.watermark->opacity, 0.05f);
  EXPECT_EQ(kept.watermark->size, 0.04f);
  EXPECT_EQ(kept.watermark->interval, Time::from_us(500001));

  Project marked = project({});
  marked.presentation.watermark = stored.watermark;
  // The out-of-range request becomes the stored watermark once corrected, so the comparison must
  // come after the correction.
  EXPECT_TRUE(unchanged(cp::project_set_brand::run(marked, ProjectSetWatermark{wild})));
  // Text made of spaces and an empty image path both count as missing. A logo needs neither, as
  // the first watermark in this test shows.
  for (const WatermarkSource& blank : {WatermarkSource{WatermarkSource::Text{" \t"}},
                                       WatermarkSource{WatermarkSource::Image{""}}}) {
    Watermark w;
    w.source = blank;
    EXPECT_EQ(refusal(cp::project_set_brand::run(marked, ProjectSetWatermark{w})),
              "the watermark needs text or a picture");
  }
  Watermark spaced;
  // Spaces matter only for the blank check; the text itself is stored as it was given.
  spaced.source = WatermarkSource::Text{" @acme "};
  EXPECT_EQ(presented(cp::project_set_brand::run(project({}), ProjectSetWatermark{spaced}))
                .watermark->source,
            WatermarkSource{WatermarkSource::Text{" @acme "}});
  EXPECT_EQ(presented(cp::project_set_brand::run(marked, ProjectSetWatermark{})).watermark,
            std::nullopt);
}

// ---- canvas colour and backdrop

TEST(ProjectSetBackground, ColoursAreNormalised) {
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> stored;
    std::string refused;
  };
  const std::string like = " isn't a colour like #0B0B0F (or #0B0B0F80 with opacity)";
  // An alpha of FF means opaque and is dropped, while 80 is kept. A blank string and no value both
  // clear the colour. A doubled hash is refused here, unlike in a brand colour.
  const Case cases[] = {
      {" #0b0b0f ", "#0B0B0F", ""},     {"0b0b0f", "#0B0B0F", ""},
      {"#0b0b0fFF", "#0B0B0F", ""},     {"#0B0B0Fff", "#0B0B0F", ""},
      {"#0b0b0f80", "#0B0B0F80", ""},   {"   ", std::nullopt, ""},
      {std::nullopt, std::nullopt, ""}, {" ##0b0b0f", {}, "##0b0b0f" + like},
      {"#0b0b0", {}, "#0b0b0" + like},  {"#0b0b0g", {}, "#0b0b0g" + like},
  };
  Project p = project({});
  // The project starts with a colour, so that clearing it also gives an entry and the table can
  // expect exactly one for each accepted row.
  p.background = "#123456";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.value_or("null"));
    const auto r = cp::project_set_background::run(p, ProjectSetBackground{c.given});
    if (!c.refused.empty()) {
      EXPECT_EQ(refusal(r), c.refused);
      continue;
    }
    ASSERT_TRUE(r && r->size() == 1) << refusal(r);
    // The entry carries the old value as well as the new one, so both sides are compared.
    EXPECT_EQ((std::get<ch::BackgroundChanged>(r->front())),
              (ch::BackgroundChanged{"#123456", c.stored}));
  }
  EXPECT_TRUE(unchanged(cp::project_set_background::run(p, ProjectSetBackground{"#123456"})));
  // A transparent backdrop goes with any colour, even the same one.
  p.backdrop = Backdrop{Backdrop::Transparent{}};
  // The colour itself doesn't change, so the removal of the backdrop is the single entry.
  const auto r = cp::project_set_background::run(p, ProjectSetBackground{"#123456"});
  ASSERT_TRUE(r && r->size() == 1);
  EXPECT_EQ(std::get<ch::BackdropChanged>(r->front()),
            (ch::BackdropChanged{p.backdrop, std::nullopt}));
}

TEST(ProjectSetBackdrop, TransparentTurnsTheCanvasColourClear) {
  Backdrop gradient{Backdrop::Gradient{.stops = {{"#000000", 0}, {"#FFFFFF", 1}}}};
  Project p = project({});
  // The colour starts with an alpha of its own, AA, so the test can tell replacing the alpha from
  // appending one: #112233AA must become #11223300.
  p.background = "#112233AA";
  p.backdrop = gradient;
  const auto r =
      cp::project_set_backdrop::run(p, ProjectSetBackdrop{Backdrop{Backdrop::Transparent{}}});
  // Transparency is kept in the canvas colour and not as a backdrop, so the request gives two
  // entries: the colour turned clear, then the old gradient removed.
  ASSERT_TRUE(r && r->size() == 2) << refusal(r);
  EXPECT_EQ(std::get<ch::BackgroundChanged>((*r)[0]),
            (ch::BackgroundChanged{"#112233AA", "#11223300"}));
  EXPECT_EQ(std::get<ch::BackdropChanged>((*r)[1]), (ch::BackdropChanged{gradient, std::nullopt}));

  // Without a canvas colour the clear one is built on #09090B. There is no old backdrop to remove,
  // so one entry is enough.
  const auto plain = cp::project_set_backdrop::run(
      project({}), ProjectSetBackdrop{Backdrop{Backdrop::Transparent{}}});
  ASSERT_TRUE(plain && plain->size() == 1);
  EXPECT_EQ(std::get<ch::BackgroundChanged>((*plain)[0]),
            (ch::BackgroundChanged{std::nullopt, "#09090B00"}));

  EXPECT_TRUE(unchanged(cp::project_set_backdrop::run(project({}), ProjectSetBackdrop{})));
  // p still has its gradient, since the first run didn't change it. Removing the backdrop leaves
  // the canvas colour alone.
  const auto cleared = cp::project_set_backdrop::run(p, ProjectSetBackdrop{});
  ASSERT_TRUE(cleared && cleared->size() == 1);
  EXPECT_EQ(std::get<ch::BackdropChanged>((*cleared)[0]),
            (ch::BackdropChanged{gradient, std::nullopt}));
}

// The backdrop stored for a request on an empty project, or the refusal.
std::variant<Backdrop, std::string> stored_backdrop(const Project& p, Backdrop given) {
  const auto r = cp::project_set_backdrop::run(p, ProjectSetBackdrop{std::move(given)});
  // A refusal is returned as its message, so callers can compare an accepted backdrop and a
  // refused one through the same variant.
  if (!r) return r.error().message();
  // A wrong number of entries also comes back as a string, so it shows up in the caller's
  // comparison instead of being read past.
  if (r->size() != 1) return std::string("entries: ") + std::to_string(r->size());
  // Meant for fills only: a transparent request changes the canvas colour and may give no backdrop
  // change at all, so std::get would throw for it.
  return *std::get<ch::BackdropChanged>(r->front()).after;
}

TEST(ProjectSetBackdrop, FillsAreCheckedAndBroughtIntoRange) {
  using qm_core::model::project::GradientStop;
  using qm_core::model::project::MeshBlob;
  // Media 1 is a video and media 2 a picture, so the refusals can tell a wrong kind of media from
  // an unknown id, for which 9 is used.
  const Project p = project({}, {media(1, MediaKind::video, 5), media(2, MediaKind::image, {})});
  const float inf = std::numeric_limits<float>::infinity();

  // The stops are out of order and two share the position 0.2. They must be sorted by position
  // with #b0b0b0 still before #c0c0c0, so the sort has to be stable. The position 1.5 is held at
  // 1. The angle -90 wraps round to 270, while the grain of 2 is limited to 1.
  Backdrop::Gradient g{
      .stops = {{"a0a0a0", 0.7f}, {"#b0b0b0", 0.2f}, {" #c0c0c0 ", 0.2f}, {"#d0d0d0", 1.5f}},
      .angle = -90,
      .grain = 2,
      .blobs = {MeshBlob{"#ffffff", -1, 2, 0, 9}},
      .base = "##0a0b0c"};
  Backdrop::Gradient want{
      .stops = {{"#B0B0B0", 0.2f}, {"#C0C0C0", 0.2f}, {"#A0A0A0", 0.7f}, {"#D0D0D0", 1}},
      .angle = 270,
      .grain = 1,
      .blobs = {MeshBlob{"#FFFFFF", 0, 1, 0.18f, 1}},
      .base = "#0A0B0C"};
  EXPECT_EQ(stored_backdrop(p, Backdrop{g}), (std::variant<Backdrop, std::string>{Backdrop{want}}));
  // Two full turns wrap to 0, so the angle is never stored as 360 or more here.
  g.angle = 720;
  EXPECT_EQ(std::get<Backdrop::Gradient>(std::get<Backdrop>(stored_backdrop(p, Backdrop{g}))).angle,
            0);

  Backdrop::Animated a{.colors = {"#111111", "222222"},
                       .speed = inf,
                       .scale = 9,
                       .loop_length = Time::from_us(500000),
                       .seed = 12000};
  // An infinite speed becomes 1, the scale 9 drops to 4, a loop of half a second is raised to one
  // second and the seed 12000 is limited to 9999.
  const auto animated =
      std::get<Backdrop::Animated>(std::get<Backdrop>(stored_backdrop(p, Backdrop{a})));
  EXPECT_EQ(animated.colors, (std::vector<std::string>{"#111111", "#222222"}));
  EXPECT_EQ(animated.speed, 1);
  EXPECT_EQ(animated.scale, 4);
  EXPECT_EQ(animated.loop_length, Time::from_us(1000000));
  EXPECT_EQ(animated.seed, 9999u);

  // Infinite blur is stored as 0 for a video but as 200 for an image below, so the two kinds can't
  // share one limiting step.
  EXPECT_EQ(std::get<Backdrop::Video>(
                std::get<Backdrop>(stored_backdrop(p, Backdrop{Backdrop::Video{mid(1), inf}})))
                .blur,
            0);
  EXPECT_EQ(std::get<Backdrop::Image>(
                std::get<Backdrop>(stored_backdrop(p, Backdrop{Backdrop::Image{" a.png ", inf}}))),
            (Backdrop::Image{" a.png ", 200}));

  struct Refused {
    const char* name;
    Backdrop given;
    std::string message;
  };
  std::vector<MeshBlob> nine(9, MeshBlob{"#000000", 0, 0, 1, 1});
  // Several rows have two faults, which fixes the order of the checks: the number of stops, then
  // their colours, then the number of blobs. " #12 " is quoted with its spaces, which is why two
  // spaces follow it in the message.
  const Refused refused[] = {
      {"one stop", Backdrop{Backdrop::Gradient{.stops = {{"#000000", 0}}}},
       "a gradient needs 2 to 6 colours"},
      {"count before colour", Backdrop{Backdrop::Gradient{.stops = {{"bad", 0}}}},
       "a gradient needs 2 to 6 colours"},
      {"bad stop before too many blobs",
       Backdrop{Backdrop::Gradient{.stops = {{"#000000", 0}, {" #12 ", 1}}, .blobs = nine}},
       " #12  isn't a colour like #0B0B0F"},
      {"nine blobs",
       Backdrop{Backdrop::Gradient{.stops = {{"#000000", 0}, {"#000000", 1}}, .blobs = nine}},
       "a mesh has at most 8 blobs"},
      {"blank image", Backdrop{Backdrop::Image{"  "}}, "pick an image for the background"},
      {"unknown video", Backdrop{Backdrop::Video{mid(9)}},
       "media " + mid(9).to_string() + " not found"},
      {"picture as video", Backdrop{Backdrop::Video{mid(2)}},
       "media " + mid(2).to_string() +
           " isn't a video: a video background needs a video (an image goes in the image style)"},
      {"one animated colour", Backdrop{Backdrop::Animated{.colors = {"#000000"}}},
       "an animated background needs 2 to 6 colours"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    const auto got = stored_backdrop(p, c.given);
    // Fatal, because std::get on the next line would throw if the backdrop had been accepted.
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    EXPECT_EQ(std::get<std::string>(got), c.message);
  }

  Project same = p;
  // Uses the corrected gradient from above. Correcting it again must give the same value, or
  // setting a stored backdrop once more would count as a change.
  same.backdrop = Backdrop{want};
  EXPECT_TRUE(unchanged(cp::project_set_backdrop::run(same, ProjectSetBackdrop{Backdrop{want}})));
}

// ---- repair

// A project as an older file may hold it: written straight, without the document's checks.
Project damaged(std::vector<Clip> clips) {
  Project p = qm_core::model::project::new_project("Damaged");
  // With the id reset, projects built here from the same clips don't differ by their id.
  p.id = {};
  p.timeline.clips = std::move(clips);
  return p;
}

TEST(ProjectRepair, PullsKeyframesBackOntoTheirClip) {
  // The two clips run from 0 to 2 s and from 3 to 5 s, so there is nothing to repair and no entry.
  EXPECT_TRUE(unchanged(cp::project_repair::run(project({title(1, 0, 2), title(2, 3, 2)}), {})));

  // The clip lasts 2 s and its last keyframe sits at 3000 ms. It is moved to the clip's end, 2000
  // ms, and keeps its value of 5.
  Clip late = title(1, 0, 2);
  late.keyframes = {key(AnimProp::X, 0), key(AnimProp::X, 3000, 5)};
  const auto r = cp::project_repair::run(damaged({late}), {});
  ASSERT_TRUE(r && r->size() == 1) << refusal(r);
  EXPECT_EQ(changed(r->front()).after.keyframes,
            (std::vector{key(AnimProp::X, 0), key(AnimProp::X, 2000, 5)}));

  // Here the clip's end already has a keyframe. The late one would land on the same time, so it is
  // dropped and the existing value 1 stays.
  Clip taken = title(1, 0, 2);
  taken.keyframes = {key(AnimProp::X, 2000, 1), key(AnimProp::X, 3000, 5)};
  const auto kept = cp::project_repair::run(damaged({taken}), {});
  ASSERT_TRUE(kept && kept->size() == 1) << refusal(kept);
  EXPECT_EQ(changed(kept->front()).after.keyframes, std::vector{key(AnimProp::X, 2000, 1)});
}

TEST(ProjectRepair, SeparatesOverlapsOntoFreeLanes) {
  // Both titles are on the same lane and overlap from 2 to 4 s. The later one changes lane; its
  // track, start and duration stay.
  const auto r = cp::project_repair::run(damaged({title(1, 0, 4), title(2, 2, 4)}), {});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_FALSE(r->empty());
  const Clip& moved = changed(r->front()).after;
  EXPECT_EQ(moved.id, cid(2));
  EXPECT_EQ(moved.track, TrackKind::Titles);
  EXPECT_NE(moved.lane_index, 0);
  EXPECT_EQ(moved.start, secs(2));
  EXPECT_EQ(moved.duration, secs(4));
  // The new lane's state is the default one, so only the stack tells of it.
  ASSERT_EQ(r->size(), 2u);
  // Read with get_if and a fatal null check, so another kind of entry in second place fails
  // clearly before `stack` is used.
  const auto* stack = std::get_if<ch::StackChanged>(&(*r)[1]);
  ASSERT_NE(stack, nullptr);
  EXPECT_NE(std::find(stack->after.begin(), stack->after.end(),
                      qm_core::model::timeline::LaneKey{TrackKind::Titles, moved.lane_index}),
            stack->after.end());

  // A clip moved to a new lane sorts after the lanes above it: each entry stays with its clip.
  Clip above = title(3, 0, 1);
  // Clip 3 takes lane 1 from 0 to 1 s. That lane is free when clip 2 starts at 2 s, yet clip 2
  // goes to a new lane 2 and not into the gap.
  above.lane_index = 1;
  const auto shifted =
      cp::project_repair::run(damaged({title(1, 0, 4), title(2, 2, 4), above}), {});
  ASSERT_TRUE(shifted) << refusal(shifted);
  ASSERT_EQ(shifted->size(), 2u);
  const auto& entry = changed(shifted->front());
  // Clip 2 comes later in the repaired order than in the old one. Pairing the lists by position
  // would put another clip in `before`.
  EXPECT_EQ(entry.before, title(2, 2, 4));
  EXPECT_EQ(entry.after.id, cid(2));
  EXPECT_EQ(entry.after.lane_index, 2);

  // A named lane passes its settings on to the lane made for it.
  Project named = damaged({title(1, 0, 4), title(2, 2, 4)});
  qm_core::model::timeline::LaneState titled;
  titled.key = {TrackKind::Titles, 0};
  titled.name = "Lower thirds";
  named.timeline.lanes = {titled};
  const auto with_state = cp::project_repair::run(named, {});
  // The lane made for clip 2 inherits a name, so its state is no longer the default and gets an
  // entry between the clip's and the stack's.
  ASSERT_TRUE(with_state && with_state->size() == 3) << refusal(with_state);
  const auto* lane = std::get_if<ch::LaneChanged>(&(*with_state)[1]);
  ASSERT_NE(lane, nullptr);
  EXPECT_EQ(lane->before.key, lane->after.key);
  // `before` describes the new lane in its default state, without a name; it is not the state of
  // the lane the clip came from.
  EXPECT_EQ(lane->before.name, std::nullopt);
  EXPECT_EQ(lane->after.name, "Lower thirds");
  EXPECT_TRUE(std::holds_alternative<ch::StackChanged>((*with_state)[2]));

  // The same overlap on a screen track is refused unless footage is explicitly allowed, because
  // moving it to another lane can change what is seen.
  const Project footage =
      damaged({clip(1, TrackKind::Screen, 0, 4), clip(2, TrackKind::Screen, 2, 4)});
  EXPECT_EQ(refusal(cp::project_repair::run(footage, {})),
            "Footage lanes overlap. Review project_validate, then use project_repair "
            "{allow_footage:true}; main/cut stacking can change.");
  // The flag is allow_footage from the message above; with it, footage is repaired like titles and
  // the later clip moves.
  const auto consented = cp::project_repair::run(footage, ProjectRepair{true});
  ASSERT_TRUE(consented && !consented->empty()) << refusal(consented);
  EXPECT_EQ(changed(consented->front()).after.id, cid(2));
}

TEST(ProjectRepair, RefusesOtherDamage) {
  // Each clip is the other's parent. They also overlap, which could be repaired, but the cycle
  // makes the command refuse the whole project.
  Clip a = title(1, 0, 4);
  Clip b = title(2, 2, 4);
  a.parent = cid(2);
  b.parent = cid(1);
  const std::string refused = refusal(cp::project_repair::run(damaged({a, b}), {}));
  // Only the fixed start and the named problem are compared, so the rest of the message can change
  // without breaking the test.
  EXPECT_TRUE(refused.starts_with("Cannot safely repair: ")) << refused;
  EXPECT_NE(refused.find("parenting cycle"), std::string::npos) << refused;
}

// ---- through the command envelope and the undo history

TEST(ProjectSettingsCommands, ReadFromJson) {
  struct Case {
    const char* json;
    std::size_t entries;
  };
  // Zero entries still means the command was accepted: a null zone on a project without one and a
  // repair of a healthy project both have nothing to do.
  const Case cases[] = {
      {R"({"command": "project_set_motion_blur", "args": {"shutter_deg": 90}})", 1},
      {R"({"command": "project_set_safe_zone", "args": {"zone": "shorts"}})", 1},
      {R"({"command": "project_set_safe_zone", "args": {"zone": null}})", 0},
      {R"({"command": "project_note_add", "args": {"text": " one fact ", "by": "ai"}})", 1},
      {R"({"command": "project_set_background", "args": {"color": "#0b0b0f80"}})", 1},
      {R"({"command": "project_repair", "args": {}})", 0},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto call = CommandCall::from_value(nlohmann::json::parse(c.json));
    // Reading and applying fail separately. The call must be read before it can be used, and a
    // refusal by the command shows up only in apply.
    ASSERT_TRUE(call) << call.error().message;
    const auto r = call->apply(p);
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_EQ(r->size(), c.entries);
  }
  // The JSON is joined from pieces because the id's text is made at run time. The id is well
  // formed, so reading succeeds and the missing note is found only when the command is applied.
  auto refused = CommandCall::from_value(
      nlohmann::json::parse(R"({"command": "project_note_edit", "args": {"id": ")" +
                            id_of<NoteId>(4).to_string() + R"(", "text": "x"}})"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refusal(refused->apply(p)), "no note with that id");
}

Project rich() {
  // Holds what the rows below need: a video for the backdrop, notes 1 and 2 to remove and edit, a
  // canvas colour to turn clear, and clips for the brand to restyle.
  Project p = project({text_clip(1, "#FFFFFF", 700), shape_clip(2, "#E7226C", {}),
                       clip(3, TrackKind::Screen, 0, 5)},
                      {media(1, MediaKind::video, 5)});
  p.presentation.notes = {note(1, "one"), note(2, "two")};
  p.background = "#123456";
  return p;
}

// Clip 1 runs from 0 to 4 s and clip 2 from 2 to 6 s on the same lane, which the repair has to
// separate.
Project overlapping() { return damaged({title(1, 0, 4), title(2, 2, 4)}); }

Project named_overlap() {
  Project p = overlapping();
  qm_core::model::timeline::LaneState titled;
  // Names the lane that both clips share, so the repair also has to write the state of the lane it
  // makes.
  titled.key = {TrackKind::Titles, 0};
  titled.name = "Lower thirds";
  p.timeline.lanes = {titled};
  return p;
}

Project late_keyframe() {
  Clip late = title(1, 0, 2);
  // The only keyframe lies one second past the end of the 2 s clip, so the repair moves it without
  // meeting another.
  late.keyframes = {key(AnimProp::X, 3000, 5)};
  return damaged({late});
}

const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // rows hold functions for the project and the commands, not finished values, so each use can
  // build its own.
  static const std::vector<qm_test::round_trip::Row> all = {
      {"motion_blur", rich,
       [] { return std::vector{command(CommandCall(ProjectSetMotionBlur{.on = true}))}; }},
      {"safe_zone", rich,
       [] { return std::vector{command(CommandCall(ProjectSetSafeZone{SafeZone::reels}))}; }},
      {"brand_with_restyle", rich,
       [] { return std::vector{command(CommandCall(ProjectSetBrand{acme(), true}))}; }},
      {"cover", rich,
       [] { return std::vector{command(CommandCall(ProjectSetCover{Cover{secs(1), {}}}))}; }},
      {"watermark", rich,
       [] {
         Watermark w;
         w.source = WatermarkSource::Text{"acme"};
         return std::vector{command(CommandCall(ProjectSetWatermark{w}))};
       }},
      {"note_add", rich, [] { return std::vector{command(CommandCall(ProjectNoteAdd{"three"}))}; }},
      {"note_edit", rich,
       [] { return std::vector{command(CommandCall(ProjectNoteEdit{id_of<NoteId>(2), "2"}))}; }},
      {"note_remove", rich,
       [] { return std::vector{command(CommandCall(ProjectNoteRemove{id_of<NoteId>(1)}))}; }},
      {"background", rich,
       [] { return std::vector{command(CommandCall(ProjectSetBackground{"#000000"}))}; }},
      {"backdrop", rich,
       [] {
         // Needs media 1 to be a video in the project, as rich() provides; otherwise the command
         // would be refused.
         return std::vector{
             command(CommandCall(ProjectSetBackdrop{Backdrop{Backdrop::Video{mid(1), 4}}}))};
       }},
      {"transparent_backdrop", rich,
       [] {
         return std::vector{
             command(CommandCall(ProjectSetBackdrop{Backdrop{Backdrop::Transparent{}}}))};
       }},
      {"repair_overlap", overlapping,
       [] { return std::vector{command(CommandCall(ProjectRepair{}))}; }},
      {"repair_named_lane", named_overlap,
       [] { return std::vector{command(CommandCall(ProjectRepair{}))}; }},
      {"repair_keyframe", late_keyframe,
       [] { return std::vector{command(CommandCall(ProjectRepair{}))}; }},
  };
  return all;
}

// Takes the function that gives the list, so a new case needs just another row above.
QM_ROUND_TRIP_ROWS(ProjectSettings, rows);

}  // namespace commands_project_settings_test
