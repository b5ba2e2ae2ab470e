// The scene build: reading times, lengths asked for in words, sound cuts and beat snapping; the
// guards against invented facts; the builder's small decisions; explainer steps; the plan
// check against the built-in catalogue; and whole builds on an in-memory project, with their
// single undo step, their replacement by a second build and the roll-back of a failed one.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/choose/scenes/brief_checks.hpp"
#include "tools/choose/scenes/build_steps.hpp"
#include "tools/choose/scenes/cues.hpp"
#include "tools/choose/scenes/decisions.hpp"
#include "tools/choose/scenes/explainer.hpp"
#include "tools/choose/scenes/scene_check.hpp"
#include "tools/choose/scenes/scenes.hpp"
#include "tools/choose/blanks.hpp"
#include "tools/choose/facts.hpp"
#include "tools/choose/items.hpp"
#include "tools/choose/looks.hpp"
#include "tools_support.hpp"

namespace tools_scenes_test {

namespace scenes = qm_mcp::choose::scenes;
namespace catalog = qm_core::catalog::presets;
using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TextContent;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Aspect;
using tools_support::clip_at;
using tools_support::first_text;

catalog::PresetEntry item_with(std::string id, float seconds) {
  catalog::PresetEntry e;
  e.id = std::move(id);
  e.seconds = seconds;
  return e;
}

// Scenes that give only their roles.
json roles(const std::vector<const char*>& r) {
  json out = json::array();
  for (const char* role : r) out.push_back(json{{"role", role}});
  return out;
}

// ---- Timing and cues ----

TEST(SceneCues, ReadingTimeFollowsTheWordsAndTheItemsOwnLength) {
  // Thirty words with a space after the last one, which must not be counted as a further word: 0.8
  // + 0.3 × 30 = 9.8 s.
  const std::string thirty = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "word ";
    return s;
  }();
  struct Case {
    std::string id;
    float own;
    json fill;
    double want;
  } cases[] = {
      {"text.moment.big_stat", 5, {{"text", "Two words"}}, 3.0},  // min(own, 3) wins
      {"text.moment.big_stat", 1, {{"text", "Two words"}}, 2.0},  // the 2 s floor
      {"text.moment.big_stat", 0, {{"text", thirty}}, 0.8 + 9.0},
      {"text.explainer.how_it_works", 0, {{"steps", {"Ask", "Find", "Load", "Show"}}}, 1.4 + 4.4},
      // Nine list words on a recap count as three: 0.8 + 0.3 × (1 + 3).
      {"text.explainer.recap",
       0,
       {{"text", "Done"}, {"steps", {"one two three", "four five six", "seven eight nine"}}},
       2.0},
      {"text.explainer.recap",
       0,
       {{"text", "a b c d"}, {"steps", {"one two three", "four five six", "seven eight nine"}}},
       0.8 + 0.3 * 7},
  };
  // Words give 0.8 s plus 0.3 s each, the item's own length counts up to 3 s, and the longest of
  // these and 2 s wins. `Two words` comes to 1.4 s, so an own length of 5 gives 3 and an own
  // length of 1 gives 2. The how-it-works item has a slower rule: four one-word steps take 5.8 s
  // where the plain rule would give 2.0. The tolerance is there because these sums aren't exact in
  // binary.
  for (const Case& c : cases) {
    const auto item = item_with(c.id, c.own);
    EXPECT_NEAR(scenes::reading_seconds(item, &c.fill), c.want, 1e-9) << c.id << " " << c.fill;
  }
  // With no fill there are no words to count, and an own length of 0 adds nothing, so the 2 s
  // floor is left.
  EXPECT_DOUBLE_EQ(scenes::reading_seconds(item_with("x", 0), nullptr), 2.0);
}

TEST(SceneCues, LengthsNamedInTheBrief) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"make it 30 seconds", 30},
      {"a 30s teaser", 30},
      {"a 30-second cut", 30},
      {"about 30 sec", 30},
      {"About 45 SECONDS long", 45},
      {"30 minutes please", std::nullopt},
      {"1.5s", std::nullopt},
      {"no length here", std::nullopt},
      {"ends with 12", std::nullopt},
      {"a (20 s) spot", std::nullopt},
      {"a 15-sec.", 15},
  };
  // A whole number counts when `s` or a seconds word follows it directly, after a space or after a
  // hyphen, in small or capital letters. Minutes, decimals and a bare number give nothing, and
  // `1.5s` must not be read as 5 s from its tail. A full stop after the unit does no harm, but the
  // bracketed `(20 s)` isn't read.
  for (const Case& c : cases) EXPECT_EQ(scenes::seconds_in_brief(c.text), c.want) << c.text;
}

TEST(SceneCues, SoundCutsUnderTenSecondsPreferTheEndingAndProof) {
  // Cut `i` lies between scenes `i` and `i + 1`, so six scenes have cuts 0 to 4. At 9 s three of
  // the five stay: cut 4 leads into the cta, cuts 1 and 3 into the proofs at 2 and 4. They come
  // back in rising order, not in order of preference. Exactly 10 s is no longer short, so the next
  // check keeps all five.
  const json six = roles({"hook", "problem", "proof", "feature", "proof", "cta"});
  EXPECT_EQ(scenes::sound_cut_indices(six, 6, 9.0), (std::vector<std::size_t>{1, 3, 4}));
  EXPECT_EQ(scenes::sound_cut_indices(six, 6, 10.0), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(scenes::sound_cut_indices(roles({"hook", "feature"}), 2, 5.0),
            (std::vector<std::size_t>{0}));
  EXPECT_TRUE(scenes::sound_cut_indices(roles({"hook"}), 1, 5.0).empty());
  // Three cuts keep two: the cta's cut and cut 0.
  EXPECT_EQ(scenes::sound_cut_indices(roles({"hook", "feature", "feature", "cta"}), 4, 6.0),
            (std::vector<std::size_t>{0, 2}));
}

TEST(SceneCues, CutsSnapToTheNearestBeatWithinAThirdOfASecond) {
  struct Case {
    std::vector<double> beats;
    double t;
    double want;
  } cases[] = {
      {{4.25, 4.75}, 4.5, 4.25},  // equally near: the earlier
      {{4.86}, 4.5, 4.5},         // 0.36 s away: stays
      {{4.85}, 4.5, 4.85},        // 0.35 s away still snaps
      {{1.0, 2.0}, 1.5, 1.5},     // both 0.5 s away
      {{1.0, 2.0}, 1.7, 2.0},    {{}, 3.3, 3.3},
  };
  // The limit is 0.35 s, and a distance of just that still snaps. 1.7 goes to 2.0 because that is
  // 0.3 s away. Without beats the time comes back as it was, so a caller needs no special case for
  // music without a beat list.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(scenes::snap_to_beat(c.beats, c.t), c.want) << c.t;
}

TEST(SceneCues, ReadersOfTheMusicAnswer) {
  // The reading is all or nothing: integers count as numbers, but one text among them, or a value
  // that isn't a list, gives no result rather than a shortened list.
  EXPECT_EQ(scenes::number_list(json{0.5, 1, 1.5}).value(), (std::vector<double>{0.5, 1, 1.5}));
  EXPECT_FALSE(scenes::number_list(json{0.5, "1"}).has_value());
  EXPECT_FALSE(scenes::number_list(json("0.5")).has_value());
  EXPECT_EQ(scenes::json_from_text("{\"end_s\": 3.5}\r\n\t ").value(), (json{{"end_s", 3.5}}));
  EXPECT_FALSE(scenes::json_from_text("{\"end_s\": 3.5} x").has_value());
  // Nesting is limited to 128 levels: 128 brackets parse and 129 give no value, which bounds how
  // deep the parser goes on odd input.
  EXPECT_FALSE(scenes::json_from_text(std::string(129, '[') + std::string(129, ']')).has_value());
  EXPECT_TRUE(scenes::json_from_text(std::string(128, '[') + std::string(128, ']')).has_value());
  // The seed wraps round the list's length: 7 mod 3 = 1, the second entry. The same seed and list
  // thus give the same pick.
  EXPECT_EQ(scenes::pick_by_seed({"a", "b", "c"}, 7), "b");
}

// ---- Brief checks ----

TEST(BriefChecks, FigureClaimsAndMissingFacts) {
  struct Claim {
    const char* text;
    bool want;
  } claims[] = {{"Trusted by 10K+ teams", true}, {"Cut costs by 50%", true},
                {"Loved worldwide", true},       {"Export in one click", false},
                {"Three Times Faster", true},    {"", false}};
  // A claim needs no digit: `Loved worldwide` counts, and so does a multiple spelt out in words.
  // `Export in one click` holds a number word too, yet it passes.
  for (const Claim& c : claims) EXPECT_EQ(scenes::has_stat_claim(c.text), c.want) << c.text;

  const json notes = scenes::missing_fact_notes("Show the price and the Reviews");
  // The notes don't follow the brief's order: review comes first although the price was asked for
  // first. `Reviews` is reported in its basic form, `review`.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], (json{{"rule", "missing_fact"},
                            {"do",
                             "They asked for \"review\" but gave no figure, so it's not in "
                             "the video. Ask them for it."}}));
  EXPECT_EQ(notes[1]["do"].get<std::string>().substr(0, 22), "They asked for \"price\"");
  // One figure in the brief silences both notes, although the 9 stands next to the price and not
  // the reviews.
  EXPECT_TRUE(scenes::missing_fact_notes("Show the price: 9 dollars and the reviews").empty());
  EXPECT_TRUE(scenes::missing_fact_notes("").empty());
}

