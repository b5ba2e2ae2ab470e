// Code layers: adding and editing them, the fields guessed for a page of one's own, the beats a
// clip of music plays, and the render request (size, frames, looping, key, values).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/clip/code_layer_body.hpp"
#include "qm/core/logic/clip_beats.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_code_layer_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace logic = qm_core::logic;
namespace code = qm_core::commands::clip::code_layer;
using code::ClipAddCode;
using code::CodeEdit;
using logic::CodeLibrary;
using logic::CodePreset;
using logic::CodeRender;
using model::clip::ClipContent;
using model::clip::CodeContent;
using model::clip::CodeVar;
using model::media::BeatGrid;
using model::project::Aspect;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using json = nlohmann::json;
using Values = std::map<std::string, std::string>;

// The default value comes before the kind and the label, so that most calls can stop after two
// arguments. Mind the order: all four are strings, and swapped ones would compile.
CodeVar var(std::string name, std::string value, std::string kind = "text",
            std::string label = "") {
  CodeVar v;
  v.name = std::move(name);
  v.label = std::move(label);
  v.kind = std::move(kind);
  v.default_value = std::move(value);
  return v;
}

// Four presets: one with values and a page, a timer and a placed banner with boxes, and one
// whose page is missing.
const CodeLibrary& library() {
  // The library is built once, on the first call, and shared by reference, so a test that needs
  // another preset has to work on a copy. The fields of a preset are, in order: id, name, group,
  // description, length in milliseconds, values and box.
  static const CodeLibrary lib = [] {
    CodeLibrary l;
    l.presets = {
        {"counter",
         "Counter",
         "numbers",
         "Counts up.",
         4500,
         {var("n", "10", "number", "Number"), var("label", "Score", "text", "Label")},
         std::nullopt},
        {"timer",
         "Countdown",
         "timers",
         "Counts down.",
         2000,
         {},
         CanvasRect{0.25f, 0.4f, 0.5f, 0.2f}},
        {"banner", "Banner", "titles", "A strip.", 1000, {}, CanvasRect{0.1f, 0.1f, 0.5f, 0.2f}},
        {"blank", "Blank", "titles", "No page.", 1000, {}, std::nullopt},
    };
    // A preset's page is found under its id with ".html" added. "blank" has no such entry, which
    // gives the tests a preset without a page. The two names that begin with an underscore are the
    // pieces put in for {{@lib}} and {{@cursor}}.
    l.files["counter.html"] = "<b>{{n}}</b> {{label}}";
    l.files["timer.html"] = "<i>{{left}}</i>";
    l.files["banner.html"] = "<div></div>";
    l.files["_lib.js"] = "LIB";
    l.files["_cursor.svg.txt"] = "<svg/>";
    return l;
  }();
  return lib;
}

// The start is 1 s and not 0, so a layer that lost its start would be noticed.
ClipAddCode add_args(std::optional<std::string> html, std::optional<std::string> preset = {}) {
  ClipAddCode a;
  a.html = std::move(html);
  a.preset = std::move(preset);
  a.start = secs(1);
  return a;
}

// Expects exactly one change and returns a copy, so the caller may pass a temporary result. On
// failure it returns an empty clip and lets the test continue.
Clip added(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return Clip{};
  const auto* e = std::get_if<ch::ClipAdded>(&r->front());
  EXPECT_NE(e, nullptr);
  return e ? e->clip : Clip{};
}

// Returns a copy as well, which keeps the content valid after the clip is gone. A clip of another
// kind is reported and gives empty content.
CodeContent code_of(const Clip& c) {
  const auto* t = c.content ? std::get_if<CodeContent>(&*c.content) : nullptr;
  EXPECT_NE(t, nullptr) << "not a code layer";
  return t ? *t : CodeContent{};
}

// A code layer is an ordinary Shape clip on the Shapes track; what makes it one is the CodeContent
// it carries.
Clip code_clip(int n, double start, double length, CodeContent content, std::uint16_t lane = 0) {
  Clip c = clip(n, TrackKind::Shapes, start, length, ClipKind::Shape, lane);
  c.content = ClipContent(std::move(content));
  return c;
}

CodeContent page(std::string html, Values vars = {}, std::optional<std::string> preset = {}) {
  CodeContent c;
  c.html = std::move(html);
  c.vars = std::move(vars);
  c.preset = std::move(preset);
  return c;
}

// ---- labels and guessed fields ----

