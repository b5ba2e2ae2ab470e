// Marker edits, the media record edits and closing the gaps of a lane: marker_modify,
// marker_delete, media_relink, media_remove, media_set_beats, media_set_faces, media_set_matte,
// media_update_metadata and timeline_remove_gaps, called through CommandCall.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/marker/marker_modify.hpp"
#include "qm/core/commands/media/media_relink.hpp"
#include "qm/core/commands/media/media_remove.hpp"
#include "qm/core/commands/media/media_set_beats.hpp"
#include "qm/core/commands/media/media_set_faces.hpp"
#include "qm/core/commands/media/media_set_matte.hpp"
#include "qm/core/commands/media/media_update_metadata.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/commands/timeline/remove_gaps.hpp"
#include "qm/core/model/zoom.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_marker_media_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using model::marker::Marker;
using model::marker::MarkerKind;
using qm_core::MarkerId;
using qm_core::commands::CommandCall;
using qm_core::commands::marker::marker_delete::MarkerDelete;
using qm_core::commands::marker::marker_modify::MarkerModify;
using qm_core::commands::media::media_relink::MediaRelink;
using qm_core::commands::media::media_remove::MediaRemove;
using qm_core::commands::media::media_set_beats::MediaSetBeats;
using qm_core::commands::media::media_set_faces::MediaSetFaces;
using qm_core::commands::media::media_set_faces::StillFile;
using qm_core::commands::media::media_set_matte::MediaSetMatte;
using qm_core::commands::media::media_update_metadata::MediaUpdateMetadata;
using qm_core::commands::timeline::remove_gaps::TimelineRemoveGaps;
using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Wraps the arguments in a CommandCall, so these tests go through the same entry as calls read
// from JSON and not straight to the command's own type.
template <class Args>
Result apply(const Project& p, Args args) {
  return CommandCall(std::move(args)).apply(p);
}

// A call that can't be read is recorded as a failure with its message, and a default result is
// returned so that the calling test can go on. An ASSERT would not compile in a function that
// returns a value.
Result apply_json(const Project& p, const std::string& text) {
  auto call = CommandCall::from_value(nlohmann::json::parse(text));
  EXPECT_TRUE(call) << (call ? "" : call.error().message);
  return call ? call->apply(p) : Result{};
}

MarkerId mkid(int n) { return id_of<MarkerId>(n); }

// ---- markers ----

Marker marker(int n, double at, std::string title, std::optional<std::string> color = {}) {
  // The range ends one second after the start: 3 for a marker at 2. Moving the marker can then be
  // told apart from moving its range.
  Marker m;
  m.id = mkid(n);
  m.kind = MarkerKind::note;
  m.time = secs(at);
  m.range_end = secs(at + 1);
  m.title = std::move(title);
  m.color = std::move(color);
  return m;
}

// Marker 1 has a colour to change or clear and marker 2 has none. Tests read them by position,
// marker 1 at index 0 and marker 2 at index 1.
Project marked() {
  Project p = project({});
  p.timeline.markers = {marker(1, 2, "Intro", "#112233"), marker(2, 5, "Outro")};
  return p;
}

TEST(MarkerModify, ChangesWhatIsGivenAndChecksTimeBeforeColour) {
  struct Case {
    const char* name;
    MarkerModify args;
    std::string refusal;  // empty: accepted
    // Read only for accepted rows; refused rows put the unchanged marker here as filler.
    Marker after;
  };
  const Marker m = marker(1, 2, "Intro", "#112233");
  // Builds the expected marker from a copy of the original, so a row states only what should
  // differ and the comparison covers every other field.
  auto with = [&](auto fn) {
    Marker x = m;
    fn(x);
    return x;
  };
  const MarkerId id = mkid(1);
  const std::string bad_color = "a marker's color is #RRGGBB, like #FFB020";
  // The colour is an optional inside an optional: left out keeps it, an empty inner value clears
  // it, a text sets it. "FFB0200" has the full seven characters, so it fails for the missing hash
  // and not for its length. Time{-1} is one microsecond before zero, the nearest time that is
  // refused.
  const std::vector<Case> cases = {
      {"nothing given", {.marker_id = id}, "", m},
      {"lower-case colour stored upper",
       {.marker_id = id, .color = std::optional<std::string>("#a1b2c3")},
       "",
       with([](Marker& x) { x.color = "#A1B2C3"; })},
      {"colour trimmed",
       {.marker_id = id, .color = std::optional<std::string>(" #FFB020\t")},
       "",
       with([](Marker& x) { x.color = "#FFB020"; })},
      {"null colour: neutral",
       {.marker_id = id, .color = std::optional<std::string>()},
       "",
       with([](Marker& x) { x.color.reset(); })},
      {"three digits",
       {.marker_id = id, .color = std::optional<std::string>("#FFF")},
       bad_color,
       m},
      {"alpha pair",
       {.marker_id = id, .color = std::optional<std::string>("#FFB020AA")},
       bad_color,
       m},
      {"no hash", {.marker_id = id, .color = std::optional<std::string>("FFB0200")}, bad_color, m},
      {"not hex", {.marker_id = id, .color = std::optional<std::string>("#FFB02G")}, bad_color, m},
      {"time 0", {.marker_id = id, .time = Time{}}, "", with([](Marker& x) { x.time = Time{}; })},
      {"time before 0", {.marker_id = id, .time = Time{-1}}, "markers can't sit before 0:00", m},
      {"time checked first",
       {.marker_id = id, .time = Time{-1}, .color = std::optional<std::string>("bad")},
       "markers can't sit before 0:00",
       m},
      {"title trimmed, range end kept",
       {.marker_id = id, .title = "  Start here ", .time = secs(9), .kind = MarkerKind::todo},
       "",
       with([](Marker& x) {
         x.title = "Start here";
         // The marker moves from 2 to 9 while its range end stays at 3: the command changes only
         // the fields it is given and doesn't shift the range along.
         x.time = secs(9);
         x.kind = MarkerKind::todo;
       })},
      {"empty title", {.marker_id = id, .title = "   "}, "", with([](Marker& x) { x.title = ""; })},
  };
  const Project p = marked();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = apply(p, c.args);
    EXPECT_EQ(refusal(r), c.refusal);
    // A refused row is finished once its text matched. The test on r also keeps a row that was
    // refused unexpectedly from being read below.
    if (!r || !c.refusal.empty()) continue;
    // One entry even when nothing was given; its two sides are then equal. The media commands
    // below answer the same situation with an empty list.
    ASSERT_EQ(r->size(), 1u);
    const auto* e = std::get_if<ch::MarkerChanged>(&r->front());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->before, m);
    EXPECT_EQ(e->after, c.after);
  }
  EXPECT_EQ(apply(p, MarkerModify{.marker_id = mkid(9)}).error(),
            CoreError::not_found("marker", mkid(9)));
}