TEST(BriefChecks, SavedPresetsByNameWhateverTheirCase) {
  std::vector<qm_mcp::presets::SavedPreset> saved(2);
  saved[0].preset.name = "Lower Third";
  saved[1].preset.name = "";
  EXPECT_EQ(scenes::find_saved_preset("saved:lower third", saved)->preset.name, "Lower Third");
  EXPECT_EQ(scenes::find_saved_preset("saved:LOWER THIRD", saved)->preset.name, "Lower Third");
  // An empty name after the prefix is a real lookup: it finds the preset whose name is empty, and
  // once `pop_back` has removed that one there is no result.
  EXPECT_TRUE(scenes::find_saved_preset("saved:", saved).has_value());
  saved.pop_back();
  EXPECT_FALSE(scenes::find_saved_preset("saved:", saved).has_value());
  // The prefix is required even when the name is right, and the name has to match as a whole, so
  // `Lower` doesn't find `Lower Third`.
  EXPECT_FALSE(scenes::find_saved_preset("Lower Third", saved).has_value());
  EXPECT_FALSE(scenes::find_saved_preset("saved:Lower", saved).has_value());
}

// ---- Builder decisions ----

TEST(BuildDecisions, ItemsOfABlank) {
  using Items = std::vector<std::string>;
  // Text is split at commas and line breaks; a list is taken item by item, where `3` is dropped
  // because it isn't text. In both, items are trimmed and blank ones left out, so separators alone
  // give an empty list. A bare number gives an empty list too, not an error.
  EXPECT_EQ(scenes::json_items_of("Plan, Build\nShip"), (Items{"Plan", "Build", "Ship"}));
  EXPECT_EQ(scenes::json_items_of(json{" a ", "", 3}), (Items{"a"}));
  EXPECT_EQ(scenes::json_items_of(json(3)), Items{});
  EXPECT_EQ(scenes::json_items_of(",,\n ,"), Items{});
}

TEST(BuildDecisions, PushInGoesToAMiddleScene) {
  struct Case {
    std::vector<const char*> roles;
    std::optional<std::size_t> want;
  } cases[] = {
      {{"hook", "proof", "feature", "steps", "cta"}, 3},
      {{"hook", "proof", "feature", "cta"}, 2},
      {{"hook", "proof", "cta"}, 1},
      {{"hook", "problem", "steps"}, 1},  // a last "steps" isn't looked at
      {{"steps", "steps"}, std::nullopt},
  };
  // The first and last scenes are left out of the search, so two scenes give no value even when
  // both are `steps`. In the longer plans here that end in a cta, the answer is the scene just
  // before it: index 3 of five, 2 of four, 1 of three.
  for (const Case& c : cases) EXPECT_EQ(scenes::push_in_scene(roles(c.roles)), c.want);
}

TEST(BuildDecisions, BeforeAfterSplitFollowsTheMediaShape) {
  std::vector<MediaRef> media(3);
  media[0].path = "/v/tall.mp4";
  media[0].width = 1080;
  media[0].height = 1920;
  media[1].path = "/v/square.png";
  media[1].width = 1080;
  media[1].height = 1080;
  media[2].path = "/v/unknown.mp4";
  for (auto& m : media) m.id = qm_core::MediaId::random();
  // The file's shape picks the split: 1080 × 1920 is taller than wide and gives `vertical`, while
  // the square 1080 × 1080 falls on the `horizontal` side. A file can be named by its path or by
  // its id, and an empty list in `after` counts as nothing given, so `before` decides.
  EXPECT_EQ(scenes::before_after_direction(media, json{{"after", "/v/tall.mp4"}}), "vertical");
  EXPECT_EQ(scenes::before_after_direction(media, json{{"after", {media[1].id.to_string()}}}),
            "horizontal");
  EXPECT_EQ(scenes::before_after_direction(
                media, json{{"after", json::array()}, {"before", "/v/tall.mp4"}}),
            "vertical");
  // Media whose size was not set, and a path that matches no media, both give no direction instead
  // of a guess.
  EXPECT_EQ(scenes::before_after_direction(media, json{{"after", "/v/unknown.mp4"}}), std::nullopt);
  EXPECT_EQ(scenes::before_after_direction(media, json{{"after", "/v/none.mp4"}}), std::nullopt);
}

TEST(BuildDecisions, TextOverlapIsStrict) {
  auto box = [](float x, float y, float w, float h, const char* words) {
    Clip c = clip_at(0, 1000000, TrackKind::Titles);
    c.transform.x = x;
    c.transform.y = y;
    c.transform.width = w;
    c.transform.height = h;
    if (words) {
      TextContent t;
      t.text = words;
      c.content = qm_core::model::clip::ClipContent{t};
    }
    return c;
  };
  const std::vector<Clip> title{box(0.1f, 0.5f, 0.8f, 0.2f, "Title")};
  // The title has y 0.5 and the box y 0.6, both 0.2 high, so they share a strip 0.1 high. At y 0.7
  // the box is one full height lower: the edges meet without sharing any area, which doesn't count
  // as an overlap.
  EXPECT_TRUE(scenes::text_overlaps({box(0.2f, 0.6f, 0.2f, 0.2f, nullptr)}, title, 0));
  EXPECT_FALSE(scenes::text_overlaps({box(0.2f, 0.7f, 0.2f, 0.2f, nullptr)}, title, 0));  // touches
  EXPECT_FALSE(scenes::text_overlaps({box(0.2f, 0.6f, 0.2f, 0.2f, nullptr)}, title, -0.5f));
  // The box lies where it overlapped the title before, but a clip holding two spaces has no words
  // to cover.
  EXPECT_FALSE(scenes::text_overlaps({box(0.2f, 0.6f, 0.2f, 0.2f, nullptr)},
                                     {box(0.1f, 0.5f, 0.8f, 0.2f, "  ")}, 0));
  EXPECT_FALSE(scenes::text_overlaps({}, title, 0));
}

// ---- Explainer steps ----

json icon_step(json fill) {
  return json{{"id", "text.explainer.icon_step"}, {"role", "steps"}, {"fill", fill}};
}

TEST(ExplainerSteps, StepListsBecomeNumberedScenes) {
  // The same steps come once as text and once as a list with an empty entry and spare spaces, and
  // both must give the same three scenes. Icons are paired after the blank entry is dropped: `Find
  // the server` takes the second icon although it stands third in the list. The third step has no
  // icon left and gets no `icon` key.
  for (const json& steps : {json("Ask the resolver, Find the server\nLoad the page"),
                            json{"Ask the resolver", "", "Find the server", " Load the page "}}) {
    const json out = scenes::expand_explainer_steps(
        json::array({icon_step({{"steps", steps}, {"icons", {"search", "server"}}})}), false);
    ASSERT_EQ(out.size(), 3u) << out;
    EXPECT_EQ(out[0]["fill"],
              (json{{"text", "Ask the resolver"}, {"icon", "search"}, {"place", 1}, {"of", 3}}));
    EXPECT_EQ(out[1]["fill"]["icon"], "server");
    EXPECT_FALSE(out[2]["fill"].contains("icon"));
    EXPECT_EQ(out[2]["fill"]["place"], 3);
    // Not an explainer, and no recap scene: nothing is added.
  }
}