TEST(CodeLayerFields, LabelsFromValueNames) {
  // A capital, an underscore or a hyphen starts a new word, which is why "URL" falls apart into "U
  // r l". The first letter is raised by Unicode rules and may grow into two: "ß" becomes "SS". A
  // name of separators alone gives an empty label.
  const std::pair<const char*, const char*> cases[] = {
      {"heroTitle", "Hero title"},
      {"cta_url", "Cta url"},
      {"bg-image", "Bg image"},
      {"URL", "U r l"},
      {"_Abc", "Abc"},
      {"", ""},
      {"__-", ""},
      {"x", "X"},
      {"éclair", "Éclair"},
      {"ßig", "SSig"},
      {"a1_b2", "A1 b2"},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(logic::label_from_name(name), label) << name;
}

// The kind guessed for placeholder `name` holding `value`.
std::string kind_for(const std::string& name, const std::string& value) {
  // The placeholder is built from the name, so the page holds exactly one field and its kind can
  // depend on nothing but the name and the value.
  const auto fields = logic::guess_code_fields("{{" + name + "}}", {{name, value}}, {});
  EXPECT_EQ(fields.size(), 1u);
  return fields.empty() ? std::string() : fields[0].kind;
}

TEST(CodeLayerFields, KindsGuessedFromTheValue) {
  struct Case {
    const char* name;
    const char* value;
    const char* kind;
  };
  // A link is judged by its ending: .riv, .json, and .glb or .gltf. A picture's ending is read in
  // any case and without a following ?query or #part. The name matters where the value is empty or
  // a plain path, and its last word counts, so "brandLogo" is a picture. Colours pass with 3, 6 or
  // 8 hex digits and fail with 5. Numbers may have spaces around them and an exponent, but not the
  // 0x form.
  const Case cases[] = {
      {"track", "https://cdn.example/char.riv", "rive"},
      {"brandLogo", "/home/me/char.riv", "image"},  // a path, not a link: named like a picture
      {"track", "/home/me/char.riv", "text"},
      {"anim", "https://x.example/a.json", "lottie"},
      {"anim", "file:/tmp/a.JSON", "lottie"},
      {"scene", "http://x.example/m.glb", "model"},
      {"scene", "https://x.example/m.gltf", "model"},
      {"shot", "photo.PNG?size=2", "image"},
      {"shot", "a.webp#top", "image"},
      {"shot", "data:image/png;base64,AAAA", "image"},
      {"heroImage", "", "image"},
      {"title", "", "text"},
      {"thumbs", "", "image"},  // trailing s dropped
      {"ss", "", "text"},       // nothing is left of the word
      {"logos", "/x", "image"},
      {"link", "http://x.example", "text"},
      {"accent", "#ff5a36", "color"},
      {"accent", "#FFF", "color"},
      {"accent", "#ff5a3680", "color"},
      {"accent", "#ff5a3", "text"},
      {"accent", "#ggg", "text"},
      {"n", "12.5", "number"},
      {"n", " -3e2 ", "number"},
      {"n", ".5", "number"},
      {"n", "5.", "number"},
      {"n", "inf", "number"},
      {"n", "NaN", "number"},
      {"n", "1e", "text"},
      {"n", "0x10", "text"},
      {"n", "12 apples", "text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kind_for(c.name, c.value), c.kind) << c.name << " = " << c.value;
}

TEST(CodeLayerFields, PlaceholdersInBracesThenScriptOnceEach) {
  // Several near misses are built in. {{ subtitle }} has spaces and {{@lib}} is an include, so
  // neither is a field. In the script, a V that follows a dot, an underscore or a letter isn't the
  // values object, so the three "nope" names are left out.
  const std::string html =
      "<h1>{{title}}</h1><h2>{{ subtitle }}</h2>{{@lib}}{{title}}"
      "<script>draw(V.logo, V.title, x.V.nope, _V.nope, aV.nope, V.count)</script>";
  const std::vector<CodeVar> given = {var("count", "3", "number", "How many")};
  const auto fields =
      logic::guess_code_fields(html, {{"title", " Hi "}, {"logo", "x.png"}, {"count", "7"}}, given);
  std::vector<std::string> names;
  for (const CodeVar& f : fields) names.push_back(f.name);
  // The order is the given fields, then the braces, then the script. "title" occurs in both places
  // and twice in braces but is listed once, and "count" isn't added again because it was given.
  EXPECT_EQ(names, (std::vector<std::string>{"count", "title", "logo"}));
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], given[0]);  // a given field stays as it was given
  EXPECT_EQ(fields[1], var("title", " Hi ", "text", "Title"));  // the value untrimmed
  EXPECT_EQ(fields[2], var("logo", "x.png", "image", "Logo"));
}

// ---- clip_add_code ----

TEST(ClipAddCode, Refusals) {
  struct Case {
    const char* name;
    ClipAddCode args;
    std::string refusal;
  };
  // Takes the arguments by value, edits the copy and returns it, so each row can state just what
  // differs from a valid request.
  auto with = [](ClipAddCode a, auto edit) {
    edit(a);
    return a;
  };
  // The unknown preset is refused even though the row also gives a page, so html doesn't excuse a
  // wrong name. Blank html counts as none. The NaN width fails every comparison, so it is caught
  // only if the check asks for a positive size rather than refusing sizes of 0 or less.
  const Case cases[] = {
      {"unknown preset", add_args("<p></p>", "nope"),
       "no preset nope (presets: counter, timer, banner, blank)"},
      {"no page", add_args(" \n\t "), "give html or a preset"},
      {"nothing", add_args(std::nullopt), "give html or a preset"},
      {"flat rect", with(add_args("<p></p>"), [](auto& a) { a.rect = CanvasRect{0, 0, 1, 0}; }),
       "rect width and height must be positive"},
      {"NaN rect",
       with(add_args("<p></p>"),
            [](auto& a) { a.rect = CanvasRect{0, 0, std::numeric_limits<float>::quiet_NaN(), 1}; }),
       "rect width and height must be positive"},
      {"before zero", with(add_args("<p></p>"), [](auto& a) { a.start = secs(-1); }),
       "start must be ≥ 0 and duration positive"},
      {"no length", with(add_args("<p></p>"), [](auto& a) { a.duration = Time{}; }),
       "start must be ≥ 0 and duration positive"},
      {"past the end",
       with(add_args("<p></p>"),
            [](auto& a) {
              // The start is 10 µs short of the limit and the length is 100 µs, so a plain sum
              // would overflow. The message gives both numbers, which means they are compared
              // without wrapping first.
              a.start = Time::from_us(INT64_MAX - 10);
              a.duration = Time::from_us(100);
            }),
       "start (9223372036854775797) + duration (100) is past the last time a clip can end "
       "(9223372036854775807 µs)"},
  };
  const Project p = project({});
  for (const Case& c : cases)
    EXPECT_EQ(refusal(code::add_code(p, c.args, library())), c.refusal) << c.name;
  // The program's own presets are the built-in catalogue's, in its order.
  EXPECT_TRUE(refusal(code::run(p, add_args(std::nullopt, "counter")))
                  .starts_with("no preset counter (presets: stat-counter, bar-chart, "));
}

TEST(ClipAddCode, OwnPageGetsGuessedFieldsAndDefaults) {
  ClipAddCode a = add_args("  <h1>{{title}}</h1><p>{{logo}}</p>");
  // The field gives "Hello" as a default and the values give "Hi". The value wins in vars, while
  // the field keeps its default and its label, as checked below.
  a.fields = {var("title", "Hello", "text", "Headline")};
  a.vars = {{"title", "Hi"}, {"extra", "1"}};
  const Clip c = added(code::add_code(project({}), a, library()));
  EXPECT_EQ(c.kind, ClipKind::Shape);
  EXPECT_EQ(c.track, TrackKind::Shapes);
  EXPECT_EQ(c.start, secs(1));
  // Neither a length nor a preset was given, so the layer gets the 3 s default.
  EXPECT_EQ(c.duration, secs(3));
  EXPECT_EQ(c.label, "Code");
  EXPECT_EQ(c.transform, model::clip::Transform{});  // the whole canvas
  const CodeContent content = code_of(c);
  EXPECT_EQ(content.html, "  <h1>{{title}}</h1><p>{{logo}}</p>");  // untrimmed
  // "extra" has no placeholder and is kept all the same. "logo" has one but no value, so it gets a
  // field with an empty default and no entry in vars.
  EXPECT_EQ(content.vars, (Values{{"extra", "1"}, {"title", "Hi"}}));
  EXPECT_EQ(content.preset, std::nullopt);
  EXPECT_EQ(content.fields, (std::vector<CodeVar>{var("title", "Hello", "text", "Headline"),
                                                  var("logo", "", "image", "Logo")}));
}

TEST(ClipAddCode, PresetGivesPageValuesLengthAndName) {
  const Project p = project({});
  {
    // The html is a single space, which counts as no page, so the preset's page is used instead of
    // leaving a blank layer.
    ClipAddCode a = add_args(" ", "counter");
    a.vars = {{"label", "Goals"}};
    const Clip c = added(code::add_code(p, a, library()));
    const CodeContent content = code_of(c);
    EXPECT_EQ(content.html, "<b>{{n}}</b> {{label}}");
    // Only "label" was given. "n" comes from the preset's default, so that the stored values are
    // complete.
    EXPECT_EQ(content.vars, (Values{{"label", "Goals"}, {"n", "10"}}));
    EXPECT_EQ(content.preset, "counter");
    EXPECT_TRUE(content.fields.empty());
    EXPECT_EQ(c.duration, Time::from_ms(4500));
    EXPECT_EQ(c.label, "Counter");
  }
  {
    // A page of one's own on a preset: the page stays, the preset's defaults fill the values,
    // given fields only lend their defaults.
    ClipAddCode a = add_args("<p>{{n}} {{own}}</p>", "counter");
    // Defaults are filled in by rank: the given field's "99" for "n" goes before the preset's
    // "10", and "label", which no field mentions, falls back to the preset's "Score".
    a.fields = {var("n", "99"), var("own", "x")};
    a.duration = secs(2);
    a.name = " Mine ";
    const Clip c = added(code::add_code(p, a, library()));
    const CodeContent content = code_of(c);
    EXPECT_EQ(content.html, "<p>{{n}} {{own}}</p>");
    EXPECT_EQ(content.vars, (Values{{"label", "Score"}, {"n", "99"}, {"own", "x"}}));
    EXPECT_EQ(content.preset, "counter");
    // The list stays empty although fields were given, because a layer made from a preset doesn't
    // store its own.
    EXPECT_TRUE(content.fields.empty());
    EXPECT_EQ(c.duration, secs(2));
    EXPECT_EQ(c.label, " Mine ");
  }
  {
    const Clip c = added(code::add_code(p, add_args(std::nullopt, "blank"), library()));
    EXPECT_EQ(code_of(c).html, "");  // a missing page is no error
    EXPECT_EQ(c.duration, secs(1));
  }
}

TEST(ClipAddCode, BoxesFromRectOrPresetWithTimersRefitted) {
  struct Case {
    const char* name;
    Aspect aspect;
    const char* preset;
    std::optional<CanvasRect> rect;
    std::array<float, 4> box;
  };
  // Preset boxes are fractions of a 1920 × 1080 canvas: 0.5 × 1920 is 960 px and 0.2 × 1080 is 216
  // px. When a wide timer is shrunk, both sides use the same factor, so 1920 × 540 becomes 1728 ×
  // 486. Its centre stays at 0.25 of the height, which puts the top at 0.25 - 0.225 = 0.025.
  const Case cases[] = {
      // 960 × 216 px fits a 1080 × 1920 canvas: the size in px stays, about the same centre.
      {"timer on 9:16",
       Aspect::tall(),
       "timer",
       std::nullopt,
       {0.5f - 480.0f / 1080.0f, 0.5f - 108.0f / 1920.0f, 960.0f / 1080.0f, 216.0f / 1920.0f}},
      // 1920 × 540 px shrinks to 90% of the canvas width.
      {"wide timer on 16:9", Aspect::wide(), "wide", std::nullopt, {0.05f, 0.025f, 0.9f, 0.45f}},
      {"timer on 16:9 unchanged", Aspect::wide(), "timer", std::nullopt, {0.25f, 0.4f, 0.5f, 0.2f}},
      {"banner not refitted", Aspect::tall(), "banner", std::nullopt, {0.1f, 0.1f, 0.5f, 0.2f}},
      {"rect beats the preset",
       Aspect::tall(),
       "timer",
       CanvasRect{0.1f, 0.2f, 0.3f, 0.4f},
       {0.1f, 0.2f, 0.3f, 0.4f}},
      {"rect unclamped",
       Aspect::wide(),
       nullptr,
       CanvasRect{-0.5f, 0.9f, 2, 0.5f},
       {-0.5f, 0.9f, 2, 0.5f}},
  };
  // Works on a copy, as the shared library must stay the same for the other tests. The added
  // preset is in the "timers" group like the countdown, while the banner, from "titles", keeps its
  // fractions.
  CodeLibrary lib = library();
  lib.presets.push_back({"wide", "Wide", "timers", "", 1000, {}, CanvasRect{0, 0, 1, 0.5f}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = project({});
    p.aspect = c.aspect;
    ClipAddCode a = add_args("<p></p>");
    // The page is given as well, so these rows also show that a preset's box is used when its page
    // isn't.
    if (c.preset) a.preset = c.preset;
    a.rect = c.rect;
    const Clip clip = added(code::add_code(p, a, lib));
    EXPECT_FLOAT_EQ(clip.transform.x, c.box[0]);
    EXPECT_FLOAT_EQ(clip.transform.y, c.box[1]);
    EXPECT_FLOAT_EQ(clip.transform.width, c.box[2]);
    EXPECT_FLOAT_EQ(clip.transform.height, c.box[3]);
  }
}

TEST(ClipAddCode, GoesAboveOverlapsAndPastLockedLanes) {
  // The new layer runs from 1 s to 4 s and overlaps the clip on lane 0. Lane 1 is free but locked,
  // so lane 2 is the first that will do.
  Project p = project({clip(1, TrackKind::Shapes, 0, 5, ClipKind::Shape, 0)});
  lock(p, TrackKind::Shapes, 1);
  const Clip c = added(code::add_code(p, add_args("<p></p>"), library()));
  EXPECT_EQ(c.lane_index, 2);
}

TEST(ClipAddCode, ReadFromJsonAndApplied) {
  // Times in JSON are whole microseconds, so 2000000 is 2 s.
  auto call = CommandCall::from_value(json::parse(
      R"({"command": "clip_add_code", "args": {"html": "<h1>{{title}}</h1>",
          "vars": {"title": "Hi"}, "start": 2000000, "rect": {"x": 0.1, "y": 0.1, "width": 0.5, "height": 0.5}}})"));
  ASSERT_TRUE(call) << call.error().message;
  const Clip c = added(call->apply(project({})));
  EXPECT_EQ(c.start, secs(2));
  EXPECT_FLOAT_EQ(c.transform.width, 0.5f);
  // No fields were sent, so one is made for the placeholder, and the given value "Hi" becomes its
  // default.
  EXPECT_EQ(code_of(c).fields, (std::vector<CodeVar>{var("title", "Hi", "text", "Title")}));

  // The values are strings in JSON too. A number is refused while the command is being read,
  // before there is anything to apply.
  auto bad = CommandCall::from_value(json::parse(
      R"({"command": "clip_add_code", "args": {"html": "x", "vars": {"n": 3}, "start": 0}})"));
  EXPECT_FALSE(bad);
}

// ---- code_edit ----

CodeEdit edit_args(int n) {
  CodeEdit e;
  e.clip_id = cid(n);
  return e;
}

// Clip 1 has its own page and field, clip 2 comes from a preset, and clips 3 and 4 are titles. The
// locks cover lane 1 of the titles, with clip 4, and lane 2 of the shapes, with clip 5. Tests pick
// clips by these numbers, and the lanes must match the locks.
Project edit_project() {
  CodeContent own = page("<h1>{{title}}</h1>", {{"title", "Hi"}});
  own.fields = {var("title", "Hi", "text", "Title")};
  Project p = project({code_clip(1, 0, 4, own),
                       code_clip(2, 0, 4, page("<p>{{n}}</p>", {{"n", "1"}}, "counter"), 1),
                       clip(3, TrackKind::Titles, 0, 4, ClipKind::Title),
                       clip(4, TrackKind::Titles, 0, 4, ClipKind::Title, 1),
                       code_clip(5, 0, 4, page("<p></p>"), 2)});
  lock(p, TrackKind::Titles, 1);
  lock(p, TrackKind::Shapes, 2);
  return p;
}

TEST(CodeEdit, Refusals) {
  struct Case {
    const char* name;
    CodeEdit args;
    CoreError error;
  };
  auto with = [](CodeEdit a, auto edit) {
    edit(a);
    return a;
  };
  // The rows fix the order of the checks: the clip must exist, then its lane must be open, then it
  // must be a code layer. Clip 4 fails two of them and must report the lock. An edit that gives
  // back the stored page or values counts as no change, so it doesn't make an empty step.
  const Case cases[] = {
      {"missing", edit_args(9), CoreError::not_found("clip", cid(9))},
      {"locked before the kind", edit_args(4), CoreError::lane_locked(TrackKind::Titles, 1)},
      {"locked code layer", with(edit_args(5), [](auto& a) { a.html = "<b></b>"; }),
       CoreError::lane_locked(TrackKind::Shapes, 2)},
      {"not code", edit_args(3), CoreError::invalid("that clip isn't a code layer")},
      {"blank page", with(edit_args(1), [](auto& a) { a.html = " \n \t\n"; }),
       CoreError::invalid("html can't be empty")},
      {"empty page", with(edit_args(1), [](auto& a) { a.html = ""; }),
       CoreError::invalid("html can't be empty")},
      {"nothing given", edit_args(1), CoreError::invalid("nothing changed")},
      {"same values", with(edit_args(1), [](auto& a) { a.vars = {{"title", "Hi"}}; }),
       CoreError::invalid("nothing changed")},
      {"same page", with(edit_args(1), [](auto& a) { a.html = "<h1>{{title}}</h1>"; }),
       CoreError::invalid("nothing changed")},
  };
  const Project p = edit_project();
  for (const Case& c : cases) {
    const Result r = code::run(p, c.args);
    ASSERT_FALSE(r) << c.name;
    // Compares the whole error, with its id, track and lane, and not just the text.
    EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.error().message();
  }
}

CodeContent edited(const Project& p, const CodeEdit& args) {
  const Result r = code::run(p, args);
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return {};
  const auto& c = changed(r->front());
  // The change carries the clip before and after the edit. The first must equal the clip as it
  // stands in the project, since it describes the state that the change starts from.
  EXPECT_EQ(c.before, find(p, args.clip_id));
  return code_of(c.after);
}

TEST(CodeEdit, PageValuesAndFields) {
  const Project p = edit_project();
  {
    // A new page keeps its spaces and gets a field for its new placeholder.
    CodeEdit a = edit_args(1);
    a.html = "  <h1>{{title}}</h1>{{logo}}";
    const CodeContent c = edited(p, a);
    EXPECT_EQ(c.html, "  <h1>{{title}}</h1>{{logo}}");
    EXPECT_EQ(c.fields, (std::vector<CodeVar>{var("title", "Hi", "text", "Title"),
                                              var("logo", "", "image", "Logo")}));
  }
  {
    // Given fields lend defaults only to values the layer lacks, and replace the field list.
    CodeEdit a = edit_args(1);
    // "title" already has the value "Hi", so the new default "Hello" isn't used. "sub" has none
    // and takes "Low".
    a.fields = std::vector<CodeVar>{var("title", "Hello", "text", "Head"), var("sub", "Low")};
    const CodeContent c = edited(p, a);
    EXPECT_EQ(c.vars, (Values{{"sub", "Low"}, {"title", "Hi"}}));
    EXPECT_EQ(c.fields, *a.fields);
  }
  {
    // Values merge in; an empty one is stored as it is.
    CodeEdit a = edit_args(1);
    // Merging works by name. An empty string is a value like any other and doesn't remove the
    // entry.
    a.vars = {{"title", ""}, {"new", "7"}};
    EXPECT_EQ(edited(p, a).vars, (Values{{"new", "7"}, {"title", ""}}));
  }
  {
    // A preset layer's fields come from the catalogue: none are derived.
    CodeEdit a = edit_args(2);
    // The new placeholder {{m}} isn't in the preset, yet the layer still gets no field for it.
    a.html = "<p>{{n}} {{m}}</p>";
    const CodeContent c = edited(p, a);
    EXPECT_EQ(c.html, "<p>{{n}} {{m}}</p>");
    EXPECT_TRUE(c.fields.empty());
  }
}

TEST(CodeEdit, ReadFromJsonAndApplied) {
  auto call =
      CommandCall::from_value(json::parse(R"({"command": "code_edit", "args": {"clip_id": ")" +
                                          cid(1).to_string() + R"(", "vars": {"title": "Yo"}}})"));
  ASSERT_TRUE(call) << call.error().message;
  const Result r = call->apply(edit_project());
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(code_of(changed(r->front()).after).vars.at("title"), "Yo");
}

