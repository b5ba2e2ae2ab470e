// The choose module: its text and item tests, project facts and small utilities, the looks
// catalogue, blanks shown at an aspect, the cut-out budget and guard, catalogue ranking, and
// the presets_choose and captions_auto tools through the dispatcher on an in-memory project.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/choose/blanks.hpp"
#include "tools/choose/captions.hpp"
#include "tools/choose/choice.hpp"
#include "tools/choose/choose.hpp"
#include "tools/choose/cutout.hpp"
#include "tools/choose/facts.hpp"
#include "tools/items/item_tests.hpp"
#include "tools/choose/items.hpp"
#include "tools/choose/looks.hpp"
#include "tools/design_review/design_review.hpp"
#include "tools/design_review/review.hpp"
#include "tools_support.hpp"

namespace tools_choose_test {

namespace choose = qm_mcp::choose;
namespace items = qm_mcp::items;
namespace catalogue = qm_core::catalog::presets;
using nlohmann::json;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::catalog::presets::PresetEntry;
using qm_core::catalog::presets::PresetValue;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;
using tools_support::clip_at;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::project_with;

// Times in these tests are whole microseconds, so one second is 1'000'000 and the 8'500'000 in the
// budget test means 8.5 s. Numbers passed as a preset's "length" value are in seconds instead,
// while "start" stays in microseconds.
constexpr std::int64_t kSecond = 1'000'000;

// Makes a two-second title at time zero with the given text and, if asked, styled spans after it.
// No font is set, which the font test relies on. Caption tests start from this clip too and then
// change its kind, so the content must stay a TextContent for their std::get calls to work.
Clip text_clip(std::string text, std::vector<std::string> spans = {}) {
  Clip c = clip_at(0, 2 * kSecond, TrackKind::Titles);
  c.kind = ClipKind::Title;
  TextContent t;
  t.text = std::move(text);
  t.size = 48;
  t.weight = 400;
  // The spans were taken by value, so each string can be moved into its own TextSpan; that is why
  // the loop variable is a non-const reference.
  for (auto& s : spans) {
    qm_core::model::clip::TextSpan span;
    span.text = std::move(s);
    t.spans.push_back(std::move(span));
  }
  c.content = qm_core::model::clip::ClipContent(std::move(t));
  return c;
}

// Marks a plain clip as coming from a catalogue item by setting nothing but preset_ref. That id is
// enough for the used-items, group and cut-out checks, which makes it possible to test them
// without building the real item. Start and duration are in microseconds.
Clip made_from(const std::string& item_id, std::int64_t start, std::int64_t duration) {
  Clip c = clip_at(start, duration, TrackKind::Titles);
  qm_core::model::clip::PresetRef ref;
  ref.id = item_id;
  c.preset_ref = ref;
  return c;
}

// Builds one blank by hand. A caller that gives no default gets JSON null, which is different from
// a blank whose default is an empty array, as the picture tests below use.
PresetValue blank(std::string name, std::string kind, json def = nullptr) {
  PresetValue v;
  v.name = std::move(name);
  v.kind = std::move(kind);
  v.default_value = std::move(def);
  return v;
}

// Returns a reference to the first matching catalogue element, not a copy. With no match it
// records a failure and still returns the first element, because a function with a result can't
// use the fatal assertions that return early. The catalogue must therefore hold at least one item.
const PresetEntry& first_item_where(const std::function<bool(const PresetEntry&)>& test) {
  for (const PresetEntry& e : catalogue::all())
    if (test(e)) return e;
  ADD_FAILURE() << "no catalogue item fits";
  return catalogue::all().front();
}

// Picks whichever person item comes first instead of naming one, so the cut-out tests survive
// changes to the catalogue. They must then take its name, id and length from the entry and not
// assume them.
const PresetEntry& person_item() {
  return first_item_where([](const PresetEntry& e) { return e.needs && *e.needs == "person"; });
}

// ---- Text and item tests ----

TEST(ChooseItems, WholeWordsAreCutAtEveryNonWordCharacter) {
  struct Case {
    std::string text, word;
    bool absent;
  };
  // The text is cut into pieces and the lower-cased word must equal a whole piece. "we grew 40% in
  // 2024" is cut at the percent sign, which leaves the piece 40, so "40" is found but "40%" can
  // never be. In the same way "2024-25" gives 2024 and 25.
  const Case cases[] = {
      {"we grew 40% in 2024", "2024", false},
      {"we grew 40% in 2024", "40%", true},
      {"we grew 40% in 2024", "40", false},
      {"forty users", "Forty", false},   // the word is lower-cased
      {"Forty users", "forty", true},    // the text is not
      {"café² rocks", "café²", false},   // letters and numerals of any script belong to words
      {"a  b", "", false},               // two separators in a row make an empty piece
      {",start", "", false},
      {"end,", "", false},
      {"", "", false},
      {"word", "", true},
      {"2024-25", "2024", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose::word_absent_from(c.text, c.word), c.absent) << c.text << " / " << c.word;
}

// Everything before the first plain space is returned, so a tab doesn't end the piece. Values that
// aren't strings, such as a number or an array holding a string, give no result at all instead of
// being converted.
TEST(ChooseItems, FirstWordsStopAtTheFirstPlainSpaceOnly) {
  EXPECT_EQ(choose::first_words(json("rocket launch")), "rocket");
  EXPECT_EQ(choose::first_words(json(" leading")), "");
  EXPECT_EQ(choose::first_words(json("tab\tseparated")), "tab\tseparated");
  EXPECT_EQ(choose::first_words(json("single")), "single");
  EXPECT_EQ(choose::first_words(json(3)), std::nullopt);
  EXPECT_EQ(choose::first_words(json::array({"a b"})), std::nullopt);
}

// The space after the main text is added whether or not spans follow, so "Hello" becomes "Hello ".
// Spans are joined to each other with nothing between them: Big and Sale come out as BigSale. A
// clip without text content gives no result.
TEST(ChooseItems, WholeTextOfATextClipIsItsTextASpaceAndItsSpans) {
  EXPECT_EQ(choose::text_clip_full_text(text_clip("Hello")), "Hello ");
  EXPECT_EQ(choose::text_clip_full_text(text_clip("", {"Big", "Sale"})), " BigSale");
  EXPECT_EQ(choose::text_clip_full_text(clip_at(0, kSecond)), std::nullopt);
}

// The closing x is what keeps numbers apart. Without it, marker 1 would be zq1, which is also the
// beginning of zq10x, and blank 1 would count as shown whenever blank 10 was.
TEST(ChooseItems, BlankMarkersAreWholeNumbersBetweenZqAndX) {
  EXPECT_EQ(choose::blank_marker(2), "zq2x");
  EXPECT_TRUE(choose::blank_marker_shown("zq1x and zq10x", 1, "heading"));
  EXPECT_TRUE(choose::blank_marker_shown("zq1x and zq10x", 10, "heading"));
  EXPECT_FALSE(choose::blank_marker_shown("only zq10x", 1, "heading"));
  EXPECT_TRUE(choose::blank_marker_shown("only zq10x", 10, "heading"));
  // These three names count as shown without their marker being found, so a missing marker must
  // not be used to rule them out.
  for (const char* always : {"icons", "ends_in", "qr_url"})
    EXPECT_TRUE(choose::blank_marker_shown("", 0, always)) << always;
}

// Only string values survive: the pair with 3 is dropped without an error. Keys are lower-cased
// beyond ASCII, so Émile becomes émile, while the replacement text keeps its case.
TEST(ChooseItems, SpellMembersKeepStringValuesWithLowerCasedKeys) {
  const json spell = {{"Acme", "ACME"}, {"n", 3}, {"Émile", "Emile"}};
  std::vector<std::pair<std::string, std::string>> pairs;
  // The expected order follows from the default nlohmann object, which keeps its keys sorted by
  // bytes: Acme, then n, then Émile, whose first byte is above the ASCII letters.
  for (const auto& [k, v] : spell.items())
    if (auto p = choose::spell_pairs(k, v)) pairs.push_back(*p);
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"acme", "ACME"},
                                                                     {"émile", "Emile"}}));
}