TEST(ExplainerSteps, RunsAreNumberedApartAndTheRecapLandsBeforeTheEnding) {
  // The proof scene splits the icon steps into a run of two and a run of one. The numbers restart
  // with the second run, so its step is 1 of 1, but the recap gathers the steps of both runs.
  const json plan = json::array(
      {icon_step({{"text", "Type a name"}}), icon_step({{"text", "Find its address"}}),
       json{{"id", "text.moment.big_stat"}, {"role", "proof"}, {"fill", json::object()}},
       icon_step({{"text", "Load the page"}}),
       json{{"id", "graphic.cta.store_badges"}, {"role", "cta"}, {"fill", json::object()}}});
  const json out = scenes::expand_explainer_steps(plan, true);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[1]["fill"]["place"], 2);
  EXPECT_EQ(out[1]["fill"]["of"], 2);
  EXPECT_EQ(out[3]["fill"]["place"], 1);
  EXPECT_EQ(out[3]["fill"]["of"], 1);
  // The recap's line joins the first and the last step, the last with a small first letter, and
  // leaves the middle one to the `steps` list. It takes index 4, the cta's old place, and pushes
  // the cta to 5.
  EXPECT_EQ(out[4], (json{{"id", "text.explainer.recap"},
                          {"role", "recap"},
                          {"fill",
                           {{"text", "Type a name, then load the page"},
                            {"steps", {"Type a name", "Find its address", "Load the page"}}}}}));
  EXPECT_EQ(out[5]["role"], "cta");
  // Without a closing cta the recap goes last; a plan that isn't an explainer gets none.
  json no_cta = plan;
  no_cta.erase(4);
  EXPECT_EQ(scenes::expand_explainer_steps(no_cta, true).back()["id"], "text.explainer.recap");
  EXPECT_EQ(scenes::expand_explainer_steps(plan, false).size(), 5u);
  // One step collected: no recap.
  EXPECT_EQ(
      scenes::expand_explainer_steps(json::array({icon_step({{"text", "Only"}})}), true).size(),
      1u);
}

TEST(ExplainerSteps, AnExistingRecapKeepsItsStepsAndGetsItsLine) {
  const json plan = json::array(
      {json{{"id", "text.explainer.how_it_works"},
            {"fill", {{"steps", "Open the app., Export the video!"}, {"icons", {"a", "b"}}}}},
       json{{"id", "text.explainer.recap"}, {"fill", {{"text", " "}, {"steps", {"Mine"}}}}},
       json{{"id", "text.explainer.recap"}, {"fill", json::object()}}});
  // The recap's line is filled because it held just a space. The steps come from the how-it-works
  // scene and lose their closing `.` and `!` before they are joined, while the recap's own `steps`
  // stay as they were. The flag is off here: it governs adding a recap, not completing one that is
  // already in the plan.
  const json out = scenes::expand_explainer_steps(plan, false);
  EXPECT_EQ(out[1]["fill"],
            (json{{"text", "Open the app, then export the video"}, {"steps", {"Mine"}}}));
  EXPECT_EQ(out[2]["fill"], json::object());  // only the first recap is filled
  json empty = plan;
  // A recap with an empty fill takes over the icons as well; the one above, which has steps of its
  // own, was given none.
  empty[1]["fill"] = json::object();
  EXPECT_EQ(scenes::expand_explainer_steps(empty, false)[1]["fill"]["icons"], (json{"a", "b"}));
  // The last argument is the cut. Cut 0 has an icon step on both sides, cut 1 has no scene after
  // it, and an id that is a number can't match the item.
  EXPECT_TRUE(scenes::icon_steps_joined(json::array({icon_step({}), icon_step({})}), 2, 0));
  EXPECT_FALSE(scenes::icon_steps_joined(json::array({icon_step({}), icon_step({})}), 2, 1));
  EXPECT_FALSE(scenes::icon_steps_joined(json::array({icon_step({}), json{{"id", 3}}}), 2, 0));
}

TEST(SceneSteps, GradientStopsSeparableCutsAndBlankMarkers) {
  using V = std::vector<std::string>;
  const auto positions = [](const V& colours) {
    std::vector<double> out;
    for (const json& stop : scenes::gradient_stops(colours))
      out.push_back(stop.at("pos").get<double>());
    return out;
  };
  // One colour sits at 0. It has no gaps to spread over, so the even spacing used for longer lists
  // would divide by zero.
  EXPECT_EQ(positions({"#111111"}), (std::vector<double>{0}));
  EXPECT_EQ(positions({"#111111", "#222222"}), (std::vector<double>{0, 1}));
  EXPECT_EQ(positions({"#1", "#2", "#3"}), (std::vector<double>{0, 0.5, 1}));
  // The position is worked out as a float and then widened. A third in double differs from
  // `double(1.0f / 3.0f)` in its later digits and would fail this exact comparison.
  EXPECT_EQ(positions({"#1", "#2", "#3", "#4"}),
            (std::vector<double>{0, double(1.0f / 3.0f), double(2.0f / 3.0f), 1}));
  EXPECT_EQ(scenes::gradient_stops(V{"#ABCDEF"})[0].at("color"), "#ABCDEF");
  EXPECT_TRUE(scenes::gradient_stops(V{}).empty());

  // Scenes 2, 3 and 4 are icon steps: the cuts after 2 and 3 split the run, the last cut doesn't.
  const json plan = json::array(
      {json{{"id", "a"}}, json{{"id", "b"}}, icon_step({}), icon_step({}), icon_step({})});
  struct Cuts {
    const char* what;
    std::size_t from, end;
    std::vector<std::size_t> kept;
  };
  // Cut 1 is kept although an icon step follows it, because scene 1 isn't one; cuts 2 and 3 have
  // icon steps on both sides.
  const Cuts cuts[] = {
      {"only the cuts inside the run are skipped", 0, 4, {0, 1}},
      {"the run's cuts alone: none", 2, 4, {}},
      {"a cut at the last scene has no next one", 4, 5, {4}},
  };
  // `next_separable_cut` moves the cursor on as it goes, which is what ends the loop. When the
  // rest of the range is skipped it must still leave the cursor at the end: in the second case
  // nothing is returned and the cursor goes from 2 to 4.
  for (const Cuts& c : cuts) {
    std::size_t cursor = c.from;
    std::vector<std::size_t> kept;
    while (const auto cut = scenes::next_separable_cut(plan, cursor, c.end)) kept.push_back(*cut);
    EXPECT_EQ(kept, c.kept) << c.what;
    EXPECT_EQ(cursor, c.end) << c.what;
  }

  // A marker is `zq`, the blank's position counted from 0, and `x`, so two blanks can't get the
  // same one.
  EXPECT_EQ(
      qm_mcp::choose::blank_markers(V{"title", "subtitle"}),
      (std::vector<std::pair<std::string, std::string>>{{"title", "zq0x"}, {"subtitle", "zq1x"}}));
  EXPECT_TRUE(qm_mcp::choose::blank_markers(V{}).empty());
}