// ---- beats under a clip ----

MediaRef music(int n, double length, float bpm, double first = 0, std::uint8_t bar_offset = 0) {
  // first is the time of the first beat in the file, in seconds. bar_offset is the number of the
  // beat on which the first bar starts, with a bar every four beats from there.
  MediaRef m = media(n, MediaKind::audio, length);
  m.beats = BeatGrid{bpm, secs(first), bar_offset};
  return m;
}

Clip music_clip(int n, int media_n, double start, double length, std::uint16_t lane = 0) {
  return with_media(clip(n, TrackKind::Music, start, length, ClipKind::Music, lane), media_n);
}

std::vector<std::pair<double, bool>> in_secs(const std::vector<logic::Beat>& beats) {
  std::vector<std::pair<double, bool>> out;
  // Comparing these doubles exactly is sound: the quotient of two whole numbers and the literal in
  // the table both round to the same nearest double.
  for (const logic::Beat& b : beats) out.emplace_back(static_cast<double>(b.at.us) / 1e6, b.bar);
  return out;
}

using Beats = std::vector<std::pair<double, bool>>;

TEST(ClipBeats, FollowSourceSpeedAndLoops) {
  struct Case {
    const char* name;
    MediaRef media;
    Clip clip;
    Beats beats;
  };
  auto with = [](Clip c, auto edit) {
    edit(c);
    return c;
  };
  // A beat at s in the file falls at start + (s - source_in) / speed, and a beat on the clip's end
  // is left out. In "from inside the file" the beat at 0.5 is number 1, the bar start, and lands
  // at 5 + 0.25. A looped file starts its count again on each pass, so every second begins with a
  // bar. A tempo of 0 acts as 1, which puts the beats 60 s apart.
  const Case cases[] = {
      {"plain",
       music(1, 60, 120),
       music_clip(1, 1, 10, 2),
       {{10, true}, {10.5, false}, {11, false}, {11.5, false}}},
      {"twice as fast",
       music(1, 60, 120),
       with(music_clip(1, 1, 0, 2), [](Clip& c) { c.speed = 2; }),
       {{0, true},
        {0.25, false},
        {0.5, false},
        {0.75, false},
        {1, true},
        {1.25, false},
        {1.5, false},
        {1.75, false}}},
      {"from inside the file",
       music(1, 60, 120, 0, 1),
       with(music_clip(1, 1, 5, 1), [](Clip& c) { c.source_in = secs(0.25); }),
       {{5.25, true}, {5.75, false}}},
      {"grid starting late",
       music(1, 60, 60, 0.1),
       music_clip(1, 1, 0, 2.5),
       {{0.1, true}, {1.1, false}, {2.1, false}}},
      {"looped",
       music(1, 1, 120),
       with(music_clip(1, 1, 0, 3), [](Clip& c) { c.looped = true; }),
       {{0, true}, {0.5, false}, {1, true}, {1.5, false}, {2, true}, {2.5, false}}},
      {"looped from inside",
       music(1, 1, 120),
       with(music_clip(1, 1, 0, 1.5),
            [](Clip& c) {
              c.looped = true;
              // The file is 1 s long, so 2.25 wraps to 0.25. The beat at 0.5 comes after 0.25 s,
              // and the file starts over at 0.75 with a bar.
              c.source_in = secs(2.25);
            }),
       {{0.25, false}, {0.75, true}, {1.25, false}}},
      {"not looped past the file's end",
       music(1, 1, 120),
       music_clip(1, 1, 0, 2),
       {{0, true}, {0.5, false}, {1, false}, {1.5, false}}},
      {"no tempo is one a minute",
       music(1, 300, 0),
       music_clip(1, 1, 0, 150),
       {{0, true}, {60, false}, {120, false}}},
  };
  for (const Case& c : cases) {
    const Project p = project({c.clip}, {c.media});
    EXPECT_EQ(in_secs(logic::clip_beat_times(p, c.clip)), c.beats) << c.name;
  }

  MediaRef plain = media(1, MediaKind::audio, 60);
  const Clip none = music_clip(1, 1, 0, 2);
  // Three ways to have no beats: media without a grid, a clip whose media isn't in the project,
  // and a clip with no media at all. Each gives an empty list and not an error.
  EXPECT_TRUE(logic::clip_beat_times(project({none}, {plain}), none).empty());
  EXPECT_TRUE(logic::clip_beat_times(project({none}, {}), none).empty());
  const Clip title_clip = title(2, 0, 2);
  EXPECT_TRUE(
      logic::clip_beat_times(project({title_clip}, {music(1, 60, 120)}), title_clip).empty());
}