TEST(MarkerModify, JsonColourHasThreeStates) {
  const Project p = marked();
  // Leaves both the args object and the call object open. The lambda appends the colour field, if
  // there is one, and then the two closing braces.
  const std::string head =
      R"({"command":"marker_modify","args":{"marker_id":")" + mkid(1).to_string() + "\"";
  const auto color_after = [&](const std::string& rest) -> std::optional<std::string> {
    const Result r = apply_json(p, head + rest + "}}");
    EXPECT_TRUE(r && r->size() == 1) << refusal(r);
    // "?" matches none of the three expected colours. Returning no value here would let a failed
    // call pass as a cleared colour.
    if (!r || r->empty()) return "?";
    return std::get<ch::MarkerChanged>(r->front()).after.color;
  };
  // Without the field the marker keeps the colour it was built with, which sets "left out" apart
  // from the null on the next line.
  EXPECT_EQ(color_after(""), "#112233");
  EXPECT_EQ(color_after(R"(,"color":null)"), std::nullopt);
  EXPECT_EQ(color_after(R"(,"color":"#00ff7f")"), "#00FF7F");
}

TEST(MarkerDelete, RemovesEachListedMarkerOrNothing) {
  const Project p = marked();
  // An empty list is refused here, while media_remove accepts one and does nothing.
  EXPECT_EQ(refusal(apply(p, MarkerDelete{})), "marker_ids must list at least one item");
  // Marker 1 exists, yet one unknown id refuses the whole call, so no marker is removed halfway.
  EXPECT_EQ(apply(p, MarkerDelete{{mkid(1), mkid(7)}}).error(),
            CoreError::not_found("marker", mkid(7)));

  const Result both = apply(p, MarkerDelete{{mkid(2), mkid(1)}});
  ASSERT_TRUE(both) << refusal(both);
  ASSERT_EQ(both->size(), 2u);
  // The entries follow the order of the request and not of the timeline: marker 2 was asked for
  // first and is stored at index 1.
  EXPECT_EQ(std::get<ch::MarkerRemoved>((*both)[0]).marker, p.timeline.markers[1]);
  EXPECT_EQ(std::get<ch::MarkerRemoved>((*both)[1]).marker, p.timeline.markers[0]);
  EXPECT_TRUE(applied(p, *both).timeline.markers.empty());

  // Listed twice: removed once, so undo gives back one marker.
  const Result twice = apply(p, MarkerDelete{{mkid(1), mkid(1)}});
  ASSERT_TRUE(twice) << refusal(twice);
  EXPECT_EQ(twice->size(), 1u);
  // The same double listing through a document, where the change is really applied: only marker 2
  // may be left.
  qm_core::edit::Document doc(p);
  ASSERT_TRUE(doc.apply(CommandCall(MarkerDelete{{mkid(1), mkid(1)}})));
  ASSERT_EQ(doc.project().timeline.markers.size(), 1u);
  EXPECT_EQ(doc.project().timeline.markers[0].id, mkid(2));
}

TEST(MarkerKind, SchemaIsOneOfThreeDescribedConstants) {
  const nlohmann::json schema = qm_core::rec::root_schema<MarkerModify>();
  // The schema is const, and operator[] on a const json with a missing key is undefined behaviour,
  // so both keys have to be confirmed before the lookup.
  ASSERT_TRUE(schema.contains("$defs") && schema["$defs"].contains("MarkerKind")) << schema.dump();
  const nlohmann::json& kind = schema["$defs"]["MarkerKind"];
  EXPECT_EQ(kind["description"], "What a marker means. Chapters become MP4 chapters on export.");
  using nlohmann::json;
  // The arrays are spelled out because nlohmann would turn a braced list of string pairs into an
  // object, which would lose the order compared below.
  const json want = json::array({json::array({"chapter", "Chapter start (exported as a chapter)."}),
                                 json::array({"note", "A note for yourself."}),
                                 json::array({"todo", "Something still to do."})});
  // Has to stop the test when the counts differ, since the loop reads both lists by the same
  // index.
  ASSERT_EQ(kind["oneOf"].size(), want.size()) << kind.dump();
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(kind["oneOf"][i]["const"], want[i][0]);
    EXPECT_EQ(kind["oneOf"][i]["description"], want[i][1]);
  }
}