TEST(SceneSteps, StoryboardRowsByRoleLengthWordsAndFields) {
  const catalog::PresetEntry& stat = *catalog::find("text.moment.big_stat");
  const json scenes = json::array({
      json{{"id", stat.id},
           {"role", "proof"},
           {"fill", json{{"title", " 3x faster "},
                         {"_note", "for me"},
                         {"lines", "a"},
                         {"", "blank key"},
                         {"empty", "  "},
                         {"items", json::array({"x"})},
                         {"count", 3}}}},
      json{{"id", "saved:Intro"}, {"role", 7}, {"fill", json::array({"a"})}},
      json{{"role", "cta"}},
  });
  // 2.25 is exact in binary, so it is a true half and becomes 2.3, while 2.24 goes down to 2.2.
  const std::vector<double> seconds = {2.25, 2.24, 0.5};
  const json rows = scenes::storyboard_rows(scenes, seconds, 1.0);
  ASSERT_EQ(rows.size(), 3u);
  // The keys go in byte order: the empty key, `_note` (an underscore sorts before small letters),
  // `lines`, `title`. The list and the number add nothing to `says`. `fields` is chosen
  // differently: it keeps the blank `empty` but leaves out the empty key, `_note` and `lines`.
  EXPECT_EQ(rows[0], (json{{"scene", "proof"},
                           {"seconds", 2.3},
                           // Texts only, untrimmed, in the fill's key order; blank ones left out.
                           {"says", "blank key · for me · a ·  3x faster "},
                           {"shot", stat.name},
                           {"preset", stat.id},
                           {"fill", scenes[0]["fill"]},
                           {"fields", json{{"empty", "  "}, {"title", " 3x faster "}}}}));
  // A role that isn't text gives the id; a fill that isn't an object gives empty ones.
  EXPECT_EQ(rows[1], (json{{"scene", "saved:Intro"},
                           {"seconds", 2.2},
                           {"says", ""},
                           {"shot", "saved:Intro"},
                           {"preset", "saved:Intro"},
                           {"fill", json::object()},
                           {"fields", json::object()}}));
  EXPECT_EQ(rows[2]["scene"], "cta");
  EXPECT_EQ(rows[2]["preset"], "");
  const std::vector<std::string> dropped = {"graphic.badge", "Pop-up"};
  EXPECT_EQ(
      json(scenes::extra_removed_fixes(dropped)),
      json::parse(
          R"j([{"rule": "extra_removed", "do": "graphic.badge would have covered its scene's words, so it's not in the video. Try it on another scene, or leave it out."},
                             {"rule": "extra_removed", "do": "Pop-up would have covered its scene's words, so it's not in the video. Try it on another scene, or leave it out."}])j"));
  EXPECT_TRUE(scenes::extra_removed_fixes({}).empty());
  std::vector<Clip> two(2);
  for (Clip& c : two) c.id = qm_core::ClipId::random();
  std::vector<std::string> ids = {"kept"};
  scenes::push_clip_id_strings(two, ids);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], "kept");
  EXPECT_EQ(ids[1], two[0].id.to_string());
  // Ids are written with digits, dashes and small hexadecimal letters, 36 characters in all. The
  // cast matters because `isdigit` is undefined for a negative `char`.
  EXPECT_TRUE(std::ranges::all_of(ids[2], [](char c) {
    return c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
  }));
  EXPECT_EQ(ids[2].size(), 36u);
  // The scale stretches every scene before the rounding; halves away from zero.
  const json scaled = scenes::storyboard_rows(scenes, seconds, 3.0);
  // 2.25 × 3 = 6.75 gives 6.8, whereas rounding first would give 2.3 × 3 = 6.9.
  EXPECT_EQ(scaled[0]["seconds"], 6.8);
  EXPECT_EQ(scaled[2]["seconds"], 1.5);
}

// ---- The plan check ----

json scene(const char* id, json fill, const char* role = "feature") {
  return json{{"id", id}, {"role", role}, {"fill", std::move(fill)}};
}

// Slot and problem in one string, in the order reported, so comparing the whole list also catches
// a surplus finding, a missing one or a changed order.
std::vector<std::string> problems(const json& fixes) {
  std::vector<std::string> out;
  for (const json& f : fixes)
    out.push_back(f["slot"].get<std::string>() + " " + f["problem"].get<std::string>());
  return out;
}

// The default brief is empty, and without a brief a quoted comment isn't checked, so tests about
// facts have to pass one. The shape is fixed at 9:16, which matters because an item may not show
// all its blanks in a given shape.
json check(const json& plan, const char* brief = "", bool subject = false) {
  return scenes::check_scenes(plan, brief, Aspect::tall(), subject, {});
}

// Items whose every text blank shows at 9:16, filled.
const json kQuote = {{"text", "Ship videos faster"}, {"subtitle", ""}};
// The second blank is given as `""` on purpose: leaving out a blank that has sample words would
// add a `missing` finding.
const json kFeature = {{"heading", "Made for teams"}, {"description", ""}};
const json kPodcast = {{"show", "The Build Log"}, {"episode", ""}};

// An unknown id, or none, gives one finding for that scene and no complaints about its blanks. Of
// two scenes with the same item the later one is reported; icon steps are exempt, since a list of
// steps becomes several scenes of that one item. Spaces and null are no words, so a scene with
// nothing else is empty. An `extra` key counts as soon as it is there, even as null.
TEST(SceneCheck, EntriesAndTheirItems) {
  using P = std::vector<std::string>;
  struct Case {
    const char* what;
    json plan;
    P want;
  } cases[] = {
      {"a clean plan", json::array({scene("text.moment.big_quote", kQuote)}), P{}},
      {"unknown ids", json::array({scene("no.such.item", kQuote), json{{"fill", kFeature}}}),
       P{"scenes[0] unknown_item", "scenes[1] unknown_item"}},
      {"a null extra counts and is checked",
       json::array({json{{"id", "text.moment.big_quote"}, {"fill", kQuote}, {"extra", nullptr}}}),
       P{"scenes[0].extra unknown_item"}},
      {"a scene item as an extra",
       json::array({json{{"id", "text.moment.big_quote"},
                         {"fill", kQuote},
                         {"extra", {{"id", "text.feature.icon_top"}, {"fill", kFeature}}}}}),
       P{"scenes[0].extra not_an_extra"}},
      {"a small item as a scene",
       json::array({scene("graphic.element.news_ticker", {{"headline", "Fresh today"}})}),
       P{"scenes[0] too_small_for_a_scene"}},
      {"an item twice, icon steps any number of times",
       json::array(
           {scene("text.moment.big_quote", kQuote),
            scene("text.moment.big_quote", {{"text", "Other words here"}, {"subtitle", ""}}),
            icon_step({{"text", "One"}}), icon_step({{"text", "Two"}})}),
       P{"scenes[1] used_twice"}},
      {"a layer item", json::array({scene("camera.graze_tour", {{"strength", 1}})}),
       P{"scenes[0] not_a_scene"}},
      {"an item that needs the person",
       json::array({scene("presenter.word_behind", {{"text", "Ship"}})}),
       P{"scenes[0] needs_person"}},
      {"no words at all",
       json::array({scene("text.moment.big_quote", {{"text", " "}, {"subtitle", nullptr}})}),
       P{"scenes[0] empty_scene"}},
      {"a blank the item lacks",
       json::array({scene("text.moment.big_quote",
                          {{"text", "Hi there"}, {"subtitle", ""}, {"title", "x"}})}),
       P{"scenes[0].fill.title unknown_blank"}},
      {"a blank button",
       json::array({scene("graphic.cta.store_badges",
                          {{"heading", ""}, {"subheading", ""}, {"button", "  "}}, "cta")}),
       P{"scenes[0].fill.button empty_button"}},
  };
  for (const Case& c : cases) EXPECT_EQ(problems(check(c.plan)), c.want) << c.what;
}

TEST(SceneCheck, TheFindingsTexts) {
  // The number 1 is no item, so the three extras are unknown, yet they still count toward the
  // limit of 2. That finding comes first and has the slot `scenes`, because it is about the plan
  // as a whole and not about one scene.
  const json extras =
      json::array({json{{"id", "text.moment.big_quote"}, {"fill", kQuote}, {"extra", 1}},
                   json{{"id", "text.feature.icon_top"}, {"fill", kFeature}, {"extra", 1}},
                   json{{"id", "graphic.audio.podcast_card"}, {"fill", kPodcast}, {"extra", 1}}});
  const json fixes = check(extras);
  ASSERT_FALSE(fixes.empty());
  EXPECT_EQ(fixes[0], (json{{"slot", "scenes"},
                            {"problem", "too_many_extras"},
                            {"do", "At most 2 extras in a video. Take the rest out."}}));
  EXPECT_EQ(std::count_if(fixes.begin(), fixes.end(),
                          [](const json& f) { return f["problem"] == "unknown_item"; }),
            3);
  EXPECT_EQ(
      check(json::array({scene("graphic.element.news_ticker", {{"headline", "Fresh"}})}))[0]["do"],
      "News ticker is too small to carry a scene. Pick a scene item and put this in its `extra`.");
  const json unknown = check(
      json::array({scene("text.moment.big_quote", {{"text", "Hi"}, {"subtitle", ""}, {"zz", 1}})}));
  ASSERT_EQ(unknown.size(), 1u) << unknown;
  EXPECT_EQ(unknown[0]["do"], "This item's blanks are: text, subtitle.");
}