// Three rules meet here. Picture kinds are offered whatever the check saw, text is offered only if
// its name is among the seen ones, and a number is offered here under the name "value" but not
// under "count". The last case shows that the name "value" alone doesn't help a text blank.
TEST(ChooseItems, BlanksOfferedForFilling) {
  const std::vector<std::string> seen = {"heading"};
  struct Case {
    PresetValue blank;
    bool offered;
  };
  const Case cases[] = {
      {blank("shots", "images"), true},  // pictures, though the check didn't see it
      {blank("photo", "image"), true},     {blank("clips", "media_list"), true},
      {blank("heading", "text"), true},    {blank("subheading", "text"), false},
      {blank("count", "number"), false},  // a number the check didn't see
      {blank("value", "number"), true},   // a counter number
      {blank("was", "number_list"), true}, {blank("value", "text"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose::slot_listed_for_fill(seen, c.blank), c.offered) << c.blank.name;
}

TEST(ChooseItems, AspectTextForms) {
  EXPECT_EQ(choose::aspect_text(Aspect::wide()), "Landscape");
  EXPECT_EQ(choose::aspect_text(Aspect::tall()), "Portrait");
  EXPECT_EQ(choose::aspect_text(Aspect::square()), "Square");
  EXPECT_EQ(choose::aspect_text(Aspect::portrait()), "Feed");
  EXPECT_EQ(choose::aspect_text(*Aspect::parse("3:2")), "Custom(3, 2)");
  // The numbers are printed as they were parsed and not reduced, so 1080:1350 stays Custom(1080,
  // 1350) and doesn't turn into 4 and 5.
  EXPECT_EQ(choose::aspect_text(*Aspect::parse("1080:1350")), "Custom(1080, 1350)");
}

// ---- Item tests for neighbouring modules ----

TEST(ChooseItemTests, BrandKitFoldersMatchTheirNameWithAsciiFolding) {
  // A random id in the folder name keeps two runs on the same machine from reading or deleting
  // each other's kits.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("choose-kits-" + qm_core::ClipId::random().to_string());
  struct Kit {
    const char* folder;
    std::optional<std::string> text;
  };
  const Kit kits[] = {
      {"acme", R"({"name": "Acme", "primary": "#112233"})"},
      {"accent", R"({"name": "Émile"})"},
      {"missing", std::nullopt},
      {"broken", "{not json"},
      {"trailing", R"({"name": "Acme"} extra)"},
      {"numeric", R"({"name": 7})"},
  };
  // Each kit gets a folder, but "missing" gets no brand.json. The stream is a temporary, so the
  // file is flushed and closed at the end of the statement, before any lookup reads it.
  for (const Kit& k : kits) {
    std::filesystem::create_directories(root / k.folder);
    if (k.text) std::ofstream(root / k.folder / "brand.json") << *k.text;
  }
  const auto found = [&](std::string_view wanted, const char* folder) {
    // The function under test takes the entry wrapped in std::expected, so that the result of a
    // directory step can be handed over whether it worked or failed.
    std::expected<std::filesystem::directory_entry, std::error_code> entry =
        std::filesystem::directory_entry(root / folder);
    return items::brand_kit_dir_named(wanted, entry).has_value();
  };
  EXPECT_TRUE(found("ACME", "acme"));
  EXPECT_TRUE(found("acme", "acme"));
  EXPECT_FALSE(found("Acme ", "acme"));
  EXPECT_TRUE(found("Émile", "accent"));
  EXPECT_FALSE(found("émile", "accent"));  // accented capitals are not folded
  // All four are searched for as "Acme". The trailing kit does carry that name, so its rejection
  // shows that the whole file has to be valid JSON and that a good object at the start isn't
  // enough.
  for (const char* skipped : {"missing", "broken", "trailing", "numeric"})
    EXPECT_FALSE(found("Acme", skipped)) << skipped;
  // An entry that couldn't be read is passed as an error and must count as no match, so one
  // unreadable folder doesn't end a search through the others.
  const std::expected<std::filesystem::directory_entry, std::error_code> failed =
      std::unexpected(std::make_error_code(std::errc::permission_denied));
  EXPECT_FALSE(items::brand_kit_dir_named("Acme", failed));
  // A hit carries the parsed brand.json as its second member, so the caller can read fields such
  // as primary from it without opening the file again.
  auto hit = items::brand_kit_dir_named("acme", std::filesystem::directory_entry(root / "acme"));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->second["primary"], "#112233");
  std::filesystem::remove_all(root);
}

TEST(ChooseItemTests, ListsOfClipsSoundsAndBlocks) {
  const Clip c = clip_at(0, kSecond);
  // The upper-cased copy differs from the real id in letter case alone, so its rejection below
  // shows that clip ids are compared exactly.
  std::string upper = c.id.to_string();
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_TRUE(items::clip_id_listed(std::vector<std::string>{"x", c.id.to_string()}, c));
  EXPECT_FALSE(items::clip_id_listed(std::vector<std::string>{upper}, c));

  const std::vector<std::string> calm_tag = {"calm"}, capital_tag = {"Calm"};
  // A missing mood matches everything. A given mood is found in the title whatever the title's
  // capitals, so "calm" fits "Calm Waters", but a tag has to match exactly, so the tag "Calm"
  // doesn't fit the mood "calm".
  EXPECT_TRUE(items::music_matches_mood(std::nullopt, "Anything", {}));
  EXPECT_TRUE(items::music_matches_mood("calm", "Calm Waters", {}));
  EXPECT_TRUE(items::music_matches_mood("calm", "Track", calm_tag));
  EXPECT_FALSE(items::music_matches_mood("calm", "Track", capital_tag));

  // The two calls differ in the capitals of the first argument and in nothing else, so that
  // argument is compared with its case.
  EXPECT_TRUE(items::recorded_sound_matches("ui", std::nullopt, "fx-click", "Click", std::nullopt));
  EXPECT_FALSE(
      items::recorded_sound_matches("UI", std::nullopt, "fx-click", "Click", std::nullopt));
  EXPECT_TRUE(items::sound_effect_matches(std::nullopt, "whoosh", "whoosh_in", "Air in", "motion"));
  // Neither "whoosh_in" nor "Air in" contains the phrase "in air" by itself, so the query has to
  // be matched across the id and the name together. The next check shows that a differing first
  // argument ("ui" against "motion") rules the sound out even when the query fits.
  EXPECT_TRUE(items::sound_effect_matches(std::nullopt, "in air", "whoosh_in", "Air in", "motion"));
  EXPECT_FALSE(items::sound_effect_matches("ui", "whoosh", "whoosh_in", "Air in", "motion"));
  EXPECT_TRUE(items::sound_effect_matches(std::nullopt, std::nullopt, "a", "b", "c"));

  // Blocks are kept by their type and stay in order, so the second result is "b". A block without
  // a type is passed over even though it has a text member; it must not raise an error.
  const std::vector<json> blocks = {{{"type", "text"}, {"text", "a"}},
                                    {{"type", "tool_use"}},
                                    {{"text", "no type"}},
                                    {{"type", "text"}, {"text", "b"}}};
  const auto texts = items::text_blocks(blocks);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1]["text"], "b");
  EXPECT_TRUE(items::text_blocks(std::vector<json>{{{"type", "image"}}}).empty());
  const std::vector<json> tools = {{{"name", "a"}}, {{"name", 3}}, {{"name", "b"}}, json::object()};
  EXPECT_EQ(items::tools_named(tools, std::vector<std::string>{"b", "a"}).size(), 2u);
  EXPECT_EQ(items::tools_named(tools, std::vector<std::string>{""}).size(), 2u);
  EXPECT_TRUE(items::tools_named(tools, {}).empty());
}

TEST(ChooseItemTests, MaskKeysOutsideTheTrackedSpan) {
  const auto key = [](std::int64_t t, std::size_t points) {
    qm_core::model::mask::MaskKey k;
    k.time = Time{t};
    k.points.resize(points);
    return k;
  };
  items::TrackedSpan span{.points = 4, .earliest = 1000, .latest = 5000};
  struct Case {
    qm_core::model::mask::MaskKey key;
    bool forward, backward, lost, kept;
  };
  // The tracked span includes both ends: 1000 and 5000 are inside, 999 and 5001 outside. A key
  // with 3 points never fits a 4-point track. Once tracking was lost, an outside key is kept only
  // on the side that wasn't tracked: 999 is kept with backward off, and 5001 is kept with forward
  // off but dropped with forward on.
  const Case cases[] = {
      {key(999, 4), true, true, false, true},   {key(1000, 4), true, true, false, false},
      {key(5000, 4), true, true, false, false}, {key(5001, 4), true, true, false, true},
      {key(3000, 4), true, true, false, false}, {key(999, 3), true, true, false, false},
      {key(999, 4), true, true, true, false},   {key(999, 4), true, false, true, true},
      {key(5001, 4), false, true, true, true},  {key(5001, 4), true, false, true, false},
  };
  for (const Case& c : cases) {
    // One span object serves all the cases, so all three flags have to be set again on each pass
    // or a case would run with the previous one's values.
    span.forward = c.forward;
    span.backward = c.backward;
    span.lost = c.lost;
    EXPECT_EQ(items::mask_key_outside_track(span, c.key), c.kept) << c.key.time.us;
  }
}

// ---- Project facts and utilities ----

TEST(ChooseFacts, MediaFlagsFollowTheMediaList) {
  // A single word is enough for media to count as speech, so the transcript needs no timing here.
  const auto with_words = [] {
    qm_core::model::media::Transcript t;
    qm_core::model::media::Word w;
    w.text = "hello";
    t.words.push_back(w);
    return t;
  };
  struct Case {
    const char* what;
    std::vector<MediaRef> media;
    bool person, speech, own;
  };
  MediaRef video_with_speech;
  video_with_speech.kind = MediaKind::video;
  video_with_speech.path = "take.mp4";
  video_with_speech.transcript = with_words();
  // This is a copy of the talking video with one still added. Any difference in the result
  // therefore comes from the still: the video counts as speech and own media as before, but no
  // longer as a person on camera.
  MediaRef video_with_stills = video_with_speech;
  video_with_stills.stills.push_back(MediaId::random());
  // There is no transcript here, so this case shows that a detected face is enough for a person on
  // camera and doesn't imply speech.
  MediaRef video_with_face;
  video_with_face.path = "face.mp4";
  video_with_face.faces.push_back({});
  MediaRef builtin;
  builtin.kind = MediaKind::image;
  builtin.path = "qm:bg/dusk";
  MediaRef voice;
  voice.kind = MediaKind::audio;
  voice.path = "voice.wav";
  voice.transcript = with_words();
  // The path is shorter than the "qm:" that begins the built-in picture's path. It must be treated
  // as the user's own file, and the prefix check must cope with a string of two characters.
  MediaRef short_path;
  short_path.kind = MediaKind::image;
  short_path.path = "qm";
  // Own media means pictures or video the user brought: a voice recording sets speech but not own
  // media, and a built-in picture sets nothing.
  const Case cases[] = {
      {"no media", {}, false, false, false},
      {"a built-in picture only", {builtin}, false, false, false},
      {"a path too short to be built in", {short_path}, false, false, true},
      {"a voice recording", {voice}, false, true, false},
      {"a talking video", {video_with_speech}, true, true, true},
      {"a talking video with stills", {video_with_stills}, false, true, true},
      {"a video with a face", {video_with_face}, true, false, true},
  };
  for (const Case& c : cases) {
    Project p = project_with();
    p.media = c.media;
    const choose::ProjectFacts f = choose::project_facts(p);
    EXPECT_EQ(f.person_on_camera, c.person) << c.what;
    EXPECT_EQ(f.speech, c.speech) << c.what;
    EXPECT_EQ(f.own_media, c.own) << c.what;
  }
}