// ---- media records ----

MediaRef video(int n) {
  // A complete record with an absolute path, a landscape size of 1920 by 1080 and sound, so that a
  // later test can turn, replace or switch off each of them and see a difference.
  MediaRef m = media(n, MediaKind::video, 60);
  m.path = "/videos/take" + std::to_string(n) + ".mp4";
  m.width = 1920;
  m.height = 1080;
  m.has_audio = true;
  return m;
}

// Medium 1 is used by a clip; media 2 and 3 are free. Most tests below edit medium 2, which is
// p.media[1].
Project media_kept() {
  return project({with_media(clip(1, TrackKind::Screen, 0, 5), 1)}, {video(1), video(2), video(3)});
}

// The media-changed entry of a one-entry list.
MediaRef changed_media(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  // The checks above only record a failure, so this return prevents reading front() of a refusal
  // or of an empty list.
  if (!r || r->size() != 1) return {};
  const auto* e = std::get_if<ch::MediaChanged>(&r->front());
  EXPECT_NE(e, nullptr);
  return e ? e->after : MediaRef{};
}

TEST(MediaRelink, TrimsThePathAndChecksItBeforeTheLookup) {
  const Project p = media_kept();
  // Spaces in front and the newline at the end are cut before the path is stored.
  EXPECT_EQ(changed_media(apply(p, MediaRelink{mid(2), "  /new/place.mp4\n"})).path,
            "/new/place.mp4");
  // The path is trimmed before it is compared with the present one, so the same path with spaces
  // around it counts as no change.
  const Result same = apply(p, MediaRelink{mid(2), " /videos/take2.mp4 "});
  ASSERT_TRUE(same) << refusal(same);
  EXPECT_TRUE(same->empty());
  // Medium 9 doesn't exist, so getting the path refusal shows that the path is checked before the
  // medium is looked up. A relative path is refused just like a blank one.
  for (const char* bad : {"take.mp4", "", "   ", "./take.mp4"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(refusal(apply(p, MediaRelink{mid(9), bad})), "the new file needs a full path");
  }
  EXPECT_EQ(apply(p, MediaRelink{mid(9), "/x.mp4"}).error(), CoreError::not_found("media", mid(9)));
}

TEST(MediaUpdateMetadata, RotationTurnsTheSizeAndGivenValuesWin) {
  struct Case {
    const char* name;
    std::uint16_t had_rotation;
    MediaUpdateMetadata args;
    std::string refusal;
    std::uint16_t rotation;
    std::optional<std::uint32_t> width, height;
  };
  // The stored size is 1920 by 1080 in each row, whatever the old rotation. Width and height swap
  // when old and new rotation differ by an odd number of quarter turns: 0 to 90 and 270 to 0 swap,
  // 90 to 270 doesn't. The new value is first brought below 360, so 450 counts as 90, but a
  // refusal quotes the number as given: 65535, not the 15 left over.
  const std::vector<Case> cases = {
      {"quarter turn swaps", 0, {.rotation = 90}, "", 90, 1080, 1920},
      {"given width wins over the swap", 0, {.rotation = 90, .width = 720}, "", 90, 720, 1920},
      {"half turn keeps the size", 90, {.rotation = 270}, "", 270, 1920, 1080},
      {"back upright swaps", 270, {.rotation = 0}, "", 0, 1080, 1920},
      {"360 is 0", 0, {.rotation = 360}, "", 0, 1920, 1080},
      {"450 is 90", 0, {.rotation = 450}, "", 90, 1080, 1920},
      {"same rotation", 180, {.rotation = 180}, "", 180, 1920, 1080},
      {"not a multiple of 90",
       0,
       {.rotation = 45},
       "rotation must be 0, 90, 180 or 270, not 45",
       0,
       {},
       {}},
      {"largest 16-bit value",
       0,
       {.rotation = 65535},
       "rotation must be 0, 90, 180 or 270, not 65535",
       0,
       {},
       {}},
      {"zero width", 0, {.width = 0}, "width must be more than 0", 0, {}, {}},
      {"zero height", 0, {.height = 0}, "height must be more than 0", 0, {}, {}},
      {"zero duration", 0, {.duration = Time{}}, "duration must be more than 0", 0, {}, {}},
      {"negative duration",
       0,
       {.duration = Time{std::numeric_limits<std::int64_t>::min()}},
       "duration must be more than 0",
       0,
       {},
       {}},
      {"rotation checked first",
       0,
       {.rotation = 1, .duration = Time{}},
       "rotation must be 0, 90, 180 or 270, not 1",
       0,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = media_kept();
    // The project is new for each row, so this sets the old rotation for one row only.
    p.media[1].rotation = c.had_rotation;
    MediaUpdateMetadata args = c.args;
    // The id is filled in here, which lets the rows above list only the fields they are about.
    args.media_id = mid(2);
    const Result r = apply(p, args);
    EXPECT_EQ(refusal(r), c.refusal);
    if (!c.refusal.empty()) continue;
    // Picks out the rows where nothing changes, such as 360 on an upright video: rotation and
    // width both equal what is stored. These must give an empty list, which changed_media would
    // report as a failure.
    if (c.rotation == c.had_rotation && c.width == p.media[1].width) {
      ASSERT_TRUE(r);
      EXPECT_TRUE(r->empty());
      continue;
    }
    const MediaRef m = changed_media(r);
    EXPECT_EQ(m.rotation, c.rotation);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.height, c.height);
  }
}

TEST(MediaUpdateMetadata, OtherFieldsAndNothingGiven) {
  const Project p = media_kept();
  // Only the id is given, so the command has nothing to set and succeeds with an empty list.
  const Result none = apply(p, MediaUpdateMetadata{.media_id = mid(2)});
  ASSERT_TRUE(none) << refusal(none);
  EXPECT_TRUE(none->empty());
  const MediaRef m = changed_media(
      apply(p, MediaUpdateMetadata{.media_id = mid(2), .duration = secs(3), .has_audio = false}));
  // Starts from the stored record and changes the two given fields. Comparing the whole record
  // shows that path, size and the rest were left alone.
  MediaRef want = p.media[1];
  want.duration = secs(3);
  want.has_audio = false;
  EXPECT_EQ(m, want);
  // Both the rotation and the id are bad, and the missing medium is what gets reported. The lookup
  // comes first here, the other way round from media_relink.
  EXPECT_EQ(apply(p, MediaUpdateMetadata{.media_id = mid(9), .rotation = 45}).error(),
            CoreError::not_found("media", mid(9)));
}

TEST(MediaSetMatte, RemoveBackgroundsOwnAndNamedCutOuts) {
  using model::media::NamedMatte;
  Project p = media_kept();
  // The medium has its own cut-out and two named ones, so each call can show that it touches one
  // kind and leaves the other.
  p.media[1].matte = "/old.webm";
  p.media[1].mattes = {{"s1", "Subject 1", "/s1.webm"}, {"s2", "Subject 2", "/s2.webm"}};
  // Every call starts from the same p, since the result is read and never applied. The
  // expectations below don't build on each other and can be reordered.
  const auto matte_of = [&](MediaSetMatte args) {
    args.media_id = mid(2);
    return changed_media(apply(p, args));
  };
  EXPECT_EQ(matte_of({.matte = " /new.webm"}).matte, " /new.webm");  // kept as given
  // A blank matte counts as none, so it removes the medium's own cut-out just as leaving the field
  // out does on the next line.
  EXPECT_EQ(matte_of({.matte = "  "}).matte, std::nullopt);
  EXPECT_EQ(matte_of({}).matte, std::nullopt);

  // A subject without a matte removes the cut-out of that name; the medium's own one stays.
  const MediaRef s2_gone = matte_of({.subject = "s2"});
  EXPECT_EQ(s2_gone.mattes, (std::vector<NamedMatte>{p.media[1].mattes[0]}));
  EXPECT_EQ(s2_gone.matte, "/old.webm");
  // Replacing drops the old s1 entry and adds the new one at the end, so s2 moves to the front.
  // The old label "Subject 1" is not carried over: with no label given the id is used.
  EXPECT_EQ(matte_of({.matte = "/s1b.webm", .subject = "s1"}).mattes,
            (std::vector<NamedMatte>{p.media[1].mattes[1], {"s1", "s1", "/s1b.webm"}}));
  // A label of spaces counts as no label and falls back to the id as well.
  EXPECT_EQ(matte_of({.matte = "/p.webm", .subject = "person_3-b", .label = " "}).mattes.back(),
            (NamedMatte{"person_3-b", "person_3-b", "/p.webm"}));
  EXPECT_EQ(matte_of({.matte = "/p.webm", .subject = "p", .label = "Subject 3"}).mattes.back(),
            (NamedMatte{"p", "Subject 3", "/p.webm"}));

  // 40 characters is the longest id accepted; the list below adds one more to it and expects a
  // refusal.
  const std::string forty(40, 'a');
  EXPECT_EQ(matte_of({.matte = "/f.webm", .subject = forty}).mattes.back().id, forty);
  // One row for each way to fail: empty, a space, a capital, a dot, 41 characters, and a letter
  // outside ASCII written as its two UTF-8 bytes.
  for (const std::string& bad :
       std::initializer_list<std::string>{"", "s 2", "S2", "s.2", forty + "a", "s\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(refusal(apply(p, MediaSetMatte{.media_id = mid(2), .matte = "/x", .subject = bad})),
              "subject: an id of 1–40 of a–z, 0–9, _ and -");
  }
  // Nothing named s9 to remove and no matte to add: nothing changes.
  const Result same = apply(p, MediaSetMatte{.media_id = mid(2), .subject = "s9"});
  ASSERT_TRUE(same) << refusal(same);
  EXPECT_TRUE(same->empty());
  // The capital S would be refused as an id, but the missing medium is reported first.
  EXPECT_EQ(apply(p, MediaSetMatte{.media_id = mid(9), .subject = "S"}).error(),
            CoreError::not_found("media", mid(9)));
}

TEST(MediaSetFaces, StillsComeFirstThenTheVideoListingThem) {
  const Project p = media_kept();
  const std::vector<model::media::FaceSample> faces = {{0, 0.5f, 0.4f, 0.2f, 0.3f},
                                                       {1.5f, 0.6f, 0.4f, 0.2f, 0.3f}};
  const Result r =
      apply(p, MediaSetFaces{mid(2), faces, {{"/s/a.png", 640, 480}, {"/s/b.png", 320, 200}}});
  ASSERT_TRUE(r) << refusal(r);
  // Two stills and one video make three entries. The stills come first because the video's entry
  // refers to their ids, so they are already in the project when it is applied.
  ASSERT_EQ(r->size(), 3u);
  std::vector<qm_core::MediaId> ids;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* added = std::get_if<ch::MediaAdded>(&(*r)[i]);
    ASSERT_NE(added, nullptr);
    MediaRef want;
    // The id is made by the command and can't be known beforehand, so it is copied from the
    // result. The comparison then checks every other field of the new record.
    want.id = added->media.id;
    want.path = i == 0 ? "/s/a.png" : "/s/b.png";
    want.kind = MediaKind::image;
    want.width = i == 0 ? 640u : 320u;
    want.height = i == 0 ? 480u : 200u;
    want.has_audio = false;
    want.folder = "Person stills";
    EXPECT_EQ(added->media, want);
    ids.push_back(added->media.id);
  }
  // Two stills added by one call must not share an id, or the video's list could not tell them
  // apart.
  EXPECT_NE(ids[0], ids[1]);
  const auto* video_change = std::get_if<ch::MediaChanged>(&(*r)[2]);
  ASSERT_NE(video_change, nullptr);
  EXPECT_EQ(video_change->after.faces, faces);
  EXPECT_EQ(video_change->after.stills, ids);
  // The three media of the project and the two new stills.
  EXPECT_EQ(applied(p, *r).media.size(), 5u);

  // The same faces again and no stills: nothing to record.
  Project done = p;
  // Gives the video the same faces beforehand; its list of stills is still empty, so both halves
  // of the next call match what is stored.
  done.media[1].faces = faces;
  const Result again = apply(done, MediaSetFaces{mid(2), faces, {}});
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_TRUE(again->empty());
}