TEST(ClipBeats, DamagedGridsStayBounded) {
  // A huge tempo puts every beat on the same microsecond; a 1 µs looped file repeats billions
  // of times. Both end at a bounded list instead of running out of memory.
  const auto huge = logic::beats_between(BeatGrid{1e30f, Time{}, 0}, Time{}, Time{INT64_MAX});
  // The limit is 2 to the power of 20, or 1048576 beats. The beats are 60 / 1e30 s apart, which
  // rounds to 0 µs, so the time never reaches the end of the range and only the limit ends the
  // list.
  EXPECT_EQ(huge.size(), std::size_t{1} << 20);
  EXPECT_EQ(huge.back().at, Time{});

  MediaRef tiny = music(1, 0, 120);
  // The clip lasts 3600 s, so a file of 1 µs would repeat 3.6 billion times.
  tiny.duration = Time::from_us(1);
  Clip c = music_clip(1, 1, 0, 3600);
  c.looped = true;
  EXPECT_EQ(logic::clip_beat_times(project({c}, {tiny}), c).size(), std::size_t{1} << 20);

  // Times near the 64-bit limit are held there, not wrapped.
  Clip late = music_clip(1, 1, 0, 10);
  // The clip starts 1 s before the limit and lasts 10 s, so its end can't be represented. It is
  // passed directly and isn't in the project, which is searched just for the media.
  late.start = Time::from_us(INT64_MAX - 1'000'000);
  const auto beats = logic::clip_beat_times(project({}, {music(1, 60, 120)}), late);
  ASSERT_FALSE(beats.empty());
  // A sum that wrapped would be negative, far below the clip's start, so this one comparison is
  // enough to catch it.
  for (const logic::Beat& b : beats) EXPECT_GE(b.at.us, INT64_MAX - 1'000'000);
}