TEST(SceneCheck, SameWordsInTwoScenes) {
  const json plan = json::array(
      {scene("text.moment.big_quote", {{"text", "Ship Videos Faster"}, {"subtitle", ""}}),
       scene("text.feature.icon_top", kFeature),
       scene("graphic.audio.podcast_card", {{"show", "  ship videos faster "}, {"episode", ""}})});
  // Case and outer spaces are ignored, and the two scenes needn't be neighbours. The later one is
  // reported. Slots count from 0 but the text counts scenes from 1, so `scenes[2]` is told that
  // `Scene 1` has the words.
  const json fixes = check(plan);
  ASSERT_EQ(fixes.size(), 1u) << fixes;
  EXPECT_EQ(
      fixes[0],
      (json{{"slot", "scenes[2]"},
            {"problem", "same_words_twice"},
            {"do", "Scene 1 already says this. Say something new here, or leave the scene out."}}));
  // Two words repeated, and the same words in a scene and its own extra, pass.
  EXPECT_TRUE(
      check(
          json::array({scene("text.moment.big_quote", {{"text", "Go now"}, {"subtitle", ""}}),
                       scene("graphic.audio.podcast_card", {{"show", "go now"}, {"episode", ""}})}))
          .empty());
  EXPECT_TRUE(check(json::array({json{{"id", "text.moment.big_quote"},
                                      {"fill", kQuote},
                                      {"extra",
                                       {{"id", "graphic.element.news_ticker"},
                                        {"fill", {{"headline", "Ship videos faster"}}}}}}}))
                  .empty());
}

TEST(SceneCheck, BeforeAfterCommentsAndFacts) {
  using P = std::vector<std::string>;
  const json tags = {{"before_tag", ""}, {"after_tag", ""}};
  // A slider passes with its `after` file alone, while the twin item below doesn't: its `before`
  // is one space, which counts as no clip.
  json slider = tags;
  slider["after"] = "a.png";
  EXPECT_EQ(problems(check(json::array({scene("graphic.before_after.slider", slider)}))), P{});
  json twin = tags;
  twin["heading"] = "";
  twin["after"] = "a.png";
  twin["before"] = " ";
  EXPECT_EQ(problems(check(json::array({scene("graphic.before_after.twin", twin)}))),
            P{"scenes[0].fill needs_clips"});
  // A quoted comment has to stand in the brief, compared without regard to case, so that nobody is
  // given words they didn't write. Naming the person, as the second check does, isn't enough.
  const json reply = scene("graphic.comment.reply_bubble",
                           {{"handle", "@sam"}, {"comment", "Love the Captions!"}});
  EXPECT_EQ(
      problems(check(json::array({reply}), "they wrote: love the captions! please reply to @sam")),
      P{});
  EXPECT_EQ(problems(check(json::array({reply}), "reply to @sam")),
            (P{"scenes[0].fill.comment invented_comment"}));
  EXPECT_EQ(problems(check(json::array({reply}))), P{});  // no brief, no quote to check

  const json stat =
      json::array({scene("text.moment.big_quote", {{"text", "500 users and 20 teams"},
                                                   {"subtitle", "Loved by the SRE crew"}})});
  // Figures and words in capitals are looked up in the brief: 500 is there, 20 and `SRE` aren't.
  // Each of the two blanks gets a finding that names what wasn't found. Further down, `sre` in
  // small letters is enough to clear the second one.
  const json fixes = check(stat, "we have 500 users");
  EXPECT_EQ(problems(fixes),
            (P{"scenes[0].fill.text not_in_brief", "scenes[0].fill.subtitle not_in_brief"}));
  ASSERT_EQ(fixes.size(), 2u);
  EXPECT_EQ(fixes[0]["do"],
            "\"20\" isn't in the brief. Take it out, or pick another item; never add facts.");
  EXPECT_EQ(fixes[1]["do"],
            "\"SRE\" isn't in the brief. Take it out, or pick another item; never add facts.");
  EXPECT_EQ(check(stat, "we have 500 users, ask the sre team").size(), 1u);
  // Explaining a subject: only figures in figure blanks count, and acronyms pass.
  const json subject = check(stat, "explain our 500 users", true);
  ASSERT_EQ(subject.size(), 1u);
  EXPECT_EQ(subject[0]["do"],
            "\"20\" isn't in the brief. Take the figure out and say it without one: a statistic "
            "you can't source is often wrong.");
  // With a subject to explain, `20 days` passes in the same blank where `20 teams` was reported
  // above.
  EXPECT_TRUE(check(json::array({scene("text.moment.big_quote",
                                       {{"text", "Built in 20 days"}, {"subtitle", ""}})}),
                    "explain it", true)
                  .empty());
}

TEST(SceneCheck, BlankRules) {
  using P = std::vector<std::string>;
  // At 9:16 the kinetic stack shows its `words` and not its `text`. An empty list and a text of
  // spaces are treated alike and give two findings, one for the scene and one for the blank; null
  // for the list gives none of its own. A recap step of nine words is too long even when the words
  // are single letters, and two such steps make one finding. The limit of 120 characters is
  // inclusive.
  struct Case {
    const char* what;
    json plan;
    P want;
  } cases[] = {
      {"a blank with sample words left out",
       json::array({scene("text.moment.big_quote", {{"text", "Hi"}})}),
       P{"scenes[0].fill.subtitle missing"}},
      {"words for a blank the shape doesn't show",
       json::array({scene("text.kinetic_stack", {{"text", "Hi"}, {"words", {"a"}}})}),
       P{"scenes[0].fill.text not_shown"}},
      {"a list given an empty list",
       json::array({scene("text.kinetic_stack", {{"text", ""}, {"words", json::array()}})}),
       P{"scenes[0] empty_scene", "scenes[0].fill.words empty_list"}},
      {"a list given spaces",
       json::array({scene("text.kinetic_stack", {{"text", ""}, {"words", "  "}})}),
       P{"scenes[0] empty_scene", "scenes[0].fill.words empty_list"}},
      {"a list given null",
       json::array({scene("text.kinetic_stack", {{"text", "Hi"}, {"words", nullptr}})}),
       P{"scenes[0].fill.text not_shown"}},
      {"a list with a number",
       json::array({scene("text.kinetic_stack", {{"text", ""}, {"words", {"fast", 3, ""}}})}),
       P{"scenes[0].fill.words items_not_words"}},
      {"a long recap step",
       json::array({scene(
           "text.explainer.recap",
           {{"text", "Done"},
            {"steps", {"one two three four five six seven eight nine", "a b c d e f g h i"}}},
           "recap")}),
       P{"scenes[0].fill.steps too_long"}},
      {"over the maximum",
       json::array(
           {scene("text.moment.big_quote", {{"text", std::string(121, 'a')}, {"subtitle", ""}})}),
       P{"scenes[0].fill.text too_long"}},
      {"at the maximum",
       json::array(
           {scene("text.moment.big_quote", {{"text", std::string(120, 'a')}, {"subtitle", ""}})}),
       P{}},
  };
  for (const Case& c : cases) EXPECT_EQ(problems(check(c.plan)), c.want) << c.what;
  const json missing = check(json::array({scene("text.moment.big_quote", {{"text", "Hi"}})}));
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(missing[0]["do"], "Give it real words, or \"\" to leave it empty. Never invent facts.");
  const json too_long = check(json::array(
      {scene("text.moment.big_quote", {{"text", std::string(121, 'a')}, {"subtitle", ""}})}));
  ASSERT_FALSE(too_long.empty());
  EXPECT_EQ(too_long[0]["do"], "Shorten to 120 characters.");
}

// ---- Whole builds ----

class SceneBuild : public ::testing::Test {
 protected:
  // The home, config, data and cache folders point into a temporary folder before the host is
  // made, so a build that looks there doesn't meet the settings of whoever runs the tests.
  void SetUp() override {
    qm_mcp_test::EnvGuard::set("HOME", home_.path().string());
    qm_mcp_test::EnvGuard::set("XDG_CONFIG_HOME", (home_.path() / "config").string());
    qm_mcp_test::EnvGuard::set("XDG_DATA_HOME", (home_.path() / "data").string());
    qm_mcp_test::EnvGuard::set("XDG_CACHE_HOME", (home_.path() / "cache").string());
    auto project = tools_support::project_with();
    // The person's own screen recording and voice-over.
    MediaRef screen;
    screen.id = qm_core::MediaId::random();
    screen.path = "/videos/demo.mp4";
    MediaRef voice;
    voice.id = qm_core::MediaId::random();
    voice.path = "/videos/voice.wav";
    project.media = {screen, voice};
    Clip recording = clip_at(0, 4000000, TrackKind::Screen);
    recording.media_id = screen.id;
    Clip spoken = clip_at(0, 4000000, TrackKind::Microphone);
    spoken.kind = qm_core::model::clip::ClipKind::MicrophoneAudio;
    spoken.media_id = voice.id;
    project.timeline.clips = {recording, spoken};
    // The ids are kept as text because the project is moved into the host just below; a later test
    // uses them to find the person's clips again.
    screen_clip_ = recording.id.to_string();
    voice_clip_ = spoken.id.to_string();
    host_ = std::make_unique<qm_mcp::MemoryHost>(std::move(project));
  }