TEST(ChooseFacts, UsedItemsFavouritesLogoAndVariation) {
  // The second clip has no preset_ref and must add nothing to the used set. Favourites and the
  // logo are read from the brand kit, so both are absent until one is attached below.
  Project p = project_with({made_from("text.moment.big_stat", 0, kSecond), clip_at(0, kSecond)});
  choose::ProjectFacts f = choose::project_facts(p);
  EXPECT_EQ(f.used, std::set<std::string>{"text.moment.big_stat"});
  EXPECT_TRUE(f.favourites.empty());
  EXPECT_FALSE(f.brand_logo);

  qm_core::model::brand::Brand kit;
  kit.favourites = {"music:calm", "shot:moment.big_stat"};
  kit.logo_mark = "mark.png";
  p.presentation.brand = kit;
  // The facts are a snapshot taken when the function runs, so they must be computed again after
  // each change to the project.
  f = choose::project_facts(p);
  EXPECT_EQ(f.favourites, (std::set<std::string>{"music:calm", "shot:moment.big_stat"}));
  EXPECT_TRUE(f.brand_logo);

  // The id text hashed from 7, × 31 + each byte.
  EXPECT_EQ(choose::text_variation("abc"), 304891u);
  // The sum is kept in unsigned 64-bit arithmetic, which wraps on overflow by definition, and the
  // bytes are read as unsigned. For "abc": 7 × 31 + 97 = 314, then 314 × 31 + 98 = 9832, then 9832
  // × 31 + 99 = 304891.
  std::uint64_t by_hand = 7;
  for (unsigned char b : p.id.to_string()) by_hand = by_hand * 31 + b;
  EXPECT_EQ(f.variation, by_hand);
  // Another project has another id and so another variation. Clearing the clips below changes
  // nothing, because the number comes from the id alone; editing a project therefore doesn't
  // reshuffle the looks and rankings that depend on it.
  Project other = project_with();
  EXPECT_NE(choose::project_facts(other).variation, f.variation);
  p.timeline.clips.clear();
  EXPECT_EQ(choose::project_facts(p).variation, f.variation);
}

// The keys of the pairs have to be lower-case already, which is how spell_pairs delivers them. The
// set of used keys is what lets a caller work out which spellings were never found.
TEST(ChooseFacts, SpellingCorrectsWordCoresAndRejoinsWithSingleSpaces) {
  const choose::Spellings pairs = {{"jhon", "John"}, {"acme", "ACME Inc"}, {"x", "ex"}};
  struct Case {
    std::string text, fixed;
    std::set<std::string> used;
  };
  // Each word is split into a core and the punctuation around it. In "hi  there\tjhon," the core
  // jhon becomes John, the comma goes back on, and the words are joined with single spaces. A core
  // written in capitals gets its replacement in capitals, so JHON becomes JOHN.
  const Case cases[] = {
      {"Hi, Jhon!", "Hi, John!", {"jhon"}},
      {"JHON", "JOHN", {"jhon"}},
      {"hi  there\tjhon,", "hi there John,", {"jhon"}},
      {"X marks", "ex marks", {"x"}},  // a one-character core keeps the spelling as given
      {"(acme)", "(ACME Inc)", {"acme"}},
      {"nothing here", "nothing here", {}},
      {"...", "...", {}},
  };
  for (const Case& c : cases) {
    const choose::Spelled s = choose::apply_spelling(c.text, pairs);
    EXPECT_EQ(s.text, c.fixed) << c.text;
    EXPECT_EQ(s.used, c.used) << c.text;
  }
}

TEST(ChooseFacts, FirstThenLastSummaries) {
  struct Case {
    std::vector<std::string> steps;
    std::string out;
  };
  // Closing punctuation is trimmed from both steps and the last one starts in lower case, unless
  // it begins with an abbreviation: "PDF export" keeps its capitals. A single step serves as both
  // first and last, which gives "Sign up, then sign up".
  const Case cases[] = {
      {{"Open the app.", "Export the video!"}, "Open the app, then export the video"},
      {{"Open the app", "PDF export."}, "Open the app, then PDF export"},
      {{}, ""},
      {{"  Sign up,  "}, "Sign up, then sign up"},
      {{std::string(40, 'a'), std::string(40, 'b')}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(choose::first_then_last(c.steps), c.out);
}

TEST(ChooseFacts, CommandsReadFromANameAndArguments) {
  auto bad = choose::command_call("clip_delete", json{{"clip_ids", "not a list"}});
  // The message has to start with the command's name and the size check makes sure a reason
  // follows it, so a caller with several commands can tell which one was wrong.
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("clip_delete: ")) << bad.error();
  EXPECT_GT(bad.error().size(), std::string("clip_delete: ").size());
  // An empty list is accepted: this step only turns a name and arguments into a command and
  // doesn't ask whether there is anything to delete.
  auto good = choose::command_call("clip_delete", json{{"clip_ids", json::array()}});
  EXPECT_TRUE(good) << (good ? "" : good.error());
}

// One clip made from the item brings in every clip of its group, including those with no
// preset_ref. Results follow the order of the list, so the grouped clip comes before the clip that
// matched. They are pointers into that list, which has to outlive them.
TEST(ChooseFacts, ClipsFromAnItemBringTheirGroups) {
  Clip a = made_from("text.moment.big_stat", 0, kSecond);
  Clip grouped = clip_at(0, kSecond);
  Clip other = made_from("text.editorial", 0, kSecond);
  qm_core::model::clip::ClipGroup g;
  g.id = qm_core::GroupId::random();
  a.group = g;
  grouped.group = g;
  const std::vector<Clip> clips = {other, grouped, a};
  const auto found = choose::clips_from_item(clips, "text.moment.big_stat");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->id, grouped.id);
  EXPECT_EQ(found[1]->id, a.id);
  EXPECT_TRUE(choose::clips_from_item(clips, "nothing").empty());
}

// An item needs pictures when a picture blank has no usable default. An empty list of shots needs
// them, a list that already holds a.png doesn't, and a text blank has no effect.
TEST(ChooseFacts, PictureNeedsLookAtDefaultsAndExemptIds) {
  PresetEntry item;
  item.id = "graphic.gallery.sample";
  item.values = {blank("shots", "images", json::array())};
  EXPECT_TRUE(choose::item_needs_pictures(item));
  item.values = {blank("shots", "images", json::array({"a.png"}))};
  EXPECT_FALSE(choose::item_needs_pictures(item));
  item.values = {blank("photo", "image", "")};
  EXPECT_TRUE(choose::item_needs_pictures(item));
  item.values = {blank("title", "text", "")};
  EXPECT_FALSE(choose::item_needs_pictures(item));
  item.values = {blank("photo", "image", "")};
  // The blanks stay the same as in the case that did need a picture; only the id changes. The
  // exemption is thus decided by id before the blanks matter.
  for (const char* id : {"text.product.x", "text.presenter.y", "graphic.comment.z",
                         "graphic.gallery.integration_rows", "graphic.gallery.icon_orbit"}) {
    item.id = id;
    EXPECT_FALSE(choose::item_needs_pictures(item)) << id;
  }
}

TEST(ChooseFacts, UndoDepthStepsBracketABuild) {
  // Note the depth first, build, then roll back to that depth. If the depth were noted after a
  // change, rolling back would leave that change in place.
  qm_mcp::MemoryHost host(project_with({clip_at(0, kSecond)}));
  // The odd starting value shows that the call really writes the depth; a new document has no undo
  // steps, so 0 is expected.
  std::size_t depth = 99;
  ASSERT_TRUE(host.with_project([&](auto& d) { return choose::note_undo_depth(d, depth); }));
  EXPECT_EQ(depth, 0u);
  // The host owns the project, so the clips are counted inside a step of their own each time. The
  // null answer only satisfies the step's return type; the number leaves through the captured
  // variable.
  auto count = [&] {
    std::size_t n = 0;
    (void)host.with_project([&](auto& d) -> qm_mcp::Answer {
      n = d.project().timeline.clips.size();
      return json(nullptr);
    });
    return n;
  };
  ASSERT_TRUE(host.with_project([&](auto& d) -> qm_mcp::Answer {
    auto call = choose::command_call(
        "clip_delete", json{{"clip_ids", {d.project().timeline.clips[0].id.to_string()}}});
    if (!call) return std::unexpected(call.error());
    if (!d.apply(*call)) return std::unexpected(std::string("refused"));
    return json(nullptr);
  }));
  EXPECT_EQ(count(), 0u);
  ASSERT_TRUE(host.with_project([&](auto& d) { return choose::roll_back_build(d, depth); }));
  EXPECT_EQ(count(), 1u);
}

// ---- Looks ----

TEST(ChooseLooks, FiveLooksInCatalogueOrderWithTheirFamilies) {
  // The order is part of the behaviour: when neither direction nor mood decides, pick_look uses
  // the variation number as an index into this list. Adding or moving a look changes which one
  // existing projects get.
  const auto all = choose::looks();
  ASSERT_EQ(all.size(), 5u);
  std::vector<std::string> ids;
  for (const auto& d : all) ids.push_back(d.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"midnight-tech", "signal", "aurora", "warm-film",
                                           "pop-block"}));
  for (const auto& d : all) {
    EXPECT_EQ(d.stops.size(), 3u) << d.id;
    EXPECT_EQ(d.family.size(), 9u) << d.id;
    // family_for returns a pointer that is null for a role the look has no items for, so it is
    // checked before being followed. Endings have no family here; their items come from
    // cta_catalogue, which goes by the goal.
    ASSERT_NE(d.family_for("recap"), nullptr) << d.id;
    EXPECT_EQ(*d.family_for("recap"), std::vector<std::string>{"text.explainer.recap"});
    EXPECT_EQ(d.family_for("cta"), nullptr);
    EXPECT_NE(catalogue::find(d.texture), nullptr) << d.texture;
    EXPECT_NE(catalogue::find(d.cut), nullptr) << d.cut;
  }
  EXPECT_FLOAT_EQ(all[3].texture_opacity, 0.5f);
  EXPECT_EQ(all[2].font, "Instrument Serif");
  // The message is compared word for word, so any rewording of the reader's error has to be made
  // here too.
  EXPECT_EQ(choose::read_direction(json::array()).error(),
            "invalid type: sequence, expected struct Direction");
}