// ---- the render request ----

// The values the page hands its script as `window.V`.
json page_values(const CodeRender& r) {
  const std::string open = "<script>window.V = ";
  const std::size_t from = r.page.find(open);
  // Searching for the closing tag works even if a value contains one, because the page writes "</"
  // inside the values as "<\/". The JSON parser turns it back into the original text.
  const std::size_t to = r.page.find(";</script>", from);
  if (from == std::string::npos || to == std::string::npos) return json();
  return json::parse(r.page.substr(from + open.size(), to - from - open.size()));
}

CodeRender render_of(const Project& p, const Clip& c) {
  const auto r = logic::code_layer::inputs(p, c, library());
  EXPECT_TRUE(r) << "no render request";
  return r ? *r : CodeRender{};
}

TEST(CodeRender, SizeFramesAndKey) {
  struct Case {
    const char* name;
    Aspect aspect;
    std::uint32_t frame_rate;
    double length;
    float box_w, box_h;
    std::uint32_t width, height, fps, frames;
  };
  // The size is the canvas times the box, at least 1 px each way and held at the 32-bit limit for
  // the huge box. Frames are rounded up so that the end of the clip is covered: 1.01 s at 24 fps
  // is 24.24 and gives 25. A frame rate of 0 acts as 1.
  const Case cases[] = {
      {"half box, 16:9", Aspect::wide(), 30, 4, 0.5f, 0.5f, 960, 540, 30, 120},
      {"whole 9:16", Aspect::tall(), 30, 1, 1, 1, 1080, 1920, 30, 30},
      {"frames round up", Aspect::square(), 24, 1.01, 1, 1, 1080, 1080, 24, 25},
      {"no frame rate", Aspect::wide(), 0, 2, 1, 1, 1920, 1080, 1, 2},
      {"tiny box", Aspect::wide(), 30, 0.000001, 0.0001f, 0, 1, 1, 30, 1},
      {"huge box", Aspect::wide(), 30, 1, 1e30f, 1, 4294967295u, 1080, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = project({});
    p.aspect = c.aspect;
    p.frame_rate = c.frame_rate;
    Clip layer = code_clip(1, 0, 1, page("<p>hi</p>"));
    layer.duration = secs(c.length);
    layer.transform.width = c.box_w;
    layer.transform.height = c.box_h;
    const CodeRender r = render_of(p, layer);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.fps, c.fps);
    EXPECT_EQ(r.frames, c.frames);
    EXPECT_FALSE(r.loops);
    // The key is computed again from the request's own fields, so it must be made from the
    // finished page, with fonts and values in it, and not from the layer's template.
    EXPECT_EQ(r.key, logic::code_render_key(r.page, r.width, r.height, r.fps, r.frames));
  }
  // A clip that isn't a code layer gives no request at all.
  EXPECT_FALSE(logic::code_layer::inputs(project({}), title(1, 0, 1)));
}

