// The watch tools: their entries, the time and range readers, cuts and report rows, the preview
// folder, the frame pictures, and the sound measures checked against ffmpeg's meters (ebur128,
// astats) on sounds ffmpeg made; then the four tools through the router, their preview files
// read back with ffprobe and their frames compared with ffmpeg's decode of the same moments.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/audio/decoded_file.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "support/tool_calls.hpp"
#include "tools/watch/inspect.hpp"
#include "tools/watch/watch.hpp"
#include "tools_support.hpp"

namespace tools_watch_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace watch = qm_mcp::watch;
namespace inspect = qm_mcp::watch::inspect;
using nlohmann::json;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;
using tools_support::call;
using tools_support::clip_at;
using tools_support::error;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;
using tools_support::report;

// Times in this file are whole microseconds, matching the `_us` fields of the tool replies; a row
// such as `35 * kSecond` stays an integer, so comparisons are exact.
constexpr std::int64_t kSecond = 1'000'000;

// ---- Entries ----

TEST(WatchEntries, FourEntriesWithTheirPropertySetsAndTexts) {
  // The list is built twice and compared, so the entries must not depend on state that changes
  // between calls.
  const json list = watch::definitions();
  EXPECT_EQ(list, watch::definitions());
  ASSERT_EQ(list.size(), 4u);
  std::vector<std::string> names;
  for (const json& e : list) {
    names.push_back(e.at("name"));
    EXPECT_EQ(e.size(), 3u);
    EXPECT_EQ(e["inputSchema"]["type"], "object");
    // A property may carry a type and a description and no other schema keyword. A limit such as
    // the number of sheet frames therefore has to be told in the description text, and a `minimum`
    // or `enum` added to a property fails here.
    for (const auto& [key, property] : e["inputSchema"]["properties"].items()) {
      for (const auto& [field, _] : property.items())
        EXPECT_TRUE(field == "type" || field == "description") << key << " " << field;
    }
    EXPECT_EQ(e["description"].get<std::string>().find('\n'), std::string::npos);
  }
  // The order matters as well as the names: the four references below pick the schemas by index,
  // and the router's list is checked for the same sequence.
  EXPECT_EQ(names, (std::vector<std::string>{"preview_range", "media_preview", "audio_audition",
                                             "audio_analyze"}));
  const json& range = list[0]["inputSchema"];
  const json& media = list[1]["inputSchema"];
  const json& audition = list[2]["inputSchema"];
  const json& analyze = list[3]["inputSchema"];
  EXPECT_FALSE(range.contains("required"));
  EXPECT_EQ(media["required"], json::array({"media_id"}));
  EXPECT_FALSE(audition.contains("required"));
  EXPECT_FALSE(analyze.contains("required"));

  // With `frames` taken out, the range tool's properties must equal the analyze tool's,
  // descriptions included. Wording changed in one of the two has to change in the other.
  json four = range["properties"];
  four.erase("frames");
  EXPECT_EQ(four, analyze["properties"]);
  EXPECT_EQ(range["properties"].size(), 5u);
  EXPECT_EQ(analyze["properties"]["end_us"]["description"],
            "Timeline µs (or end_s). At most 20 s after the start.");
  EXPECT_EQ(range["properties"]["frames"]["description"],
            "Frames on the sheet, 4–16 (default 10): spread over the range plus one each side of "
            "every cut.");
  EXPECT_EQ(media["properties"]["frames"]["description"],
            "Frames on the sheet, 4–16 (default 10).");
  EXPECT_EQ(media["properties"]["media_id"], (json{{"type", "string"}}));
  EXPECT_EQ(audition["properties"]["seed"], (json{{"type", "integer"}}));
  EXPECT_EQ(audition["properties"]["pitch"], (json{{"type", "number"}}));
  EXPECT_TRUE(audition["properties"].contains("start_s"));
  EXPECT_FALSE(audition["properties"].contains("start_us"));

  // The single characters, not look-alikes.
  const std::string all = list.dump(-1, ' ', false);
  // The dump leaves non-ASCII text unescaped, so these searches compare raw UTF-8. Wanted are the
  // micro sign, the en dash, the ellipsis and the minus sign; the Greek letter mu, which looks
  // like the micro sign, is refused just below.
  for (const char* c : {"\u00b5", "\u2013", "\u2026", "\u2212"})
    EXPECT_NE(all.find(c), std::string::npos) << c;
  EXPECT_EQ(all.find("\u03bc"), std::string::npos);
  EXPECT_EQ(all.find("4-16"), std::string::npos);
  EXPECT_EQ(all.find("fx-..."), std::string::npos);
}

TEST(WatchEntries, TheToolListCarriesThemAfterRiveInspect) {
  const json tools = qm_mcp::dispatch::tools_list()["tools"];
  std::vector<std::string> names;
  for (const json& t : tools) names.push_back(t["name"]);
  const auto at = std::ranges::find(names, "rive_inspect");
  // Stops before the slice below, which does arithmetic on this iterator and takes the four names
  // straight after it.
  ASSERT_NE(at, names.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 5),
            (std::vector<std::string>{"preview_range", "media_preview", "audio_audition",
                                      "audio_analyze"}));
}

// ---- Times and ranges ----