TEST(ChooseLooks, DirectionThenMoodThenAllLooksByVariation) {
  struct Case {
    std::optional<std::string> direction;
    std::string mood;
    std::uint64_t variation;
    std::string look;
  };
  // A known direction beats the mood, and a known mood beats the number: "warm" gives warm-film
  // for 12345, although 12345 mod 5 would point to the first look. An unknown mood falls back to
  // all five looks by remainder: 12 mod 5 = 2 is aurora, 4 mod 5 = 4 is pop-block.
  const Case cases[] = {
      {"aurora", "tech", 0, "aurora"},
      {"Aurora", "warm", 3, "warm-film"},  // names are case-sensitive; the mood decides
      {std::nullopt, "minimal", 10, "midnight-tech"},
      {std::nullopt, "minimal", 7, "aurora"},
      {std::nullopt, "warm", 12345, "warm-film"},
      {std::nullopt, "sleepy", 12, "aurora"},
      {std::nullopt, "sleepy", 4, "pop-block"},
      {"nothing", "energetic", 1, "pop-block"},
  };
  for (const Case& c : cases) {
    const auto look = choose::pick_look(c.direction, c.mood, c.variation);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->id, c.look) << c.mood << " " << c.variation;
  }
}

// ---- Blanks shown at an aspect ----

TEST(ChooseBlanks, ShownBlanksAreTheMarkedOnesFoundAndStayTheSame) {
  for (const PresetEntry& item : catalogue::all()) {
    if (!item.id.starts_with("graphic.cta.") && !item.id.starts_with("text.moment.")) continue;
    std::vector<std::string> text_blanks;
    for (const auto& v : item.values)
      if (v.kind == "text" || v.kind == "list") text_blanks.push_back(v.name);
    for (const Aspect& aspect : {Aspect::wide(), Aspect::tall()}) {
      const auto shown = choose::shown_text_blanks(item, aspect);
      // Always a sub-list of the text blanks, in their order.
      auto at = text_blanks.begin();
      // The search goes on from the last match and doesn't start again at the front. A name that
      // stands earlier in the item's list is then not found and the search runs to the end, which
      // is how a wrong order shows up.
      for (const std::string& name : shown) {
        at = std::find(at, text_blanks.end(), name);
        EXPECT_NE(at, text_blanks.end()) << item.id << " " << name;
      }
      // Asking twice must give the same names, since the fill list and the blanking step each ask
      // for themselves and have to agree.
      EXPECT_EQ(choose::shown_text_blanks(item, aspect), shown) << item.id;
    }
  }
  // This lookup is followed without a null check here and in later tests, so the catalogue has to
  // keep an item with this exact id.
  const PresetEntry& stat = *catalogue::find("text.moment.big_stat");
  const auto stat_shown = choose::shown_text_blanks(stat, Aspect::wide());
  EXPECT_NE(std::find(stat_shown.begin(), stat_shown.end(), "text"), stat_shown.end());
}

// With no trial build to look at, the function falls back to naming too much and not too little:
// both the text and the list blank are returned, and the image blank is still left out.
TEST(ChooseBlanks, AnItemThatCannotBeBuiltListsEveryTextBlank) {
  PresetEntry item;
  item.id = "no.such.item";
  item.values = {blank("heading", "text"), blank("photo", "image"), blank("steps", "list")};
  EXPECT_EQ(choose::shown_text_blanks(item, Aspect::square()),
            (std::vector<std::string>{"heading", "steps"}));
  // An item made by code takes the same fallback as one whose id is unknown.
  item.id = "code.sample";
  item.how = qm_core::catalog::presets::how::Code{"sample"};
  EXPECT_EQ(choose::shown_text_blanks(item, Aspect::square()),
            (std::vector<std::string>{"heading", "steps"}));
}

TEST(ChooseBlanks, LeftOutShownTextBlanksBecomeEmpty) {
  const PresetEntry& stat = *catalogue::find("text.moment.big_stat");
  const auto shown = choose::shown_text_blanks(stat, Aspect::wide());
  ASSERT_FALSE(shown.empty());
  json scene = {{"id", stat.id}, {"fill", json::object()}};
  choose::blank_shown_text(scene, Aspect::wide());
  for (const auto& v : stat.values) {
    // Being shown isn't enough: shown_text_blanks also returns blanks of kind list, and those must
    // not be filled in here, only the ones of kind text.
    const bool expected =
        v.kind == "text" && std::find(shown.begin(), shown.end(), v.name) != shown.end();
    EXPECT_EQ(scene["fill"].contains(v.name), expected) << v.name;
    if (expected) {
      EXPECT_EQ(scene["fill"][v.name], "");
    }
  }
  // The key is present with a null value. It counts as given and is left alone, so the check is
  // for the key and not for a usable value.
  json given = {{"id", stat.id}, {"fill", {{"text", nullptr}}}};
  choose::blank_shown_text(given, Aspect::wide());
  EXPECT_TRUE(given["fill"]["text"].is_null());
  // Without a catalogue entry there are no blanks to go by, so the scene stays as it was. The
  // scene after it has no fill member, and none may be created for it.
  json unknown = {{"id", "no.such.item"}, {"fill", json::object()}};
  choose::blank_shown_text(unknown, Aspect::wide());
  EXPECT_EQ(unknown["fill"], json::object());
  json no_fill = {{"id", stat.id}};
  choose::blank_shown_text(no_fill, Aspect::wide());
  EXPECT_FALSE(no_fill.contains("fill"));
}

TEST(ChooseBlanks, ItemFillListsOfferedBlanksWithTheirMaximum) {
  const PresetEntry& stat = *catalogue::find("text.moment.big_stat");
  const auto shown = choose::shown_text_blanks(stat, Aspect::wide());
  std::vector<std::string> expected;
  for (const auto& v : stat.values) {
    if (!choose::slot_listed_for_fill(shown, v)) continue;
    // The maximum is cut to a whole number before printing, because std::to_string on a floating
    // value would add decimals. A blank without a maximum is listed by its bare name.
    expected.push_back(v.max ? v.name + " (up to " + std::to_string(static_cast<int>(*v.max)) + ")"
                             : v.name);
  }
  EXPECT_EQ(choose::item_fill(stat, Aspect::wide()), expected);
  // The big stat's text is shown with its maximum of 120 characters.
  EXPECT_NE(std::find(expected.begin(), expected.end(), "text (up to 120)"), expected.end());
}

// ---- Cut-out budget and guard ----

TEST(ChooseCutout, BudgetIsHalfTheVideoButAtLeastEightSeconds) {
  const std::string person = person_item().id;
  struct Case {
    std::int64_t end_us;
    std::int64_t left;
  };
  // The budget is the larger of half the video and 8 s. A 40 s video gets 20 s and a 17 s one 8.5
  // s; half of 10 s would be 5 s, so it is raised to 8 s. At 16 s the two rules give the same
  // figure.
  const Case cases[] = {{40 * kSecond, 20 * kSecond},
                        {30 * kSecond, 15 * kSecond},
                        {10 * kSecond, 8 * kSecond},
                        {16 * kSecond, 8 * kSecond},
                        {17 * kSecond, 8'500'000}};
  EXPECT_EQ(choose::cutout_budget_left({}), 8 * kSecond);
  for (const Case& c : cases) {
    const std::vector<Clip> clips = {clip_at(0, c.end_us)};
    EXPECT_EQ(choose::cutout_budget_left(clips), c.left) << c.end_us;
  }
  // The two person clips touch at 5 s and merge into one range from 0 to 7 s. The big stat isn't a
  // person item, so its 9 s don't count. The 40 s video allows 20 s, and 20 less 7 leaves 13 s.
  const std::vector<Clip> used = {clip_at(0, 40 * kSecond), made_from(person, 0, 5 * kSecond),
                                  made_from(person, 5 * kSecond, 2 * kSecond),
                                  made_from("text.moment.big_stat", 10 * kSecond, 9 * kSecond)};
  EXPECT_EQ(choose::cutout_ranges(used),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 7 * kSecond}}));
  EXPECT_EQ(choose::cutout_budget_left(used), 13 * kSecond);
  EXPECT_EQ(choose::person_time_left(used), 13 * kSecond);
}