  // A fresh value on each call, so a test can change one field for itself. The three scenes start
  // from 3 s each, and neither `music` nor `seconds` is given, which leaves both to the build.
  json plan() const {
    return json{{"aspect", "9:16"},
                {"brief", "A short video about our editor"},
                {"direction", "midnight-tech"},
                {"scenes",
                 json::array({scene("text.moment.big_quote",
                                    {{"text", "Edit in minutes"}, {"subtitle", ""}}, "hook"),
                              scene("graphic.audio.podcast_card",
                                    {{"show", "Made for teams"}, {"episode", ""}}, "feature"),
                              scene("text.feature.icon_top",
                                    {{"heading", "Get Quillmont"}, {"description", ""}}, "cta")})}};
  }

  // Returns a copy, so a snapshot taken before a build stays as it was while the host's document
  // changes. The empty `json()` is there because the callback has to return an answer.
  qm_core::model::project::Project project() {
    qm_core::model::project::Project p;
    (void)host_->with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      p = d.project();
      return json();
    });
    return p;
  }
  std::vector<std::string> undo_labels() {
    std::vector<std::string> out;
    (void)host_->with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      for (const auto& s : d.undo_steps()) out.push_back(s.label);
      return json();
    });
    return out;
  }
  std::vector<std::string> clip_ids() {
    std::vector<std::string> out;
    // The loop binds to a member of the returned project, which keeps the whole temporary copy
    // alive until the loop ends.
    for (const auto& c : project().timeline.clips) out.push_back(c.id.to_string());
    return out;
  }
  // Clips without a catalogue reference are skipped, and a repeated layer may have none, so this
  // tells whether an item was placed but not how often.
  std::vector<std::string> preset_ids() {
    std::vector<std::string> out;
    for (const auto& c : project().timeline.clips)
      if (c.preset_ref) out.push_back(c.preset_ref->id);
    return out;
  }

  // The order matters: members are destroyed in reverse, so the host goes first, then `env_`, and
  // the temporary folder last, after both that depend on it.
  qm_mcp_test::TempDir home_;
  qm_mcp_test::EnvGuard env_{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
  std::unique_ptr<qm_mcp::MemoryHost> host_;
  std::string screen_clip_;
  std::string voice_clip_;
};

TEST_F(SceneBuild, BuildsTheScenesAsOneUndoStep) {
  const auto before = project();
  auto built = scenes::scenes_build(*host_, plan());
  ASSERT_TRUE(built.has_value()) << built.error();
  const json answer = json::parse(first_text(*built));
  EXPECT_EQ(answer["look"], "midnight-tech");
  ASSERT_EQ(answer["ok"], true) << answer;
  ASSERT_EQ(answer["scenes"].size(), 3u);
  // The hook's reading time (3 words: max(2, 1.7, min(4, 3)) = 3 s) × 0.75 = 2.25 s, then the
  // feature's 3 s and the cta's 3 s × 1.3; with no favourite the music is the minimal track
  // (100 bpm, a beat every 0.6 s), so the cuts go to its nearest beats, 2.4 and 5.4 s, and the
  // ending runs to the music's end at 9.6 s.
  EXPECT_EQ(answer["scenes"][0], "text.moment.big_quote 2.4 s");
  EXPECT_EQ(answer["scenes"][1], "graphic.audio.podcast_card 3.0 s");
  EXPECT_EQ(answer["scenes"][2], "text.feature.icon_top 4.2 s");
  // The total is the sum of the lengths before the cuts move, 2.25 + 3 + 3.9 = 9.15, given with
  // one decimal. The three lengths above add up to 9.6 because they are taken after the move to
  // the beats.
  EXPECT_DOUBLE_EQ(answer["seconds"].get<double>(), 9.2);
  EXPECT_TRUE(answer["need_you"].is_array());
  EXPECT_EQ(answer["next"].get<std::string>().substr(0, 30), "A score can't see everything. ");
  // Keys in byte order, compact.
  EXPECT_EQ(first_text(*built), answer.dump());

  const auto after = project();
  EXPECT_EQ(after.aspect, Aspect::tall());
  ASSERT_TRUE(after.backdrop.has_value());
  const auto* gradient = std::get_if<qm_core::model::project::backdrop::Gradient>(&*after.backdrop);
  ASSERT_NE(gradient, nullptr);
  // The look's three backdrop colours, spread evenly.
  const auto look = qm_mcp::choose::pick_look(std::string("midnight-tech"), "minimal", 0);
  ASSERT_TRUE(look.has_value());
  ASSERT_EQ(gradient->stops.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(gradient->stops[i].color, look->stops[i]);
    EXPECT_FLOAT_EQ(gradient->stops[i].pos, 0.5f * static_cast<float>(i));
  }
  EXPECT_FLOAT_EQ(gradient->grain, 0.04f);
  // The look's transition on both cuts, and its texture over the whole video at its opacity.
  // (A transition may lie across its cut, so each cut must fall inside one.)
  // Only the first use of an item with the same values carries its reference; a later cut's copy
  // of the transition is known by being the same layer at another time.
  std::vector<std::pair<std::int64_t, std::int64_t>> transitions;
  std::vector<const qm_core::model::clip::Clip*> cut_layers;
  for (const auto& c : after.timeline.clips)
    if (c.preset_ref && c.preset_ref->id == look->cut) cut_layers.push_back(&c);
  ASSERT_FALSE(cut_layers.empty());
  for (const auto& c : after.timeline.clips) {
    // A layer is also compared with itself, so the referenced one is in the list too. A span that
    // is added twice doesn't matter, since the list is used to test coverage.
    for (const auto* layer : cut_layers)
      if (c.track == layer->track && c.duration == layer->duration && c.content == layer->content &&
          c.transform == layer->transform)
        transitions.emplace_back(c.start.us, c.start.us + c.duration.us);
  }
  bool textured = false;
  for (const auto& c : after.timeline.clips) {
    if (!c.preset_ref) continue;
    if (c.preset_ref->id == look->texture) {
      textured = true;
      EXPECT_FLOAT_EQ(c.transform.opacity, look->texture_opacity);
      EXPECT_EQ(c.start.us, 0);
    }
  }
  // Every cut between scenes: after the hook (2.4 s) and after the feature (5.4 s).
  std::string placed;
  for (const auto& [from, to] : transitions)
    placed += " " + std::to_string(from) + "-" + std::to_string(to);
  for (std::int64_t cut : {2400000, 5400000})
    EXPECT_TRUE(std::any_of(transitions.begin(), transitions.end(),
                            [&](const auto& r) { return r.first <= cut && cut <= r.second; }))
        << cut << " not covered; transitions:" << placed;
  // 1 s lies inside the hook, away from both cuts. Without this check a transition layer that ran
  // across the whole video would satisfy the loop above.
  EXPECT_FALSE(std::any_of(transitions.begin(), transitions.end(), [](const auto& r) {
    return r.first <= 1000000 && 1000000 <= r.second;
  }));
  EXPECT_TRUE(textured);
  EXPECT_EQ(after.presentation.mix.loudness, -14.0f);
  auto ids = preset_ids();
  for (const char* id :
       {"text.moment.big_quote", "graphic.audio.podcast_card", "text.feature.icon_top"})
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  // The scenes follow one another: the ending starts where the first two end.
  for (const auto& c : after.timeline.clips) {
    if (c.preset_ref && c.preset_ref->id == "text.feature.icon_top") {
      EXPECT_GE(c.start.us, 5400000);
    }
  }
  // The scenes, backdrop, music and mix share one step. Comparing the whole project after the undo
  // therefore also covers what isn't a clip, such as the aspect and the added media.
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Build scenes"});

  // One undo takes it all out.
  auto undone = qm_mcp::dispatch::run_tool(*host_, "history_undo", json::object());
  ASSERT_TRUE(undone.has_value()) << undone.error();
  EXPECT_EQ(project(), before);
}