TEST(WatchTimes, TimeArgumentFormsInTheirOrder) {
  // The rows fix which form wins and what counts as unusable. A whole `start_us` beats `start_s`;
  // a fraction or a string in `start_us` is passed over for the next form. Plain `start` is read
  // as whole microseconds, so 0.75 gives nothing. Seconds round half away from zero, so 0.0000005
  // s becomes 1 µs, and 1e300 s is held at the largest 64-bit value. An unsigned number too large
  // for the signed type is ignored, as is an argument that is no object.
  const struct {
    json args;
    std::optional<std::int64_t> start;
  } cases[] = {
      {{{"start_us", 1500000}, {"start_s", 9}}, 1'500'000},
      {{{"start_us", 1.5}, {"start_s", 2}}, 2'000'000},
      {{{"start", 750000}}, 750'000},
      {{{"start", 0.75}}, std::nullopt},
      {{{"start_s", 0.0000005}}, 1},
      {{{"start_s", -0.0000005}}, -1},
      {{{"start_s", 1e300}}, std::numeric_limits<std::int64_t>::max()},
      {{{"start_us", 18446744073709551615u}}, std::nullopt},
      {{{"start_us", "5"}, {"start", 7}}, 7},
      {{{"start_s", "2"}}, std::nullopt},
      {json::array({1}), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(watch::time_argument(c.args, "start"), c.start) << c.args.dump();
}

TEST(WatchTimes, RangesTakeDefaultsTotalsAndTheLongestSpan) {
  const std::string empty8 =
      "The range is empty: start 9000000 µs, end 8000000 µs (the timeline is 8.00 s). Times "
      "ending in _us are µs; _s are seconds.";
  // A span over the limit is cut from its end. Asking for 10 s to 40 s with a 20 s limit gives 10
  // s to 30 s. Times outside the timeline are held to it first: 50 s to 75 s on 60 s ends at 60 s,
  // and a start of -3 s becomes 0. The last row starts at the largest 64-bit value, where adding
  // the span would overflow; it has to end as an empty range.
  const struct {
    json args;
    std::int64_t total, default_start, default_end, span;
    std::int64_t start, end;
    // Set where an end that was asked for got cut. The 35 s timeline shortened to 20 s by default,
    // and the start at 30 s without an end, expect no note.
    std::optional<std::string> note;
    // When this is set, the row's `start` and `end` are placeholders and go unchecked.
    std::optional<std::string> error;
  } cases[] = {
      {json::object(), 12 * kSecond, 0, 12 * kSecond, 20 * kSecond, 0, 12 * kSecond, {}, {}},
      {json::object(), 35 * kSecond, 0, 35 * kSecond, 20 * kSecond, 0, 20 * kSecond, {}, {}},
      {{{"start_s", 50}, {"end_s", 75}},
       60 * kSecond,
       0,
       60 * kSecond,
       20 * kSecond,
       50 * kSecond,
       60 * kSecond,
       {},
       {}},
      {{{"start_s", 10}, {"end_s", 40}},
       60 * kSecond,
       0,
       60 * kSecond,
       20 * kSecond,
       10 * kSecond,
       30 * kSecond,
       "Shortened to 20 s from the start (30000000 µs); ask for the next part separately.",
       {}},
      {{{"start_s", -3}}, 8 * kSecond, 0, 8 * kSecond, 20 * kSecond, 0, 8 * kSecond, {}, {}},
      {json::object(),
       60 * kSecond,
       5 * kSecond,
       12 * kSecond,
       20 * kSecond,
       5 * kSecond,
       12 * kSecond,
       {},
       {}},
      {{{"start_s", 9}}, 8 * kSecond, 0, 8 * kSecond, 20 * kSecond, 0, 0, {}, empty8},
      {{{"start_s", 30}},
       90 * kSecond,
       0,
       90 * kSecond,
       20 * kSecond,
       30 * kSecond,
       50 * kSecond,
       {},
       {}},
      {{{"start_us", 9223372036854775807}},
       0,
       0,
       0,
       30 * kSecond,
       0,
       0,
       {},
       "The range is empty: start 9223372036854775807 µs, end 0 µs (the "
       "timeline is 0.00 s). Times ending in _us are µs; _s are seconds."},
  };
  for (const auto& c : cases) {
    const auto r = watch::read_time_range(c.args, c.total, c.default_start, c.default_end, c.span);
    // A refused range holds a text instead of a range, so the row ends here, before `r->start` is
    // read.
    if (c.error) {
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_EQ(r.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(r) << c.args.dump() << " " << r.error();
    EXPECT_EQ(r->start, c.start) << c.args.dump();
    EXPECT_EQ(r->end, c.end) << c.args.dump();
    EXPECT_EQ(r->note, c.note) << c.args.dump();
  }
}

// ---- Cuts, rows and names ----

Clip on(TrackKind track, std::int64_t start, std::int64_t duration) {
  return clip_at(start, duration, track);
}

// The clips cover 0 to 4 s: the camera gives way to the b-roll at 2 s, and a 5 ms screen clip sits
// at 0.5 s. That leaves three cuts, at 500000, 505000 and 2000000 µs. The title's start at 1 s and
// the music's end at 3 s must not appear.
TEST(WatchSteps, CutsListPictureEdgesStrictlyInsideTheRange) {
  Clip camera = on(TrackKind::Camera, 0, 2 * kSecond);
  Clip broll = on(TrackKind::Broll, 2 * kSecond, 2 * kSecond);
  Clip title = on(TrackKind::Titles, 1 * kSecond, 1 * kSecond);
  Clip screen = on(TrackKind::Screen, 500'000, 5'000);
  Clip faded = on(TrackKind::Music, 2 * kSecond, kSecond);
  // A default transition is enough, as the list reports whatever transition is present. The music
  // clip makes no cut itself but starts at the same moment as the b-roll, so its transition
  // belongs to the cut at 2 s.
  faded.transition_in = qm_core::model::clip::ClipTransition{};
  Project p = tools_support::project_with({camera, broll, title, screen, faded});

  const json cuts = watch::cut_list(p, 0, 4 * kSecond);
  ASSERT_EQ(cuts.size(), 3u) << cuts.dump();
  // 0 and 4 s are the range's own ends; the title's edges make no cut.
  EXPECT_EQ(cuts[0]["at_us"], 500'000);
  // The screen clip's end is a cut of its own though no other picture clip starts there.
  EXPECT_EQ(cuts[1]["at_us"], 505'000);
  // 0.505 s is written with two decimals, and the half goes up to 0.51.
  EXPECT_EQ(cuts[1]["at_s"], 0.51);
  EXPECT_EQ(cuts[1]["out"], json::array({screen.id.to_string()}));
  EXPECT_EQ(cuts[2]["at_s"], 2.0);
  // The JSON library holds 2 and 2.0 to be equal, so the comparison above would accept an integer.
  // This makes sure the seconds are written as a float even when they are whole.
  EXPECT_TRUE(cuts[2]["at_s"].is_number_float());
  EXPECT_EQ(cuts[2]["out"], json::array({camera.id.to_string()}));
  EXPECT_EQ(cuts[2]["in"], json::array({broll.id.to_string()}));
  // The first clip starting there with a transition, on any track.
  EXPECT_EQ(cuts[2]["transition"], qm_core::rec::to_tree(*faded.transition_in));
  EXPECT_TRUE(cuts[0]["transition"].is_null());
  // Both ends of this range are cuts themselves and drop out, which leaves the one at 505000 µs.
  EXPECT_EQ(watch::cut_list(p, 500'000, 2 * kSecond).size(), 1u);

  // Halves round away from zero on both sides: 5000 µs gives 0.01 and -5000 µs gives -0.01, where
  // rounding toward zero would lose both.
  const std::vector<std::int64_t> at = {1'234'567, 5'000, -5'000};
  const json rows = watch::cut_rows(at, {});
  EXPECT_EQ(rows[0]["at_s"], 1.23);
  EXPECT_EQ(rows[1]["at_s"], 0.01);
  EXPECT_EQ(rows[2]["at_s"], -0.01);
}

TEST(WatchSteps, EachCutMeetsItsNearestOnset) {
  const std::int64_t c = 2 * kSecond;
  // The nearest onset is named however far away it is, but the offset is given up to 500 ms and is
  // null beyond, as the 600 ms row shows. Of two onsets equally far away the first listed wins, so
  // swapping the pair flips the sign. Offsets are cut toward zero: -2500 µs reads as -2 ms. The
  // last row shows that the onsets need not be sorted.
  const struct {
    std::vector<std::int64_t> onsets;
    // Held as JSON so that a row can expect null as well as a number.
    json nearest, offset;
  } cases[] = {
      {{}, nullptr, nullptr},
      {{c - 100'000, c + 100'000}, c - 100'000, -100},
      {{c + 100'000, c - 100'000}, c + 100'000, 100},
      {{c + 600'000}, c + 600'000, nullptr},
      {{c + 500'000}, c + 500'000, 500},
      {{c - 2'500}, c - 2'500, -2},
      {{c + 300'000, 0}, c + 300'000, 300},
  };
  for (const auto& k : cases) {
    const std::vector<std::int64_t> cuts = {c};
    const json row = watch::cut_onset_rows(cuts, k.onsets)[0];
    EXPECT_EQ(row["cut_us"], c);
    EXPECT_EQ(row["nearest_onset_us"], k.nearest) << json(k.onsets).dump();
    EXPECT_EQ(row["offset_ms"], k.offset) << json(k.onsets).dump();
  }
}

TEST(WatchSteps, ClipNamesAndAuditionFileNames) {
  // One text serves both rules: as a label the sixty characters come back whole, as a title's text
  // they are cut to 48 and get an ellipsis.
  const std::string sixty(60, 'a');
  const std::string forty_eight(48, 'b');
  Clip labelled = clip_at(0, 1);
  labelled.label = sixty;
  EXPECT_EQ(watch::clip_display_name(labelled), sixty);
  EXPECT_EQ(watch::clip_display_name(clip_at(0, 1)), "");

  // Makes a title clip without a label, so that the display name has to come from its text.
  const auto text_clip = [](const std::string& text) {
    Clip c = Clip::make(ClipKind::Title, TrackKind::Titles, Time{0}, Time{kSecond});
    qm_core::model::clip::TextContent content;
    content.text = text;
    c.content = content;
    return c;
  };
  EXPECT_EQ(watch::clip_display_name(text_clip(forty_eight)), forty_eight);
  EXPECT_EQ(watch::clip_display_name(text_clip(sixty)), std::string(48, 'a') + "…");
  // Characters, not bytes: 49 two-byte letters keep 48 of them.
  std::string accented;
  for (int i = 0; i < 49; ++i) accented += "é";
  EXPECT_EQ(watch::clip_display_name(text_clip(accented)), accented.substr(0, 96) + "…");

  // Letters, digits, `-` and `_` stay; the other characters in these names each become one
  // underscore. The accented letter in the fourth name takes two bytes in UTF-8 but leaves a
  // single underscore. The 60-character name is cut to the 48 passed in below.
  const struct {
    std::string name;
    std::string file;
  } names[] = {{"Big Boom!", "Big_Boom_"},
               {"Intro Whoosh/2", "Intro_Whoosh_2"},
               {"fx-hit_01", "fx-hit_01"},
               {"café", "caf_"},
               {std::string(60, 'x'), std::string(48, 'x')}};
  for (const auto& n : names) EXPECT_EQ(watch::audition_name_chars(n.name, 48), n.file) << n.name;

  EXPECT_EQ(watch::track_kind_name(TrackKind::SystemAudio), "system_audio");
  EXPECT_EQ(watch::track_kind_name(TrackKind::InteractionSounds), "interaction_sounds");
}

TEST(WatchSteps, FrameTimesOnsetShiftsAndEffectPiles) {
  // With 41666 µs a frame, a cut gets a picture one whole frame before it and another half a frame
  // after it: 500000 gives 458334 and 520833. For the cut at 20000 the earlier time would be
  // negative and is dropped, which leaves 40833. The second argument limits the cuts, not the
  // pictures, since two cuts give three times here.
  const std::vector<std::int64_t> cuts = {20'000, 500'000};
  EXPECT_EQ(watch::frames_around_cuts(cuts, 2, 41'666, 0, kSecond),
            (std::vector<std::int64_t>{40'833, 458'334, 520'833}));
  EXPECT_EQ(watch::frames_around_cuts(cuts, 1, 41'666, 0, kSecond),
            (std::vector<std::int64_t>{40'833}));
  // The end of a range is not part of it, so the last picture is taken 1 µs before: a range of
  // 1000001 µs gives four equal steps of 250000.
  EXPECT_EQ(watch::even_frame_times(0, 1'000'001, 5, 0, 5),
            (std::vector<std::int64_t>{0, 250'000, 500'000, 750'000, 1'000'000}));
  // The span to divide is 19999999 µs. Two thirds of it is 13333332.67, cut down to 13333332, yet
  // the last time is still exactly 19999999; adding up a step of 6666666 would end 1 µs short.
  EXPECT_EQ(watch::even_frame_times(0, 20 * kSecond, 4, 0, 4),
            (std::vector<std::int64_t>{0, 6'666'666, 13'333'332, 19'999'999}));
  EXPECT_EQ(watch::even_frame_times(10, 20, 2, 0, 2), (std::vector<std::int64_t>{10, 19}));
  // Entries that are not whole numbers are left out, not turned into zero, so four entries give
  // two times.
  EXPECT_EQ(watch::shift_json_times(json::array({100, "x", -5, 1.5}), 1000),
            (std::vector<std::int64_t>{1100, 995}));
  // Only the first row has a whole `at_us`. The fraction, the empty object and the bare number are
  // passed over without an error.
  EXPECT_EQ(watch::json_at_us_times(
                json::array({json{{"at_us", 5}}, json{{"at_us", 2.5}}, json::object(), 7})),
            (std::vector<std::int64_t>{5}));

  // Four effects start 50 ms apart and last 200 ms, so they overlap. What decides a pile is the
  // distance between their starts, not the overlap.
  Clip a = on(TrackKind::SoundEffects, 1'000'000, 200'000);
  Clip b = on(TrackKind::SoundEffects, 1'050'000, 200'000);
  Clip c = on(TrackKind::SoundEffects, 1'100'000, 200'000);
  Clip d = on(TrackKind::SoundEffects, 1'150'000, 200'000);
  std::vector<const Clip*> list = {&a, &b, &c, &d};
  const auto entries = watch::track_clips_in_range(list, TrackKind::SoundEffects, 0, 2 * kSecond);
  ASSERT_EQ(entries.size(), 4u);
  // The first entry is skipped because it is the clip the others are measured from. Starts 50 and
  // 100 ms later count as stacked; the fourth, exactly 150 ms later, does not, so the limit itself
  // is outside.
  EXPECT_EQ(watch::stacked_effect_ids(std::span(entries).subspan(1), a.start.us),
            (std::vector<std::string>{b.id.to_string(), c.id.to_string()}));
  // A clip that ends at the range start or starts at its end is not in it.
  EXPECT_TRUE(
      watch::track_clips_in_range(list, TrackKind::SoundEffects, 1'350'000, 2 * kSecond).empty());
  // The first range above begins where the last clip ends (1150000 + 200000), and this one ends
  // where the first clip starts.
  EXPECT_TRUE(watch::track_clips_in_range(list, TrackKind::SoundEffects, 0, 1'000'000).empty());

  // Measured times count from the start of the rendered range. The shift turns them into timeline
  // times, so an onset at 0.25 s in a range that starts at 30 s is reported at 30.25 s, and both
  // ends of a silence move alike.
  watch::MixMeasurement m;
  m.onsets = {250'000};
  m.silences = {{0, 400'000}};
  const json shifted = watch::mix_json_shifted(30 * kSecond, m);
  EXPECT_EQ(shifted["onsets_us"], json::array({30'250'000}));
  EXPECT_EQ(shifted["silences_us"], json::array({json::array({30'000'000, 30'400'000})}));
}

// ---- The preview folder and size ----

TEST(WatchFolder, PruningKeepsTheFifteenNewestPreviewsAndNothingElse) {
  qm_mcp_test::TempDir dir;
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto make = [&](const std::string& name, int minute) {
    // The modification time is set by hand, since files written one after another could share a
    // time or differ by too little to give a reliable order of age.
    std::ofstream(dir.path() / name) << name;
    fs::last_write_time(dir.path() / name, base + std::chrono::minutes(minute));
  };
  // Gives p100 to p119, one minute apart, with even numbers as .wav and odd ones as .mp4. Both
  // endings must be pruned as one group, not fifteen of each.
  for (int i = 0; i < 20; ++i) make("p" + std::to_string(100 + i) + (i % 2 ? ".mp4" : ".wav"), i);
  // Equal times go in path order: both ties before p105, which stays.
  make("a-tie.mp4", 5);
  make("b-tie.mp4", 5);
  // These are dated before every preview, so pruning by age alone would delete them first.
  // `keep.MP4` shows that the ending is matched with its case, and `old.mp4.part` that it must be
  // the last one.
  for (const char* other : {"keep.json", "keep.MP4", "noext", "old.mp4.part"}) make(other, -10);

  // Twenty numbered files and the two ties count as previews. Keeping fifteen means deleting
  // seven: p100 to p104 and both ties.
  EXPECT_EQ(watch::preview_files(dir.path()).size(), 22u);
  watch::prune_previews(dir.path());
  // The folder's listing order is not relied on: both lists are sorted before they are compared.
  std::vector<std::string> left = media_tools::folder_names(dir.path());
  std::ranges::sort(left);
  std::vector<std::string> expected = {"keep.MP4", "keep.json", "noext", "old.mp4.part"};
  for (int i = 5; i < 20; ++i)
    expected.push_back("p" + std::to_string(100 + i) + (i % 2 ? ".mp4" : ".wav"));
  std::ranges::sort(expected);
  EXPECT_EQ(left, expected);
  // With exactly fifteen left, pruning again must delete nothing.
  watch::prune_previews(dir.path());
  EXPECT_EQ(media_tools::folder_names(dir.path()).size(), expected.size());
}

TEST(WatchFolder, PreviewSizeAndBitrateFollowTheAspect) {
  // The shorter side is 480 and the longer one follows the aspect, brought to an even number as
  // 4:2:0 video needs: 480 × 16 / 9 is 853.33 and becomes 854. A custom aspect is judged by its
  // ratio, so 1080:1920 gives the tall size and 5:5 the square one.
  const struct {
    Aspect aspect;
    std::uint32_t w, h;
    // Left empty for custom aspects, which are checked for size alone. The bitrate grows more
    // slowly than the picture: the wide size has 1.78 times the pixels of the square one but 1.63
    // times its bitrate.
    std::optional<std::uint64_t> bitrate;
  } cases[] = {
      {Aspect::wide(), 854, 480, 1'102'559},      {Aspect::tall(), 480, 854, 1'102'559},
      {Aspect::square(), 480, 480, 675'643},      {Aspect::portrait(), 480, 600, 816'754},
      {Aspect::custom(21, 9), 1120, 480, {}},     {Aspect::custom(1, 3), 480, 1440, {}},
      {Aspect::custom(1080, 1920), 480, 854, {}}, {Aspect::custom(5, 5), 480, 480, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watch::preview_size(c.aspect), std::pair(c.w, c.h)) << c.w << "x" << c.h;
    if (c.bitrate) {
      EXPECT_EQ(watch::preview_bitrate(c.w, c.h), *c.bitrate) << c.w << "x" << c.h;
    }
  }
}

// ---- Pictures ----

inspect::DecodedFrame flat_frame(std::uint32_t w, std::uint32_t h, std::uint8_t y,
                                 bool alpha = false) {
  inspect::DecodedFrame f;
  // `reshape` sets the frame's size and hands out its bytes, with the luma plane first. Luma gets
  // the value asked for and the rest gets 128, which is neutral in chroma, so the frame is a plain
  // grey.
  const auto bytes = f.reshape(w, h, alpha);
  std::fill(bytes.begin(), bytes.begin() + std::ptrdiff_t{w} * h, y);
  std::fill(bytes.begin() + std::ptrdiff_t{w} * h, bytes.end(), 128);
  return f;
}

TEST(WatchPictures, ScalingAndColourConversions) {
  // The width goes down to an even number (481 gives 480) and the height follows the source's
  // shape, with 2 as the least for either: 640 x 4 at width 100 would be 0.6 high. Every source
  // frame here has alpha; it survives when the width is already right and is gone once the frame
  // is scaled.
  const struct {
    std::uint32_t w, h, target, out_w, out_h;
    bool alpha;
  } cases[] = {{1920, 1080, 480, 480, 270, false},
               {1920, 1080, 481, 480, 270, false},
               {1920, 1080, 1, 2, 2, false},
               {1920, 1080, 1920, 1920, 1080, true},
               {640, 4, 100, 100, 2, false}};
  for (const auto& c : cases) {
    const auto out = inspect::scale_to_width(flat_frame(c.w, c.h, 100, true), c.target);
    EXPECT_EQ(out.width(), c.out_w) << c.target;
    EXPECT_EQ(out.height(), c.out_h) << c.target;
    EXPECT_EQ(out.has_alpha(), c.alpha) << c.target;
  }
  // An odd 3 x 3 picture loses its last row and column, because NV12 keeps one chroma pair for
  // each 2 x 2 block. Full white, 255, becomes 235 in limited range, and the conversion back below
  // must give 255 again.
  const inspect::RgbPicture white{3, 3, std::vector<std::uint8_t>(27, 255)};
  const auto nv12 = inspect::rgb_to_nv12(white);
  EXPECT_EQ(nv12.width(), 2u);
  EXPECT_EQ(nv12.height(), 2u);
  EXPECT_EQ(nv12.luma()[0], 235);
  EXPECT_EQ(nv12.chroma()[0], 128);
  EXPECT_EQ(nv12.chroma()[1], 128);
  EXPECT_EQ(inspect::nv12_to_rgb(flat_frame(2, 2, 235)).pixels, std::vector<std::uint8_t>(12, 255));
}

TEST(WatchPictures, SheetCellsGapsAndLabels) {
  // Three tiles in two columns need two rows. With 4 pixels around and between the cells, the
  // width is 2 × 320 + 3 × 4 = 652 and the height 2 × 180 + 3 × 4 = 372.
  std::vector<inspect::SheetTile> tiles;
  for (int i = 0; i < 3; ++i)
    tiles.push_back(
        {"0:12.50s", inspect::RgbPicture{320, 180, std::vector<std::uint8_t>(320 * 180 * 3, 200)}});
  const auto sheet = inspect::contact_sheet(tiles, 2);
  ASSERT_EQ(sheet.width, 652u);
  ASSERT_EQ(sheet.height, 372u);
  // Reads one pixel as its three colour bytes. The row is widened to `size_t` before it is
  // multiplied, so the index is not computed in 32 bits.
  const auto px = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * sheet.width + x) * 3;
    return std::array{sheet.pixels[at], sheet.pixels[at + 1], sheet.pixels[at + 2]};
  };
  using P = std::array<std::uint8_t, 3>;
  EXPECT_EQ(px(0, 0), (P{24, 24, 24}));
  // The first tile begins after the 4-pixel border, so (4, 4) is its top left corner.
  EXPECT_EQ(px(4, 4), (P{200, 200, 200}));
  // The fourth cell stays ground; the gap between cells too.
  EXPECT_EQ(px(500, 300), (P{24, 24, 24}));
  EXPECT_EQ(px(325, 100), (P{24, 24, 24}));
  // Eight glyphs at scale 3: a black box 99 wide from (8, 8); "0" sets its top row.
  EXPECT_EQ(px(8, 8), (P{0, 0, 0}));
  // The box width comes from the label: eight glyphs of four columns and one more column make 33,
  // times 3 is 99. So x = 8 + 98 is the last black column, and x = 8 + 99 on the next line shows
  // the tile again. One scaled column and row of margin put the first white dot at (8 + 3, 8 + 3).
  EXPECT_EQ(px(8 + 98, 8 + 20), (P{0, 0, 0}));
  EXPECT_EQ(px(8 + 99, 8), (P{200, 200, 200}));
  EXPECT_EQ(px(8 + 3, 8 + 3), (P{255, 255, 255}));
  // "!" has no glyph: "12 s!" draws four.
  const std::vector<inspect::SheetTile> one = {
      {"12 s!", inspect::RgbPicture{100, 50, std::vector<std::uint8_t>(100 * 50 * 3, 200)}}};
  const auto small = inspect::contact_sheet(one, 4);
  // One tile with four columns allowed makes a sheet one tile wide, 100 + 2 × 4, rather than one
  // with three empty cells.
  EXPECT_EQ(small.width, 108u);
  // Counts pixels, not bytes; the factor 3 is applied when the byte is read below. The narrower
  // tile gets its label at scale 2, where the 320-pixel one above had scale 3.
  const std::size_t row = std::size_t{8} * small.width;
  EXPECT_EQ(small.pixels[(row + 8 + 33) * 3], 0);    // (4·4 + 1)·2 = 34 wide
  EXPECT_EQ(small.pixels[(row + 8 + 34) * 3], 200);
}

// A picture the video decoder can't read stands for every time asked, in the order asked.
TEST(WatchPictures, AStillStandsForEveryTimeInOrder) {
  inspect::RgbPicture picture{4, 2, std::vector<std::uint8_t>(4 * 2 * 3, 0)};
  // The 24 bytes run from 0 to 207 without a repeat, so a frame with swapped or shifted pixels
  // would not compare equal by chance.
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = std::uint8_t(i * 9);
  const auto still = inspect::rgb_to_nv12(picture);
  // Holds a repeat, a step backwards and a negative time, so sorting the list, merging equal times
  // or dropping odd ones would show up in the comparison.
  const std::vector<std::int64_t> times{500000, 0, 500000, -2};
  const auto frames = inspect::repeat_still(times, still);
  ASSERT_EQ(frames.size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(frames[i].first, times[i]);
    EXPECT_EQ(frames[i].second.width(), 4u);
    EXPECT_EQ(inspect::nv12_to_rgb(frames[i].second).pixels, inspect::nv12_to_rgb(still).pixels);
  }
  // Without times there are no frames, even though a still is at hand.
  EXPECT_TRUE(inspect::repeat_still({}, still).empty());
}

TEST(WatchPictures, JpegReadAsFfmpegReadsItAndWrittenAtItsOwnSize) {
  qm_mcp_test::TempDir dir;
  const fs::path jpg = dir.path() / "pattern.jpg";
  // The picture is made by ffmpeg at high quality, so the file comes from another encoder than the
  // one tested further down.
  ASSERT_EQ(media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180",
                              "-frames:v", "1", "-q:v", "2", "-y", jpg.native()})
                .exit_code,
            0);
  const std::string bytes = media_tools::read_bytes(jpg);
  const auto ours = inspect::decode_jpeg(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->width, 320u);
  EXPECT_EQ(ours->height, 180u);
  // Against ffmpeg's own decode, on the JPEG's full-range luma (chroma upsampling differs
  // between decoders at the pattern's sharp colour edges).
  const std::string theirs = media_tools::run({"ffmpeg", "-v", "error", "-i", jpg.native(),
                                               "-pix_fmt", "gray", "-f", "rawvideo", "-"})
                                 .out;
  ASSERT_EQ(theirs.size(), std::size_t{320} * 180);
  std::vector<std::uint8_t> luma;
  // The size check above ties this loop to 320 × 180 values, and so keeps `3 * i` inside the RGB
  // pixels.
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const std::uint8_t* p = &ours->pixels[3 * i];
    // Rebuilds luma from our RGB with the weights that JPEG's colour conversion uses, so that it
    // can be held against ffmpeg's grey plane.
    luma.push_back(
        static_cast<std::uint8_t>(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2])));
  }
  const double psnr = media_tools::luma_psnr(
      luma.data(), reinterpret_cast<const std::uint8_t*>(theirs.data()), theirs.size());
  std::printf("[watch] JPEG decode against ffmpeg's, luma: %.2f dB\n", psnr);
  // Two decoders may round differently, so the pictures need to be close rather than equal byte
  // for byte.
  EXPECT_GT(psnr, 40.0);

  // Begins with the JPEG start marker and then goes wrong, so a check of the first two bytes would
  // not be enough to refuse it. Empty input has to be refused too, not read.
  const std::vector<std::uint8_t> junk = {0xff, 0xd8, 0x00, 0x01, 0x02};
  EXPECT_FALSE(inspect::decode_jpeg(junk));
  EXPECT_FALSE(inspect::decode_jpeg({}));

  // The encoder is checked from outside: ffprobe has to recognise the bytes as a JPEG and find the
  // same 320 x 180, so no scaling to a sheet or preview size has happened.
  const auto written = inspect::frame_jpeg(*ours);
  ASSERT_TRUE(written);
  const fs::path out = dir.path() / "written.jpg";
  media_tools::write_bytes(out, std::string(written->begin(), written->end()));
  const json info = media_tools::probe(out);
  const json* video = media_tools::stream_of(info, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->value("codec_name", ""), "mjpeg");
  EXPECT_EQ(video->value("width", 0), 320);
  EXPECT_EQ(video->value("height", 0), 180);
}

TEST(WatchPictures, Base64AsCoreutilsWritesIt) {
  qm_mcp_test::TempDir dir;
  // Lengths 0 to 5 go through all three remainders by three, and so through no, two and one
  // padding signs. At 200 bytes the text is longer than the line length at which `base64` wraps by
  // default; `-w 0` turns that off, and the output then has no newline at all.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 200u}) {
    std::vector<std::uint8_t> bytes;
    // Gives varied bytes, many above 127, which would expose a sign mistake in the encoder.
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 97 + 13));
    const fs::path file = dir.path() / "b.bin";
    media_tools::write_bytes(file, std::string(bytes.begin(), bytes.end()));
    std::string expected = media_tools::run({"base64", "-w", "0", file.native()}).out;
    EXPECT_EQ(inspect::base64_encode(bytes), expected) << n;
  }
}

TEST(WatchPictures, FrameMeasuresOfFlatAndMovingFrames) {
  // Without a frame before it a frame has no motion. Luma 16 is black in limited range and gives
  // brightness 0; 235 is white and gives 1.
  const auto dark = inspect::frame_measures(flat_frame(64, 36, 16), nullptr);
  EXPECT_EQ(dark.brightness, 0.0f);
  EXPECT_EQ(dark.sharpness, 0.0f);
  EXPECT_EQ(dark.motion, 0.0f);
  EXPECT_EQ(inspect::frame_measures(flat_frame(64, 36, 235), nullptr).brightness, 1.0f);
  const auto before = flat_frame(64, 36, 16);
  // Frames of different sizes can't be compared point by point, so they count as full motion even
  // though both are the same flat black.
  EXPECT_EQ(inspect::frame_measures(flat_frame(32, 18, 16), &before).motion, 1.0f);
  // 0.2 apart on the 0..1 scale gives motion 0.8; 0.3 apart is held at 1.
  EXPECT_NEAR(inspect::frame_measures(flat_frame(64, 36, 16 + 51), &before).motion, 0.8f, 0.001f);
  // Motion takes luma steps against 255, not against the 219 steps from black to white that
  // brightness uses, and multiplies by four: 51 / 255 × 4 = 0.8. Here 77 / 255 × 4 would be 1.21,
  // which is held at 1.
  EXPECT_EQ(inspect::frame_measures(flat_frame(64, 36, 16 + 77), &before).motion, 1.0f);
  // A striped frame is sharp; a 2 x 2 one never is.
  inspect::DecodedFrame stripes = flat_frame(64, 36, 16);
  auto bytes = stripes.reshape(64, 36, false);
  // The width is even, so the parity of the index is the parity of the column: the frame gets
  // vertical stripes one pixel wide, black beside white.
  for (std::size_t i = 0; i < 64 * 36; ++i) bytes[i] = (i % 2) ? 235 : 16;
  EXPECT_GT(inspect::frame_measures(stripes, nullptr).sharpness, 0.5f);
  EXPECT_EQ(inspect::frame_measures(flat_frame(2, 2, 200), nullptr).sharpness, 0.0f);
  // Two decimals are kept even when the last is zero, and 12.345678 rounds to 12.35.
  EXPECT_EQ(inspect::seconds_label(12'345'678), "12.35s");
  EXPECT_EQ(inspect::seconds_label(12'500'000), "12.50s");
}

// ---- Sound, against ffmpeg's meters ----

// Sounds made by ffmpeg, and what its ebur128, astats and silencedetect filters read in them.
class FfmpegSounds {
 public:
  // Runs a filter graph and writes the result as 48 kHz stereo in 32-bit float, so neither a
  // change of rate nor 16-bit rounding stands between the file and the samples measured. The file
  // lies in this object's temporary folder, so the object has to outlive its use.
  fs::path make(const std::string& name, const std::string& graph) {
    const fs::path file = tmp_.path() / (name + ".wav");
    const auto made =
        media_tools::run({"ffmpeg", "-v", "error", "-filter_complex", graph, "-ar", "48000", "-ac",
                          "2", "-c:a", "pcm_f32le", "-y", file.native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  // Levels stay at 0 if ffmpeg's report has no matching line, which shows up as a mismatch for the
  // sounds measured here.
  struct Meter {
    double integrated = 0, true_peak = 0, sample_peak = 0;
    // Start and end in seconds, where our own measures are in microseconds. An end of -1 stands
    // for a silence whose end ffmpeg did not report.
    std::vector<std::pair<double, double>> silences;
  };
  // Runs the three filters in one pass with the output thrown away. They write their results to
  // the log, so the numbers are read from stderr; that is why the log level is left alone here,
  // unlike in the other ffmpeg calls, and `-nostats` keeps progress lines out.
  static Meter meter(const fs::path& file) {
    Meter m;
    const auto r = media_tools::run({"ffmpeg", "-nostats", "-i", file.native(), "-af",
                                     "ebur128=peak=true,astats,silencedetect=n=-50dB:d=0.4", "-f",
                                     "null", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::smatch x;
    if (std::regex_search(r.err, x,
                          std::regex(R"(Integrated loudness:\s*\n\s*I:\s*(-?[0-9.]+) LUFS)")))
      m.integrated = std::stod(x[1]);
    // Digital silence is printed as `-inf`. It is turned into -90, the floor that our own measures
    // give for silence.
    if (std::regex_search(r.err, x,
                          std::regex(R"(True peak:\s*\n\s*Peak:\s*(-?[0-9.]+|-inf) dBFS)")))
      m.true_peak = x[1] == "-inf" ? -90 : std::stod(x[1]);
    // astats lists each channel before the overall figures, and each part has a peak line.
    // Anchoring the search at `Overall` skips the channels' peaks.
    if (std::regex_search(r.err, x,
                          std::regex(R"(Overall\s*\n(?:.*\n)*?.*Peak level dB: (-?[0-9.]+|-inf))")))
      m.sample_peak = x[1] == "-inf" ? -90 : std::stod(x[1]);
    // Starts and ends are logged as separate lines, so they are gathered into two lists and paired
    // by position afterwards.
    const std::regex start(R"(silence_start: (-?[0-9.]+))"), end(R"(silence_end: (-?[0-9.]+))");
    std::vector<double> starts, ends;
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), start);
         it != std::sregex_iterator(); ++it)
      starts.push_back(std::stod((*it)[1]));
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), end);
         it != std::sregex_iterator(); ++it)
      ends.push_back(std::stod((*it)[1]));
    // A start without an end keeps its place with -1, so the number of silences can still be
    // compared.
    for (std::size_t i = 0; i < starts.size(); ++i)
      m.silences.emplace_back(starts[i], i < ends.size() ? ends[i] : -1);
    return m;
  }

 private:
  qm_mcp_test::TempDir tmp_;
};

// Tone, gap, tone: the gap's length in seconds.
std::string gapped(double gap) {
  // The sine source has one channel and the gap two, and `concat` wants the same layout from each
  // part, so both tones are turned into stereo first. A gap of 0.45 s gives a sound of 2.45 s with
  // its second tone at 1.45 s.
  return "sine=f=700:d=1[a];anullsrc=cl=stereo:r=48000:d=" + std::to_string(gap) +
         "[g];sine=f=700:d=1[b];[a]aformat=channel_layouts=stereo[a2];[b]aformat=channel_layouts="
         "stereo[b2];[a2][g][b2]concat=n=3:v=0:a=1";
}

TEST(WatchSound, MeasuresMatchFfmpegsMeters) {
  FfmpegSounds sounds;
  // The sounds reach different parts of the meter: a loud and a quiet tone, noise over the whole
  // band, a tone near a quarter of the sample rate, whose crests fall between samples, and a gap
  // just over the 0.4 s that makes a silence.
  const struct {
    const char* name;
    std::string graph;
  } cases[] = {
      {"sine", "sine=f=1000:d=4,volume=3"},
      {"quiet sine", "sine=f=440:d=3.5,volume=0.2"},
      {"pink noise", "anoisesrc=c=pink:a=0.3:d=4:seed=3"},
      {"high sine", "sine=f=11025:d=3,volume=6"},
      {"tone gap tone", gapped(0.45)},
  };
  for (const auto& c : cases) {
    const fs::path file = sounds.make(c.name, c.graph);
    const auto samples = qm_engine::audio::decode_audio_file(file);
    ASSERT_TRUE(samples) << c.name;
    // Both meters get the same file: ours as decoded samples, with the envelope step in
    // microseconds, and ffmpeg's straight from disk.
    const auto ours = watch::measure_samples(*samples, 100'000);
    const auto theirs = FfmpegSounds::meter(file);
    std::printf(
        "[watch] %-14s I %.1f / ffmpeg %.1f LUFS; true peak %.1f / %.1f; sample peak %.1f / %.2f "
        "dB\n",
        c.name, ours.integrated_lufs.value_or(NAN), theirs.integrated,
        static_cast<double>(ours.true_peak_db), theirs.true_peak,
        static_cast<double>(ours.sample_peak_db), theirs.sample_peak);
    // Stops the test before the optional is read; sounds under 400 ms have no loudness.
    ASSERT_TRUE(ours.integrated_lufs) << c.name;
    EXPECT_NEAR(*ours.integrated_lufs, theirs.integrated, 0.15) << c.name;
    EXPECT_NEAR(ours.true_peak_db, theirs.true_peak, 0.3) << c.name;
    // Our peaks come in tenths of a dB while astats prints more digits, so a correct value can be
    // 0.05 away from rounding alone. The limit sits just above that.
    EXPECT_NEAR(ours.sample_peak_db, theirs.sample_peak, 0.06) << c.name;
    // The counts must agree first, since the loop reads both lists with one index.
    ASSERT_EQ(ours.silences.size(), theirs.silences.size()) << c.name;
    for (std::size_t i = 0; i < ours.silences.size(); ++i) {
      EXPECT_NEAR(ours.silences[i].first / 1e6, theirs.silences[i].first, 0.011) << c.name;
      EXPECT_NEAR(ours.silences[i].second / 1e6, theirs.silences[i].second, 0.011) << c.name;
    }
  }
}

TEST(WatchSound, SilencesOnsetsWindowsAndTheEnvelope) {
  FfmpegSounds sounds;
  const auto measure = [&](const std::string& name, const std::string& graph, std::int64_t step) {
    // The helper writes the sound, decodes it and measures it in one go, so the cases below differ
    // in graph and step alone.
    return watch::measure_samples(*qm_engine::audio::decode_audio_file(sounds.make(name, graph)),
                                  step);
  };
  // 450 ms between tones is a silence, 390 ms is none; both tones are onsets.
  const auto long_gap = measure("gap450", gapped(0.45), 50'000);
  ASSERT_EQ(long_gap.silences.size(), 1u);
  // The first tone lasts 1 s, so the second starts at 1000000 plus the gap. The onsets must be
  // exact even where the gap is too short to be listed as a silence, as the 390 ms case shows.
  EXPECT_EQ(long_gap.onsets, (std::vector<std::int64_t>{0, 1'450'000}));
  const auto short_gap = measure("gap390", gapped(0.39), 50'000);
  EXPECT_TRUE(short_gap.silences.empty());
  EXPECT_EQ(short_gap.onsets, (std::vector<std::int64_t>{0, 1'390'000}));
  EXPECT_EQ(long_gap.envelope_step, 50'000);
  EXPECT_EQ(long_gap.envelope.size(), 49u);  // 2.45 s in 50 ms steps, the last one short

  // Windows: none under 3 s; a full-scale square clips every sample at 0 dB.
  EXPECT_FALSE(measure("short", "sine=f=500:d=2.9", 100'000).max_short_term_lufs);
  // 144000 frames of two channels are exactly 3 s at 48 kHz, the least that holds one short-term
  // window.
  std::vector<float> square(2 * 144'000);
  // The sign flips every 480 values, which is 240 frames or 5 ms. As 480 is even, left and right
  // of a frame have the same sign.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 480) % 2 ? 1.0f : -1.0f;
  const auto full = watch::measure_samples(square, 100'000);
  EXPECT_TRUE(full.max_short_term_lufs);
  // Clipping is counted per value and not per frame: 288000 for 3 s of stereo.
  EXPECT_EQ(full.clipped_samples, square.size());
  EXPECT_EQ(full.sample_peak_db, 0.0f);
  // A quarter-rate sine sampled 45 degrees off its crests: the samples stay 3 dB under the
  // crest, the interpolated peak finds it.
  std::vector<float> offset(2 * 48'000);
  for (std::size_t i = 0; i < offset.size() / 2; ++i)
    offset[2 * i] = offset[2 * i + 1] =
        0.5f * static_cast<float>(
                   std::sin(std::numbers::pi / 2 * static_cast<double>(i) + std::numbers::pi / 4));
  const auto between = watch::measure_samples(offset, 100'000);
  std::printf("[watch] quarter-rate sine: sample peak %.1f, true peak %.1f dB\n",
              static_cast<double>(between.sample_peak_db),
              static_cast<double>(between.true_peak_db));
  // The samples sit at 0.5 × 0.7071 = 0.354, which is -9.03 dB and is reported as -9.0. The crest
  // between them is at 0.5, about -6 dB, so the true peak must be well over 2 dB higher.
  EXPECT_FLOAT_EQ(between.sample_peak_db, -9.0f);
  EXPECT_GT(between.true_peak_db, between.sample_peak_db + 2.0f);
  // Below 400 ms there is no loudness; peaks are still given.
  const auto blip = measure("blip", "sine=f=500:d=0.3", 100'000);
  EXPECT_FALSE(blip.integrated_lufs);
  EXPECT_GT(blip.sample_peak_db, -30.0f);
  // One second of zeros has no level in dB. The peaks must stop at -90 rather than turn into minus
  // infinity, and the whole second is one silence that runs to the end of the sound.
  const std::vector<float> silence(2 * 48'000, 0.0f);
  const auto quiet = watch::measure_samples(silence, 100'000);
  EXPECT_EQ(quiet.sample_peak_db, -90.0f);
  EXPECT_EQ(quiet.true_peak_db, -90.0f);
  EXPECT_EQ(quiet.silences, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1'000'000}}));
}

// ---- The tools through the router ----

// A project of media made by ffmpeg, held by an in-memory host whose frames come from the
// engine's renderer; previews go to a cache folder of the test's own.
class WatchTools : public ::testing::Test {
 protected:
  // Both XDG variables are pointed into the test's folder before a host exists, so the tools write
  // where `previews()` looks and not into the user's own cache.
  WatchTools() : env_({"XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    // Lavapipe is Mesa's software Vulkan driver, so frames need no graphics card. It is pinned
    // here because `open()` creates the renderer later, at the first frame.
    qm_engine::gpu::testing::pin_lavapipe();
    ::setenv("XDG_CACHE_HOME", (dir_.path() / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
  }

  // The arguments go between the common head and the output path. A failed run is recorded with
  // EXPECT, not ASSERT, because a helper that returns a value can't use ASSERT.
  fs::path ffmpeg(const std::string& name, std::vector<std::string> args) {
    const fs::path file = dir_.path() / name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  // A moving 320 x 180 pattern at 24 fps, without sound, tagged BT.709 as the engine's frames
  // are, so that decoded luma compares as it is coded.
  fs::path video(const std::string& name, double seconds) {
    // At 24 frames a second, frame n lies at n / 24 s, which the tests use to match preview frames
    // with source frames. `-g 12` puts key frames no more than half a second apart.
    return ffmpeg(
        name,
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:d=" + std::to_string(seconds), "-vf",
         "scale=out_color_matrix=bt709", "-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p",
         "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
  }
  fs::path sound(const std::string& name, const std::string& graph) {
    return ffmpeg(name,
                  {"-filter_complex", graph, "-ar", "48000", "-ac", "2", "-c:a", "pcm_f32le"});
  }

  // Returns a reference into the project's media list. The next call may move that list, so tests
  // that add several files copy the entry or take its id first. A still is added without a
  // duration.
  MediaRef& add_media(const fs::path& file, MediaKind kind, bool has_audio,
                      std::optional<std::int64_t> duration,
                      std::optional<std::pair<int, int>> size = {}) {
    MediaRef m;
    m.id = MediaId::random();
    m.path = file.native();
    m.kind = kind;
    m.has_audio = has_audio;
    if (duration) m.duration = Time{*duration};
    if (size) {
      m.width = static_cast<std::uint32_t>(size->first);
      m.height = static_cast<std::uint32_t>(size->second);
    }
    project_.media.push_back(m);
    return project_.media.back();
  }
  // Puts a clip on the timeline, with `source_in` as the moment of the file it begins at. The
  // reference points into the clip list and is good until the next clip is added, so changes such
  // as a volume are made straight after the call.
  Clip& place(const MediaRef& media, TrackKind track, std::int64_t start, std::int64_t duration,
              std::int64_t source_in = 0) {
    // The clip kind follows the track. Tracks other than screen, microphone and music get the
    // sound effect kind.
    const ClipKind kind = track == TrackKind::Screen       ? ClipKind::ScreenVideo
                          : track == TrackKind::Microphone ? ClipKind::MicrophoneAudio
                          : track == TrackKind::Music      ? ClipKind::Music
                                                           : ClipKind::SoundEffect;
    Clip c = Clip::make(kind, track, Time{start}, Time{duration});
    c.media_id = media.id;
    c.source_in = Time{source_in};
    project_.timeline.clips.push_back(c);
    return project_.timeline.clips.back();
  }

  // Opens the host on the project and gives it the function that draws sheet frames. That function
  // draws from `project_` itself and keeps `this`, so the host must not outlive the fixture.
  void open() {
    host_.emplace(project_);
    host_->options().render_frame =
        [this](Time at, std::uint32_t width) -> std::expected<qm_mcp::Picture, std::string> {
      // Counted before the failure check, so `fail_frame_` is a position starting at 1, and a
      // frame that fails is counted too.
      ++frames_rendered_;
      if (fail_frame_ && frames_rendered_ == *fail_frame_)
        return std::unexpected(std::string("no frame here"));
      // Made at the first frame and then kept, with a 16:9 size taken from the width asked for at
      // that moment. A later frame asking for another width would still get the first size.
      if (!renderer_) {
        auto made = qm_engine::export_::FrameRenderer::create(width, width * 9 / 16);
        if (!made) return std::unexpected(qm_engine::export_::to_text(made.error()));
        renderer_.emplace(std::move(*made));
      }
      auto jpeg = renderer_->render_jpeg(project_, at.us);
      if (!jpeg) return std::unexpected(qm_engine::export_::to_text(jpeg.error()));
      return std::move(*jpeg);
    };
  }
  // The host, opened on the project as it stands at the first call.
  qm_mcp::MemoryHost& host() {
    // Opened late so that a test can first fill `project_`. A test that changes the project
    // afterwards calls `host_.reset()`, and the next call here opens a new host on the changed
    // project.
    if (!host_) open();
    return *host_;
  }
  fs::path previews() const { return dir_.path() / "cache" / "app.quillmont" / "agent-previews"; }

  // Luma (limited range, as coded) of frame n of a file at the given size, as ffmpeg decodes
  // and scales it.
  static std::string luma_of(const fs::path& file, int n, int width, int height) {
    // The frame number counts from 0. The comma in `eq(n,…)` is escaped because ffmpeg would
    // otherwise take it for the end of the filter.
    const std::string yuv =
        media_tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-vf",
                          "select=eq(n\\," + std::to_string(n) +
                              "),scale=" + std::to_string(width) + ":" + std::to_string(height),
                          "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", "-"})
            .out;
    // In yuv420p the luma plane comes first, so the first width × height bytes are all that is
    // wanted. If ffmpeg found no such frame the string is shorter, and `psnr` below reports that.
    return yuv.substr(0, std::min(yuv.size(), std::size_t(width) * std::size_t(height)));
  }
  static double psnr(const std::string& a, const std::string& b) {
    // A size mismatch is recorded as a failure and gives 0 dB, so the loop over the bytes never
    // reads past the shorter string.
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size() || a.empty()) return 0;
    return media_tools::luma_psnr(reinterpret_cast<const std::uint8_t*>(a.data()),
                                  reinterpret_cast<const std::uint8_t*>(b.data()), a.size());
  }

  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
  Project project_ = tools_support::project_with();
  std::optional<qm_mcp::MemoryHost> host_;
  std::optional<qm_engine::export_::FrameRenderer> renderer_;
  // Runs on through the whole test and across hosts; a test that counts frames per call sets it
  // back to 0 itself.
  int frames_rendered_ = 0;
  std::optional<int> fail_frame_;
};

// One clip at its default volume should pass through the mixer unchanged, so the mix of the
// timeline can be held against ffmpeg's reading of the file, with the same tolerances as for plain
// samples.
TEST_F(WatchTools, MixMeasureMatchesFfmpegOnTheSoundItPlays) {
  const fs::path noise = sound("noise.wav", "anoisesrc=c=pink:a=0.3:d=4:seed=9");
  place(add_media(noise, MediaKind::audio, true, 4 * kSecond), TrackKind::Music, 0, 4 * kSecond);
  const json r = report(host(), "audio_analyze");
  const auto theirs = FfmpegSounds::meter(noise);
  std::printf(
      "[watch] mix of one clip: I %s / ffmpeg %.1f LUFS, true peak %s / %.1f, sample peak %s / "
      "%.2f\n",
      r["integrated_lufs"].dump().c_str(), theirs.integrated, r["true_peak_db"].dump().c_str(),
      theirs.true_peak, r["sample_peak_db"].dump().c_str(), theirs.sample_peak);
  EXPECT_NEAR(r["integrated_lufs"].get<double>(), theirs.integrated, 0.15);
  EXPECT_NEAR(r["true_peak_db"].get<double>(), theirs.true_peak, 0.3);
  EXPECT_NEAR(r["sample_peak_db"].get<double>(), theirs.sample_peak, 0.06);
  EXPECT_EQ(r["start_us"], 0);
  EXPECT_EQ(r["end_us"], 4 * kSecond);
  EXPECT_EQ(r["envelope_step_us"], 100'000);
  // 4 s in steps of 100 ms. The range is also longer than 3 s, so a short-term value exists,
  // unlike in the 2 s part further down.
  EXPECT_EQ(r["envelope_db"].size(), 40u);
  EXPECT_TRUE(r["max_short_term_lufs"].is_number());
  EXPECT_TRUE(r["loudness_target"].is_null());
  EXPECT_TRUE(r["note"].is_null());
  EXPECT_EQ(r["speech_us"], json::array());
  // -25 LUFS without a target is far from where platforms play.
  ASSERT_EQ(r["problems"].size(), 1u) << r["problems"].dump();
  EXPECT_EQ(r["problems"][0]["kind"], "loudness");
  // The expected sentence is built from the reported loudness, so it checks that text and number
  // agree without fixing the number itself.
  EXPECT_EQ(r["problems"][0]["detail"],
            fmt::format("The mix is {:.1f} LUFS and no loudness target is set: most platforms play "
                        "around −14. Set one in the project mix settings.",
                        r["integrated_lufs"].get<double>()));

  // A 2 s range has no 3 s window; the part starts where asked.
  const json part = report(host(), "audio_analyze", {{"start_s", 1}, {"end_s", 3}});
  EXPECT_EQ(part["start_us"], kSecond);
  EXPECT_TRUE(part["max_short_term_lufs"].is_null());
  EXPECT_EQ(part["envelope_db"].size(), 20u);
}

TEST_F(WatchTools, MixProblemsNameTheClipsAndTheFix) {
  const fs::path voice = sound("voice.wav", "sine=f=300:d=2");
  const fs::path bed = sound("bed.wav", "anoisesrc=c=pink:a=0.2:d=3:seed=1");
  const fs::path hit = sound("hit.wav", "sine=f=900:d=0.2");
  const MediaRef voice_media = add_media(voice, MediaKind::audio, true, 2 * kSecond);
  const MediaRef bed_media = add_media(bed, MediaKind::audio, true, 3 * kSecond);
  const MediaRef hit_media = add_media(hit, MediaKind::audio, true, 200'000);
  // Speech runs from 0.5 to 2.5 s and the music lies under it from 0 to 3 s at half volume without
  // ducking. Those are the conditions for the first problem expected below.
  place(voice_media, TrackKind::Microphone, 500'000, 2 * kSecond);
  Clip& music = place(bed_media, TrackKind::Music, 0, 3 * kSecond);
  music.volume = 0.5f;
  music.label = "Bed";
  const std::string music_id = music.id.to_string();
  std::vector<std::string> effects;
  // The first three hits start within 100 ms and make one pile. The other two are 200 ms apart,
  // and the analysed range ends where the first of them starts.
  for (std::int64_t at : {0, 50'000, 100'000, 2'000'000, 2'200'000})
    effects.push_back(place(hit_media, TrackKind::SoundEffects, at, 200'000).id.to_string());
  project_.presentation.mix.loudness = -14.0f;

  const json r = report(host(), "audio_analyze", {{"end_s", 2}});
  // The speech is reported with its full span up to 2.5 s, although the range asked for ends at 2
  // s. The problem's span and its "2.0 s of speech" follow the same rule.
  EXPECT_EQ(r["speech_us"], json::array({json::array({500'000, 2'500'000})}));
  EXPECT_EQ(r["loudness_target"], -14.0);
  std::vector<std::string> kinds;
  for (const json& p : r["problems"]) kinds.push_back(p["kind"]);
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"music_under_voice", "stacked_effects", "loudness_target"}))
      << r["problems"].dump();
  // The checks below read three problems by index, so a wrong count, already reported above, ends
  // the test here.
  if (kinds.size() != 3) return;
  const json& under = r["problems"][0];
  EXPECT_EQ(under["clip_ids"], json::array({music_id}));
  EXPECT_EQ(under["spans_us"], json::array({json::array({500'000, 2'500'000})}));
  EXPECT_EQ(under["detail"],
            "Music \"Bed\" plays at volume 0.50 under 2.0 s of speech without ducking: "
            "clip_set_duck or lower it.");
  const json& pile = r["problems"][1];
  // The pile is named by its first effect alone, with that effect's start as its time; the text
  // gives the number of effects.
  EXPECT_EQ(pile["clip_ids"], json::array({effects[0]}));
  EXPECT_EQ(pile["at_us"], 0);
  EXPECT_EQ(pile["severity"], "low");
  EXPECT_EQ(
      pile["detail"],
      "3 sound effects start within 150 ms of each other: they blur into one; keep the strongest.");
  const double integrated = r["integrated_lufs"].get<double>();
  EXPECT_EQ(r["problems"][2]["detail"],
            fmt::format("The raw mix is {:.1f} LUFS; export levels it to the project's -14 LUFS "
                        "target ({:+.1f} dB of correction).",
                        integrated, integrated + 14.0));

  // Ducked music is not reported; neither is quiet music.
  for (auto change : {+[](Clip& c) { c.duck = 0.2f; }, +[](Clip& c) { c.volume = 0.35f; }}) {
    // Each change starts from the same project: the copy is put back at the end of the round, so
    // ducking and low volume are tried apart from each other.
    Project saved = project_;
    // The clip is looked up by its id because the reference `music` from above may have gone stale
    // when the effects were added. Volume 0.35 counts as quiet, where 0.50 was reported.
    change(*std::ranges::find_if(project_.timeline.clips,
                                 [&](const Clip& c) { return c.id.to_string() == music_id; }));
    // The host was opened before the change, so it is dropped here to make the next call open the
    // project as it now stands. The same is done after the old project is put back.
    host_.reset();
    const json again = report(host(), "audio_analyze", {{"end_s", 2}});
    for (const json& p : again["problems"]) EXPECT_NE(p["kind"], "music_under_voice") << p.dump();
    project_ = saved;
    host_.reset();
  }
}

TEST_F(WatchTools, MixRefusalsAndSilence) {
  EXPECT_EQ(error(host(), "audio_analyze"), "The timeline is empty.");
  host_.reset();
  // A play area gives the timeline a length but no content, and that must still count as empty.
  project_.timeline.play_area = qm_core::Range{Time{0}, Time{kSecond}};
  EXPECT_EQ(error(host(), "audio_analyze"), "The timeline is empty.");
  host_.reset();
  // A title gives the timeline 2 s but makes no sound. The answer is then a normal reply that says
  // so, not an error; the play area is cleared so that the clip alone sets the length.
  project_.timeline.clips.push_back(clip_at(0, 2 * kSecond, TrackKind::Titles));
  project_.timeline.play_area.reset();
  const json silent = call(host(), "audio_analyze");
  EXPECT_FALSE(is_error(silent));
  EXPECT_EQ(first_text(silent), "Silent: nothing in this range makes a sound.");
  EXPECT_EQ(error(host(), "audio_analyze", {{"start_s", 5}}),
            "The range is empty: start 5000000 µs, end 2000000 µs (the timeline is 2.00 s). Times "
            "ending in _us are µs; _s are seconds.");
  // Without a project the host's own text passes through.
  qm_mcp::MemoryHost none;
  // The id "x" belongs to no media, so the shared text also shows that each tool asks for the
  // project before it looks at its arguments.
  for (const char* tool : {"audio_analyze", "preview_range", "media_preview", "audio_audition"})
    EXPECT_EQ(first_text(call(none, tool, {{"media_id", "x"}})),
              "No project is open. Call project_new or project_open first.")
        << tool;
}

// The WAV's header fields as written.
struct WavHeader {
  // The tags are kept as text and the numbers as read, so that each field can be checked by
  // itself.
  std::string riff, wave, fmt, data;
  std::uint32_t riff_size = 0, fmt_size = 0, rate = 0, byte_rate = 0, data_size = 0;
  std::uint16_t format = 0, channels = 0, align = 0, bits = 0;
};
WavHeader read_wav_header(const std::string& b) {
  // WAV numbers are little-endian. Each char becomes unsigned before it is shifted, since a byte
  // above 127 would otherwise be sign-extended and spoil the higher bits.
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
  };
  const auto u16 = [&](std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
  };
  WavHeader h;
  // A file shorter than the plain 44-byte header gives an empty result, so the field checks fail
  // instead of reading past the end.
  if (b.size() < 44) return h;
  h.riff = b.substr(0, 4);
  h.riff_size = u32(4);
  h.wave = b.substr(8, 4);
  h.fmt = b.substr(12, 4);
  h.fmt_size = u32(16);
  h.format = u16(20);
  h.channels = u16(22);
  h.rate = u32(24);
  h.byte_rate = u32(28);
  h.align = u16(32);
  h.bits = u16(34);
  h.data = b.substr(36, 4);
  h.data_size = u32(40);
  return h;
}

TEST_F(WatchTools, AuditionWritesTheSoundAndMeasuresIt) {
  const json r = report(host(), "audio_audition", {{"sound", "Soft-Tap"}});
  EXPECT_EQ(r["sound"], "Soft-Tap");
  EXPECT_EQ(r["add_with"], (json{{"tool", "sfx_generate"}, {"preset", "Soft-Tap"}}));
  EXPECT_EQ(r["envelope_step_us"], 50'000);
  EXPECT_EQ(r["source_start_us"], 0);
  // The length of the preset is not fixed here. It is taken from the report and then used to check
  // the file name, the header and ffprobe's duration against one another.
  const std::int64_t length = r["length_us"];
  ASSERT_GT(length, 0);
  const fs::path wav = r["audio"].get<std::string>();
  // The name holds the sound, the start and the end in microseconds; from 0, the end is the
  // length.
  EXPECT_EQ(wav, previews() / fmt::format("audition-Soft-Tap-0-{}.wav", length));
  const std::string bytes = media_tools::read_bytes(wav);
  const WavHeader h = read_wav_header(bytes);
  EXPECT_EQ(h.riff, "RIFF");
  // The RIFF size leaves out the tag and the size field itself, hence 8 less than the file. The
  // data size further down leaves out the whole 44-byte header.
  EXPECT_EQ(h.riff_size, bytes.size() - 8);
  EXPECT_EQ(h.wave, "WAVE");
  EXPECT_EQ(h.fmt, "fmt ");
  EXPECT_EQ(h.fmt_size, 16u);
  EXPECT_EQ(h.format, 1u);
  EXPECT_EQ(h.channels, 2u);
  EXPECT_EQ(h.rate, 48'000u);
  // Two channels of 16 bits make 4 bytes a frame, and 48000 frames a second make 192000.
  EXPECT_EQ(h.byte_rate, 192'000u);
  EXPECT_EQ(h.align, 4u);
  EXPECT_EQ(h.bits, 16u);
  EXPECT_EQ(h.data, "data");
  EXPECT_EQ(h.data_size, bytes.size() - 44);
  const json info = media_tools::probe(wav);
  const json* audio = media_tools::stream_of(info, "audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->value("codec_name", ""), "pcm_s16le");
  // One frame at 48 kHz lasts 20.8 µs, so the duration may be off by no more than a single frame.
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()) * 1e6,
              static_cast<double>(length), 21.0);
  const auto theirs = FfmpegSounds::meter(wav);
  std::printf("[watch] audition of Soft-Tap: sample peak %s / ffmpeg %.2f dB, %zu onsets\n",
              r["sample_peak_db"].dump().c_str(), theirs.sample_peak, r["onsets_us"].size());
  EXPECT_NEAR(r["sample_peak_db"].get<double>(), theirs.sample_peak, 0.06);
  // A hit at the very start is an onset.
  ASSERT_FALSE(r["onsets_us"].empty());
  EXPECT_LT(r["onsets_us"][0].get<std::int64_t>(), 50'000);

  // Seeds from 0 up count; others are 0 (a fraction is refused as no whole number). Pitch
  // changes a preset's sound.
  const auto wav_of = [&](json args) {
    // Reads the file straight after the call, because a later audition with the same sound and
    // range could write to the same name.
    const json a = report(host(), "audio_audition", std::move(args));
    return media_tools::read_bytes(a["audio"].get<std::string>());
  };
  const std::string plain = wav_of({{"sound", "soft_tap"}});
  // A negative seed must give the very same bytes as no seed at all.
  EXPECT_EQ(wav_of({{"sound", "soft_tap"}, {"seed", -3}}), plain);
  EXPECT_NE(wav_of({{"sound", "soft_tap"}, {"pitch", 2}}), plain);
}

TEST_F(WatchTools, AuditionOfProjectMediaTakesItsPart) {
  const fs::path tone = sound("tone.wav", "sine=f=500:d=35,volume=0.7");
  // Added with its sound flag off. An audio file is auditioned all the same, unlike the silent
  // video among the refusals.
  const MediaRef& media = add_media(tone, MediaKind::audio, false, 35 * kSecond);
  const std::string id = media.id.to_string();
  // Both a media id and a sound are given, and the media id wins. Without a range the 35 s file is
  // cut to the 30 s limit with no note, since nobody asked for more.
  const json whole = report(host(), "audio_audition", {{"media_id", id}, {"sound", "soft_tap"}});
  EXPECT_EQ(whole["sound"], id);
  EXPECT_EQ(whole["length_us"], 30 * kSecond);
  EXPECT_TRUE(whole["note"].is_null());
  EXPECT_TRUE(whole["integrated_lufs"].is_number());
  EXPECT_EQ(whole["add_with"],
            (json{{"tool", "media_add / clip_add_from_media"}, {"source_in", 0}}));

  // The end asked for is held to the file's 35 s and then cut to 30 s after the start, so the note
  // names 32000000 µs.
  const json part =
      report(host(), "audio_audition", {{"media_id", id}, {"start_s", 2}, {"end_s", 40}});
  EXPECT_EQ(part["source_start_us"], 2 * kSecond);
  EXPECT_EQ(part["length_us"], 30 * kSecond);
  EXPECT_EQ(part["note"],
            "Shortened to 30 s from the start (32000000 µs); ask for the next part separately.");
  // The hint for adding the clip follows the start asked for, so the clip placed would begin with
  // the part that was heard.
  EXPECT_EQ(part["add_with"]["source_in"], 2 * kSecond);

  // The samples written are the file's from 0.5 s, as ffmpeg cuts and converts them (it rounds
  // where the writer cuts toward zero, so one step apart at most).
  const json cut =
      report(host(), "audio_audition", {{"media_id", id}, {"start_s", 0.5}, {"end_s", 2}});
  const fs::path wav = cut["audio"].get<std::string>();
  EXPECT_EQ(wav.filename(), "audition-" + id + "-500000-2000000.wav");
  const std::string ours = media_tools::read_bytes(wav).substr(44);
  const std::string theirs =
      media_tools::run({"ffmpeg", "-v", "error", "-ss", "0.5", "-t", "1.5", "-i", tone.native(),
                        "-f", "s16le", "-ac", "2", "-ar", "48000", "-"})
          .out;
  ASSERT_EQ(ours.size(), theirs.size());
  int worst = 0;
  for (std::size_t i = 0; i + 1 < ours.size(); i += 2) {
    // Joins two little-endian bytes and casts to 16 bits to get the sign back; the difference is
    // then taken in `int`, where it can't overflow.
    const int a = std::int16_t(std::uint8_t(ours[i]) | std::uint8_t(ours[i + 1]) << 8);
    const int b = std::int16_t(std::uint8_t(theirs[i]) | std::uint8_t(theirs[i + 1]) << 8);
    worst = std::max(worst, std::abs(a - b));
  }
  std::printf("[watch] audition samples against ffmpeg's: worst %d of 32767\n", worst);
  EXPECT_LE(worst, 1);
}

// A one-channel take cut off at full scale reads as the file holds it, beside ffmpeg's astats
// and ebur128 on the file itself (the engine hears it 3 dB under on each side); a stereo file
// is read as it is.
TEST_F(WatchTools, AuditionGivesPeaksAsTheFileHoldsThem) {
  // ffmpeg's sine source is quiet, at about -18 dB, so 30 dB of gain drives it into full scale and
  // the 16-bit file holds flat tops. With 9 dB it stays well below. The 22050 Hz file has to be
  // resampled before it is measured.
  const struct {
    std::string name;
    std::vector<std::string> args;
  } cases[] = {
      {"clipped-mono.wav",
       {"-f", "lavfi", "-i", "sine=f=300:d=2", "-af", "volume=30dB", "-ac", "1", "-ar", "48000",
        "-c:a", "pcm_s16le"}},
      {"clipped-22k.wav",
       {"-f", "lavfi", "-i", "sine=f=300:d=2", "-af", "volume=30dB", "-ac", "1", "-ar", "22050",
        "-c:a", "pcm_s16le"}},
      {"quiet-stereo.wav",
       {"-f", "lavfi", "-i", "sine=f=300:d=2", "-af", "volume=9dB", "-ac", "2", "-ar", "48000",
        "-c:a", "pcm_s16le"}},
  };
  // Every file is made and added before the host opens the project.
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& c : cases) {
    const fs::path file = ffmpeg(c.name, c.args);
    // The id is taken as text at once, because the entry that `add_media` refers to may move when
    // the next file is added.
    files.emplace_back(file, add_media(file, MediaKind::audio, true, 2 * kSecond).id.to_string());
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& c = cases[i];
    const auto& [file, id] = files[i];
    const json r = report(host(), "audio_audition", {{"media_id", id}});
    const auto theirs = FfmpegSounds::meter(file);
    std::printf(
        "[watch] audition of %s: sample peak %s (ffmpeg %.2f), true peak %s (ffmpeg "
        "%.2f)\n",
        c.name.c_str(), r["sample_peak_db"].dump().c_str(), theirs.sample_peak,
        r["true_peak_db"].dump().c_str(), theirs.true_peak);
    // Heard at 48 kHz, a file of another rate has its samples between the file's own: its sample
    // peak lies between the file's sample peak and its true peak.
    EXPECT_GE(r["sample_peak_db"].get<double>(), theirs.sample_peak - 0.15) << c.name;
    // The lower limit is the file's own sample peak and the upper one its true peak, so one pair
    // of checks serves files with and without resampling.
    EXPECT_LE(r["sample_peak_db"].get<double>(), theirs.true_peak + 0.15) << c.name;
    EXPECT_NEAR(r["true_peak_db"].get<double>(), theirs.true_peak, 0.3) << c.name;
    EXPECT_NEAR(r["integrated_lufs"].get<double>(), theirs.integrated, 0.3) << c.name;
  }
}

TEST_F(WatchTools, AuditionOfBuiltInMusicSaysMusicAddAddsIt) {
  // Takes the first built-in item whose kind is "track" instead of naming an id, so the test holds
  // when the collection changes.
  const auto rows = qm_engine::assets::builtin_sounds();
  const auto track =
      std::ranges::find(rows, std::string("track"), &qm_engine::assets::MusicItem::kind);
  ASSERT_NE(track, rows.end());
  // One second is enough, as the point is the hint: built-in music is added by its id through
  // `music_add`, where a preset names `sfx_generate`.
  const json r = report(host(), "audio_audition", {{"sound", track->id}, {"end_s", 1}});
  EXPECT_EQ(r["add_with"], (json{{"tool", "music_add"}, {"id", track->id}}));
}

TEST_F(WatchTools, AuditionRefusals) {
  const fs::path silent_video = video("silent.mp4", 1);
  const std::string video_id =
      add_media(silent_video, MediaKind::video, false, kSecond, std::pair{320, 180}).id.to_string();
  const std::string missing = MediaId::random().to_string();
  // The unknown media id is a fresh random one that was never added, and the video exists but has
  // no audio stream. An empty text marks the row that is compared by its opening alone.
  const struct {
    json args;
    std::string text;
  } cases[] = {
      {json::object(), "give `sound` (a preset, synth voice, fx-… or music id) or `media_id`"},
      {{{"sound", 5}}, "audio_audition: sound: invalid type: integer `5`, expected a string"},
      {{{"sound", "fx-nothing"}}, "unknown sound fx-nothing: sfx_list and music_list have the ids"},
      {{{"media_id", missing}}, "media " + missing + " not found: see media_overview for ids"},
      {{{"media_id", video_id}}, "That file has no sound."},
      {{{"sound", "soft_tap"}, {"start_s", 50}}, ""},
  };
  for (const auto& c : cases) {
    const std::string text = error(host(), "audio_audition", c.args);
    // The rest of this message holds the length of the preset, which is not fixed here, so the
    // start of the text is all that is checked.
    if (c.text.empty()) {
      EXPECT_TRUE(text.starts_with("The range is empty: start 50000000 µs")) << text;
    } else {
      EXPECT_EQ(text, c.text) << c.args.dump();
    }
  }
}

// What ffprobe reads in a preview file.
struct Probed {
  // The defaults stand for "not found", so a file that ffprobe can't read fails the checks on size
  // and frames.
  std::string codec;
  int width = 0, height = 0;
  long frames = 0;
  double duration = 0;
  bool sound = false;
};
Probed probe_preview(const fs::path& file) {
  Probed p;
  // `-count_frames` makes ffprobe decode the whole stream, so `nb_read_frames` tells how many
  // pictures really come out, not what the container claims.
  const auto r = media_tools::run({"ffprobe", "-v", "error", "-count_frames", "-print_format",
                                   "json", "-show_streams", "-show_format", file.native()});
  // Empty output is read as an empty object, so a file that can't be probed gives the defaults
  // instead of a parse exception.
  const json info = json::parse(r.out.empty() ? "{}" : r.out);
  if (const json* v = media_tools::stream_of(info, "video")) {
    p.codec = v->value("codec_name", "");
    p.width = v->value("width", 0);
    p.height = v->value("height", 0);
    p.frames = std::stol(v->value("nb_read_frames", "0"));
  }
  p.sound = media_tools::stream_of(info, "audio") != nullptr;
  if (info.contains("format")) p.duration = std::stod(info["format"].value("duration", "0"));
  return p;
}

// The picture block's JPEG as ffprobe sizes it.
std::pair<int, int> sheet_size(const json& result, const fs::path& scratch) {
  // The picture is the first block of a reply. It is decoded with `base64 -d` and sized with
  // ffprobe, so none of the code under test has a part in the check; an unreadable picture gives 0
  // x 0.
  const json& block = result["content"][0];
  EXPECT_EQ(block["type"], "image");
  EXPECT_EQ(block["mimeType"], "image/jpeg");
  const fs::path b64 = scratch / "sheet.b64", jpg = scratch / "sheet.jpg";
  media_tools::write_bytes(b64, block["data"].get<std::string>());
  media_tools::write_bytes(jpg, media_tools::run({"base64", "-d", b64.native()}).out);
  const json info = media_tools::probe(jpg);
  const json* v = media_tools::stream_of(info, "video");
  if (!v) return {0, 0};
  return {v->value("width", 0), v->value("height", 0)};
}

TEST_F(WatchTools, RangePreviewRendersTheCutAndReportsItsSound) {
  const fs::path source = video("source.mp4", 3);
  // The sound begins with 0.7 s of silence, so the clip starts at 0 while its hit is heard at 0.7
  // s. Sync must follow the sound and not the clip's start.
  const fs::path hit = sound("late-hit.wav",
                             "anullsrc=cl=stereo:r=48000:d=0.7[s];sine=f=800:d=0.5,aformat=channel_"
                             "layouts=stereo[t];[s][t]concat=n=2:v=0:a=1");
  const MediaRef picture =
      add_media(source, MediaKind::video, false, 3 * kSecond, std::pair{320, 180});
  const MediaRef effect = add_media(hit, MediaKind::audio, true, 1'200'000);
  const std::string first = place(picture, TrackKind::Screen, 0, kSecond).id.to_string();
  // The second clip continues at 2 s of the source, so the picture jumps at the cut and a preview
  // that ignored `source_in` would show the wrong frames.
  const std::string second =
      place(picture, TrackKind::Screen, kSecond, kSecond, 2 * kSecond).id.to_string();
  const std::string whoosh = place(effect, TrackKind::SoundEffects, 0, 1'200'000).id.to_string();
  Clip grouped = clip_at(0, 2 * kSecond, TrackKind::Group);
  project_.timeline.clips.push_back(grouped);

  const json result = call(host(), "preview_range");
  ASSERT_FALSE(is_error(result)) << result.dump().substr(0, 2000);
  // The sheet comes first and the JSON report second.
  ASSERT_EQ(result["content"].size(), 2u);
  const json r = json::parse(result["content"][1]["text"].get<std::string>());
  EXPECT_EQ(r["start_us"], 0);
  EXPECT_EQ(r["end_us"], 2 * kSecond);
  EXPECT_EQ(r["duration_us"], 2 * kSecond);
  EXPECT_EQ(r["size"], json::array({854, 480}));
  EXPECT_EQ(r["fps"], 24);
  EXPECT_TRUE(r["note"].is_null());
  EXPECT_TRUE(r["render_ms"].is_number_integer());
  const fs::path file = r["video"].get<std::string>();
  EXPECT_EQ(file, previews() / "range-0-2000000.mp4");

  ASSERT_EQ(r["cuts"].size(), 1u);
  EXPECT_EQ(r["cuts"][0]["at_us"], kSecond);
  EXPECT_EQ(r["cuts"][0]["out"], json::array({first}));
  EXPECT_EQ(r["cuts"][0]["in"], json::array({second}));
  // Start, then track order (screen before sound effects); the group clip is left out.
  std::vector<std::string> listed;
  for (const json& c : r["clips"]) listed.push_back(c["id"]);
  EXPECT_EQ(listed, (std::vector<std::string>{first, whoosh, second}));
  EXPECT_EQ(r["clips"][2]["source_in_us"], 2 * kSecond);
  EXPECT_EQ(r["clips"][1]["track"], "sound_effects");
  // Clips on the screen track are not listed as sounds, so the effect is the single entry.
  EXPECT_EQ(r["sound_starts"].size(), 1u);
  EXPECT_EQ(r["sound_starts"][0]["id"], whoosh);
  // The hit lands 300 ms before the cut.
  ASSERT_EQ(r["sync"].size(), 1u);
  EXPECT_EQ(r["sync"][0]["cut_us"], kSecond);
  EXPECT_NEAR(r["sync"][0]["nearest_onset_us"].get<double>(), 700'000, 10'000);
  EXPECT_NEAR(r["sync"][0]["offset_ms"].get<double>(), -300, 10);
  EXPECT_TRUE(r["audio"].is_object());

  // Ten frames (eight spread and two at the cut) of 320 x 180 in four columns.
  EXPECT_EQ(sheet_size(result, dir_.path()), (std::pair{1300, 556}));
  // Four columns of 320 with five gaps of 4 make 1300 across. Ten tiles need three rows: 3 × 180 +
  // 4 × 4 = 556. The renderer was asked for exactly these ten pictures, so the video itself was
  // not drawn through the host.
  EXPECT_EQ(frames_rendered_, 10);

  const Probed p = probe_preview(file);
  std::printf("[watch] range preview: %s %dx%d, %ld frames, %.3f s, sound %d\n", p.codec.c_str(),
              p.width, p.height, p.frames, p.duration, p.sound);
  EXPECT_FALSE(p.codec.empty());
  EXPECT_EQ(p.width, 854);
  EXPECT_EQ(p.height, 480);
  // 2 s at 24 frames a second.
  EXPECT_EQ(p.frames, 48);
  EXPECT_NEAR(p.duration, 2.0, 0.05);
  EXPECT_TRUE(p.sound);

  // The preview shows the source's moments: 0.5 s of the first clip, 2.5 s of the second.
  for (const auto& [preview_frame, source_frame] : {std::pair{12, 12}, std::pair{36, 60}}) {
    // Preview frame 12 is 0.5 s into the first clip and so source frame 12. Frame 36 is 0.5 s into
    // the second clip, which starts at 2 s of the source: 2.5 × 24 = 60.
    const std::string shown = luma_of(file, preview_frame, 854, 480);
    const double right = psnr(shown, luma_of(source, source_frame, 854, 480));
    // The pattern moves, so a frame 3 places off must match clearly worse. This tells the right
    // moment from a merely similar picture, which the fixed limit of 28 dB could not.
    const double next = psnr(shown, luma_of(source, source_frame + 3, 854, 480));
    std::printf(
        "[watch] preview frame %d against source frame %d: %.2f dB (3 frames off: %.2f dB)\n",
        preview_frame, source_frame, right, next);
    EXPECT_GT(right, 28.0);
    EXPECT_GT(right, next + 3.0);
  }

  // The same range again is one file, rendered anew.
  const auto before = fs::last_write_time(file);
  // Leaves enough time for the second write to get a later modification time than the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(is_error(
      call(host(), "preview_range", {{"start_us", 0}, {"end_us", 2 * kSecond}, {"frames", 4}})));
  EXPECT_GT(fs::last_write_time(file), before);
  // The number of sheet frames is not part of the file name, so the second call replaced the file
  // instead of adding one.
  EXPECT_EQ(media_tools::folder_names(previews()).size(), 1u);
}

TEST_F(WatchTools, RangePreviewRefusals) {
  EXPECT_EQ(error(host(), "preview_range"), "The timeline is empty: nothing to preview.");
  host_.reset();
  project_.timeline.clips.push_back(clip_at(0, 2 * kSecond, TrackKind::Titles));
  // The start equals the timeline's end. As the end is not part of a range nothing is left, and
  // the next check shows that no file was begun.
  EXPECT_EQ(error(host(), "preview_range", {{"start_us", 2 * kSecond}}),
            "The range is empty: start 2000000 µs, end 2000000 µs (the timeline is 2.00 s). Times "
            "ending in _us are µs; _s are seconds.");
  EXPECT_FALSE(fs::exists(previews() / "range-2000000-2000000.mp4"));
  // A host that can't draw the third frame fails the call, though the video was made.
  fail_frame_ = 3;
  // The refused calls above drew nothing, so the counter is still 0 and the third picture of this
  // sheet is the one that fails.
  EXPECT_EQ(error(host(), "preview_range", {{"end_s", 0.5}, {"frames", 4}}), "no frame here");
  // The video is written before the sheet is drawn, and it stays in the folder when the sheet
  // fails.
  EXPECT_TRUE(fs::exists(previews() / "range-0-500000.mp4"));
}

TEST_F(WatchTools, SourcePreviewFramesComeFromTheFile) {
  const fs::path source = video("take.mp4", 3);
  const std::string id =
      add_media(source, MediaKind::video, false, 3 * kSecond, std::pair{320, 180}).id.to_string();
  const json result = call(host(), "media_preview",
                           {{"media_id", id}, {"start_s", 0.5}, {"end_s", 1.5}, {"frames", 4}});
  ASSERT_FALSE(is_error(result)) << result.dump().substr(0, 2000);
  const json r = json::parse(result["content"].back()["text"].get<std::string>());
  EXPECT_EQ(r["media_id"], id);
  EXPECT_EQ(r["source_start_us"], 500'000);
  EXPECT_EQ(r["source_end_us"], 1'500'000);
  // What is needed to place the part that was shown: its start in the file and its length, not its
  // end.
  EXPECT_EQ(r["place_with"], (json{{"source_in", 500'000}, {"duration", kSecond}}));
  EXPECT_EQ(r["size"], json::array({854, 480}));
  EXPECT_TRUE(r["audio"].is_null());
  std::vector<std::int64_t> at;
  for (const json& f : r["frames"]) at.push_back(f["at_us"]);
  // The part is 1 s long and its last picture lies 1 µs before the end, so the steps are 999999 /
  // 3 = 333333 µs.
  EXPECT_EQ(at, (std::vector<std::int64_t>{500'000, 833'333, 1'166'666, 1'499'999}));
  // The first picture has none before it to compare with and so has no motion; the pattern moves,
  // so the second has some.
  EXPECT_EQ(r["frames"][0]["motion"], 0.0);
  EXPECT_GT(r["frames"][1]["motion"].get<double>(), 0.0);
  // Four tiles fill one row: 180 + 2 × 4 = 188 high.
  EXPECT_EQ(sheet_size(result, dir_.path()), (std::pair{1300, 188}));

  const fs::path file = r["video"].get<std::string>();
  EXPECT_EQ(file, previews() / ("media-" + id + "-500000-1500000.mp4"));
  const Probed p = probe_preview(file);
  EXPECT_EQ(p.width, 854);
  EXPECT_EQ(p.height, 480);
  EXPECT_EQ(p.frames, 24);
  // The preview's first frame is the file at 0.5 s.
  const std::string shown = luma_of(file, 0, 854, 480);
  // 0.5 s is source frame 12. It must match clearly better than frame 15, so a preview that
  // started at a later moment would fail.
  EXPECT_GT(psnr(shown, luma_of(source, 12, 854, 480)),
            psnr(shown, luma_of(source, 15, 854, 480)) + 3.0);

  // The sheet's frames are the file's own, as ffmpeg decodes them.
  const std::vector<std::int64_t> times = {500'000, 833'333, 1'166'666, 1'499'999};
  // Width 320 is the file's own, so nothing is scaled and the limit can be much stricter than for
  // the encoded preview.
  const auto frames = inspect::frames_at(source.native(), times, 320);
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The times were cut down to whole microseconds and fall just short of a frame: 833333 × 24 /
    // 1e6 is 19.99999. Rounding gives frame 20, where cutting would give 19.
    const int n = static_cast<int>(std::llround(static_cast<double>(times[i]) * 24 / 1e6));
    const auto luma = frames[i].second.luma();
    const double db = psnr(std::string(luma.begin(), luma.end()), luma_of(source, n, 320, 180));
    std::printf("[watch] source frame at %lld us against ffmpeg's frame %d: %.2f dB\n",
                static_cast<long long>(times[i]), n, db);
    EXPECT_GT(db, 45.0);
  }
}

TEST_F(WatchTools, SourcePreviewOfSoundPicturesAndTallVideo) {
  const fs::path music = sound("bed.wav", gapped(0.45));
  const std::string music_id = add_media(music, MediaKind::audio, true, 2'450'000).id.to_string();
  // No end is given, so the part runs to the end of the file at 2.45 s.
  const json heard = call(host(), "media_preview", {{"media_id", music_id}, {"start_s", 0.5}});
  ASSERT_FALSE(is_error(heard)) << heard.dump().substr(0, 2000);
  // Sound has no pictures, so the reply is the report alone, without a sheet. The preview is still
  // a video of the usual wide size.
  ASSERT_EQ(heard["content"].size(), 1u);
  const json m = json::parse(heard["content"][0]["text"].get<std::string>());
  EXPECT_EQ(m["frames"], json::array());
  EXPECT_EQ(m["size"], json::array({854, 480}));
  EXPECT_EQ(m["source_end_us"], 2'450'000);
  // Onsets in source time: the part opens inside the first tone (an onset at its start, as the
  // preview plays it from silence) and the second tone starts at 1.45 s of the file.
  EXPECT_EQ(m["audio"]["onsets_us"], json::array({500'000, 1'450'000}));
  // The first tone ends at 1 s and the second starts at 1.45 s. The part itself begins at 0.5 s,
  // so these values show that its start was added back.
  EXPECT_EQ(m["audio"]["silences_us"], json::array({json::array({1'000'000, 1'450'000})}));
  EXPECT_TRUE(probe_preview(m["video"].get<std::string>()).sound);

  const fs::path still =
      ffmpeg("still.png", {"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1"});
  const std::string still_id =
      add_media(still, MediaKind::image, false, std::nullopt, std::pair{64, 48}).id.to_string();
  // The host was opened before the still was added, so it has to be opened again to find it. The
  // tall video further down needs the same.
  host_.reset();
  // A still has no length of its own; the end asked for sets how long it is shown, here half a
  // second, which makes 12 frames.
  const json shown = report(host(), "media_preview", {{"media_id", still_id}, {"end_s", 0.5}});
  EXPECT_EQ(shown["place_with"], (json{{"source_in", 0}, {"duration", 500'000}}));
  // 64 x 48 is 4:3, so the shorter side becomes 480 and the other 640. The preview takes the shape
  // of the medium and not of the project.
  EXPECT_EQ(shown["size"], json::array({640, 480}));
  EXPECT_EQ(shown["frames"].size(), 10u);
  EXPECT_EQ(probe_preview(shown["video"].get<std::string>()).frames, 12);

  const fs::path tall =
      ffmpeg("tall.mp4", {"-f", "lavfi", "-i", "testsrc2=size=108x192:rate=24:d=1", "-c:v",
                          "libx264", "-pix_fmt", "yuv420p"});
  // The recorded size is ten times the file's real one, but both are 9:16, so the preview is 480 x
  // 854 either way.
  const std::string tall_id =
      add_media(tall, MediaKind::video, false, kSecond, std::pair{1080, 1920}).id.to_string();
  host_.reset();
  const json upright =
      report(host(), "media_preview", {{"media_id", tall_id}, {"end_s", 0.25}, {"frames", 2}});
  EXPECT_EQ(upright["size"], json::array({480, 854}));
  // Two pictures were asked for; the least a sheet holds is four.
  EXPECT_EQ(upright["frames"].size(), 4u);
}

TEST_F(WatchTools, SourcePreviewRefusals) {
  // The entry points at a path where no file was ever written. The id is copied at once, before
  // anything else can touch the list.
  MediaRef& gone = add_media(dir_.path() / "gone.mp4", MediaKind::video, false, kSecond);
  const std::string gone_id = gone.id.to_string();
  const std::string missing = MediaId::random().to_string();
  // The rows also show the order of the checks: with the same missing file, a start beyond its 1 s
  // is refused for the range before the file is looked for.
  const struct {
    json args;
    std::string text;
  } cases[] = {
      {json::object(), "media_id is required"},
      {{{"media_id", 5}}, "media_preview: media_id: invalid type: integer `5`, expected a string"},
      {{{"media_id", missing}}, "media " + missing + " not found: see media_overview for ids"},
      {{{"media_id", gone_id}},
       "The file for media " + gone_id + " is missing (" + (dir_.path() / "gone.mp4").native() +
           "): relink it with media_relink."},
      {{{"media_id", gone_id}, {"start_s", 2}},
       "The range is empty: start 2000000 µs, end 1000000 µs (the timeline is 1.00 s). Times "
       "ending in _us are µs; _s are seconds."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error(host(), "media_preview", c.args), c.text) << c.args.dump();
  // A refused call leaves nothing behind: the folder either was never made or is empty.
  EXPECT_FALSE(fs::exists(previews()) && !media_tools::folder_names(previews()).empty());
}

TEST_F(WatchTools, RangePreviewSheetTakesFourToSixteenFrames) {
  const fs::path source = video("plain.mp4", 1);
  // A single clip that fills the timeline has no cut inside it, so no pictures are added around
  // cuts and the count drawn is the count settled on.
  place(add_media(source, MediaKind::video, false, kSecond, std::pair{320, 180}), TrackKind::Screen,
        0, kSecond);
  // Too few is raised to 4 and too many lowered to 16, but a negative number is treated as not
  // given and gets the default of 10.
  const struct {
    json frames;
    int drawn;
  } cases[] = {{2, 4}, {99, 16}, {-3, 10}, {6, 6}};
  for (const auto& c : cases) {
    // Set back for each row, since the counter would otherwise add up over the calls.
    frames_rendered_ = 0;
    const json result = call(host(), "preview_range", {{"frames", c.frames}});
    ASSERT_FALSE(is_error(result)) << result.dump().substr(0, 500);
    EXPECT_EQ(frames_rendered_, c.drawn) << c.frames.dump();
  }
}

}  // namespace tools_watch_test