TEST(ChooseCutout, GuardRefusesOverlapsAndPlacementsPastTheBudget) {
  const PresetEntry& item = person_item();
  const std::string overlap = item.name +
                              " would overlap another cut-out effect and slow the export. Start it "
                              "after the other ends, or use presets_choose for a lighter one.";
  // The time left goes into the message as text with one decimal, which is why the cases pass
  // "8.0" and "0.0" and not numbers.
  const auto budget = [&](const char* left) {
    return item.name + " would put too much of the video on cut-out effects and slow the export (" +
           left + " s left). Make it shorter, or use a lighter one.";
  };
  // A null start or length means the key is left out altogether, which differs from sending zero.
  // The length goes under values, as for any other blank of the item.
  const auto args = [&](json start, json length) {
    json a = {{"preset_id", item.id}};
    if (!start.is_null()) a["start"] = start;
    if (!length.is_null()) a["values"] = {{"length", length}};
    return a;
  };
  const Project empty = project_with();
  // The busy project has cut-outs from 0 to 7 s and 1 s of its 8 s budget left. The other lasts 10
  // s, which also allows 8 s, but its cut-out already covers 9 s, so nothing is left.
  Project busy = project_with(
      {made_from(item.id, 0, 5 * kSecond), made_from(item.id, 5 * kSecond, 2 * kSecond)});
  Project over = project_with({clip_at(0, 10 * kSecond), made_from(item.id, 0, 9 * kSecond)});
  struct Case {
    const char* what;
    const Project* project;
    json args;
    std::optional<std::string> refusal;
  };
  // Ranges are half-open: a start at 7 s touches the busy range without overlapping, and 7 + 1
  // just fills the 8 s. A start of 7.5e6 lies outside too, but as a float it is read as 0 and so
  // overlaps. Once the budget is overspent, even a length of 0 is refused, while items that aren't
  // person items pass.
  const Case cases[] = {
      {"8 s on an empty timeline", &empty, args(nullptr, 8.0), std::nullopt},
      {"8.5 s on an empty timeline", &empty, args(nullptr, 8.5), budget("8.0")},
      {"starting where the merged range ends", &busy, args(7 * kSecond, 1), std::nullopt},
      {"starting inside the merged range", &busy, args(6'900'000, 0.1), overlap},
      {"a float start counts as 0", &busy, args(7.5e6, 0.1), overlap},
      {"over budget, even length 0", &over, args(20 * kSecond, 0), budget("0.0")},
      {"not a person item", &over,
       json{{"preset_id", "text.moment.big_stat"}, {"values", {{"length", 30}}}}, std::nullopt},
      {"no preset id", &over, json::object(), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose::person_cutout_guard(*c.project, c.args), c.refusal) << c.what;
  // Without a length the item's own seconds count.
  if (item.seconds > 8.0f) {
    EXPECT_TRUE(choose::person_cutout_guard(empty, json{{"preset_id", item.id}}));
  } else {
    EXPECT_FALSE(choose::person_cutout_guard(empty, json{{"preset_id", item.id}}));
  }
}

TEST(ChooseCutout, DesignReviewNoteOnlyWhenStrictlyOver) {
  const std::string person = person_item().id;
  // Half of these short videos is below 8 s, so the limit is 8 s in both checks. Covering exactly
  // 8 s is allowed; the note appears only above that.
  EXPECT_EQ(choose::cutout_budget_note(project_with({made_from(person, 0, 8 * kSecond)})),
            std::nullopt);
  EXPECT_EQ(choose::cutout_budget_note(project_with({made_from(person, 0, 9 * kSecond)})),
            "Cut-out effects cover 9.0 s; the limit for this video is 8.0 s.");
}

TEST(ChooseCutout, TheDesignReviewHoldsAnExportPastTheBudgetBack) {
  const std::string person = person_item().id;
  const std::string note =
      "Cut-out effects cover 9.0 s; the limit for this video is 8.0 s. Shorten or remove cut-out "
      "effects so the video exports on budget.";
  struct Case {
    std::int64_t covered;
    bool noted;
  };
  for (const Case c : {Case{8 * kSecond, false}, Case{9 * kSecond, true}}) {
    const Project project = project_with({made_from(person, 0, c.covered)});
    const auto review = qm_mcp::design_review::review(project, false, false);
    // The iterator is compared with the end before anything reads through it, and the pass with 8
    // s leaves the loop early, since there is no finding to look at.
    const auto heavy = std::find_if(review.begin(), review.end(),
                                    [](const auto& n) { return n.rule == "heavy_effects"; });
    ASSERT_EQ(heavy != review.end(), c.noted) << c.covered;
    const json blockers = qm_mcp::design_review::export_blockers(project);
    // The blocker keeps its detail and its fix apart, so they are joined with one space to compare
    // with the whole note. This ties the export check to the same wording as the review.
    const bool blocked = std::any_of(blockers.begin(), blockers.end(), [&](const json& b) {
      return b.value("rule", "") == "heavy_effects" &&
             b.value("detail", "") + " " + b.value("fix", "") == note;
    });
    EXPECT_EQ(blocked, c.noted) << blockers.dump();
    if (!c.noted) continue;
    EXPECT_EQ(heavy->severity, "high");
    EXPECT_EQ(heavy->detail + " " + heavy->fix, note);
    // The finding concerns the total over the whole video, so it names no single clip as the
    // cause.
    EXPECT_TRUE(heavy->clip_ids.empty());
  }
}

TEST(ChooseCutout, DispatcherRefusesPresetApplyAndBatchCallsPastTheBudget) {
  const PresetEntry& item = person_item();
  qm_mcp::MemoryHost host(
      project_with({clip_at(0, 10 * kSecond), made_from(item.id, 0, 9 * kSecond)}));
  auto direct = qm_mcp::dispatch::run_tool(host, "preset_apply",
                                           json{{"preset_id", item.id}, {"start", 20 * kSecond}});
  ASSERT_FALSE(direct);
  EXPECT_TRUE(direct.error().starts_with(item.name + " would put too much")) << direct.error();
  // The first call in the batch lacks its clip_ids, yet the error starts with the item's name and
  // not with clip_delete. The guard therefore has to look through all the calls before the first
  // one is read or run.
  auto batch = qm_mcp::dispatch::run_tool(
      host, "batch",
      json{{"calls",
            json::array({json{{"command", "clip_delete"}},
                         json{{"command", "preset_apply"},
                              {"args", {{"preset_id", item.id}, {"start", 20 * kSecond}}}}})}});
  ASSERT_FALSE(batch);
  EXPECT_TRUE(batch.error().starts_with(item.name)) << batch.error();
  // A refusal must come before any work, so neither attempt may leave a change in the project.
  EXPECT_EQ(host.changes(), 0u);
}

// ---- Catalogue ranking ----

choose::ProjectFacts facts_of(bool person, bool own) {
  choose::ProjectFacts f;
  // A fixed variation keeps the tie-breaks the same from run to run. With the random id of a real
  // project, equal scores could come out in a different order each time.
  f.variation = 12345;
  f.person_on_camera = person;
  f.own_media = own;
  return f;
}

std::vector<std::string> ids_of(const std::vector<json>& rows) {
  // Only the ids are compared, in the order of the rows, so that order checks don't depend on the
  // other members. Every row is expected to have a string id.
  std::vector<std::string> out;
  for (const json& r : rows) out.push_back(r["id"]);
  return out;
}

TEST(ChooseRanking, RolesWithFixedItemsOnlyOfferThose) {
  // Both flags are on so that no item is held back for want of a person or of the user's own
  // media; what is left out is then down to the role.
  const choose::ProjectFacts f = facts_of(true, true);
  struct Case {
    const char* role;
    std::function<bool(const PresetEntry&)> fits;
  };
  const auto cut = [](const PresetEntry& e) {
    return e.where_ == "cut" || e.where_ == "cut_centre";
  };
  // The first four roles say what may be offered. The hook case works the other way round and
  // lists what must stay out, since items from many groups can open a video.
  const Case cases[] = {
      {"recap", [](const PresetEntry& e) { return e.id == "text.explainer.recap"; }},
      {"compare", [](const PresetEntry& e) { return e.id.starts_with("graphic.before_after."); }},
      {"transition", cut},
      {"extra",
       [](const PresetEntry& e) { return e.group == "Chips" || e.group == "Small elements"; }},
      {"hook",
       [&](const PresetEntry& e) {
         return !cut(e) && !e.id.starts_with("graphic.before_after.") &&
                !e.id.starts_with("graphic.comment.") && e.id != "text.explainer.recap";
       }},
  };
  for (const Case& c : cases) {
    const auto rows =
        choose::catalogue_choices({}, f, c.role, "", 12, false, {}, Aspect::wide(), {});
    // This check comes first because the loop below would pass without testing anything if a role
    // returned no rows.
    EXPECT_FALSE(rows.empty()) << c.role;
    for (const std::string& id : ids_of(rows)) {
      const PresetEntry* item = catalogue::find(id);
      ASSERT_NE(item, nullptr) << id;
      EXPECT_TRUE(c.fits(*item)) << c.role << ": " << id;
    }
  }
  // Neither role words nor a query: nothing from the catalogue.
  EXPECT_TRUE(
      choose::catalogue_choices({}, f, "no-such-role", "", 12, false, {}, Aspect::wide(), {})
          .empty());
}

TEST(ChooseRanking, ScoresPenaliseUsedItemsAndRewardFavourites) {
  const PresetEntry& stat = *catalogue::find("text.moment.big_stat");
  choose::ProjectFacts f = facts_of(false, false);
  const auto words = choose::role_keywords("proof");
  const std::int32_t plain = choose::base_score(stat, words, {}, f);
  // The plain score must be above zero for the later sums to show the bonuses and the penalty one
  // by one. Each change to the facts is cleared before the next, so no two of them add up by
  // accident.
  ASSERT_GT(plain, 0);
  f.used.insert(stat.id);
  EXPECT_EQ(choose::base_score(stat, words, {}, f), plain - 8);
  f.used.clear();
  f.favourites.insert(*stat.favourite);
  EXPECT_EQ(choose::base_score(stat, words, {}, f), plain + 4);
  // "big": in the name (+5) and the use-when text (+3); "moment": in the group (+5) and a tag (+3).
  f.favourites.clear();
  const std::vector<std::string> query = {"big", "moment"};
  EXPECT_EQ(choose::base_score(stat, words, query, f), plain + 5 + 3 + 5 + 3);
  // With neither role words nor query words the item scores nothing.
  EXPECT_EQ(choose::base_score(stat, {}, {}, f), 0);
}

TEST(ChooseRanking, TieBreakIsFnvFromTheVariationNumber) {
  EXPECT_EQ(choose::tie_value("", 99), 99u);
  EXPECT_EQ(choose::tie_value("a", 0), 97u * 1099511628211ULL);
  // The hash starts from the variation, and each byte is mixed in by XOR before the
  // multiplication. For "ab" and 5, the first step is 5 ^ 97 = 100, which is multiplied, mixed
  // with 98 and multiplied again. The unsigned products wrap at 64 bits, as the function's own do.
  EXPECT_EQ(choose::tie_value("ab", 5), ((5u ^ 97u) * 1099511628211ULL ^ 98u) * 1099511628211ULL);
  choose::ProjectFacts one = facts_of(false, false);
  const auto first =
      ids_of(choose::catalogue_choices({}, one, "hook", "", 12, false, {}, Aspect::wide(), {}));
  EXPECT_EQ(
      ids_of(choose::catalogue_choices({}, one, "hook", "", 12, false, {}, Aspect::wide(), {})),
      first);
}

TEST(ChooseRanking, FailedTrialBuildsMeasureATenth) {
  PresetEntry missing;
  missing.id = "no.such.item";
  // An item that can't be built still gets a small positive area, so the ranking has a number to
  // work with and needs no special case.
  EXPECT_FLOAT_EQ(choose::text_area(missing, Aspect::wide()), 0.1f);
  const PresetEntry& stat = *catalogue::find("text.moment.big_stat");
  const float area = choose::text_area(stat, Aspect::wide());
  EXPECT_GT(area, 0.0f);
  EXPECT_LE(area, 1.0f);
  // The measurement has to repeat exactly, because a value that drifted between calls could change
  // the order of the choices.
  EXPECT_EQ(choose::text_area(stat, Aspect::wide()), area);
}

TEST(ChooseRanking, PreferredEndingsLeadTheCtaChoices) {
  const choose::ProjectFacts f = facts_of(false, false);
  const std::vector<std::string> saas = choose::cta_catalogue("saas");
  const auto rows =
      ids_of(choose::catalogue_choices({}, f, "cta", "", 12, false, saas, Aspect::wide(), {}));
  ASSERT_GE(rows.size(), 2u);
  // The leading rows are the goal's items in the goal's order.
  std::vector<std::string> offered_from_list;
  // Not every item for the goal has to be offered, so the ones that were are first picked out of
  // the rows.
  for (const auto& id : rows)
    if (std::find(saas.begin(), saas.end(), id) != saas.end()) offered_from_list.push_back(id);
  ASSERT_FALSE(offered_from_list.empty());
  // The front part of the rows, just as long as the picked list, must equal it. If any other item
  // stood between two endings for the goal, the two lists would differ.
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + offered_from_list.size()),
            offered_from_list);
  // Goal names are case-sensitive and an unknown one gets the saas list, so "Shop" gives that list
  // while "shop" has its own.
  EXPECT_EQ(choose::cta_catalogue("Shop"), saas);
  EXPECT_EQ(choose::cta_catalogue("shop").front(), "graphic.end_card.poster");
}