TEST(CodeRender, KeyIsFnvOfPageAndNumbers) {
  // These are fixed results of the hash. Changing the hash, or the order or width in which the
  // numbers go in, changes them, and renders stored under earlier keys would no longer match.
  EXPECT_EQ(logic::code_render_key("", 0, 0, 0, 0), "88201fb960ff6465");
  EXPECT_EQ(logic::code_render_key("<p>hi</p>", 960, 540, 30, 120), "32bb7092a6b05c4c");
  // Each of the others differs in one input: the page, the width, the height, the frame rate or
  // the frame count. If one were left out of the key, two different renders would share it.
  const std::string base = logic::code_render_key("<p>hi</p>", 960, 540, 30, 120);
  for (const std::string& other : {logic::code_render_key("<p>ho</p>", 960, 540, 30, 120),
                                   logic::code_render_key("<p>hi</p>", 961, 540, 30, 120),
                                   logic::code_render_key("<p>hi</p>", 960, 541, 30, 120),
                                   logic::code_render_key("<p>hi</p>", 960, 540, 25, 120),
                                   logic::code_render_key("<p>hi</p>", 960, 540, 30, 121)})
    EXPECT_NE(other, base);
}

TEST(CodeRender, EmojiPlayerLoopsOneCycle) {
  struct Case {
    const char* name;
    Values vars;
    std::uint32_t frames;
    bool loops;
    const char* duration;
  };
  // One cycle takes 2 s at speed 1, so speed 2 gives 1 s and 30 frames. Speed 0 is raised to 0.1
  // and would need 20 s; the 5 s layer is shorter, so all its 150 frames are rendered and nothing
  // loops. Turning the loop off still renders a single cycle. A duration set in the values is
  // passed to the page but doesn't change the frames.
  const Case cases[] = {
      {"speed 2", {{"speed", "2"}}, 30, true, "1.000"},
      {"loop off", {{"speed", " 2 "}, {"loop", " Off "}}, 30, false, "1.000"},
      {"loop no", {{"speed", "2"}, {"loop", "NO"}}, 30, false, "1.000"},
      {"loop on", {{"speed", "2"}, {"loop", "yes"}}, 30, true, "1.000"},
      {"speed 0 is 0.1", {{"speed", "0"}}, 150, false, "5.000"},
      {"no speed", {}, 60, true, "2.000"},
      {"unreadable speed", {{"speed", "fast"}}, 60, true, "2.000"},
      {"infinite speed", {{"speed", "inf"}}, 60, true, "2.000"},
      {"NaN speed", {{"speed", "NaN"}}, 60, true, "2.000"},
      {"own duration", {{"speed", "2"}, {"duration", "9"}}, 30, true, "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The preset is recognised by its id alone. It isn't in the test library, and the page here is
    // empty.
    const Clip layer = code_clip(1, 0, 5, page("", c.vars, "emoji-player"));
    const CodeRender r = render_of(project({}), layer);
    EXPECT_EQ(r.frames, c.frames);
    EXPECT_EQ(r.loops, c.loops);
    EXPECT_EQ(page_values(r).value("duration", ""), c.duration);
  }
  // Only that preset loops.
  const CodeRender other =
      render_of(project({}), code_clip(1, 0, 5, page("", {{"speed", "2"}}, "counter")));
  // The speed means nothing to another preset: the full 5 s at 30 fps are rendered.
  EXPECT_EQ(other.frames, 150u);
  EXPECT_FALSE(other.loops);
}

TEST(CodeRender, BeatValuesFromTheMusicUnderTheLayer) {
  struct Case {
    const char* name;
    std::vector<Clip> clips;
    std::vector<MediaRef> media;
    Values vars;
    std::optional<Values> beat_values;  // beats, bars, bpm; none: no such values
  };
  auto muted = [](Clip c) {
    c.muted = true;
    return c;
  };
  // The layer starts at 1 s, and the page gets times counted from there. Music at 120 bpm has
  // beats at 1, 1.5, 2 and 2.5 under the layer, which become 0 to 1.5. The bar at 2 s becomes
  // 1.000.
  const Values plain = {{"bars", "1.000"}, {"beats", "0.000,0.500,1.000,1.500"}, {"bpm", "120.0"}};
  // In "bar at the same time" the second file starts its bars two beats later, so at each shared
  // bar time one file has a bar and the other a plain beat. The plain one is kept each time, and
  // bars ends up empty. In the tempo row the 60 bpm clip comes first and sets bpm, although its
  // beats, 10 ms late, are merged into those of the other.
  const Case cases[] = {
      {"one clip", {music_clip(2, 1, 0, 4)}, {music(1, 60, 120)}, {}, plain},
      {"same beats twice",
       {music_clip(2, 1, 0, 4), music_clip(3, 1, 0, 4, 1)},
       {music(1, 60, 120)},
       {},
       plain},
      {"50 ms later merged",
       {music_clip(2, 1, 0, 4), music_clip(3, 2, 0, 4, 1)},
       {music(1, 60, 120), music(2, 60, 120, 0.05)},
       {},
       plain},
      {"the first clip sets the tempo",
       {music_clip(2, 2, 0, 4), music_clip(3, 1, 0, 4, 1)},
       {music(1, 60, 120), music(2, 60, 60, 0.01)},
       {},
       Values{{"bars", "1.000"}, {"beats", "0.000,0.500,1.000,1.500"}, {"bpm", "60.0"}}},
      // At one moment a beat that starts no bar sorts first and is the one kept.
      {"bar at the same time",
       {music_clip(2, 1, 0, 4), music_clip(3, 2, 0, 4, 1)},
       {music(1, 60, 120), music(2, 60, 120, 0, 2)},
       {},
       Values{{"bars", ""}, {"beats", "0.000,0.500,1.000,1.500"}, {"bpm", "120.0"}}},
      {"muted skipped",
       {muted(music_clip(2, 2, 0, 4)), music_clip(3, 1, 0, 4, 1)},
       {music(1, 60, 120), music(2, 60, 90)},
       {},
       plain},
      {"touching clip skipped",
       {music_clip(2, 2, 0, 1), music_clip(3, 1, 0, 4, 1)},
       {music(1, 60, 120), music(2, 60, 90)},
       {},
       plain},
      {"own values stay",
       {music_clip(2, 1, 0, 4)},
       {music(1, 60, 120)},
       {{"bpm", "99"}},
       Values{{"bars", "1.000"}, {"beats", "0.000,0.500,1.000,1.500"}, {"bpm", "99"}}},
      {"no grid", {music_clip(2, 1, 0, 4)}, {media(1, MediaKind::audio, 60)}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Clip> clips = c.clips;
    // The page contains the word "beat", which is what makes the request include the music values.
    // The layer runs from 1 s to 3 s, so music that ends at 1 s touches it without overlapping.
    const Clip layer = code_clip(1, 1, 2, page("<p>beat</p>", c.vars));
    clips.push_back(layer);
    const json v = page_values(render_of(project(clips, c.media), layer));
    for (const char* key : {"beats", "bars", "bpm"}) {
      // Each value is checked by itself, since one set on the layer stays while the others are
      // still filled in, as in the row with its own bpm.
      if (c.beat_values)
        EXPECT_EQ(v.value(key, "(none)"), c.beat_values->at(key)) << key;
      else
        EXPECT_FALSE(v.contains(key)) << key;
    }
  }
  // A page that never speaks of beats gets none, even over music.
  const Clip quiet = code_clip(1, 1, 2, page("<p>Beat</p>"));
  const json v =
      page_values(render_of(project({music_clip(2, 1, 0, 4), quiet}, {music(1, 60, 120)}), quiet));
  EXPECT_FALSE(v.contains("beats"));
}

TEST(CodeRender, RiveStatesTurnEachOtherOff) {
  struct Case {
    const char* name;
    Values vars;
    std::string inputs;  // as the page's values hold it
  };
  // The list isn't in time order, and "happy" is turned off at 2.0005, close enough to 2 to count
  // as the needed key. With nothing to add, the text is handed on exactly as written, order and
  // spacing included.
  const std::string out_of_order =
      R"([{"input":"sad","value":true,"at":2}, {"input":"happy","value":true,"at":1}, {"input":"happy","value":false,"at":2.0005}])";
  const std::string retriggered =
      R"([{"input":"x","value":true,"at":1},{"input":"x","value":false,"at":2},{"input":"x","value":true,"at":2},{"input":"y","value":true,"at":2.0002}])";
  // When a state is turned on, the one that was on gets an "off" key at the same time, placed just
  // before it. A list that had to change is written anew: sorted by time, with a missing "at"
  // taken as 0 but not filled in, and with the names in each object in alphabetical order. The
  // talk input is exempt; naming another one in talk_input, with spaces trimmed, makes "talk" an
  // ordinary state.
  const Case cases[] = {
      {"happy then sad",
       {{"inputs",
         R"([{"input": "happy", "value": true, "at": 1}, {"input": "sad", "value": true, "at": 2, "mix": 0.5}])"}},
       R"([{"at":1,"input":"happy","value":true},{"at":2,"input":"happy","value":false},{"at":2,"input":"sad","mix":0.5,"value":true}])"},
      {"the off key exists already", {{"inputs", out_of_order}}, out_of_order},
      // x is on again at 2, but its off key at 2 is already in the list.
      {"off key just written", {{"inputs", retriggered}}, retriggered},
      {"three states",
       {{"inputs",
         R"([{"input":"a","value":true},{"input":"b","value":true,"at":1.5},{"input":"c","value":true,"at":3}])"}},
       R"([{"input":"a","value":true},{"at":1.5,"input":"a","value":false},{"at":1.5,"input":"b","value":true},{"at":3,"input":"b","value":false},{"at":3,"input":"c","value":true}])"},
      {"no at is 0",
       {{"inputs", R"([{"input":"b","value":true,"at":1},{"input":"a","value":true}])"}},
       R"([{"input":"a","value":true},{"at":1,"input":"a","value":false},{"at":1,"input":"b","value":true}])"},
      {"talk and lip sync left alone",
       {{"inputs",
         R"([{"input":"talk","value":true,"at":0},{"input":"ManualLipSync","value":true,"at":0.5},{"input":"sad","value":true,"at":1}])"}},
       R"([{"input":"talk","value":true,"at":0},{"input":"ManualLipSync","value":true,"at":0.5},{"input":"sad","value":true,"at":1}])"},
      {"own talk input",
       {{"talk_input", " mouth "},
        {"inputs",
         R"([{"input":"mouth","value":true,"at":0},{"input":"talk","value":true,"at":1},{"input":"sad","value":true,"at":2}])"}},
       R"([{"at":0,"input":"mouth","value":true},{"at":1,"input":"talk","value":true},{"at":2,"input":"talk","value":false},{"at":2,"input":"sad","value":true}])"},
      {"triggers and numbers pass",
       {{"inputs", R"([{"input":"wave","at":1},{"input":"mood","value":3,"at":2}])"}},
       R"([{"input":"wave","at":1},{"input":"mood","value":3,"at":2}])"},
      {"not a list", {{"inputs", R"({"input":"a"})"}}, R"({"input":"a"})"},
      {"not JSON", {{"inputs", "[{"}}, "[{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip layer = code_clip(1, 0, 4, page("", c.vars, "rive-player"));
    EXPECT_EQ(page_values(render_of(project({}), layer)).value("inputs", ""), c.inputs);
  }
  // Only the character player has states.
  const std::string two =
      R"([{"input":"a","value":true,"at":0},{"input":"b","value":true,"at":1}])";
  const Clip other = code_clip(1, 0, 4, page("", {{"inputs", two}}, "counter"));
  EXPECT_EQ(page_values(render_of(project({}), other)).value("inputs", ""), two);
}

TEST(CodeRender, PageCarriesFontsValuesAndIncludes) {
  // One value holds the characters that matter in each place. In the page text <, &, " and >
  // become entities. In the script the quotes are escaped for JSON and "</" is broken up, since an
  // HTML parser would otherwise take "</script" in a value as the end of the block.
  const Values values = {{"name", "a<b & \"c\" </x>"}};
  const std::string page = logic::build_code_page(
      library(), "<p>{{name}}</p>{{@lib}}|{{@cursor}}|{{@emoji}}|{{missing}}", values, 2.5);
  const std::string head = "<style>\n@font-face { font-family: \"Inter\"; ";
  EXPECT_EQ(page.substr(0, head.size()), head);
  // The includes go in as they are, without escaping. {{@emoji}} has no file in this library and
  // gives an empty object, which is still valid in a script, and an unknown placeholder is left as
  // it was. The length of 2.5 s is added to the values as "2.500".
  const std::string tail =
      "\n<script>window.V = {\"duration\":\"2.500\",\"name\":\"a<b & \\\"c\\\" "
      "<\\/x>\"};</script>\n"
      "<p>a&lt;b &amp; &quot;c&quot; &lt;/x&gt;</p>LIB|<svg/>|{}|{{missing}}";
  ASSERT_GE(page.size(), tail.size());
  // The fonts in front make a long block, so the test compares the start and the end of the page
  // and looks for one font in between.
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
  EXPECT_NE(page.find("font-family: \"QM Wallpoet\"; src: url(\"../lib/fonts/wallpoet-400.woff2\") "
                      "format(\"woff2\"); }\n</style>\n<script>"),
            std::string::npos);

  // A template without placeholders gets only the fonts and the values in front of it.
  const std::string bare = logic::build_code_page(CodeLibrary{}, "<p></p>", {}, 4);
  EXPECT_TRUE(
      bare.ends_with("</style>\n<script>window.V = {\"duration\":\"4.000\"};</script>\n<p></p>"));
  // The page already opens with a style block at position 0. Searching from position 10 skips it,
  // so a match has to come from the timer fonts put in for the placeholder.
  EXPECT_NE(logic::build_code_page(CodeLibrary{}, "{{@timerfonts}}", {}, 4).find("<style>", 10),
            std::string::npos);
}

// ---- apply, undo, redo ----

Project with_layers() { return edit_project(); }

// Each row gives a starting project and the commands to run on it, both as functions, so that
// every run gets fresh values.
const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  static const std::vector<qm_test::round_trip::Row> r = {
      {"clip_add_code", with_layers,
       [] {
         ClipAddCode a = add_args("<h1>{{title}}</h1>");
         a.vars = {{"title", "Hi"}};
         return std::vector{command(a)};
       }},
      {"code_edit", with_layers,
       [] {
         // The edit changes the page and the values at once, and the new {{logo}} placeholder also
         // brings a new field. All three have to be restored together on undo.
         CodeEdit e = edit_args(1);
         e.html = "<h2>{{title}} {{logo}}</h2>";
         e.vars = {{"logo", "a.png"}};
         return std::vector{command(e)};
       }},
      {"add_then_edit_another", with_layers,
       [] {
         // Two commands in one row: the added layer overlaps the layers on lanes 0 to 2 and needs
         // a lane above them, and the edit then changes clip 2, whose lane isn't locked. Clip 2
         // must still be found by its id after the addition.
         CodeEdit e = edit_args(2);
         e.vars = {{"n", "5"}};
         return std::vector{command(add_args("<p></p>")), command(e)};
       }},
  };
  return r;
}

QM_ROUND_TRIP_ROWS(CodeLayer, rows);

}  // namespace commands_code_layer_test