TEST(MediaSetBeats, SetsAndClearsTheGrid) {
  Project p = media_kept();
  const model::media::BeatGrid grid{120, secs(0.25), 1};
  EXPECT_EQ(changed_media(apply(p, MediaSetBeats{mid(2), grid})).beats, grid);
  // With a grid in place the null below has something to clear, and setting the same grid again
  // can be seen to change nothing.
  p.media[1].beats = grid;
  EXPECT_EQ(changed_media(apply_json(p, R"({"command":"media_set_beats","args":{"media_id":")" +
                                            mid(2).to_string() + R"(","beats":null}})"))
                .beats,
            std::nullopt);
  const Result same = apply(p, MediaSetBeats{mid(2), grid});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
  EXPECT_EQ(apply(p, MediaSetBeats{mid(9), {}}).error(), CoreError::not_found("media", mid(9)));
}

TEST(MediaRemove, RemovesUnusedMediaOrNothing) {
  Project p = media_kept();
  // Medium 3 is now held by the backdrop and medium 1 by the clip, which leaves only medium 2 free
  // to remove.
  p.backdrop = model::project::Backdrop{model::project::Backdrop::Video{mid(3), 0}};
  // An empty list is accepted and removes nothing, unlike in marker_delete.
  const Result none = apply(p, MediaRemove{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  const std::string id1 = mid(1).to_string(), id3 = mid(3).to_string();
  // Medium 2 could go, but one medium in use refuses the whole call. The same holds for the
  // backdrop and for an unknown id below.
  EXPECT_EQ(refusal(apply(p, MediaRemove{{mid(2), mid(1)}})),
            "media " + id1 + " is used by a clip; delete the clip first");
  EXPECT_EQ(refusal(apply(p, MediaRemove{{mid(2), mid(3)}})),
            "media " + id3 + " is the video background; change the background first");
  EXPECT_EQ(apply(p, MediaRemove{{mid(2), mid(9)}}).error(), CoreError::not_found("media", mid(9)));

  // Frees medium 3, so the same kind of call now succeeds.
  p.backdrop.reset();
  const Result r = apply(p, MediaRemove{{mid(3), mid(2)}});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);
  // The entries follow the request, 3 before 2, and each keeps the full record of the medium it
  // removes.
  EXPECT_EQ(std::get<ch::MediaRemoved>((*r)[0]).media, p.media[2]);
  EXPECT_EQ(std::get<ch::MediaRemoved>((*r)[1]).media, p.media[1]);
  const Project left = applied(p, *r);
  ASSERT_EQ(left.media.size(), 1u);
  // The remaining medium is the one the clip uses, and removing the others must leave the clips as
  // they were.
  EXPECT_EQ(left.timeline.clips, p.timeline.clips);

  // Listed twice: the item goes once.
  qm_core::edit::Document doc(p);
  ASSERT_TRUE(doc.apply(CommandCall(MediaRemove{{mid(2), mid(2)}})));
  EXPECT_EQ(doc.project().media.size(), 2u);
}

// ---- closing the gaps of a lane ----

std::string name_of(const ClipId& id) {
  // An id can't be turned back into its number, so the numbers are tried in turn. Only 0 to 63 are
  // found; a fixture clip with a higher number would show up as "?".
  for (int n = 0; n < 64; ++n)
    if (id == cid(n)) return std::to_string(n);
  return "?";
}

std::string secs_text(Time t) {
  // to_string writes six decimals, exactly enough for microseconds, so 2.079999 survives. Trailing
  // zeros are cut next: 1.500000 becomes 1.5. The cut stops at the point, so 10.000000 becomes
  // "10." and keeps the zero of the 10 before the point goes too.
  std::string s = std::to_string(static_cast<double>(t.us) / 1e6);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

// "n at" for each moved clip, "zoom a..b" and "zoom removed" for the blocks.
std::vector<std::string> lines(const Result& r) {
  // Reports a refusal here with its text; the caller then gets an empty list. That would equal an
  // expected empty Lines, so this check is what makes those cases fail.
  EXPECT_TRUE(r) << refusal(r);
  std::vector<std::string> out;
  if (!r) return out;
  // The lines keep the order of the changes, so the tests below also fix the order in which clips,
  // followers and zoom blocks are listed. Any other kind of change becomes "other" and can't go
  // unnoticed.
  for (const Change& c : *r) {
    if (const auto* m = std::get_if<ch::ClipChanged>(&c))
      out.push_back(name_of(m->after.id) + " " + secs_text(m->after.start));
    else if (const auto* z = std::get_if<ch::ZoomChanged>(&c))
      out.push_back("zoom " + secs_text(z->after.range.start) + ".." +
                    secs_text(z->after.range.end));
    else if (std::get_if<ch::ZoomRemoved>(&c))
      out.push_back("zoom removed");
    else
      out.push_back("other");
  }
  return out;
}

using Lines = std::vector<std::string>;

model::zoom::ZoomBlock zoom(int n, double from, double to) {
  model::zoom::ZoomBlock z;
  z.id = id_of<qm_core::ZoomId>(n);
  z.range = {secs(from), secs(to)};
  z.strength = 2;
  return z;
}

Clip screen(int n, double start, double length) {
  return clip(n, TrackKind::Screen, start, length);
}

// Screen clips A=1 (1–2), B=2 (4–5), C=3 (7–8), D=4 (10–11).
Project four_apart() {
  return project({screen(1, 1, 1), screen(2, 4, 1), screen(3, 7, 1), screen(4, 10, 1)});
}

TEST(RemoveGaps, ClosesTheLaneFromZeroOrBetweenTheSelection) {
  // The first clip goes to 0 and the next to its end at 1. Without a selection the lane closes up
  // from the very start.
  EXPECT_EQ(lines(apply(project({screen(1, 1, 1), screen(2, 4, 1)}),
                        TimelineRemoveGaps{.track = TrackKind::Screen})),
            (Lines{"1 0", "2 1"}));
  // An overlapping clip is pushed right to sit after the one before.
  EXPECT_EQ(lines(apply(project({screen(1, 0, 1), screen(2, 0.5, 1)}),
                        TimelineRemoveGaps{.track = TrackKind::Screen})),
            (Lines{"2 1"}));
  // B is the first of the selection and stays where it is. D moves to the end of the clip just
  // before it, the unselected C, which ends at 8, and not to the end of B at 5. The ids are given
  // out of order to show that positions on the lane decide.
  EXPECT_EQ(lines(apply(four_apart(), TimelineRemoveGaps{.track = TrackKind::Screen,
                                                         .clip_ids = {cid(4), cid(2)}})),
            (Lines{"4 8"}));
  // A selected clip moves left only, never right.
  EXPECT_EQ(
      lines(apply(project({screen(1, 0, 3), screen(2, 2, 1)}),
                  TimelineRemoveGaps{.track = TrackKind::Screen, .clip_ids = {cid(1), cid(2)}})),
      Lines{});
  // Another lane, and a lane with no clips.
  Project two_lanes = four_apart();
  // Puts a clip on Screen lane 1 at 3. It closes up to 0 on its own, and the four clips of lane 0
  // don't appear in the result.
  two_lanes.timeline.clips.push_back(clip(9, TrackKind::Screen, 3, 1, ClipKind::ScreenVideo, 1));
  EXPECT_EQ(
      lines(apply(two_lanes, TimelineRemoveGaps{.track = TrackKind::Screen, .lane_index = 1})),
      (Lines{"9 0"}));
  EXPECT_EQ(lines(apply(two_lanes, TimelineRemoveGaps{.track = TrackKind::Music})), Lines{});
}

TEST(RemoveGaps, ALockedLaneIsRefused) {
  Project p = four_apart();
  lock(p, TrackKind::Screen, 0);
  EXPECT_EQ(apply(p, TimelineRemoveGaps{.track = TrackKind::Screen}).error(),
            CoreError::lane_locked(TrackKind::Screen, 0));
  // Other lanes' locks don't matter, followers' included.
  Project q = four_apart();
  // Clip 5 and B share link 1, so B's move from 4 to 1 takes the music along by the same 3
  // seconds, even though the Music lane is locked.
  q.timeline.clips.push_back(linked(clip(5, TrackKind::Music, 4, 1, ClipKind::Music), 1));
  q.timeline.clips[1].link = lid(1);
  lock(q, TrackKind::Music, 0);
  EXPECT_EQ(lines(apply(q, TimelineRemoveGaps{.track = TrackKind::Screen, .with_linked = true})),
            (Lines{"1 0", "2 1", "3 2", "4 3", "5 1"}));
}

TEST(RemoveGaps, LinkedClipsAndTheRecordingsOwnSoundFollow) {
  Project p = four_apart();
  // B now has both a medium and a link, so one move can be followed in two ways: by the linked
  // music and by the microphone clip with the same medium and the same start.
  p.timeline.clips[1] = linked(with_media(screen(2, 4, 1), 1), 1);
  p.timeline.clips.push_back(linked(clip(5, TrackKind::Music, 3.5, 2, ClipKind::Music), 1));
  p.timeline.clips.push_back(
      with_media(clip(6, TrackKind::Microphone, 4, 1, ClipKind::MicrophoneAudio), 1));
  // Same media, another start: not its sound.
  p.timeline.clips.push_back(
      with_media(clip(7, TrackKind::Microphone, 20, 1, ClipKind::MicrophoneAudio), 1));
  p = project(p.timeline.clips);
  const TimelineRemoveGaps args{.track = TrackKind::Screen, .with_linked = true};
  // B moves left by 3, which takes the microphone clip from 4 to 1 and the music from 3.5 to 0.5.
  // The lane's own clips are listed first, then the recording's sound, then the linked clip. Clip
  // 7 at 20 stays.
  EXPECT_EQ(lines(apply(p, args)), (Lines{"1 0", "2 1", "3 2", "4 3", "6 1", "5 0.5"}));
  // Without with_linked only the lane moves.
  EXPECT_EQ(lines(apply(p, TimelineRemoveGaps{.track = TrackKind::Screen})),
            (Lines{"1 0", "2 1", "3 2", "4 3"}));
}

TEST(RemoveGaps, FollowerTracks) {
  Project p = four_apart();
  // Captions: one starting over B, one in the gap before C.
  p.timeline.clips.push_back(clip(10, TrackKind::Captions, 4.5, 0.4, ClipKind::Caption));
  p.timeline.clips.push_back(clip(11, TrackKind::Captions, 6, 0.5, ClipKind::Caption));
  // Camera: within 80 ms of C's start and length, and 80 ms off D's start.
  p.timeline.clips.push_back(
      clip(12, TrackKind::Camera, 7.079999, 1.079999, ClipKind::CameraVideo));
  p.timeline.clips.push_back(clip(13, TrackKind::Camera, 10.08, 1, ClipKind::CameraVideo));
  // A grouped caption over C does not follow its track.
  Clip grouped = clip(14, TrackKind::Captions, 7.2, 0.3, ClipKind::Caption);
  // Only the group sets this caption apart from caption 10: it also starts over a clip that moves,
  // at 7.2 over C.
  grouped.group = model::clip::ClipGroup{};
  grouped.group->id = gid(1);
  p.timeline.clips.push_back(grouped);
  p = project(p.timeline.clips);
  const TimelineRemoveGaps args{.track = TrackKind::Screen,
                                .with_linked = true,
                                .follow = {TrackKind::Captions, TrackKind::Camera}};
  // Caption 10 starts over B and moves by 3, from 4.5 to 1.5; caption 11 starts in a gap and
  // stays. Camera 12 is 79.999 ms off C in start and length and moves by 5 to 2.079999. Camera 13
  // is off D by exactly 80 ms and stays, so the limit itself no longer counts as a match.
  EXPECT_EQ(lines(apply(p, args)), (Lines{"1 0", "2 1", "3 2", "4 3", "12 2.079999", "10 1.5"}));
  // `follow` needs `with_linked`.
  TimelineRemoveGaps alone = args;
  alone.with_linked = false;
  EXPECT_EQ(lines(apply(p, alone)), (Lines{"1 0", "2 1", "3 2", "4 3"}));
}

TEST(RemoveGaps, AFollowerThatWouldLandOnAClipStays) {
  // The blocked title doesn't hold back the lane: both screen clips still close up, and only title
  // 5 loses its place beside the clip it started with.
  Project p =
      project({screen(1, 2, 1), screen(2, 5, 1), clip(5, TrackKind::Titles, 2, 1, ClipKind::Title),
               clip(6, TrackKind::Titles, 5, 1, ClipKind::Title),
               clip(7, TrackKind::Titles, 0.5, 0.5, ClipKind::Title)});
  // Title 5 would land on title 7 (0.5–1 against 0–1); title 6 still follows B to 1.
  EXPECT_EQ(lines(apply(p, TimelineRemoveGaps{.track = TrackKind::Screen,
                                              .with_linked = true,
                                              .follow = {TrackKind::Titles}})),
            (Lines{"1 0", "2 1", "6 1"}));
}

TEST(RemoveGaps, ZoomBlocksCloseUpOnTheMainLaneOnly) {
  Project p = four_apart();
  // Block 3 runs from 1 to 8 and spans two gaps. Its start moves left by the 1 second of gap
  // before it, its end by the 5 seconds before 8, giving 0 to 3. Each end moves on its own, so a
  // block gets shorter by the gaps it covers.
  p.timeline.zooms = {zoom(1, 2.2, 3.5), zoom(2, 12, 14), zoom(3, 1, 8)};
  const TimelineRemoveGaps args{.track = TrackKind::Screen, .with_linked = true};
  // Gaps 0–1, 2–4, 5–7, 8–10 (7 s): the first block lies in a gap, the second after them all.
  EXPECT_EQ(lines(apply(p, args)),
            (Lines{"1 0", "2 1", "3 2", "4 3", "zoom removed", "zoom 5..7", "zoom 0..3"}));
  // With a selection the blocks still close up by every gap of the lane.
  TimelineRemoveGaps some = args;
  // C is the first of the selection and stays at 7, so only D moves, to 8. The blocks give the
  // same three lines as without a selection.
  some.clip_ids = {cid(3), cid(4)};
  EXPECT_EQ(lines(apply(p, some)), (Lines{"4 8", "zoom removed", "zoom 5..7", "zoom 0..3"}));
  // B-roll is the main track only without screen and camera clips on lane 0.
  Project broll = project({clip(1, TrackKind::Broll, 1, 1, ClipKind::Broll),
                           clip(2, TrackKind::Screen, 1, 1, ClipKind::ScreenVideo, 1)});
  // The screen clip sits on lane 1, so B-roll counts as the main track, and the gap from 0 to 1
  // moves this block from 3 to 2.
  broll.timeline.zooms = {zoom(2, 3, 4)};
  EXPECT_EQ(lines(apply(broll, TimelineRemoveGaps{.track = TrackKind::Broll, .with_linked = true})),
            (Lines{"1 0", "zoom 2..3"}));
  // A camera clip on lane 0 takes over as the main track. Closing the B-roll lane then still moves
  // its clip but leaves the zoom block alone.
  broll.timeline.clips.push_back(clip(3, TrackKind::Camera, 9, 1, ClipKind::CameraVideo));
  EXPECT_EQ(lines(apply(broll, TimelineRemoveGaps{.track = TrackKind::Broll, .with_linked = true})),
            (Lines{"1 0"}));
}

TEST(RemoveGaps, TimesAtTheLimitsSaturate) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Start and length are set directly in microseconds below, because seconds held in a double
  // can't express values this close to the 64-bit limit exactly.
  Clip a = screen(1, 0, 0);
  a.start = Time{kMax - 10};
  a.duration = Time{kMax};
  Clip b = screen(2, 0, 0);
  b.start = Time{kMax - 5};
  b.duration = Time{5};
  const Project p = project({a, b});
  // Clip 1 moves to 0 and ends at the largest time, so clip 2 starts there, 5 microseconds later
  // than before. Its own end would lie past the limit. Sums of times have to stop at the limit, as
  // signed overflow is undefined in C++.
  const Result r = apply(p, TimelineRemoveGaps{.track = TrackKind::Screen, .with_linked = true});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(changed((*r)[0]).after.start, Time{});
  EXPECT_EQ(changed((*r)[1]).after.start, Time{kMax});
}

// ---- apply, undo, redo ----

Project gaps_with_zooms() {
  Project p = four_apart();
  // The music shares link 1 with B. Together with the two zoom blocks, one in a gap and one after
  // all of them, a single command then moves clips, moves a follower, removes a block and shifts a
  // block, and all of it has to be undone together.
  p.timeline.clips.push_back(linked(clip(5, TrackKind::Music, 4, 2, ClipKind::Music), 1));
  p.timeline.clips[1].link = lid(1);
  p = project(p.timeline.clips);
  p.timeline.zooms = {zoom(1, 2.2, 3.5), zoom(2, 12, 14)};
  return p;
}

Project media_project() {
  // Gives medium 2 a beat grid that the media_set_beats row can clear and a named cut-out that the
  // media_set_matte row adds a second one to. Medium 1 stays in use by its clip, so media_remove
  // lists only 2 and 3.
  Project p = media_kept();
  p.media[1].mattes = {{"s1", "Subject 1", "/s1.webm"}};
  p.media[1].beats = model::media::BeatGrid{100, Time{}, 0};
  return p;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"marker_modify", marked,
       [] {
         // Sets every field the command can change, and clears the colour with an empty inner
         // optional, so undo has to bring back the title, time, kind and colour.
         return std::vector{command(MarkerModify{.marker_id = mkid(1),
                                                 .title = "Start",
                                                 .time = secs(1),
                                                 .kind = MarkerKind::chapter,
                                                 .color = std::optional<std::string>()})};
       }},
      {"marker_delete", marked,
       [] { return std::vector{command(MarkerDelete{{mkid(1), mkid(2)}})}; }},
      {"media_relink", media_project,
       [] { return std::vector{command(MediaRelink{mid(2), "/elsewhere/take2.mp4"})}; }},
      {"media_remove", media_project,
       [] { return std::vector{command(MediaRemove{{mid(3), mid(2)}})}; }},
      {"media_set_beats", media_project,
       [] { return std::vector{command(MediaSetBeats{mid(2), std::nullopt})}; }},
      {"media_set_faces", media_project,
       [] {
         // One still is enough to have a medium added and the video changed by the same command.
         return std::vector{command(
             MediaSetFaces{mid(2), {{0, 0.5f, 0.5f, 0.1f, 0.1f}}, {{"/still.png", 64, 48}}})};
       }},
      {"media_set_matte", media_project,
       [] {
         return std::vector{
             command(MediaSetMatte{.media_id = mid(2), .matte = "/s2.webm", .subject = "s2"})};
       }},
      {"media_update_metadata", media_project,
       [] {
         // The stored rotation is 0, so a quarter turn swaps width and height too, and undo has to
         // restore three fields.
         return std::vector{command(MediaUpdateMetadata{.media_id = mid(2), .rotation = 90})};
       }},
      {"timeline_remove_gaps", gaps_with_zooms,
       [] {
         return std::vector{
             command(TimelineRemoveGaps{.track = TrackKind::Screen, .with_linked = true})};
       }},
  };
  return table;
}

QM_ROUND_TRIP_ROWS(MarkerMediaCommands, rows);

}  // namespace commands_marker_media_test