TEST(ChooseRanking, SavedFavouritePresetsComeFirstAndAreCutToCount) {
  std::vector<qm_mcp::presets::SavedPreset> saved;
  for (const char* name : {"Intro title", "Opening card", "Hook line", "Outro"}) {
    qm_mcp::presets::SavedPreset s;
    s.path = std::string("/presets/") + name + ".json";
    s.preset.name = name;
    saved.push_back(std::move(s));
  }
  choose::ProjectFacts f = facts_of(false, false);
  // The kit may name a saved preset by its file path, as here, or by its name, as at the end of
  // this test. The order of the results follows the saved list, not this set.
  for (const auto& s : saved) f.kit_favourites.insert(s.path);
  // Four presets are saved, but "Outro" doesn't fit a hook. With room for two, the first two
  // fitting ones fill the answer; with room for five, all three come first and the catalogue
  // supplies the fourth and fifth rows.
  const auto two =
      choose::catalogue_choices({}, f, "hook", "", 2, false, {}, Aspect::wide(), saved);
  EXPECT_EQ(ids_of(two), (std::vector<std::string>{"saved:Intro title", "saved:Opening card"}));
  EXPECT_EQ(two[0]["saved"], true);
  const auto five =
      choose::catalogue_choices({}, f, "hook", "", 5, false, {}, Aspect::wide(), saved);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[2]["id"], "saved:Hook line");
  EXPECT_FALSE(five[3].contains("saved"));  // then the catalogue
  f.kit_favourites.clear();
  EXPECT_FALSE(
      choose::catalogue_choices({}, f, "hook", "", 5, false, {}, Aspect::wide(), saved)[0].contains(
          "saved"));
  // The person's own stars without a kit offer no saved preset; the kit may name one by name.
  for (const auto& s : saved) f.favourites.insert(s.path);
  EXPECT_FALSE(
      choose::catalogue_choices({}, f, "hook", "", 5, false, {}, Aspect::wide(), saved)[0].contains(
          "saved"));
  f.kit_favourites = {"Hook line"};
  EXPECT_EQ(
      choose::catalogue_choices({}, f, "hook", "", 5, false, {}, Aspect::wide(), saved)[0]["id"],
      "saved:Hook line");
}

TEST(ChooseRanking, SavedPresetRowsByJobKeywordsAndBlanks) {
  qm_mcp::presets::SavedPreset end_card;
  end_card.path = "/presets/End card.json";
  end_card.preset.name = "End card";
  end_card.preset.use_when = "Closing a launch VIDEO";
  qm_core::model::preset::PresetVar title;
  title.name = "title";
  title.max = 24;
  qm_core::model::preset::PresetVar note;
  note.name = "note";
  end_card.preset.variables = {title, note};
  qm_mcp::presets::SavedPreset plain;
  plain.path = "/presets/Plain.json";
  plain.preset.name = "Plain";
  const std::vector<qm_mcp::presets::SavedPreset> saved = {end_card, plain};

  struct Case {
    const char* what;
    std::string_view job;
    std::vector<std::string_view> keywords;
    std::vector<std::string> ids;
  };
  // Keywords are looked for in the lower-cased name, one space and the use-when text. The space is
  // added even without a use-when text, so "plain " still fits "Plain". Keywords themselves aren't
  // lower-cased, so "END" finds nothing, and a job is shut out only under its exact name, so
  // "Transition" still gets through.
  const Case cases[] = {
      {"a keyword in the lower-cased name", "cta", {"end"}, {"saved:End card"}},
      {"in the use-when text, lower-cased", "hook", {"launch video"}, {"saved:End card"}},
      {"keywords are sought as they are", "hook", {"END"}, {}},
      {"the name is followed by one space", "hook", {"plain "}, {"saved:Plain"}},
      {"no keywords offer nothing", "cta", {}, {}},
      {"transitions never", "transition", {"end"}, {}},
      {"nor extras, sound, textures or comparisons", "extra", {"end"}, {}},
      {"the job name is compared exactly", "Transition", {"end"}, {"saved:End card"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const json& row : choose::saved_preset_choice_rows(saved, c.job, c.keywords))
      ids.push_back(row["id"]);
    EXPECT_EQ(ids, c.ids) << c.what;
  }
  for (std::string_view job : {"audio", "texture", "compare"})
    EXPECT_TRUE(
        choose::saved_preset_choice_rows(saved, job, std::vector<std::string_view>{"end"}).empty())
        << job;

  // One matching keyword is enough: "e" is found in End card and "p" in Plain, so both presets
  // come back.
  const std::vector<std::string_view> any = {"e", "p"};
  const auto rows = choose::saved_preset_choice_rows(saved, "feature", any);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(
      rows[0],
      json::parse(
          R"j({"id": "saved:End card", "name": "End card", "use_when": "Closing a launch VIDEO",
                                     "fill": ["title (up to 24)", "note"], "saved": true})j"));
  // A preset without a use-when text still has the member, set to null, and one without variables
  // gets an empty list. Readers of a row can rely on both keys being there.
  EXPECT_EQ(rows[1]["use_when"], nullptr);
  EXPECT_EQ(rows[1]["fill"], json::array());

  // Named by name, byte for byte, or by file, in the list's order.
  const auto named = [&](std::set<std::string> names) {
    std::vector<std::string> out;
    for (const auto& s : choose::saved_presets_named_in(saved, names)) out.push_back(s.preset.name);
    return out;
  };
  EXPECT_EQ(named({"Plain", "End card"}), (std::vector<std::string>{"End card", "Plain"}));
  EXPECT_EQ(named({"end card", "/presets/Plain.json"}), (std::vector<std::string>{"Plain"}));
  EXPECT_TRUE(named({}).empty());
}

TEST(ChooseRanking, PersonItemsNeedAPersonAndTimeLeft) {
  const PresetEntry& item = person_item();
  // Which role offers the item depends on the item that person_item happened to find. All roles
  // are therefore tried, with the item's own name as the query to lift its score, and a copy of
  // the first matching row is returned.
  const auto offered = [&](const choose::ProjectFacts& f, const std::vector<Clip>& clips) {
    for (std::string_view role : choose::roles()) {
      const auto rows =
          choose::catalogue_choices(clips, f, role, item.name, 12, false, {}, Aspect::wide(), {});
      for (const json& r : rows)
        if (r["id"] == item.id) return std::optional<json>(r);
    }
    return std::optional<json>();
  };
  const auto found = offered(facts_of(true, true), {});
  ASSERT_TRUE(found) << item.id;
  EXPECT_EQ((*found)["first"], "person_prepare");
  EXPECT_EQ((*found)["cost"], "heavy");
  EXPECT_FALSE(offered(facts_of(false, true), {}));
  // One 8 s cut-out fills the 8 s that a video of this length allows. With no time left, the item
  // must not be offered even though a person is on camera.
  const std::vector<Clip> full = {made_from(item.id, 0, 8 * kSecond)};
  EXPECT_FALSE(offered(facts_of(true, true), full));
}

// ---- The tools through the dispatcher ----

// A host whose person has favourites.
class FavouritesHost final : public qm_mcp::ToolHost {
 public:
  // The project lives in an inner MemoryHost that nearly every call is passed on to. The
  // favourites are kept here as a JSON list, so the same project can be tried with and without
  // them.
  FavouritesHost(Project p, json favourites)
      : inner_(std::move(p)), favourites_(std::move(favourites)) {}
  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override {
    return inner_.with_project(step);
  }
  void project_changed() override { inner_.project_changed(); }
  qm_mcp::Answer project_new(std::string_view t) override { return inner_.project_new(t); }
  qm_mcp::Answer project_open(const std::filesystem::path& p) override {
    return inner_.project_open(p);
  }
  qm_mcp::Answer project_save(const json& r) override { return inner_.project_save(r); }
  // This is answered here and not passed on to the inner host.
  bool guards_agent_paths() const override { return false; }
  qm_mcp::Answer project_list() override { return inner_.project_list(); }
  std::filesystem::path library_folder() const override { return inner_.library_folder(); }
  std::expected<qm_mcp::Picture, std::string> render_frame(Time at, std::uint32_t w) override {
    return inner_.render_frame(at, w);
  }
  std::expected<qm_mcp::Picture, std::string> render_project_frame(const Project& p, Time at,
                                                                   std::uint32_t w) override {
    return inner_.render_project_frame(p, at, w);
  }
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest& r) override {
    return inner_.export_video(r);
  }
  json favourites() override { return favourites_; }

 private:
  qm_mcp::MemoryHost inner_;
  json favourites_;
};