// Without a favourite track the music is a built-in track for the mood word ("minimal" when
// none is given, or when no built-in track has the word), so a build is never silent.
TEST_F(SceneBuild, WithoutAFavouriteTheMoodWordPicksABuiltInTrack) {
  for (const auto& [mood, word] :
       {std::pair{json(nullptr), "minimal"}, std::pair{json("Tech"), "tech"},
        std::pair{json("warm"), "minimal"}}) {
    SCOPED_TRACE(word);
    json args = plan();
    if (!mood.is_null()) args["music"] = mood;
    ASSERT_TRUE(scenes::scenes_build(*host_, args).has_value());
    const auto p = project();
    std::vector<std::string> tracks;
    for (const auto& c : p.timeline.clips) {
      if (c.track != TrackKind::Music) continue;
      const auto* media = qm_core::model::project::media_of(p, c);
      ASSERT_NE(media, nullptr);
      tracks.push_back(media->path);
    }
    // The three builds run on one host, so a single music clip also shows that a later build takes
    // out the earlier one's track.
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_TRUE(tracks[0].starts_with("qm:music/")) << tracks[0];
    // `qm:music/` has 9 characters, and the rest is the name to look up. The prefix is asserted
    // first because `substr` throws on a path shorter than that.
    const auto* row = qm_engine::assets::builtin_sound_by_name(tracks[0].substr(9));
    ASSERT_NE(row, nullptr) << tracks[0];
    EXPECT_EQ(row->kind, "track");
    EXPECT_TRUE(std::any_of(row->moods.begin(), row->moods.end(), [&](const std::string& m) {
      return m.find(word) != std::string::npos;
    })) << tracks[0];
  }
}

TEST_F(SceneBuild, ASecondBuildReplacesTheFirstAndKeepsThePersonsFootage) {
  ASSERT_TRUE(scenes::scenes_build(*host_, plan()).has_value());
  json second = plan();
  second["scenes"] = json::array(
      {scene("text.product.classic_stack",
             {{"brand", "Quillmont"}, {"model", ""}, {"product_type", ""}}, "hook"),
       scene("text.feature.icon_top", {{"heading", "Try it"}, {"description", ""}}, "cta")});
  auto built = scenes::scenes_build(*host_, second);
  ASSERT_TRUE(built.has_value()) << built.error();
  // `text.feature.icon_top` is in both plans, so it can't show which build it came from. The two
  // items that stand in the first plan alone must be gone.
  const auto ids = preset_ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "text.moment.big_quote"), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "graphic.audio.podcast_card"), 0);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "text.product.classic_stack"), ids.end());
  const auto clips = clip_ids();
  EXPECT_NE(std::find(clips.begin(), clips.end(), screen_clip_), clips.end());
  EXPECT_NE(std::find(clips.begin(), clips.end(), voice_clip_), clips.end());
  EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Build scenes", "Build scenes"}));
}

TEST_F(SceneBuild, APlanThatFailsItsCheckChangesNothing) {
  const auto before = project();
  json bad = plan();
  bad["scenes"][1]["fill"]["title"] = "x";
  auto answer = scenes::scenes_build(*host_, bad);
  // A plan with findings is an answer and not an error: it has `ok` set to false and a list to
  // work through. Wrong arguments, in the next test, come back as an error instead.
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const json fix = json::parse(first_text(*answer));
  EXPECT_EQ(fix["ok"], false);
  EXPECT_EQ(fix["next"], "Fix each one and call again.");
  EXPECT_EQ(fix["fix"][0]["slot"], "scenes[1].fill.title");
  EXPECT_EQ(project(), before);
  EXPECT_TRUE(undo_labels().empty());
}

TEST_F(SceneBuild, ArgumentErrors) {
  struct Case {
    json args;
    std::string want;
  } cases[] = {
      {json{{"scenes", plan()["scenes"]}}, "Give the aspect."},
      {json{{"aspect", 916}, {"scenes", plan()["scenes"]}}, "Give the aspect."},
      {json{{"aspect", "9:16"}}, "Give at least one scene."},
      {json{{"aspect", "9:16"}, {"scenes", "one"}}, "Give at least one scene."},
  };
  for (const Case& c : cases) {
    const auto changes = host_->changes();
    auto answer = scenes::scenes_build(*host_, c.args);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.want);
    // A build that fails before applying anything still says the project changed.
    EXPECT_EQ(host_->changes(), changes + 1);
  }
  // Without a project the host's own error comes back, and nothing is tried.
  qm_mcp::MemoryHost empty;
  const auto host_error =
      empty.with_project([](qm_core::edit::Document&) -> qm_mcp::Answer { return json(); });
  // The host's own error is fetched first and compared, so the test doesn't fix its wording. The
  // change counter stays at 0 here, unlike after the argument errors above.
  ASSERT_FALSE(host_error.has_value());
  auto answer = scenes::scenes_build(empty, plan());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), host_error.error());
  EXPECT_EQ(empty.changes(), 0u);
}

TEST_F(SceneBuild, AFailedBuildLeavesNoTraceAndTheEarlierBuildStays) {
  ASSERT_TRUE(scenes::scenes_build(*host_, plan()).has_value());
  // The built project with a brand kit whose favourite music isn't in the catalogue: the first
  // batch lands, then the music fails.
  auto p = project();
  p.presentation.brand.emplace();
  p.presentation.brand->favourites = {"music:upbeat-01"};
  p.presentation.brand->background = "#101014";
  p.presentation.brand->primary = "#FF5A36";
  // A new host starts without undo steps, so the empty list at the end shows that the failed build
  // left none behind; on the old host the first build's step would still be listed.
  host_ = std::make_unique<qm_mcp::MemoryHost>(p);
  const auto with_kit = project();
  const auto ids = preset_ids();
  ASSERT_NE(std::find(ids.begin(), ids.end(), "graphic.audio.podcast_card"), ids.end());
  auto failed = scenes::scenes_build(*host_, plan());
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("no music upbeat-01"), std::string::npos) << failed.error();
  EXPECT_EQ(project(), with_kit);
  EXPECT_TRUE(undo_labels().empty());
}

TEST_F(SceneBuild, WholeBuildsWaitForApprovalWhenAnAgentBuilds) {
  // An edit author on the host is what makes the build wait; in the other tests of this class none
  // is set and the build is applied at once.
  host_->options().edit_author = qm_mcp::EditAuthor{7, "Agent Seven"};
  const auto before = project();
  auto held = scenes::scenes_build(*host_, plan());
  ASSERT_TRUE(held.has_value()) << held.error();
  const json answer = json::parse(first_text(*held));
  EXPECT_EQ(answer["held"], true);
  ASSERT_EQ(answer["scenes"].size(), 3u);
  // A held build answers with objects that have `preset` and `says`, where an applied one gives
  // lines of text such as `text.moment.big_quote 2.4 s`. A reader of the answer has to look at
  // `held` first.
  EXPECT_EQ(answer["scenes"][0]["preset"], "text.moment.big_quote");
  EXPECT_EQ(answer["scenes"][0]["says"], "Edit in minutes");
  EXPECT_EQ(answer["scenes"][1]["says"], "Made for teams");
  EXPECT_EQ(project(), before);
}

TEST_F(SceneBuild, ScalingToTheAskedLengthKeepsTheBounds) {
  json args = plan();
  args["seconds"] = 8.28;  // 0.9 of 9.2 s
  auto built = scenes::scenes_build(*host_, args);
  ASSERT_TRUE(built.has_value()) << built.error();
  const json answer = json::parse(first_text(*built));
  // 2.25 × 0.9 = 2.025, 3 × 0.9 = 2.7, 3.9 × 0.9 = 3.51; the cuts then go to the nearest beats
  // of the minimal track (100 bpm, one every 0.6 s), at 1.8 and 4.8 s.
  EXPECT_EQ(answer["scenes"],
            (json{"text.moment.big_quote 1.8 s", "graphic.audio.podcast_card 3.0 s",
                  "text.feature.icon_top 3.5 s"}));
  // Scaled by a quarter, the scenes would last about 0.56, 0.75 and 0.98 s. The floor wins over
  // the asked length, so the total is 3 s and not 2.3.
  args["seconds"] = 2.3;  // a quarter: every scene held at 1 s
  built = scenes::scenes_build(*host_, args);
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_DOUBLE_EQ(json::parse(first_text(*built))["seconds"].get<double>(), 3.0);
}

