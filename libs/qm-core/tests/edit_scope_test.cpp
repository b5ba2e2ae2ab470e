// Edit aspects, the person's protections and an agent's edit scope: how a clip change is
// sorted into aspects, the refusal sentences, and the document refusing a guarded edit whole.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/protect.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"

namespace edit_scope_test {

using namespace qm_test::clips;
namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace protect = qm_core::protect;
using edit::EditScope;
using model::clip::TextContent;
using model::presentation::Protection;
using model::project::EditAspect;
using protect::AspectSet;
using A = EditAspect;

// Checks how a clip change is sorted into aspects, how locks and an agent's scope turn those
// aspects into refusals, and how a document applies both to a whole edit. The protect functions
// are called directly first and their sentences compared word for word, so a reworded refusal has
// to be changed here too. The document tests then send change lists through Document::apply, once
// with a context that carries a scope and once without one. Both halves work on the same kind of
// title, whose words and colour are changed in place on a copy.
Clip text_clip(int n, std::string words) {
  Clip c = title(n, 1, 2);
  TextContent t;
  t.text = std::move(words);
  t.color = "#FFFFFF";
  c.content = model::clip::ClipContent(std::move(t));
  return c;
}

// Returns a reference into the clip, so assigning through it edits the clip itself. The clip must
// have content and that content must be text: std::get throws on another kind, and an empty
// optional may not be dereferenced.
TextContent& text_of(Clip& c) { return std::get<TextContent>(*c.content); }

TEST(ProtectAspects, ChangesSortIntoAspects) {
  struct Case {
    const char* name;
    std::function<void(Clip&)> edit;
    // The whole set is compared, so an aspect too many fails the case just as a missing one does.
    AspectSet want;
  };
  // One field can carry two aspects, and one struct can be split between several: colour and font
  // are both style and brand while an added span is style alone, and inside the transform opacity
  // is style but x is geometry.
  const std::vector<Case> cases = {
      {"same clip", [](Clip&) {}, {}},
      {"start", [](Clip& c) { c.start = Time::from_secs(3); }, {A::timing}},
      {"lane", [](Clip& c) { c.lane_index = 2; }, {A::timing}},
      {"words", [](Clip& c) { text_of(c).text = "Bye"; }, {A::text}},
      {"colour", [](Clip& c) { text_of(c).color = "#FF0000"; }, {A::style, A::brand}},
      {"font", [](Clip& c) { text_of(c).font = "Serif"; }, {A::style, A::brand}},
      {"span added",
       [](Clip& c) { text_of(c).spans.push_back(model::clip::TextSpan{}); },
       {A::style}},
      {"transform opacity", [](Clip& c) { c.transform.opacity = 0.5f; }, {A::style}},
      {"transform x", [](Clip& c) { c.transform.x = 0.5f; }, {A::geometry}},
      {"label", [](Clip& c) { c.label = "Name"; }, {A::text}},
      {"volume and mute",
       [](Clip& c) {
         // Two fields of the same aspect change together and the result still holds audio once.
         c.volume = 0.5f;
         c.muted = true;
       },
       {A::audio}},
      {"keyframes", [](Clip& c) { c.keyframes.push_back({}); }, {A::animation}},
      {"link", [](Clip& c) { c.link = qm_core::LinkId{}; }, {A::structure}},
      {"blend", [](Clip& c) { c.blend = model::clip::BlendMode::Screen; }, {A::style}},
  };
  const Clip before = text_clip(1, "Hello");
  for (const Case& c : cases) {
    // A new copy for this case, so that edits don't pile up and the set shows one change only.
    Clip after = before;
    c.edit(after);
    EXPECT_EQ(protect::clip_aspects(before, after), c.want) << c.name;
  }
}

// Covers the two ways a field name is judged, by exact match for its aspect and loosely for brand,
// and then how a set of aspects is written out.
TEST(ProtectAspects, FieldNamesAndBrandNames) {
  EXPECT_EQ(protect::key_aspect("preset_ref"), A::text);
  EXPECT_EQ(protect::key_aspect("source_in"), A::media);
  EXPECT_EQ(protect::key_aspect("transition_in"), A::animation);
  EXPECT_EQ(protect::key_aspect("grade"), A::style);
  // A capital letter doesn't make the lookup fail: the name still gets an aspect, style.
  EXPECT_EQ(protect::key_aspect("Start"), A::style) << "names match exactly";
  // Unlike the aspect lookup, this one takes names in either case, with a prefix or a suffix, and
  // in both spellings of colour.
  for (const char* name : {"color", "box_color", "Colour", "font", "FontSize", "family"})
    EXPECT_TRUE(protect::is_brand_key(name)) << name;
  // "families" fails although "family" passes, because the plural doesn't contain the singular's
  // spelling.
  for (const char* name : {"families", "fill", "text"})
    EXPECT_FALSE(protect::is_brand_key(name)) << name;
  // Given project first, the text still puts it last: names follow a fixed order, not the order of
  // the caller's list.
  EXPECT_EQ(protect::aspect_names({A::project, A::text}), "text, project");
  EXPECT_EQ(protect::aspect_names({A::text, A::style, A::brand}), "text, style, brand");
}

TEST(ProtectDescription, LabelThenTextThenId) {
  Clip named = text_clip(1, "Words");
  named.label = "Intro";
  EXPECT_EQ(protect::clip_description(named), "\"Intro\"");
  // An empty label counts as no label, so the description falls through to the clip's words.
  named.label = "";
  EXPECT_EQ(protect::clip_description(named), "\"Words\"");
  // The cut comes after 30 characters, here just behind "make ", and the trailing space is kept
  // with no ellipsis added.
  const Clip long_text = text_clip(2, "Forty characters of text make this line.");
  EXPECT_EQ(protect::clip_description(long_text), "\"Forty characters of text make \"");
  // The first 30 characters take 36 bytes in UTF-8. A cut at 30 bytes would land inside the
  // three-byte dash and leave broken text.
  const Clip accents = text_clip(3, "Ça «va» très bien, merci — et vous ?");
  EXPECT_EQ(protect::clip_description(accents), "\"Ça «va» très bien, merci — et \"")
      << "30 characters, not bytes";
  // A shape with neither label nor words reaches the last fallback. The id is set by hand so that
  // the expected string is known.
  Clip shape = Clip::make(ClipKind::Shape, TrackKind::Shapes, Time{}, Time::from_secs(1));
  shape.id = cid(4);
  EXPECT_EQ(protect::clip_description(shape), "clip " + cid(4).to_string());
}

// A null first clip means an added clip, a null second one a removed clip, and a null scope means
// that only protections count. An empty result lets the change through.
TEST(ProtectClipCheck, ProtectionsThenClipIdsThenAllowedAspects) {
  const Clip before = text_clip(1, "Hello");
  Clip worded = before;
  text_of(worded).text = "Goodbye";
  Clip coloured = before;
  text_of(coloured).color = "#00FF00";
  // The third field is the person's note, which ends up in brackets in the refusal.
  const std::vector<Protection> keep_text = {{cid(1), {A::text}, "final"}};

  EXPECT_EQ(protect::check_clip_change(&before, &worded, keep_text, nullptr),
            CoreError::out_of_scope(
                "\"Hello\" is locked: its text stay as they are (final). Change something else, "
                "or ask the person before unlocking it with prop_lock {locked: false}."));
  // The colour change is style and brand, which doesn't meet the locked text, so it passes on the
  // same locked clip.
  EXPECT_EQ(protect::check_clip_change(&before, &coloured, keep_text, nullptr), std::nullopt);
  // Several protections on one clip add up, but the refusal names only the locked aspects that the
  // change touches: text is left out. Without a note the brackets go as well.
  const std::vector<Protection> two = {{cid(1), {A::text}, {}}, {cid(1), {A::brand, A::style}, {}}};
  EXPECT_EQ(protect::check_clip_change(&before, &coloured, two, nullptr),
            CoreError::out_of_scope(
                "\"Hello\" is locked: its style, brand stay as they are. Change something else, "
                "or ask the person before unlocking it with prop_lock {locked: false}."));
  EXPECT_EQ(protect::check_clip_change(nullptr, &before, keep_text, nullptr), std::nullopt)
      << "adding is structure";

  // No clip list means that the scope limits aspects only, on whichever clip.
  const EditScope text_only{{A::text}, std::nullopt, "Fix wording"};
  EXPECT_EQ(protect::check_clip_change(&before, &worded, {}, &text_only), std::nullopt);
  EXPECT_EQ(protect::check_clip_change(&before, &coloured, {}, &text_only),
            CoreError::out_of_scope("that would change \"Hello\"'s style, brand, outside this "
                                    "edit's scope \"Fix wording\" (allowed: text). Nothing was "
                                    "applied."));

  // The reverse limit: an empty aspect list allows all aspects, and only clip 2 may be changed.
  // Removing clip 1 is therefore refused, while adding it is not.
  const EditScope listed{{}, std::vector{cid(2)}, std::nullopt};
  EXPECT_EQ(protect::check_clip_change(nullptr, &before, {}, &listed), std::nullopt)
      << "new clips may always be added";
  EXPECT_EQ(protect::check_clip_change(&before, nullptr, {}, &listed),
            CoreError::out_of_scope("\"Hello\" isn't one of the clips this edit's scope may "
                                    "change. Leave it, or widen the scope."));
  // Text is listed twice to show that the sentence names it once. With no scope title, the quoted
  // name drops out of the sentence too.
  const EditScope listed_text{{A::text, A::text}, std::vector{cid(2)}, std::nullopt};
  EXPECT_EQ(protect::check_clip_change(nullptr, &before, {}, &listed_text),
            CoreError::out_of_scope("that would change \"Hello\"'s structure, outside this "
                                    "edit's scope (allowed: text). Nothing was applied."))
      << "an added clip is then judged by the allowed aspects";
}

TEST(ProtectProjectCheck, AllowedAspectsListedOnceInOrder) {
  // Timing comes first and twice, yet the refusal reads "text, timing".
  const EditScope scope{{A::timing, A::text, A::timing}, std::nullopt, "Tidy"};
  EXPECT_EQ(protect::check_project_part("background", &scope),
            CoreError::out_of_scope("that would change the project's background, outside this "
                                    "edit's scope (allowed: text, timing). Nothing was applied."));
  EXPECT_EQ(protect::check_project_part("background", nullptr), std::nullopt);
  // A default scope has no aspect list, which allows project parts as well.
  const EditScope any{};
  EXPECT_EQ(protect::check_project_part("zooms", &any), std::nullopt);
  // Naming the project aspect is what opens project parts once a list is given.
  const EditScope with_project{{A::project, A::text}, std::nullopt, std::nullopt};
  EXPECT_EQ(protect::check_project_part("zooms", &with_project), std::nullopt);
}

TEST(EditAspectJson, NamesReadExactly) {
  EXPECT_EQ(qm_test::read_same<EditAspect>("\"structure\""), A::structure);
  qm_test::expect_error<EditAspect>(
      "\"rotation\"",
      "unknown variant `rotation`, expected one of `text`, `timing`, `geometry`, `style`, "
      "`brand`, `animation`, `media`, `audio`, `structure`, `project`");
  using model::motion_tools::LockProp;
  EXPECT_EQ(qm_test::read_same<LockProp>("\"opacity\""), LockProp::Opacity);
  // "Opacity" differs from an accepted name only by its capital and is still refused, with the
  // accepted names listed.
  for (const char* bad : {"Opacity", "alpha"})
    qm_test::expect_error<LockProp>(
        "\"" + std::string(bad) + "\"",
        "unknown variant `" + std::string(bad) +
            "`, expected one of `position`, `size`, `rotation`, `scale`, `opacity`, `depth`, "
            "`tilt`, `blend`");
}

// ---- the document ----

edit::EditCall call(std::function<Result(const Project&)> fn) {
  return edit::EditCall{"Edit", std::move(fn)};
}

edit::EditCall retext(ClipId id, std::string words) {
  // The words are captured by value because the returned call outlives this function's parameter.
  return change_clip(id, [words](Clip& c) { text_of(c).text = words; }, "Edit");
}

// Builds an equal project on each call, so a test can compare a document with project() to prove
// that nothing was written. Only the first clip is locked, and the second starts at 4 s, clear of
// the first.
Project project() {
  Clip world = text_clip(2, "World");
  world.start = Time::from_secs(4);
  Project p = qm_test::clips::project({text_clip(1, "Hello"), world});
  p.presentation.protections = {{cid(1), {A::text}, "approved"}};
  return p;
}

TEST(DocumentScope, GuardedEditsAreRefusedWholeAndThePersonsGoThrough) {
  // Puts a change to the locked clip and one to the free clip into a single list, which is what
  // makes a partly applied edit visible.
  const auto both = call([](const Project& p) -> Result {
    ChangeList l;
    for (const Clip& c : p.timeline.clips) {
      Clip after = c;
      text_of(after).text = "New";
      edit::push_clip_changed(l, c, std::move(after));
    }
    return l;
  });
  edit::Document agent(project());
  // The scope in the context makes this an agent's document. It allows text, so the refusal below
  // can come only from the lock.
  agent.set_context(edit::EditContext{.scope = EditScope{{A::text}, std::nullopt, std::nullopt}});
  const auto refused = agent.apply(both);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().as<edit::error::OutOfScope>());
  EXPECT_TRUE(refused.error().message().starts_with("\"Hello\" is locked: its text stay"))
      << refused.error().message();
  EXPECT_EQ(agent.project(), project()) << "the second clip's change is not written either";
  // A refusal doesn't block the document: the free clip's words can still be changed on their own.
  EXPECT_TRUE(agent.apply(retext(cid(2), "Fine")));

  edit::Document person(project());
  EXPECT_TRUE(person.apply(both)) << "protections hold against agents only";
}

TEST(DocumentScope, ProjectPartsOutsideTheScope) {
  // Both changes belong to the project rather than a clip. The refusal names the background, the
  // first in the list.
  const auto background_and_zoom = call([](const Project&) -> Result {
    return ChangeList{ch::BackgroundChanged{std::nullopt, "#202020"},
                      ch::ZoomAdded{model::zoom::ZoomBlock{}}};
  });
  edit::Document agent(project());
  agent.set_context(edit::EditContext{.scope = EditScope{{A::text}, std::nullopt, std::nullopt}});
  const auto refused = agent.apply(background_and_zoom);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            CoreError::out_of_scope("that would change the project's background, outside this "
                                    "edit's scope (allowed: text). Nothing was applied."));
  EXPECT_EQ(agent.project(), project());

  edit::Document person(project());
  EXPECT_TRUE(person.apply(call([](const Project&) -> Result {
    return ChangeList{ch::BackgroundChanged{std::nullopt, "#202020"}};
  })));
}

}  // namespace edit_scope_test