// A refused call is recorded as a failure together with the tool's own message, and the caller
// then gets JSON null and goes on.
json call_ok(qm_mcp::ToolHost& host, const char* tool, const json& args) {
  auto answer = qm_mcp::dispatch::run_tool(host, tool, args);
  EXPECT_TRUE(answer) << tool << ": " << (answer ? "" : answer.error());
  return answer ? first_json(*answer) : json();
}

TEST(PresetsChoose, RoleIsCheckedFirst) {
  qm_mcp::MemoryHost host;  // no project: the role is checked before the project is read
  // A missing role, one in the wrong case and one that isn't a string must all give the same full
  // list of roles, in this order.
  for (json args : {json::object(), json{{"role", "Hook"}}, json{{"role", 3}}}) {
    auto answer = qm_mcp::dispatch::run_tool(host, "presets_choose", args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "role is one of: hook, problem, feature, steps, recap, proof, name, cta, compare, "
              "showcase, comment, audio, extra, transition, texture.");
  }
  // With a valid role the call still fails, now because there is no project. This shows that the
  // errors above came from the role check and not from the missing project.
  EXPECT_FALSE(qm_mcp::dispatch::run_tool(host, "presets_choose", json{{"role", "hook"}}));
}

TEST(PresetsChoose, CountsAspectsGoalsAndExtraIdeas) {
  qm_mcp::MemoryHost host(project_with());
  // The project's id is random, so the look can't be written down in advance. The seed is read
  // from the document the tool will use, and the expected look is worked out from it below.
  std::uint64_t seed = 0;
  ASSERT_TRUE(host.with_project([&](auto& d) { return choose::project_seed(d, seed); }));
  struct Case {
    json args;
    std::size_t most;
    std::string aspect;
    bool extras;
  };
  // A count of 0 is raised to 1 and 50 is brought down to 12; -3 and 2.5 may give no more than 4
  // rows. A ratio such as 2:1 is passed through, while a number or a word gives 16:9. Extra ideas
  // come with feature, steps and proof, but not with hook or recap.
  const Case cases[] = {
      {{{"role", "hook"}, {"count", 0}}, 1, "16:9", false},
      {{{"role", "hook"}, {"count", 50}}, 12, "16:9", false},
      {{{"role", "hook"}, {"count", -3}}, 4, "16:9", false},
      {{{"role", "hook"}, {"count", 2.5}}, 4, "16:9", false},
      {{{"role", "feature"}, {"aspect", "2:1"}}, 4, "2:1", true},
      {{{"role", "steps"}, {"aspect", "9:16"}}, 4, "9:16", true},
      {{{"role", "proof"}, {"aspect", 5}}, 4, "16:9", true},
      {{{"role", "recap"}, {"aspect", "wide"}}, 4, "16:9", false},
  };
  for (const Case& c : cases) {
    const json a = call_ok(host, "presets_choose", c.args);
    EXPECT_LE(a["choices"].size(), c.most) << c.args;
    EXPECT_FALSE(a["choices"].empty()) << c.args;
    EXPECT_EQ(a["aspect"], c.aspect) << c.args;
    EXPECT_LE(a["extra_ideas"].size(), 3u);
    EXPECT_EQ(!a["extra_ideas"].empty(), c.extras) << c.args;
    EXPECT_EQ(a["person_on_camera"], false);
    EXPECT_EQ(a["speech_captions_work"], false);
    ASSERT_TRUE(a["look"].is_string());
    // The calls name no mood and no direction, so the tool has to arrive at the same look as
    // "minimal" with this project's seed.
    const auto look = choose::pick_look(std::nullopt, "minimal", seed);
    EXPECT_EQ(a["look"], look->id);
    EXPECT_EQ(a["look_is_for"], look->use_when);
  }
  const json shop = call_ok(host, "presets_choose", {{"role", "cta"}, {"goal", "shop"}});
  const auto shop_list = choose::cta_catalogue("shop");
  EXPECT_NE(std::find(shop_list.begin(), shop_list.end(), shop["choices"][0]["id"]),
            shop_list.end());
  // "video" isn't a goal with a list of its own, so the first ending must come from the saas list.
  // Only membership is checked, as the rows may leave out the head of that list.
  const json other = call_ok(host, "presets_choose", {{"role", "cta"}, {"goal", "video"}});
  const auto saas = choose::cta_catalogue("saas");
  EXPECT_NE(std::find(saas.begin(), saas.end(), other["choices"][0]["id"]), saas.end());
  const json named = call_ok(host, "presets_choose", {{"role", "hook"}, {"direction", "signal"}});
  EXPECT_EQ(named["look"], "signal");
}

TEST(PresetsChoose, PersonFavouritesCountOnlyWithoutABrandKit) {
  // The last hook choice without favourites, made a favourite, comes first.
  qm_mcp::MemoryHost plain(project_with());
  const json before = call_ok(plain, "presets_choose", {{"role", "hook"}, {"count", 12}});
  const std::string last = before["choices"].back()["id"];
  const PresetEntry* item = catalogue::find(last);
  // Both the entry and its favourite key are needed, as the key is read from the entry to build
  // the two hosts below.
  ASSERT_TRUE(item && item->favourite) << last;
  Project p = project_with();
  FavouritesHost fav(p, json::array({*item->favourite}));
  EXPECT_EQ(call_ok(fav, "presets_choose", {{"role", "hook"}, {"count", 12}})["choices"][0]["id"],
            last);
  // The kit is empty and lists no favourites. Its mere presence is enough to set the person's own
  // ones aside.
  p.presentation.brand = qm_core::model::brand::Brand{};
  FavouritesHost kit(p, json::array({*item->favourite}));
  EXPECT_NE(call_ok(kit, "presets_choose", {{"role", "hook"}, {"count", 12}})["choices"][0]["id"],
            last);
}

// A talking video on the timeline and a title that names the speaker.
Project talking_project() {
  Project p = project_with();
  MediaRef m;
  m.id = MediaId::random();
  m.path = "/tmp/take.mp4";
  m.kind = MediaKind::video;
  m.duration = Time{6 * kSecond};
  qm_core::model::media::Transcript t;
  // The misspelt "Jhon" and the lower-case "acme." give the spelling option something to correct,
  // and the punctuation stays part of the words as in a real transcript.
  const char* words[] = {"Hi,", "I'm", "Jhon", "from", "acme.", "We", "make", "video", "tools."};
  // Words start every 0.5 s and last 0.4 s. The ninth starts at 4.0 s and ends at 4.4 s, so all of
  // them lie within the 6 s clip.
  std::int64_t at = 0;
  for (const char* w : words) {
    qm_core::model::media::Word word;
    word.text = w;
    word.start = Time{at};
    word.end = Time{at + 400'000};
    at += 500'000;
    t.words.push_back(word);
  }
  m.transcript = t;
  p.media.push_back(m);
  Clip video = clip_at(0, 6 * kSecond, TrackKind::Screen);
  // The link by media id is what ties the clip to its transcript; captions are made from the words
  // of media that is on the timeline.
  video.media_id = m.id;
  // The title repeats the misspelling, so a test can see that spelling fixes reach text other than
  // captions.
  Clip title = text_clip("Meet Jhon");
  p.timeline.clips = {video, title};
  return p;
}

// A copy of what the caption tests look at, taken at one moment. It has nothing to do with the
// catalogue's looks, in spite of its name. It has to be taken again after every tool call.
struct Look {
  std::vector<std::string> captions;  // texts in start order
  std::vector<std::string> titles;
  std::size_t shades = 0;
  std::vector<std::string> undo_labels;
};

Look look_at(qm_mcp::ToolHost& host) {
  Look out;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    std::vector<const Clip*> caps;
    for (const Clip& c : d.project().timeline.clips) {
      // Shades are counted before the text check, because the loop skips clips without text
      // content and a shade would be lost there. They are recognised by their label alone, so
      // changing that label breaks these tests.
      if (c.label && *c.label == "Caption shade") ++out.shades;
      const auto* t = c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
      if (!t) continue;
      if (c.kind == ClipKind::Caption)
        caps.push_back(&c);
      else
        out.titles.push_back(t->text);
    }
    // Clips aren't kept in time order, so captions are sorted by start before their texts are
    // copied. The sort works on pointers into the document and is finished within the step; only
    // strings leave it.
    std::stable_sort(caps.begin(), caps.end(),
                     [](auto* a, auto* b) { return a->start.us < b->start.us; });
    for (const Clip* c : caps) out.captions.push_back(std::get<TextContent>(*c->content).text);
    for (const auto& s : d.undo_steps()) out.undo_labels.push_back(s.label);
    return json(nullptr);
  });
  return out;
}