TEST_F(SceneBuild, BiggerWordsOnHookScenesAndTallFrames) {
  // The value each placed item was given for a blank, read from the clips' catalogue records.
  auto value_of = [&](const std::string& id, const char* blank) -> json {
    for (const auto& c : project().timeline.clips)
      if (c.preset_ref && c.preset_ref->id == id) {
        auto it = c.preset_ref->values.find(blank);
        return it == c.preset_ref->values.end() ? json("absent") : it->second.get();
      }
    return json("no clip");
  };
  const json chip = {{"id", "graphic.chip.single"}, {"fill", {{"text", "New"}}}};
  json hook =
      scene("graphic.audio.podcast_card", {{"show", "The Build Log"}, {"episode", ""}}, "hook");
  json feature = scene("graphic.audio.vinyl_record",
                       {{"track", "Late Night Drive"}, {"artist", ""}}, "feature");
  feature["extra"] = chip;
  // On the tall frame both scenes are enlarged, the hook more than the feature. On the wide one
  // just the hook is, and the edge rule then brings it down to 1.3 × 0.82 = 1.066, which
  // `fixed_rules` lists once as `edge`. The chip keeps 1.0 in both, as an extra isn't enlarged
  // with its scene.
  struct Case {
    const char* aspect;
    json hook_size, feature_size;
    bool shrunk_to_fit;
  } cases[] = {{"9:16", 1.3, 1.2, false},
               // 1.0: the item's own default. At 1.3 the wide card reaches into the frame's edge
               // margin, and the polish brings it back in at 82 % of its size.
               {"16:9", 1.3 * 0.82, 1.0, true}};
  for (const Case& c : cases) {
    auto built = scenes::scenes_build(
        *host_, json{{"aspect", c.aspect}, {"scenes", json::array({hook, feature})}});
    ASSERT_TRUE(built.has_value()) << built.error();
    const json fixed = json::parse(first_text(*built))["fixed_rules"];
    EXPECT_EQ(std::count(fixed.begin(), fixed.end(), "edge"), c.shrunk_to_fit ? 1 : 0)
        << c.aspect << fixed;
    EXPECT_EQ(value_of("graphic.audio.podcast_card", "size"), c.hook_size) << c.aspect;
    EXPECT_EQ(value_of("graphic.audio.vinyl_record", "size"), c.feature_size) << c.aspect;
    EXPECT_EQ(value_of("graphic.chip.single", "size"), 1.0) << c.aspect;
    // The extra lasts as long as its scene.
    EXPECT_EQ(value_of("graphic.chip.single", "length"),
              value_of("graphic.audio.vinyl_record", "length"));
  }
}

TEST(SceneBuildSteps, FollowUpsStackTheTextureAndBringFontsInLine) {
  auto text_clip = [](std::optional<std::string> font, float size,
                      qm_core::model::clip::ClipKind kind = qm_core::model::clip::ClipKind::Title) {
    Clip c = clip_at(
        0, 2000000,
        kind == qm_core::model::clip::ClipKind::Caption ? TrackKind::Captions : TrackKind::Titles);
    c.kind = kind;
    TextContent t;
    t.text = "Words";
    t.size = size;
    t.weight = 400;
    t.font = std::move(font);
    c.content = qm_core::model::clip::ClipContent{t};
    return c;
  };
  Clip small = text_clip("Inter", 40);
  Clip large = text_clip("Inter", 64);
  Clip bare = text_clip(std::nullopt, 40);
  Clip spanned = text_clip("Archivo Black", 40);
  // One span has a font of its own and the other has none: the first is changed to the heading
  // font, the second stays unset.
  qm_core::model::clip::TextSpan other_font, plain;
  other_font.text = "a";
  other_font.font = "Inter";
  plain.text = "b";
  std::get<TextContent>(*spanned.content).spans = {other_font, plain};
  Clip caption = text_clip("Inter", 40, qm_core::model::clip::ClipKind::Caption);
  // The four titles cover the same two seconds on one track, so these three get other lanes than
  // `small`; the caption has a track of its own.
  large.lane_index = 1;
  bare.lane_index = 2;
  spanned.lane_index = 3;
  qm_core::edit::Document doc(tools_support::project_with({small, large, bare, spanned, caption}));

  auto texture = qm_mcp::choose::command_call("preset_apply",
                                              json{{"preset_id", "overlay.grain"}, {"start", 0}});
  ASSERT_TRUE(texture.has_value()) << texture.error();
  // The leftover entry shows that the call empties the list, so names from an earlier try can't
  // end up in a later report.
  std::vector<std::string> dropped{"stale"};
  auto done =
      scenes::apply_scenes_with_fixups(doc, "Build scenes", {*texture}, {{"overlay.grain", 0.25f}},
                                       "Archivo Black", dropped, json::array());
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_TRUE(dropped.empty());
  ASSERT_EQ(doc.undo_steps().size(), 2u);

  const auto& clips = doc.project().timeline.clips;
  // Clips are found by id, since the document holds its own copies. `ADD_FAILURE` is used because
  // the fatal `ASSERT` macros can't stand in a lambda that returns a value.
  auto font_of = [&](const Clip& wanted) -> std::optional<std::string> {
    for (const Clip& c : clips)
      if (c.id == wanted.id) return std::get<TextContent>(*c.content).font;
    ADD_FAILURE() << "clip gone";
    return std::nullopt;
  };
  EXPECT_EQ(font_of(small), std::nullopt);  // too small for the heading font: back to the default
  EXPECT_EQ(font_of(large), "Archivo Black");
  // `bare` has the same size as `small`. The difference is that `small` came with a font of its
  // own, which is cleared, while the unset one becomes the heading font.
  EXPECT_EQ(font_of(bare), "Archivo Black");
  EXPECT_EQ(font_of(caption), "Inter");  // captions keep theirs
  for (const Clip& c : clips)
    if (c.id == spanned.id) {
      const auto& t = std::get<TextContent>(*c.content);
      ASSERT_EQ(t.spans.size(), 2u);
      EXPECT_EQ(t.spans[0].font, "Archivo Black");
      EXPECT_EQ(t.spans[1].font, std::nullopt);
    }
  bool textured = false;
  for (const Clip& c : clips)
    if (c.preset_ref && c.preset_ref->id == "overlay.grain") {
      textured = true;
      EXPECT_FLOAT_EQ(c.transform.opacity, 0.25f);
      // The texture's lane must be the first entry of the stack. Emptiness is ruled out beforehand
      // because `front` is undefined on an empty vector.
      ASSERT_FALSE(doc.project().timeline.stack.empty());
      EXPECT_EQ(doc.project().timeline.stack.front(),
                (qm_core::model::timeline::LaneKey{c.track, c.lane_index}));
    }
  EXPECT_TRUE(textured);
}

TEST(SceneBuildSteps, UnplacedMediaCountsOnlyThePersonsFiles) {
  auto p = tools_support::project_with();
  MediaRef builtin, own, short_path;
  builtin.path = "qm:music/calm";
  own.path = "/v/a.mp4";
  // This path is shorter than the prefix of the built-in ones. The prefix test must cope with that
  // and count it as the person's file.
  short_path.path = "ab";
  for (MediaRef* m : {&builtin, &own, &short_path}) m->id = qm_core::MediaId::random();
  p.media = {builtin};
  EXPECT_EQ(scenes::count_unplaced_media(p), 0u);
  p.media = {builtin, own, short_path};
  EXPECT_EQ(scenes::count_unplaced_media(p), 2u);
  Clip c = clip_at(0, 1000000);
  c.media_id = own.id;
  p.timeline.clips = {c, clip_at(0, 1000000)};
  // `own` is now on the timeline and drops out of the count; `short_path` is still unplaced, and
  // the built-in track doesn't count although no clip was given it.
  EXPECT_EQ(scenes::count_unplaced_media(p), 1u);
}

TEST(SceneBuildSteps, DefinitionAsAgentsSeeIt) {
  const json d = scenes::scenes_build_definition();
  EXPECT_EQ(d["name"], "scenes_build");
  // Two texts in braces make a JSON list here and not an object, which would need a pair in braces
  // for each key.
  EXPECT_EQ(d["inputSchema"]["required"], (json{"aspect", "scenes"}));
  EXPECT_EQ(d["inputSchema"]["properties"]["aspect"]["enum"], (json{"9:16", "16:9", "1:1", "4:5"}));
  EXPECT_EQ(d["inputSchema"]["properties"]["scenes"]["items"]["required"], (json{"id", "fill"}));
}

}  // namespace tools_scenes_test