TEST(CaptionsAuto, ReplacesCaptionsSpellsNamesAndLeavesOneUndoStep) {
  qm_mcp::MemoryHost host(talking_project());
  // Three outcomes in one call: Jhon is found and corrected, zorb appears nowhere and is reported,
  // and acme has a number as its value, so it is dropped and must not be reported as missing.
  const json a = call_ok(host, "captions_auto",
                         {{"spell", {{"Jhon", "John"}, {"zorb", "Zorb"}, {"acme", 7}}}});
  const Look after = look_at(host);
  ASSERT_FALSE(after.captions.empty());
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["lines"], json(after.captions));
  std::string all;
  for (const auto& line : after.captions) all += line + " ";
  // The lines are joined first, since the name could fall in any of them depending on how the
  // captions were split.
  EXPECT_NE(all.find("John"), std::string::npos) << all;
  EXPECT_EQ(all.find("Jhon"), std::string::npos) << all;
  EXPECT_EQ(a["not_found"], json::array({"zorb"}));
  EXPECT_EQ(after.titles, std::vector<std::string>{"Meet John"});
  // Removing old captions, making new ones, spelling and shading are several edits, but a
  // successful run must fold them into one step, so a single undo takes all of it back.
  EXPECT_EQ(after.undo_labels, std::vector<std::string>{"Captions"});
  // The test doesn't settle whether a shade is laid by default. It compares two truth values, so
  // the sentence and the number of shades have to agree either way.
  EXPECT_EQ(a["shade"] == "No shade under the captions.", after.shades == 0);
  EXPECT_EQ(a["next"],
            "Read the lines. If a name or word is spelled wrong, call again with `spell`.");

  // Again, with the shade asked for: still one shade, the old captions replaced.
  const json again = call_ok(host, "captions_auto", {{"shade", true}});
  const Look second = look_at(host);
  EXPECT_EQ(second.shades, 1u);
  EXPECT_EQ(second.captions.size(), after.captions.size());
  EXPECT_EQ(again["shade"],
            "A dark shade was put under the captions (the layer \"Caption shade\"). Call again "
            "with shade: false, or delete that layer, to do without it.");
  EXPECT_EQ(second.undo_labels, (std::vector<std::string>{"Captions", "Captions"}));

  // An explicit false also takes away the shade left by the run before; it doesn't merely skip
  // adding a new one.
  const json none = call_ok(host, "captions_auto", {{"shade", false}, {"style", "karaoke"}});
  EXPECT_EQ(look_at(host).shades, 0u);
  EXPECT_EQ(none["shade"], "No shade under the captions.");
  EXPECT_EQ(none["not_found"], json::array());
}

// The clips labelled as the caption shade.
std::vector<Clip> shades_of(qm_mcp::MemoryHost& host) {
  // The clips are copied out of the step, so the tests can read them after the host has its
  // document back.
  std::vector<Clip> shades;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    for (const Clip& c : d.project().timeline.clips)
      if (c.label && *c.label == "Caption shade") shades.push_back(c);
    return json(nullptr);
  });
  return shades;
}

// Before any caption is made, the shade covers the lower part for the whole timeline.
TEST(CaptionsAuto, TheShadeCoversTheLowerPartForTheWholeTimeline) {
  qm_mcp::MemoryHost host(talking_project());
  ASSERT_TRUE(host.with_project([](auto& d) { return choose::add_caption_shade(d); }));
  // A second call must not stack another shade on the first, or the picture would get darker with
  // each run.
  ASSERT_TRUE(host.with_project([](auto& d) { return choose::add_caption_shade(d); }));
  const std::vector<Clip> shades = shades_of(host);
  ASSERT_EQ(shades.size(), 1u);
  EXPECT_EQ(shades[0].start.us, 0);
  // With no captions to go by, the length comes from the timeline: the video ends at 6 s, and the
  // title ends earlier at 2 s.
  EXPECT_EQ(shades[0].duration.us, 6 * kSecond);
  EXPECT_FLOAT_EQ(shades[0].transform.y, 0.35f);
  EXPECT_FLOAT_EQ(shades[0].transform.height, 0.65f);
  EXPECT_FLOAT_EQ(shades[0].transform.width, 1.0f);

  // An empty timeline gives the shade nothing to cover. The call still succeeds, so it doesn't
  // stop the steps after it, but no clip is added.
  qm_mcp::MemoryHost empty(project_with());
  ASSERT_TRUE(empty.with_project([](auto& d) { return choose::add_caption_shade(d); }));
  EXPECT_EQ(look_at(empty).shades, 0u);
}

// With captions in place, the shade lies under them only: from the first caption's start to
// the last one's end, not over the whole video.
TEST(CaptionsAuto, TheShadeSpansTheCaptionsOnly) {
  auto project = talking_project();
  using qm_core::model::clip::ClipKind;
  using qm_core::model::clip::TrackKind;
  // The captions are added out of time order on purpose: 2 to 3 s, 1 to 2 s, 3 to 4 s. The shade
  // must run from the smallest start to the largest end, 1 to 4 s, which makes 3 s. Using the
  // first and last in the list would give 2 to 4 s.
  for (auto [from, to] : {std::pair{2, 3}, std::pair{1, 2}, std::pair{3, 4}})
    project.timeline.clips.push_back(Clip::make(ClipKind::Caption, TrackKind::Captions,
                                                qm_core::Time{from * kSecond},
                                                qm_core::Time{(to - from) * kSecond}));
  qm_mcp::MemoryHost host(std::move(project));
  ASSERT_TRUE(host.with_project([](auto& d) { return choose::add_caption_shade(d); }));
  const std::vector<Clip> shades = shades_of(host);
  ASSERT_EQ(shades.size(), 1u);
  EXPECT_EQ(shades[0].start.us, 1 * kSecond);
  EXPECT_EQ(shades[0].duration.us, 3 * kSecond);
}

TEST(CaptionsAuto, CaptionsWithTheirOwnBoxDropTheShadeUnlessAsked) {
  struct Case {
    std::optional<std::string> box;
    std::optional<bool> request;
    bool kept;
  };
  // With no request, a caption box colour decides: a coloured box already makes the words
  // readable, so the shade goes. A request outweighs that both ways: true keeps the shade under
  // boxed captions, and false removes it even where there is no box.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true}, {"", std::nullopt, true},
      {"#000000", std::nullopt, false},   {"#000000", true, true},
      {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    Project p = talking_project();
    Clip caption = text_clip("hello");
    caption.kind = ClipKind::Caption;
    caption.track = TrackKind::Captions;
    std::get<TextContent>(*caption.content).box_color = c.box;
    p.timeline.clips.push_back(caption);
    qm_mcp::MemoryHost host(p);
    // The shade is laid first, because settling only decides whether an existing one stays; it
    // never adds one.
    const auto shade = host.with_project([](auto& d) { return choose::add_caption_shade(d); });
    ASSERT_TRUE(shade) << shade.error();
    bool present = false;
    ASSERT_TRUE(host.with_project(
        [&](auto& d) { return choose::settle_caption_shade(d, present, c.request); }));
    EXPECT_EQ(present, c.kept);
    EXPECT_EQ(look_at(host).shades, c.kept ? 1u : 0u);
  }
  // Asked for with none laid: nothing is added.
  qm_mcp::MemoryHost bare(project_with());
  // Starting from true shows that the call overwrites the flag even when it finds nothing to
  // settle.
  bool present = true;
  ASSERT_TRUE(
      bare.with_project([&](auto& d) { return choose::settle_caption_shade(d, present, true); }));
  EXPECT_FALSE(present);
}

TEST(CaptionsAuto, AGenerationFailureKeepsTheEarlierSteps) {
  // The clip has no transcript behind it, so there are no words to make captions from and the tool
  // has to fail partway, after the old caption was taken out.
  Project p = project_with({clip_at(0, 3 * kSecond)});
  Clip old = text_clip("old words");
  old.kind = ClipKind::Caption;
  p.timeline.clips.push_back(old);
  qm_mcp::MemoryHost host(p);
  auto answer = qm_mcp::dispatch::run_tool(host, "captions_auto", json::object());
  ASSERT_FALSE(answer);
  const Look after = look_at(host);
  EXPECT_TRUE(after.captions.empty());
  EXPECT_EQ(after.shades, 0u) << "the shade comes after the captions it lies under";
  // Nothing is rolled back on this path: the call returns an error, yet the removal stays and can
  // be undone as a step of its own. A caller must not take an error to mean that the project is
  // unchanged.
  EXPECT_EQ(after.undo_labels.size(), 1u);  // the removal
  EXPECT_GT(host.changes(), 0u);
}

TEST(CaptionsAuto, MostUsedFontAndFavouriteStyles) {
  Clip a = text_clip("a"), b = text_clip("b"), c = text_clip("c");
  std::get<TextContent>(*a.content).font = "Inter";
  std::get<TextContent>(*b.content).font = "Lora";
  std::get<TextContent>(*c.content).font = "Inter";
  EXPECT_EQ(choose::most_used_text_font(project_with({a, b, c})), "Inter");
  // With one use each, the larger name in byte order wins, so Lora beats Inter; above, Inter wins
  // by two uses to one. Texts that name no font aren't counted, and without any font there is no
  // answer.
  EXPECT_EQ(choose::most_used_text_font(project_with({a, b})), "Lora");  // ties: last in byte order
  EXPECT_EQ(choose::most_used_text_font(project_with({text_clip("x")})), std::nullopt);
  // Favourites of other kinds and caption styles that don't exist are passed over. Of the ones
  // left, the first in the list wins, so karaoke comes out ahead of stacked.
  const std::vector<std::string> keys = {"music:calm", "caption:no_such_style", "caption:karaoke",
                                         "caption:stacked"};
  EXPECT_EQ(choose::favourite_caption_style(keys), "karaoke");
  EXPECT_EQ(choose::favourite_caption_style(std::vector<std::string>{"sfx:pop"}), std::nullopt);
}

}  // namespace tools_choose_test
