// The edit document: batches, undo and redo, coalescing, settling an agent's steps, review
// bookkeeping and the follow-ups of one call; beneath it, change lists, their inversion and
// their writing into a project.
//
// The edits are driven by small change sources that answer real change lists, so that the
// history is exercised independently of the command bodies.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_edit_trim.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_paste_properties.hpp"
#include "qm/core/commands/clip/clip_ripple_delete.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/clip_split.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/lane/lane_set_locked.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/edit/default_font.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/edit/follow_ups.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/protect.hpp"
#include "qm/core/rec/api.hpp"
#include "support/round_trip.hpp"

namespace edit_document_test {

namespace rec = qm_core::rec;
namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using edit::Change;
using edit::ChangeList;
using edit::CoreError;
using edit::Document;
using edit::EditCall;
using edit::Touched;
using edit::UndoStep;
using json = nlohmann::json;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
using model::project::Project;
using model::timeline::LaneKey;
using model::timeline::LaneState;
using qm_core::ClipId;
using qm_core::EffectId;
using qm_core::GroupId;
using qm_core::MarkerId;
using qm_core::MediaId;
using qm_core::Range;
using qm_core::ShortId;
using qm_core::Time;
using qm_core::ZoomId;

using Result = std::expected<ChangeList, CoreError>;

// ---- ids, records and projects ----

template <class Id>
Id id_of(int n) {
  // The number lands in the last byte alone, so numbers from 0 to 255 give distinct ids and 256
  // would wrap round to 0. The same number with another id type gives the same bytes, and the C++
  // type keeps the two apart. Because the ids are fixed, a test can name a record again later
  // without holding on to it.
  Id id{};
  id.uuid.bytes[0] = 0xA0;
  id.uuid.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

// The cast drops any part below a microsecond, rounding toward zero. For example 0.1 becomes
// 100000 microseconds.
Time secs(double s) { return Time::from_us(static_cast<std::int64_t>(s * 1e6)); }

// Builds the clip through the model's own maker and then overwrites its id, so a clip made again
// from the same arguments can stand in for the one in the project. Start and length are seconds,
// not start and end.
Clip clip(int n, TrackKind track, double start, double length,
          ClipKind kind = ClipKind::ScreenVideo) {
  Clip c = Clip::make(kind, track, secs(start), secs(length));
  c.id = id_of<ClipId>(n);
  return c;
}

// Change entries carry whole records, so tests call this again with the fixture's own values to
// spell the before side, as with marker 11 at 8 seconds.
model::marker::Marker marker(int n, double at, std::string title) {
  model::marker::Marker m;
  m.id = id_of<MarkerId>(n);
  m.time = secs(at);
  m.title = std::move(title);
  return m;
}

// Strength and target are the same for every zoom made here, so two zooms differ only by id and
// range, and a before side can be rebuilt from those alone.
model::zoom::ZoomBlock zoom(int n, double from, double to) {
  model::zoom::ZoomBlock z;
  z.id = id_of<ZoomId>(n);
  z.range = Range{secs(from), secs(to)};
  z.strength = 2;
  z.target_x = 0.5f;
  z.target_y = 0.5f;
  return z;
}

// The duration of 60 seconds is far longer than the clips of the fixtures, which leaves the trim
// edits plenty of source material on the right-hand side.
model::media::MediaRef media(int n, std::string path) {
  model::media::MediaRef m;
  m.id = id_of<MediaId>(n);
  m.path = std::move(path);
  m.duration = secs(60);
  return m;
}

// A short gets exactly one piece. Shorts are sorted by where they start, so the from value also
// decides the place in the project's list.
model::shorts::Short short_of(int n, std::string title, double from, double to) {
  model::shorts::Short s;
  s.id = id_of<ShortId>(n);
  s.title = std::move(title);
  s.pieces.push_back(model::shorts::ShortPiece{{}, Range{secs(from), secs(to)}});
  return s;
}

// The same number with another name makes a second definition of the same effect, which the
// replace tests rely on.
model::project::ProjectEffect effect(int n, std::string name) {
  model::project::ProjectEffect e;
  e.id = id_of<EffectId>(n);
  e.name = std::move(name);
  return e;
}

// A project as the document leaves it: clips and effects in their sorted order.
Project base_project() {
  // Clips 1 and 2 share the screen track at 0 to 5 and 6 to 10 seconds, leaving a one-second gap,
  // and title 3 runs from 1 to 3. Many expected values in the tests come from these numbers, and
  // the before sides of change entries repeat these records, so a change here has to be carried
  // over to them.
  Project p = model::project::new_project("Fixture");
  auto& t = p.timeline;
  t.clips = {clip(1, TrackKind::Screen, 0, 5), clip(2, TrackKind::Screen, 6, 4),
             clip(3, TrackKind::Titles, 1, 2, ClipKind::Title)};
  LaneState main;
  main.key = LaneKey{TrackKind::Screen, 0};
  main.name = "Main";
  t.lanes = {main};
  t.markers = {marker(10, 2, "Intro"), marker(11, 8, "Outro")};
  t.zooms = {zoom(20, 1, 3), zoom(21, 6, 8)};
  t.shorts = {short_of(50, "Teaser", 0, 4)};
  p.media = {media(30, "recording.mp4"), media(31, "camera.mp4")};
  p.folders = {"Recordings"};
  p.effects = {model::project::Shared(effect(40, "Glow"))};
  // Writing an empty list still sorts the project. Without it the first real edit would sort as a
  // side effect, and undo would then give a project that differs from the start in order alone.
  EXPECT_TRUE(edit::patch::apply({}, p));
  return p;
}

// Has none of the fixture's records, so an edit on it shows what happens when a list gets its
// first entry.
Project empty_project() { return model::project::new_project("Empty"); }

// The reference points into the given project, so it holds only until that project's clip list
// changes. A missing clip records a test failure and yields a default clip, which lets the caller
// run on instead of reading past the list.
const Clip& clip_in(const Project& p, const ClipId& id) {
  for (const Clip& c : p.timeline.clips)
    if (c.id == id) return c;
  ADD_FAILURE() << "no clip " << id.to_string();
  static const Clip none;
  return none;
}

// The serialized form backs up the equality operator: a difference shows up as readable text, and
// a field that only one of the two comparisons covers is still caught.
std::string text_of(const Project& p) { return rec::to_text(p); }

// ---- change sources ----

EditCall source(std::string label, std::function<Result(const Project&)> fn) {
  // The function receives the project as it stands when the call runs and answers a list; it
  // writes nothing itself. Writing the list, and taking it back, is left to the document.
  return EditCall{std::move(label), std::move(fn)};
}

// The clip is captured by value, so the source can run after the caller's clip is gone.
EditCall add_clip(Clip c) {
  return source("Add clip", [c](const Project&) -> Result {
    ChangeList l;
    edit::push_clip_added(l, c);
    return l;
  });
}

// Looks the clip up when the call runs, not when the source is built, so a later call of a batch
// edits what earlier calls left. The edit works on a copy, and the entry gets the untouched clip
// as its before side, which is what undo puts back.
EditCall change_clip(int n, std::function<void(Clip&)> edit_fn) {
  return source("Change clip", [n, edit_fn](const Project& p) -> Result {
    const ClipId id = id_of<ClipId>(n);
    for (const Clip& c : p.timeline.clips)
      if (c.id == id) {
        Clip after = c;
        edit_fn(after);
        ChangeList l;
        edit::push_clip_changed(l, c, std::move(after));
        return l;
      }
    // A missing clip is reported as an ordinary command error, so the document treats it like any
    // other refused call.
    return std::unexpected(CoreError::not_found("clip", id));
  });
}

// The entry carries the whole clip as it stands at the time of the call, since undo has nothing
// else to rebuild it from.
EditCall remove_clip(int n) {
  return source("Delete clip", [n](const Project& p) -> Result {
    ChangeList l;
    edit::push_clip_removed(l, clip_in(p, id_of<ClipId>(n)));
    return l;
  });
}

// The entry is fixed beforehand and not read from the project. Its before side therefore has to
// match the project by hand, or undo would write back something that was not there.
EditCall one(std::string label, Change c) {
  return source(std::move(label), [c](const Project&) -> Result { return ChangeList{c}; });
}

// A list built from the project as it stands.
EditCall reading(std::string label, std::function<Change(const Project&)> fn) {
  // Use this instead of a fixed entry when the before side is easier to read from the project than
  // to rebuild, as with a stored lane or the presentation.
  return source(std::move(label), [fn](const Project& p) -> Result { return ChangeList{fn(p)}; });
}

// The shift is relative to the clip's present start, so repeats add up: three nudges of 0.1 take
// clip 1 from 0 to 300000 microseconds. A nudge by 0 gives an entry whose two sides are equal.
EditCall nudge_clip(int n, double by) {
  return change_clip(n, [by](Clip& c) { c.start = Time::from_us(c.start.us + secs(by).us); });
}

// Refuses without answering a list, so nothing of this call is written and only earlier calls of
// its batch have to be taken back.
EditCall fail_with(CoreError e) {
  return source("Broken", [e](const Project&) -> Result { return std::unexpected(e); });
}

// A list whose second entry names a clip the project lacks: writing it stops half-way.
EditCall stale_list() {
  return source("Stale", [](const Project& p) -> Result {
    ChangeList l;
    // Clip 1 does exist, so this first entry can be written; it is the one whose label must be
    // gone again after the failure.
    Clip moved = clip_in(p, id_of<ClipId>(1));
    moved.label = "moved";
    edit::push_clip_changed(l, clip_in(p, id_of<ClipId>(1)), moved);
    // Both sides of this entry are equal, yet the tests expect clip 99 to be reported as not
    // found. An unchanged entry must therefore not be dropped before its target has been looked
    // up.
    Clip ghost = clip(99, TrackKind::Screen, 20, 1);
    edit::push_clip_changed(l, ghost, ghost);
    return l;
  });
}

namespace cc = qm_core::commands::clip;

using qm_test::round_trip::command;

// ---- assertions ----

#define EXPECT_PROJECT_EQ(got, want)        \
  do {                                      \
    EXPECT_TRUE((got) == (want));           \
    EXPECT_EQ(text_of(got), text_of(want)); \
  } while (0)

// =====================================================================================
// Round trips: apply, undo (equal to the start), redo (equal to the result).
// ROWS: each row is one edit (a batch of change sources or command calls) on a starting
// project. Later edits add their rows to this table only.
// =====================================================================================

// Starting projects of the command rows: touching recordings of one file for the trim edits,
// and a styled title to paste from.
Project trims_project() {
  // Clip 1 grows from 5 to 6 seconds so that it ends where clip 2 starts, closing the gap of the
  // base project. A roll needs two touching clips.
  Project p = base_project();
  for (Clip& c : p.timeline.clips) {
    if (c.id == id_of<ClipId>(1)) c.duration = secs(6);
    if (c.track == TrackKind::Screen) {
      c.media_id = id_of<MediaId>(30);
      // The source position equals the timeline position, so clip 1 shows 0 to 6 and clip 2 shows
      // 6 to 10 of the same file. The cut between them is then continuous in the source as well,
      // and clip 2 has source material on both sides of what it shows.
      c.source_in = c.start;
    }
  }
  // Run again after the clips were edited by hand, so the starting project is in the form the
  // document leaves behind.
  EXPECT_TRUE(edit::patch::apply({}, p));
  return p;
}

// Rotation and contrast are set on title 3 only, so a paste from it has visible values to carry.
// Track, start and id stay as they were, so the order from the base project still holds and no
// second sort is needed.
Project styled_project() {
  Project p = base_project();
  for (Clip& c : p.timeline.clips)
    if (c.id == id_of<ClipId>(3)) {
      c.transform.rotation = 12;
      c.grade = model::clip::ColorGrade{};
      c.grade->contrast = 30;
    }
  return p;
}

using qm_test::round_trip::Row;

const std::vector<Row>& round_trip_rows() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. Rows hold functions rather than finished projects and calls, which gives each use fresh
  // ones.
  static const std::vector<Row> rows = {
      {"clip_added", base_project,
       [] {
         return std::vector{add_clip(clip(4, TrackKind::Camera, 0, 3, ClipKind::CameraVideo))};
       }},
      {"clip_added_to_empty_project", empty_project,
       [] { return std::vector{add_clip(clip(4, TrackKind::Screen, 0, 3))}; }},
      {"clip_changed_and_resorted", base_project, [] { return std::vector{nudge_clip(1, 10)}; }},
      {"clip_removed", base_project, [] { return std::vector{remove_clip(2)}; }},
      {"clip_added_then_changed", base_project,
       [] {
         // The second call changes the clip the first one adds. It finds it only because each call
         // of a batch sees the project with the earlier lists already written.
         return std::vector{add_clip(clip(4, TrackKind::Screen, 12, 1)),
                            change_clip(4, [](Clip& c) { c.volume = 0.5f; })};
       }},
      {"marker_added", base_project,
       [] { return std::vector{one("Add marker", ch::MarkerAdded{marker(12, 4, "Middle")})}; }},
      {"marker_changed", base_project,
       [] {
         // The before side repeats marker 10 of the base project exactly; undo writes this copy
         // back, so a wrong time here would fail the comparison with the start.
         return std::vector{one("Rename marker",
                                ch::MarkerChanged{marker(10, 2, "Intro"), marker(10, 2, "Start")})};
       }},
      {"last_marker_removed", base_project,
       [] { return std::vector{one("Delete marker", ch::MarkerRemoved{marker(11, 8, "Outro")})}; }},
      {"zoom_added", base_project,
       [] { return std::vector{one("Add zoom", ch::ZoomAdded{zoom(22, 9, 10)})}; }},
      {"zoom_changed", base_project,
       [] {
         return std::vector{one("Change zoom", ch::ZoomChanged{zoom(20, 1, 3), zoom(20, 1, 4)})};
       }},
      {"media_added", base_project,
       [] { return std::vector{one("Import", ch::MediaAdded{media(32, "music.mp3")})}; }},
      {"media_changed", base_project,
       [] {
         auto after = media(31, "camera.mp4");
         after.folder = "Takes";
         return std::vector{one("Move media", ch::MediaChanged{media(31, "camera.mp4"), after})};
       }},
      {"short_added_and_sorted", base_project,
       [] { return std::vector{one("Add short", ch::ShortAdded{short_of(51, "Early", 0, 2)})}; }},
      {"short_changed", base_project,
       [] {
         return std::vector{one("Change short", ch::ShortChanged{short_of(50, "Teaser", 0, 4),
                                                                 short_of(50, "Teaser", 1, 5)})};
       }},
      {"stored_lane_changed", base_project,
       [] {
         // The stored lane is read from the project, so that everything except the mute flag is
         // the same on both sides.
         return std::vector{reading("Mute lane", [](const Project& p) {
           LaneState after = p.timeline.lanes.front();
           after.muted = true;
           return Change(ch::LaneChanged{p.timeline.lanes.front(), after});
         })};
       }},
      {"play_area_set", base_project,
       [] {
         return std::vector{
             one("Play area", ch::PlayAreaChanged{std::nullopt, Range{secs(1), secs(4)}})};
       }},
      {"beat_set", base_project,
       [] {
         model::timeline::TimelineBeat beat;
         beat.bpm = 120;
         return std::vector{one("Beat", ch::BeatChanged{std::nullopt, beat})};
       }},
      {"stack_set", base_project,
       [] {
         return std::vector{one(
             "Reorder lanes",
             ch::StackChanged{{}, {LaneKey{TrackKind::Titles, 0}, LaneKey{TrackKind::Screen, 0}}})};
       }},
      {"background_set", base_project,
       [] {
         return std::vector{one("Background", ch::BackgroundChanged{std::nullopt, "#112233"})};
       }},
      {"folders_set", base_project,
       [] {
         return std::vector{
             one("Folders", ch::FoldersChanged{{"Recordings"}, {"Recordings", "Music"}})};
       }},
      {"presentation_changed", base_project,
       [] {
         // The helper appends to a list while this source wants one entry, so the entry is built
         // in a scratch list and taken out. Both a plain value and a list inside the presentation
         // are changed, so the round trip covers both.
         return std::vector{reading("Cursor", [](const Project& p) {
           auto after = p.presentation;
           after.cursor.size = 3;
           after.notes.push_back({});
           ChangeList l;
           edit::push_presentation_changed(l, p.presentation, after);
           return l.front();
         })};
       }},
      {"effect_added", base_project,
       [] {
         // An empty before side means the effect is new, and undo removes it again.
         ChangeList l;
         edit::push_clip_effect_change(l, std::nullopt, effect(41, "Blur"));
         return std::vector{one("Add effect", l.front())};
       }},
      {"effect_replaced", base_project,
       [] {
         // Both sides carry id 40, so the entry replaces the definition in place of adding a
         // second one beside it.
         ChangeList l;
         edit::push_clip_effect_change(l, effect(40, "Glow"), effect(40, "Glow 2"));
         return std::vector{one("Edit effect", l.front())};
       }},
      {"batch_of_several_kinds", base_project,
       [] {
         // Six calls on different parts of the project become one step. Clip 2 moves from 6 to 7
         // and title 3 is gone at the end, so undo has to bring back clips, markers, zooms and the
         // background together.
         return std::vector{add_clip(clip(4, TrackKind::Broll, 2, 2, ClipKind::Broll)),
                            nudge_clip(2, 1),
                            one("Add marker", ch::MarkerAdded{marker(12, 4, "Middle")}),
                            one("Add zoom", ch::ZoomAdded{zoom(22, 9, 10)}),
                            one("Background", ch::BackgroundChanged{std::nullopt, "#000000"}),
                            remove_clip(3)};
       }},
      // Edit commands: each row applies one call through its body.
      {"clip_add_text", base_project,
       [] {
         // No duration is given, so the command picks its own; the row asks only that undo and
         // redo agree with whatever it chose.
         cc::clip_add_content::ClipAddText a;
         a.text = "Hello";
         a.start = secs(2);
         return std::vector{command(a)};
       }},
      {"clip_move_in_time", base_project,
       [] {
         // Title 3 goes from 1 to 3 seconds to 2 to 4 on its own track, where no other clip
         // stands.
         cc::clip_move::ClipMove m;
         m.clip_ids = {id_of<ClipId>(3)};
         m.delta = secs(1);
         return std::vector{command(m)};
       }},
      {"clip_move_to_broll", base_project,
       [] {
         // Clips are sorted by track first, so a change of track can also change the clip's place
         // in the list, and undo has to restore that order.
         cc::clip_move::ClipMove m;
         m.clip_ids = {id_of<ClipId>(2)};
         m.track = TrackKind::Broll;
         return std::vector{command(m)};
       }},
      // The first zoom block lies inside the deleted clip and goes with it.
      {"clip_ripple_delete_on_the_main_lane", base_project,
       [] {
         // Clip 1 covers 0 to 5 seconds and the first zoom 1 to 3, while the second zoom at 6 to 8
         // lies outside the deleted clip.
         return std::vector{command(cc::clip_ripple_delete::ClipRippleDelete{{id_of<ClipId>(1)}})};
       }},
      {"clip_split_linked_across_a_zoom", base_project,
       [] {
         // The cut at 2 seconds falls inside clip 1 (0 to 5) and also inside the first zoom block
         // (1 to 3), so one call has to deal with both.
         cc::clip_split::ClipSplit s;
         s.clip_id = id_of<ClipId>(1);
         s.at = secs(2);
         s.linked = true;
         return std::vector{command(s)};
       }},
      {"clip_trim", base_project,
       [] {
         return std::vector{command(
             cc::clip_trim::ClipTrim{id_of<ClipId>(3), cc::clip_trim::TrimEdge::end, secs(4)})};
       }},
      {"edit_roll", trims_project,
       [] {
         // Rolls the cut that clips 1 and 2 share at 6 seconds; on the base project, with its gap,
         // there would be no shared cut.
         return std::vector{command(cc::clip_edit_trim::EditRoll{id_of<ClipId>(1), secs(4)})};
       }},
      {"edit_slide", trims_project,
       [] {
         // The negative amount slides clip 2 toward clip 1, which it touches in this project.
         return std::vector{command(cc::clip_edit_trim::EditSlide{id_of<ClipId>(2), secs(-1)})};
       }},
      {"clip_slip", trims_project,
       [] {
         // Clip 2 starts 6 seconds into a file of 60 seconds and lasts 4, so there is source
         // material left for a shift by one second.
         return std::vector{
             command(cc::clip_edit_trim::ClipSlip{id_of<ClipId>(2), secs(1), std::nullopt})};
       }},
      {"clip_set_duration", trims_project,
       [] {
         // The two clips sit on different tracks and last 4 and 2 seconds, so one call gives both
         // a new length and undo has to restore two different old ones.
         return std::vector{command(
             cc::clip_edit_trim::ClipSetDuration{{id_of<ClipId>(2), id_of<ClipId>(3)}, secs(1)})};
       }},
      {"clip_modify", base_project,
       [] {
         // The label has spaces around it and the z value is large, so what the command stores may
         // differ from what it was given. The row holds undo and redo to the stored result, not to
         // the arguments.
         cc::clip_modify::ClipModify m;
         m.clip_ids = {id_of<ClipId>(3)};
         m.x = 0.1f;
         m.label = " Intro ";
         m.z = 40000;
         return std::vector{command(m)};
       }},
      {"clip_paste_properties", styled_project,
       [] {
         // The source is a title and the targets are screen recordings, so the paste crosses both
         // track and clip kind.
         cc::clip_paste_properties::ClipPasteProperties paste;
         paste.from = id_of<ClipId>(3);
         paste.clip_ids = {id_of<ClipId>(1), id_of<ClipId>(2)};
         return std::vector{command(paste)};
       }},
      {"clip_link", base_project,
       [] {
         // The clips are on different tracks, so the link cannot lean on them being neighbours in
         // the sorted list.
         return std::vector{command(cc::clip_link::ClipLink{{id_of<ClipId>(1), id_of<ClipId>(3)}})};
       }},
      {"clip_set_pin", base_project,
       [] {
         return std::vector{command(cc::group_layout::ClipSetPin{
             {id_of<ClipId>(3)},
             model::clip::ClipPin{model::clip::PinX::left, model::clip::PinY::top}})};
       }},
      {"clip_set_volume_and_balance", base_project,
       [] {
         // Clip 1 is in both commands. Entries carry whole clips, so the second command must read
         // the clip with the new volume already written; built from the starting project, its
         // after side would put the old volume back.
         return std::vector{
             command(cc::clip_set_audio::ClipSetVolume{{id_of<ClipId>(1), id_of<ClipId>(2)}, 0.5f}),
             command(cc::clip_sound::ClipSetBalance{{id_of<ClipId>(1)}, -0.5f, std::nullopt})};
       }},
      {"clip_set_slow_motion", base_project,
       [] {
         return std::vector{command(cc::clip_set_speed::ClipSetSlowMotion{
             {id_of<ClipId>(1)}, model::clip::SlowMotion::Smooth})};
       }},
      // The lane rows change the stored state of the main screen lane.
      {"lane_set_mix_and_lock", base_project,
       [] {
         namespace lane = qm_core::commands::lane;
         // Both commands write the state of the same stored lane, and a lane entry holds the whole
         // state. The lock must therefore be built on top of the new mix, or it would undo the
         // volume and room tone.
         lane::lane_set_mix::LaneSetMix mix;
         mix.track = TrackKind::Screen;
         mix.volume = 1.5f;
         mix.room_tone = true;
         return std::vector{command(mix), command(lane::lane_set_locked::LaneSetLocked{
                                              TrackKind::Screen, 0, true})};
       }},
      {"lane_flags_and_name", base_project,
       [] {
         namespace flags = qm_core::commands::lane::lane_set_flags;
         // Four entries in a row replace the same lane state, each built on the one before. Undo
         // has to walk them backwards to arrive at the untouched lane. The name is given with
         // spaces around it to cover whatever the command makes of them.
         return std::vector{command(flags::LaneSetMuted{TrackKind::Screen, 0, true}),
                            command(flags::LaneSetSolo{TrackKind::Screen, 0, true}),
                            command(flags::LaneSetHidden{TrackKind::Screen, 0, true}),
                            command(flags::LaneRename{TrackKind::Screen, 0, "  Talk  "})};
       }},
      // Command calls join here once their bodies answer change lists, e.g.
      // {"clip_move", base_project, [] { return std::vector{command(ClipMove{...})}; }},
  };
  return rows;
}

// The function is passed, not its result, so the table can be built when the tests ask for it.
QM_ROUND_TRIP_ROWS(Edits, round_trip_rows);

// ---- batches ----

// A document with one step on each stack, so that a failing batch can be seen to leave both.
Document with_history() {
  // The result has title 3 moved by one second on the undo stack and the background change on the
  // redo stack, one step each. Tests count on these sizes.
  Document doc(base_project());
  EXPECT_TRUE(doc.apply(nudge_clip(3, 1)));
  EXPECT_TRUE(doc.apply(one("Background", ch::BackgroundChanged{std::nullopt, "#101010"})));
  // This checks only that undo did not fail. The value inside the result is what says whether
  // there was anything to undo.
  EXPECT_TRUE(doc.undo());
  return doc;
}

// The batch is compared as a whole: project, undo stack and redo stack. The redo stack matters
// because a successful edit would empty it, so it must not be emptied before the batch is known to
// hold.
TEST(DocumentBatch, FailingCallLeavesProjectAndStacksAsBefore) {
  struct Case {
    const char* name;
    std::vector<EditCall> calls;
    CoreError want;
  };
  // Errors are compared by value. A batch of several calls wraps the error with the failing call's
  // position counted from 0, so the third call is reported as 2, while a batch of one passes the
  // bare error on.
  const CoreError refused = CoreError::invalid("roll needs two touching clips");
  const CoreError ghost = CoreError::not_found("clip", id_of<ClipId>(99));
  Case cases[] = {
      {"third of four refuses",
       {add_clip(clip(4, TrackKind::Screen, 12, 1)), nudge_clip(1, 0.5), fail_with(refused),
        one("Add marker", ch::MarkerAdded{marker(12, 4, "Middle")})},
       CoreError::batch_failed(2, refused)},
      {"after zoom and marker",
       {one("Add zoom", ch::ZoomAdded{zoom(22, 9, 10)}),
        one("Add marker", ch::MarkerAdded{marker(12, 4, "Middle")}), fail_with(refused)},
       CoreError::batch_failed(2, refused)},
      // The second call's list fails half-way through its write: its first entry is undone too.
      {"write stops half-way", {nudge_clip(2, 1), stale_list()}, CoreError::batch_failed(1, ghost)},
      {"batch of one: the call's own error", {fail_with(refused)}, refused},
      {"batch of one stopping half-way", {stale_list()}, ghost},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case, so that one case's failure cannot colour the next.
    Document doc = with_history();
    const Project before = doc.project();
    const std::vector<UndoStep> undo = doc.undo_steps();
    const std::vector<UndoStep> redo = doc.redo_steps();
    auto r = doc.apply_batch("Tool step", c.calls);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.want) << r.error().message();
    EXPECT_PROJECT_EQ(doc.project(), before);
    EXPECT_EQ(doc.undo_steps(), undo);
    EXPECT_EQ(doc.redo_steps(), redo);
  }
}

// Starts with one step on each stack, so a successful batch gives two undo steps and no redo
// steps.
TEST(DocumentBatch, OneStepPerBatchWithEveryListAndMergedSummary) {
  Document doc = with_history();
  auto t = doc.apply_batch("Tool step", std::vector{add_clip(clip(4, TrackKind::Screen, 12, 1)),
                                                    nudge_clip(4, 1), nudge_clip(1, 0.5)});
  ASSERT_TRUE(t);
  // Clip 4 is named by two of the lists but appears once, and the order is that of first mention,
  // not the order of the ids.
  EXPECT_EQ(t->clips, (std::vector{id_of<ClipId>(4), id_of<ClipId>(1)}));
  ASSERT_EQ(doc.undo_steps().size(), 2u);
  // The step keeps one list per call instead of merging them, so undo can invert them list by list
  // from the last to the first.
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 3u);
  EXPECT_TRUE(doc.redo_steps().empty()) << "a new step empties the redo stack";

  // An empty batch changes nothing, so it takes no step.
  ASSERT_TRUE(doc.apply_batch("Nothing", std::span<const EditCall>{}));
  EXPECT_EQ(doc.undo_steps().size(), 2u);
}

// An edit that leaves everything as it stood (a clip moved by nothing, a lane set to what it
// has) takes no undo step, touches nothing and keeps the redo stack; in a batch with a real
// change only the real entries are kept.
TEST(DocumentBatch, AnEditThatChangesNothingTakesNoStep) {
  Document doc = with_history();
  // A new edit empties the redo stack and undoing it puts one step back, so the loop below starts
  // with a redo step that a needless new step would wipe out.
  ASSERT_TRUE(doc.apply(nudge_clip(2, 1)));
  ASSERT_TRUE(doc.undo());
  const auto undo = doc.undo_steps().size();
  const Project before = doc.project();
  // Both calls do answer an entry; it is the equality of its two sides that makes it count as no
  // change.
  for (const EditCall& same : {nudge_clip(1, 0), change_clip(1, [](Clip&) {})}) {
    auto t = doc.apply(same);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->clips.empty());
    EXPECT_EQ(doc.undo_steps().size(), undo);
    EXPECT_EQ(doc.redo_steps().size(), 1u) << "nothing was done, so redo stays";
  }
  // The merge key makes no difference: an edit without effect must not open a step that later
  // edits under that key could join.
  ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0), "drag:1"));
  EXPECT_EQ(doc.undo_steps().size(), undo);
  EXPECT_PROJECT_EQ(doc.project(), before);

  // Only the nudge of title 3 has an effect. The list of clip 1 is left out of both the summary
  // and the step, which is why the step holds one list for two calls.
  auto mixed = doc.apply_batch("Mixed", std::vector{nudge_clip(1, 0), nudge_clip(3, 1)});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->clips, std::vector{id_of<ClipId>(3)});
  ASSERT_EQ(doc.undo_steps().size(), undo + 1);
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 1u);
}

// A text is capped where it is written, whatever command writes it, with the cap in the error;
// a clip that already holds a longer one (an older project) can still be moved.
TEST(DocumentBatch, TextsPastTheCapAreRefusedWhereTheyAreWritten) {
  // Replaces whatever content clip 1 has with a text. The content is built inside the callback
  // because it is moved into the clip there.
  const auto with_text = [](std::string text) {
    return change_clip(1, [text](Clip& c) {
      model::clip::TextContent t;
      t.text = text;
      c.content = model::clip::ClipContent{std::move(t)};
    });
  };
  Document doc(base_project());
  // "é" is one character in two bytes: the cap counts characters.
  ASSERT_TRUE(doc.apply(with_text(std::string(1999, 'a') + "é")));
  const Project before = doc.project();
  auto refused = doc.apply(with_text(std::string(20000, 'a')));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "text is too long: 2000 characters at most (this one has 20000)");
  EXPECT_PROJECT_EQ(doc.project(), before);

  // The long text is put in directly, since no edit through the document would accept it.
  Project old = base_project();
  for (Clip& c : old.timeline.clips)
    if (c.id == id_of<ClipId>(1)) {
      model::clip::TextContent t;
      t.text = std::string(30000, 'a');
      c.content = model::clip::ClipContent{std::move(t)};
    }
  Document older(std::move(old));
  // The entry carries the long text on both sides unchanged, so the cap has to look at whether the
  // text changes and not just at its length.
  EXPECT_TRUE(older.apply(nudge_clip(1, 1)));
}

// A single call goes by its own label and its own error. Wrapping it as a batch failure would hide
// which rule refused it behind a position that says nothing.
TEST(DocumentBatch, ApplyLabelsTheStepWithTheCallAndReturnsItsOwnError) {
  Document doc(base_project());
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  EXPECT_EQ(doc.undo_steps().back().label, "Change clip");
  auto r = doc.apply(fail_with(CoreError::property_locked("position")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::property_locked("position"));
}

// A single command for a caller that needs only whether it held: the same step as apply, or
// the command's own error with nothing changed.
TEST(DocumentBatch, ApplySingleTakesApplysStepOrGivesTheCommandsError) {
  // Builds the call from JSON, the way a command arrives by name, instead of from a typed struct
  // as in the round-trip rows.
  const auto read = [](const std::string& text) {
    auto call = qm_core::commands::CommandCall::from_value(nlohmann::json::parse(text));
    EXPECT_TRUE(call) << call.error().message;
    return std::move(*call);
  };
  const std::string clip_one = id_of<ClipId>(1).to_string();
  // The two calls are alike except for the clip they name: clip 1 exists and clip 99 does not, so
  // one holds and the other is refused.
  const auto held = read(R"({"command":"clip_modify","args":{"clip_ids":[")" + clip_one +
                         R"("],"opacity":0.5}})");
  const auto refused = read(R"({"command":"clip_modify","args":{"clip_ids":[")" +
                            id_of<ClipId>(99).to_string() + R"("],"opacity":0.5}})");
  const Project start = base_project();
  for (const auto* call : {&held, &refused}) {
    // Two documents from the same start run the same call, one through each entry point, and must
    // agree on project, steps and error. The calls only modify an existing clip, so no new record
    // with an id of its own can make the two differ.
    Document single(start), whole(start);
    const auto a = single.apply_single(*call);
    const auto b = whole.apply(*call);
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a) {
      EXPECT_EQ(a.error(), b.error());
    }
    EXPECT_EQ(single.project(), whole.project());
    EXPECT_EQ(single.undo_steps(), whole.undo_steps());
  }
  Document doc(base_project());
  const std::size_t before = doc.undo_steps().size();
  ASSERT_TRUE(doc.apply_single(held));
  ASSERT_EQ(doc.undo_steps().size(), before + 1);
  EXPECT_EQ(doc.undo_steps().back().label, held.label());
  // The refused call follows a successful one, so the step count also shows that a failure takes
  // no step and drops none.
  EXPECT_FALSE(doc.apply_single(refused));
  EXPECT_EQ(doc.undo_steps().size(), before + 1);
}

// An empty stack is not an error: the result succeeds, and the value inside is false. A caller has
// to test both levels to tell a failure from nothing to do.
TEST(DocumentHistory, EmptyStacksReportNothingToDo) {
  Document doc(base_project());
  const Project before = doc.project();
  auto u = doc.undo();
  auto r = doc.redo();
  ASSERT_TRUE(u && r);
  EXPECT_FALSE(*u);
  EXPECT_FALSE(*r);
  EXPECT_PROJECT_EQ(doc.project(), before);
}

// A step whose first list cannot be inverted against the project: its clip-changed entry has a
// before naming a clip that does not exist.
EditCall uninvertible() {
  // Writing a clip change looks for the clip by the id on the after side, here clip 1, so the edit
  // itself succeeds. Inverting swaps the sides, so undo looks for clip 98 and fails. This is how
  // the tests get a step that applies but cannot be undone.
  return source("Odd", [](const Project& p) -> Result {
    Clip before = clip(98, TrackKind::Screen, 30, 1);
    Clip after = clip_in(p, id_of<ClipId>(1));
    after.label = "odd";
    ChangeList l;
    edit::push_clip_changed(l, before, after);
    return l;
  });
}

TEST(DocumentHistory, FailedUndoLeavesTheProjectWhole) {
  Document doc(base_project());
  ASSERT_TRUE(
      doc.apply_batch("Two", std::vector{uninvertible(), nudge_clip(2, 1), nudge_clip(3, 1)}));
  const Project after = doc.project();

  // Undo writes the inversions of the last two lists before it meets the first.
  auto r = doc.undo();
  // Undo goes from the last list to the first: title 3 and clip 2 are moved back, then the odd
  // list fails. Those two moves have to be taken back again for the project to equal its state
  // before the undo.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::not_found("clip", id_of<ClipId>(98)));
  EXPECT_PROJECT_EQ(doc.project(), after);
  // The step that could not be undone is gone from both stacks. Keeping it would make each further
  // undo fail at the same place.
  EXPECT_TRUE(doc.undo_steps().empty());
  EXPECT_TRUE(doc.redo_steps().empty());
}

// The undone step was recorded against a project that the new edit has since changed, so it may
// not be redone.
TEST(DocumentHistory, ApplyAfterUndoEmptiesRedo) {
  Document doc(base_project());
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  ASSERT_TRUE(doc.apply(nudge_clip(2, 1)));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.redo_steps().size(), 1u);
  ASSERT_TRUE(doc.apply(nudge_clip(3, 1)));
  EXPECT_TRUE(doc.redo_steps().empty());
  auto r = doc.redo();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
}

TEST(DocumentHistory, UndoingTheFirstChangeOfAnUnstoredLaneTakesItsStateOut) {
  Document doc(base_project());
  const Project start = doc.project();
  // The base project stores a state for the main screen lane alone, so this lane has none yet.
  const LaneKey music{TrackKind::Music, 1};
  // The before side holds the default state with the lane's key, since an entry needs some state
  // on either side even for a lane that is not stored.
  LaneState defaults;
  defaults.key = music;
  LaneState muted = defaults;
  muted.muted = true;
  ASSERT_TRUE(doc.apply(one("Mute lane", ch::LaneChanged{defaults, muted})));
  ASSERT_EQ(doc.project().timeline.lanes.size(), 2u);
  ASSERT_TRUE(doc.undo());
  // Writing the inverse by itself would leave a second lane entry holding defaults. The start had
  // no entry at all, so the document has to remove it for the two to be equal.
  EXPECT_PROJECT_EQ(doc.project(), start);
  ASSERT_TRUE(doc.redo());
  // Redo stores the lane again, appended after the main lane just as the first write did.
  EXPECT_EQ(doc.project().timeline.lanes.back(), muted);
}

// ---- coalescing: repeated edits fold into the last step ----

TEST(DocumentCoalescing, SameKeyFoldsIntoTheLastStep) {
  // Three small drags give one step. The lists are kept side by side rather than merged into one
  // entry, so the step holds three, and a single undo takes clip 1 back to 0.
  Document doc(base_project());
  const Project start = doc.project();
  ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0.1), "drag:1"));
  ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0.1), "drag:1"));
  auto t = doc.apply_coalescing(nudge_clip(1, 0.1), "drag:1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->clips, std::vector{id_of<ClipId>(1)}) << "the summary is the new edit's";
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  const UndoStep& step = doc.undo_steps().back();
  EXPECT_EQ(step.label, "Change clip");
  EXPECT_EQ(step.merge_key, "drag:1");
  EXPECT_EQ(step.changes.size(), 3u);
  EXPECT_EQ(clip_in(doc.project(), id_of<ClipId>(1)).start, Time::from_us(300000));

  ASSERT_TRUE(doc.undo());
  EXPECT_PROJECT_EQ(doc.project(), start);
}

TEST(DocumentCoalescing, WhenANewStepIsMadeInstead) {
  using Setup = std::function<void(Document&)>;
  // The steps value counts the whole undo stack after a second edit under the same key. For
  // another key in between that makes three: k, j and k again.
  struct Case {
    const char* name;
    Setup before;  // runs after a first coalescing apply under "k"
    std::size_t steps;
  };
  // A failing ASSERT inside one of these functions leaves only that function, and the rest of the
  // case still runs.
  const Case cases[] = {
      {"same key", [](Document&) {}, 1},
      {"other key between",
       [](Document& d) { ASSERT_TRUE(d.apply_coalescing(nudge_clip(2, 1), "j")); }, 3},
      {"a plain step between", [](Document& d) { ASSERT_TRUE(d.apply(nudge_clip(2, 1))); }, 3},
      {"something on the redo stack",
       [](Document& d) {
         // This leaves the first step on top of the undo stack with its key intact and a step
         // waiting on the redo stack. The waiting step alone must stop the fold, because the new
         // edit cannot join the past while a future still hangs from it.
         ASSERT_TRUE(d.apply(nudge_clip(2, 1)));
         ASSERT_TRUE(d.undo());
       },
       2},
      {"the step was undone and redone",
       [](Document& d) {
         // The step is back on top with nothing left to redo, and still the next edit gets a step
         // of its own: a redone step is closed to further folding.
         ASSERT_TRUE(d.undo());
         ASSERT_TRUE(d.redo());
       },
       2},
      {"another owner", [](Document& d) { d.set_context(edit::EditContext{.owner = 7}); }, 2},
      {"a review the step lacks",
       [](Document& d) {
         // The context changes but no edit is made, so the top step is still the first one; it
         // differs from the next edit in its review alone.
         d.set_context(edit::EditContext{.review = edit::ReviewPart{{1, 11}, "Step", "AI"}});
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc(base_project());
    ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0.1), "k"));
    c.before(doc);
    ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0.1), "k"));
    EXPECT_EQ(doc.undo_steps().size(), c.steps);
    // Holds for the fold as well as for a new step, since either way the project has moved on.
    EXPECT_TRUE(doc.redo_steps().empty());
    EXPECT_EQ(doc.undo_steps().back().merge_key, "k");
  }
}

// Each edit under a context is stamped with its owner and review. Two edits with the same stamp
// and key fold, so the stack stays at one step until the context is cleared.
TEST(DocumentCoalescing, OwnerAndReviewMustMatchTheContext) {
  Document doc(base_project());
  doc.set_context(edit::EditContext{.owner = 7, .review = edit::ReviewPart{{1, 11}, "Step", "AI"}});
  ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0.1), "k"));
  ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0.1), "k"));
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_EQ(doc.undo_steps().back().owner, 7u);
  EXPECT_EQ(doc.undo_steps().back().review, (edit::ReviewTag{1, 11}));
  // From here edits carry neither owner nor review. The key still matches, so only the comparison
  // of these two keeps the steps apart.
  doc.set_context(std::nullopt);
  ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0.1), "k"));
  EXPECT_EQ(doc.undo_steps().size(), 2u) << "the person's edit does not join the agent's step";
}

// The failing edit gets as far as relabelling clip 1, the very clip of the step it would join.
// Both the project and the step's one list must come out untouched.
TEST(DocumentCoalescing, FailingFoldChangesNothing) {
  Document doc(base_project());
  ASSERT_TRUE(doc.apply_coalescing(nudge_clip(1, 0.1), "k"));
  const Project before = doc.project();
  const std::vector<UndoStep> undo = doc.undo_steps();
  auto r = doc.apply_coalescing(stale_list(), "k");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::not_found("clip", id_of<ClipId>(99)));
  EXPECT_PROJECT_EQ(doc.project(), before);
  EXPECT_EQ(doc.undo_steps(), undo);
}

// The first batch brings two lists and the second one, giving three in a single step. The second
// batch does not have to touch the same clips; the key decides.
TEST(DocumentCoalescing, BatchesFoldToo) {
  Document doc(base_project());
  const Project start = doc.project();
  ASSERT_TRUE(doc.apply_batch_coalescing(
      "Align", std::vector{nudge_clip(1, 0.1), nudge_clip(2, 0.1)}, "align"));
  ASSERT_TRUE(doc.apply_batch_coalescing("Align", std::vector{nudge_clip(1, 0.1)}, "align"));
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_EQ(doc.undo_steps().back().label, "Align");
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 3u);

  // The first call of this batch works and the second refuses, so the error names position 1. The
  // step that was to take the lists still has its three.
  auto r = doc.apply_batch_coalescing(
      "Align", std::vector{nudge_clip(1, 0.1), fail_with(CoreError::invalid("no"))}, "align");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::batch_failed(1, CoreError::invalid("no")));
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 3u);

  ASSERT_TRUE(doc.undo());
  EXPECT_PROJECT_EQ(doc.project(), start);
}

// ---- folding and settling steps ----

TEST(DocumentFolding, SquashSinceFoldsTheStepsAboveDepth) {
  // The depth is the number of steps that stay as they are at the bottom of the stack, so 0 folds
  // all of them and 3 out of 3 leaves nothing to fold.
  Document doc(base_project());
  const Project start = doc.project();
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  ASSERT_TRUE(doc.apply_batch("Two", std::vector{nudge_clip(2, 1), nudge_clip(3, 1)}));
  ASSERT_TRUE(doc.apply(one("Add marker", ch::MarkerAdded{marker(12, 4, "Middle")})));

  doc.squash_since(3, "Polish");
  EXPECT_EQ(doc.undo_steps().size(), 3u) << "depth equal to the stack: nothing to fold";

  // Gathers the lists from oldest to newest, one plus two plus one. The folded step must keep this
  // order, since undo relies on walking it backwards.
  std::vector<ChangeList> lists;
  for (const UndoStep& s : doc.undo_steps())
    for (const ChangeList& l : s.changes) lists.push_back(l);
  doc.squash_since(0, "Polish");
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_EQ(doc.undo_steps().back().label, "Polish");
  EXPECT_EQ(doc.undo_steps().back().changes, lists);
  // Without a merge key a later coalescing edit cannot slip into the folded step.
  EXPECT_FALSE(doc.undo_steps().back().merge_key);

  ASSERT_TRUE(doc.undo());
  EXPECT_PROJECT_EQ(doc.project(), start);
}

// The argument is the number of steps to keep. The two steps above it are undone but do not go
// onto the redo stack, so they cannot come back.
TEST(DocumentFolding, RollBackToUndoesWithoutRedo) {
  Document doc(base_project());
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  const Project kept = doc.project();
  ASSERT_TRUE(doc.apply(nudge_clip(2, 1)));
  ASSERT_TRUE(doc.apply(remove_clip(3)));
  ASSERT_TRUE(doc.roll_back_to(1));
  EXPECT_PROJECT_EQ(doc.project(), kept);
  EXPECT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_TRUE(doc.redo_steps().empty());
}

// The person's step lies below the agent's run of two. Settling folds the run into one step and
// leaves the one below alone, which makes two in all.
TEST(DocumentOwners, SquashOwnedSettlesTheNewestRun) {
  Document doc(base_project());
  ASSERT_TRUE(doc.apply(nudge_clip(3, 1)));
  doc.set_context(edit::EditContext{.owner = 5});
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  ASSERT_TRUE(doc.apply(nudge_clip(2, 1)));
  doc.set_context(std::nullopt);

  // An owner without any steps is reported as nothing, with a count of 0, and the stack stays as
  // it is.
  EXPECT_EQ(doc.squash_owned(6, "Agent: script"),
            (edit::OwnedStepsOutcome{edit::OwnedStepsOutcome::Kind::nothing, 0}));
  EXPECT_EQ(doc.squash_owned(5, "Agent: script"),
            (edit::OwnedStepsOutcome{edit::OwnedStepsOutcome::Kind::done, 2}));
  ASSERT_EQ(doc.undo_steps().size(), 2u);
  EXPECT_EQ(doc.undo_steps().back().label, "Agent: script");
  // Once settled, the step no longer belongs to the agent, so a later call for owner 5 will not
  // pick it up again.
  EXPECT_FALSE(doc.undo_steps().back().owner);
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 2u);
}

// The stack reads owner 5, the person, owner 5. Folding the two agent steps would have to reorder
// or swallow the person's edit, so they stay where they are and are only released from their
// owner.
TEST(DocumentOwners, InterleavedStepsOnlyLoseTheirOwner) {
  Document doc(base_project());
  doc.set_context(edit::EditContext{.owner = 5});
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  doc.set_context(std::nullopt);
  ASSERT_TRUE(doc.apply(nudge_clip(2, 1)));
  doc.set_context(edit::EditContext{.owner = 5});
  ASSERT_TRUE(doc.apply(nudge_clip(3, 1)));
  doc.set_context(std::nullopt);
  const Project before = doc.project();

  // The count tells how many steps belonged to the owner, here two of the three on the stack.
  EXPECT_EQ(doc.squash_owned(5, "Agent: script"),
            (edit::OwnedStepsOutcome{edit::OwnedStepsOutcome::Kind::interleaved, 2}));
  ASSERT_EQ(doc.undo_steps().size(), 3u);
  for (const UndoStep& s : doc.undo_steps()) EXPECT_FALSE(s.owner);
  EXPECT_PROJECT_EQ(doc.project(), before);
}

// One of the agent's two steps has been undone and waits on the redo stack. The run is then no
// longer in one piece, so the rollback changes nothing in the project and just releases the steps.
TEST(DocumentOwners, RollBackOwnedAfterAnUndoIsInterleaved) {
  Document doc(base_project());
  doc.set_context(edit::EditContext{.owner = 5});
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  ASSERT_TRUE(doc.apply(nudge_clip(2, 1)));
  ASSERT_TRUE(doc.undo());
  // The owners of steps on the redo stack are reported separately, because the undo stack alone
  // would not show that part of the run was undone.
  EXPECT_EQ(doc.undone_owners(), (std::set<std::uint64_t>{5}));
  const Project before = doc.project();

  auto r = doc.roll_back_owned(5);
  ASSERT_TRUE(r);
  // The count of 1 covers the step still on the undo stack and leaves out the undone one.
  EXPECT_EQ(*r, (edit::OwnedStepsOutcome{edit::OwnedStepsOutcome::Kind::interleaved, 1}));
  EXPECT_PROJECT_EQ(doc.project(), before);
  EXPECT_TRUE(doc.undone_owners().empty());
  EXPECT_FALSE(doc.redo_steps().back().owner) << "the undone step loses its owner too";
}

// The agent's two steps lie together at the top, so both can be undone, ending at the person's
// edit. They leave no redo steps, as with a rollback by depth.
TEST(DocumentOwners, RollBackOwnedUndoesTheRun) {
  Document doc(base_project());
  ASSERT_TRUE(doc.apply(nudge_clip(3, 1)));
  const Project kept = doc.project();
  doc.set_context(edit::EditContext{.owner = 5});
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  ASSERT_TRUE(doc.apply(remove_clip(2)));
  auto r = doc.roll_back_owned(5);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (edit::OwnedStepsOutcome{edit::OwnedStepsOutcome::Kind::done, 2}));
  EXPECT_PROJECT_EQ(doc.project(), kept);
  EXPECT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_TRUE(doc.redo_steps().empty());
}

// ---- review bookkeeping ----

TEST(DocumentReview, StepsJoinTheirReviewAndUndoTakesThemOut) {
  // A review part names a pair of review and change, then the change's label, then the source of
  // the review. Here both changes belong to review 1 and so end up in one review entry.
  Document doc(base_project());
  doc.set_context(edit::EditContext{.review = edit::ReviewPart{{1, 11}, "Move title", "Tidy up"}});
  ASSERT_TRUE(doc.apply(nudge_clip(3, 1)));
  ASSERT_TRUE(doc.apply(nudge_clip(3, 1)));  // same pair: the step is listed once
  doc.set_context(edit::EditContext{.review = edit::ReviewPart{{1, 12}, "Trim", "Tidy up"}});
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  doc.set_context(std::nullopt);

  ASSERT_EQ(doc.reviews().size(), 1u);
  // The reference points into the document's own list and is read only before the undo calls
  // below, which may change that list.
  const auto& review = doc.reviews().front();
  EXPECT_EQ(review.source, "Tidy up");
  ASSERT_EQ(review.changes.size(), 2u);
  EXPECT_EQ(review.changes[0], (edit::AiReviewChange{"Move title", {}, 11, true}));
  EXPECT_EQ(review.changes[1].id, 12u);

  ASSERT_TRUE(doc.undo());  // change 12 is carried by no other step
  ASSERT_EQ(doc.reviews().front().changes.size(), 1u);
  ASSERT_TRUE(doc.undo());  // another step still carries (1, 11)
  EXPECT_EQ(doc.reviews().front().changes.size(), 1u);
  ASSERT_TRUE(doc.undo());  // the review is left without changes and goes
  EXPECT_TRUE(doc.reviews().empty());

  // All three steps were undone, so this brings back the oldest one, the first move of title 3.
  ASSERT_TRUE(doc.redo());
  EXPECT_TRUE(doc.reviews().empty()) << "redo does not rejoin the review";
  EXPECT_FALSE(doc.undo_steps().back().review);
}

// A step can carry one review tag, so folding two steps keeps the tag of the older one. Change 12
// is then carried by no step and leaves the review.
TEST(DocumentReview, SquashKeepsOneReviewStep) {
  Document doc(base_project());
  doc.set_context(edit::EditContext{.review = edit::ReviewPart{{1, 11}, "A", "Tidy"}});
  ASSERT_TRUE(doc.apply(nudge_clip(3, 1)));
  doc.set_context(edit::EditContext{.review = edit::ReviewPart{{1, 12}, "B", "Tidy"}});
  ASSERT_TRUE(doc.apply(nudge_clip(1, 1)));
  doc.set_context(std::nullopt);
  doc.squash_since(0, "Polish");
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_EQ(doc.undo_steps().back().review, (edit::ReviewTag{1, 11}));
  ASSERT_EQ(doc.reviews().size(), 1u);
  ASSERT_EQ(doc.reviews().front().changes.size(), 1u);
  EXPECT_EQ(doc.reviews().front().changes.front().id, 11u);
}

// ---- one call: follow-ups ----

TEST(DocumentApplyOne, DefaultFontIsInstalledForTheCallOnly) {
  Document doc(base_project());
  // The probes write here by reference, so the vector has to outlive all the calls made with them.
  std::vector<std::optional<std::string>> seen;
  auto probe = [&seen](bool fail) {
    return source("Probe", [&seen, fail](const Project&) -> Result {
      seen.push_back(edit::current_default_font());
      if (fail) return std::unexpected(CoreError::invalid("no"));
      // An empty list makes the probe a call without effect: only what it saw counts, and no step
      // is taken.
      return ChangeList{};
    });
  };
  ASSERT_TRUE(doc.apply_batch("Two", std::vector{probe(false), probe(false)}));
  // The failing call matters for the way out: the font has to be taken down again on an error as
  // well, which the last check of the test confirms.
  EXPECT_FALSE(doc.apply(probe(true)));
  ASSERT_TRUE(doc.apply_coalescing(probe(false), "k"));
  ASSERT_TRUE(doc.apply_coalescing(probe(false), "k"));
  // Five entries for five calls: two in the batch, the failing one and two coalescing ones. The
  // size also shows that each source ran exactly once.
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>(5, "Inter")));
  EXPECT_EQ(edit::current_default_font(), std::nullopt);
}

// A grouped flex text clip and a sibling whose preset values repeat its text.
Project grouped_text_project() {
  // The title's text has spaces around it and the sibling holds it in capitals, so a match has to
  // ignore both. Of the sibling's three values only the headline repeats the text: the tag has an
  // extra character and the size is a number.
  Project p = base_project();
  model::clip::ClipGroup group;
  group.id = id_of<GroupId>(60);
  Clip title = clip(70, TrackKind::Titles, 4, 2, ClipKind::Title);
  model::clip::TextContent text;
  text.text = " Sale ";
  title.content = model::clip::ClipContent(std::move(text));
  title.flex.emplace();
  title.group = group;
  Clip sibling = clip(71, TrackKind::Shapes, 4, 2, ClipKind::Shape);
  sibling.group = group;
  sibling.preset_ref = model::clip::PresetRef{"badge",
                                              {{"headline", rec::JsonValue(json("SALE"))},
                                               {"tag", rec::JsonValue(json("Sale!"))},
                                               {"size", rec::JsonValue(json(3))}}};
  // A copy of the sibling with the same preset values in another group, so that a carry which
  // looked at the values without the group would show up. The separate lane keeps it from lying on
  // top of the sibling.
  Clip stranger = sibling;
  stranger.id = id_of<ClipId>(72);
  stranger.group->id = id_of<GroupId>(61);
  stranger.lane_index = 1;
  p.timeline.clips.push_back(title);
  p.timeline.clips.push_back(sibling);
  p.timeline.clips.push_back(stranger);
  EXPECT_TRUE(edit::patch::apply({}, p));
  return p;
}

TEST(DocumentApplyOne, GroupedTextCarriesIntoSiblingPresetValues) {
  Document doc(grouped_text_project());
  const Project start = doc.project();
  // Takes for granted that the clip holds a text; the standard library would throw on any other
  // content kind.
  auto set_text = [](Clip& c) { std::get<model::clip::TextContent>(*c.content).text = "Offer"; };
  ASSERT_TRUE(doc.apply(change_clip(70, set_text)));

  // The reference points into the document's project and is used only until the undo below changes
  // it.
  const auto& values = clip_in(doc.project(), id_of<ClipId>(71)).preset_ref->values;
  EXPECT_EQ(values.at("headline"), rec::JsonValue(json("Offer")));
  EXPECT_EQ(values.at("tag"), rec::JsonValue(json("Sale!")));
  EXPECT_EQ(values.at("size"), rec::JsonValue(json(3)));
  EXPECT_EQ(clip_in(doc.project(), id_of<ClipId>(72)), clip_in(start, id_of<ClipId>(72)))
      << "another group is left alone";
  // The command's own list, then the preset list: both in the step, both undone.
  ASSERT_EQ(doc.undo_steps().back().changes.size(), 2u);
  ASSERT_TRUE(doc.undo());
  EXPECT_PROJECT_EQ(doc.project(), start);

  // A command that also sets a preset reference decides the values itself.
  ASSERT_TRUE(doc.apply(change_clip(70, [&](Clip& c) {
    set_text(c);
    c.preset_ref = model::clip::PresetRef{"title", {}};
  })));
  // One list instead of two: the follow-up did not run, and the sibling keeps its old headline
  // even though the title's text changed.
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 1u);
  EXPECT_EQ(clip_in(doc.project(), id_of<ClipId>(71)), clip_in(start, id_of<ClipId>(71)));
}

TEST(DocumentScope, ProjectAspectOutsideTheScope) {
  using protect = qm_core::model::project::EditAspect;
  const edit::EditScope text_only{{protect::text}};
  // Style is given twice and first. The message further down names text before style and each
  // once, so it follows a fixed order and not the order in which the scope was filled.
  const edit::EditScope two{{protect::style, protect::text, protect::style}};
  const edit::EditScope with_project{{protect::text, protect::project}};
  // A null scope means no limit, so the answer is the same as for a scope that includes the
  // project.
  EXPECT_EQ(qm_core::protect::check_project_part("background", nullptr), std::nullopt);
  EXPECT_EQ(qm_core::protect::check_project_part("background", &with_project), std::nullopt);
  EXPECT_EQ(qm_core::protect::check_project_part("background", &text_only),
            CoreError::out_of_scope("that would change the project's background, outside this "
                                    "edit's scope (allowed: text). Nothing was applied."));
  EXPECT_EQ(qm_core::protect::check_project_part("zooms", &two),
            CoreError::out_of_scope("that would change the project's zooms, outside this edit's "
                                    "scope (allowed: text, style). Nothing was applied."));
}

// =====================================================================================
// Change lists: inversion and writing
// =====================================================================================

// One entry of every kind, each with both sides different.
ChangeList every_kind() {
  // The entries stand in the order of the change variant's alternatives, which a test below checks
  // by index. A new kind of change needs its entry here at the matching place. The list is also
  // written into the base project, so the before sides have to agree with that fixture.
  model::timeline::TimelineBeat beat;
  beat.bpm = 90;
  // Taken from the fixture rather than built by hand, so that writing the inverse restores the
  // lane exactly.
  const LaneState lane = base_project().timeline.lanes.front();
  LaneState muted = lane;
  muted.muted = true;
  auto pres = model::presentation::Presentation{};
  auto pres2 = pres;
  pres2.cursor.size = 2;
  ChangeList l;
  edit::push_clip_added(l, clip(4, TrackKind::Screen, 11, 1));
  edit::push_clip_removed(l, clip(2, TrackKind::Screen, 6, 4));
  edit::push_clip_changed(l, clip(1, TrackKind::Screen, 0, 5), clip(1, TrackKind::Screen, 1, 5));
  l.push_back(ch::LaneChanged{lane, muted});
  edit::push_media_added(l, media(32, "a.mp3"));
  edit::push_media_removed(l, media(31, "camera.mp4"));
  edit::push_media_changed(l, media(30, "recording.mp4"), media(30, "renamed.mp4"));
  l.push_back(ch::MarkerAdded{marker(12, 3, "New")});
  l.push_back(ch::MarkerRemoved{marker(11, 8, "Outro")});
  l.push_back(ch::MarkerChanged{marker(10, 2, "Intro"), marker(10, 2, "Hello")});
  l.push_back(ch::ShortAdded{short_of(51, "B", 5, 7)});
  l.push_back(ch::ShortRemoved{short_of(50, "Teaser", 0, 4)});
  // Changes the short added two entries above, since short 50 has been removed by then. Entries
  // earlier in the list count as done.
  l.push_back(ch::ShortChanged{short_of(51, "B", 5, 7), short_of(51, "B", 6, 8)});
  l.push_back(ch::ZoomAdded{zoom(22, 9, 10)});
  l.push_back(ch::ZoomRemoved{zoom(21, 6, 8)});
  l.push_back(ch::ZoomChanged{zoom(20, 1, 3), zoom(20, 1, 2)});
  l.push_back(ch::PlayAreaChanged{std::nullopt, Range{secs(1), secs(2)}});
  l.push_back(ch::BeatChanged{std::nullopt, beat});
  l.push_back(ch::StackChanged{{}, {LaneKey{TrackKind::Camera, 0}}});
  l.push_back(ch::BackgroundChanged{std::nullopt, "#FFFFFF"});
  l.push_back(ch::FoldersChanged{{"Recordings"}, {}});
  l.push_back(
      ch::AspectChanged{model::project::Aspect::wide(), model::project::Aspect::custom(1200, 800)});
  l.push_back(ch::BackdropChanged{std::nullopt,
                                  model::project::Backdrop(model::project::backdrop::Blur{0.5f})});
  edit::push_presentation_changed(l, pres, pres2);
  edit::push_clip_effect_change(l, effect(40, "Glow"), std::nullopt);
  return l;
}

// The reversed order is needed as much as the swapped sides: an addition followed by a change has
// to be undone by changing first and removing after.
TEST(ChangeInversion, ReversesAndSwapsEachEntry) {
  const Clip a = clip(4, TrackKind::Screen, 11, 1);
  const Clip b1 = clip(1, TrackKind::Screen, 0, 5);
  const Clip b2 = clip(1, TrackKind::Screen, 1, 5);
  const ChangeList list{ch::ClipAdded{a}, ch::ClipChanged{b1, b2}};
  EXPECT_EQ(edit::invert_changes(list), (ChangeList{ch::ClipChanged{b2, b1}, ch::ClipRemoved{a}}));

  const ChangeList stack{
      ch::StackChanged{{}, {LaneKey{TrackKind::Screen, 0}, LaneKey{TrackKind::Music, 1}}}};
  EXPECT_EQ(edit::invert_changes(stack),
            (ChangeList{ch::StackChanged{
                {LaneKey{TrackKind::Screen, 0}, LaneKey{TrackKind::Music, 1}}, {}}}));
  // Nothing inverts to nothing, so an empty list needs no special care from callers.
  EXPECT_TRUE(edit::invert_changes({}).empty());
}

TEST(ChangeInversion, EveryKindInvertsAndTwiceGivesTheList) {
  const ChangeList list = every_kind();
  // Ties the list to the variant's size, so that a kind added to the variant but not to the list
  // fails here instead of going untested.
  ASSERT_EQ(list.size(), std::variant_size_v<edit::ChangeBase>);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].index(), i) << "one of each kind";

  const ChangeList inverse = edit::invert_changes(list);
  ASSERT_EQ(inverse.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    // The inverse is in reverse order, so the partner of entry i is counted from the end: with 25
    // entries, entry 0 is matched by the one at index 24.
    const Change& inv = inverse[list.size() - 1 - i];
    EXPECT_NE(inv, list[i]) << "both sides differ, so the inverse entry does too";
    EXPECT_EQ(edit::invert_change(inv), list[i]);
  }
  EXPECT_EQ(edit::invert_changes(inverse), list);
}

// Presentation entries point to their values, so an inverse that shared them would let a change to
// one list leak into the other. Setting 9 in the inverse must leave the original at 2.
TEST(ChangeInversion, PresentationCopiesAreTheirOwn) {
  ChangeList list;
  model::presentation::Presentation q;
  q.cursor.size = 2;
  edit::push_presentation_changed(list, {}, q);
  ChangeList inverse = edit::invert_changes(list);
  auto& inv = std::get<ch::PresentationChanged>(inverse.front());
  EXPECT_EQ(*inv.before, q);
  EXPECT_EQ(*inv.after, model::presentation::Presentation{});
  inv.before->cursor.size = 9;
  EXPECT_EQ(std::get<ch::PresentationChanged>(list.front()).after->cursor.size, 2);
}

// The opposite of the presentation case: the inverse refers to the same effect definition instead
// of copying it. The use count goes from 1 to 2 and both sides hold the same address.
TEST(ChangeInversion, EffectDefinitionsStayShared) {
  ChangeList list;
  edit::push_clip_effect_change(list, std::nullopt, effect(41, "Blur"));
  const auto& added = std::get<ch::ClipEffectChanged>(list.front());
  ASSERT_TRUE(added.after);
  EXPECT_EQ(added.after->use_count(), 1);
  const ChangeList inverse = edit::invert_changes(list);
  const auto& removed = std::get<ch::ClipEffectChanged>(inverse.front());
  EXPECT_FALSE(removed.after);
  ASSERT_TRUE(removed.before);
  EXPECT_EQ(removed.before->get(), added.after->get());
  EXPECT_EQ(added.after->use_count(), 2);
}

TEST(ChangeInversion, WritingAListThenItsInverseRestoresTheProject) {
  Project p = base_project();
  const Project start = p;
  const ChangeList list = every_kind();
  ASSERT_TRUE(edit::patch::apply(list, p));
  EXPECT_FALSE(p == start);
  ASSERT_TRUE(edit::patch::apply(edit::invert_changes(list), p));
  // Records that come back are appended: the removed media item, marker and zoom of the
  // fixture are the last of their lists, and the other lists are sorted.
  EXPECT_PROJECT_EQ(p, start);
}

TEST(PatchApply, WritesInOrderAndSorts) {
  Project p = empty_project();
  const Clip late = clip(2, TrackKind::Screen, 3, 1);
  const Clip early_b = clip(5, TrackKind::Screen, 1, 1);
  const Clip early_a = clip(4, TrackKind::Screen, 1, 1);
  const Clip camera = clip(6, TrackKind::Camera, 0, 1, ClipKind::CameraVideo);
  // The clips are put in unsorted on purpose, with two of them starting at the same time so that
  // the id has to break the tie.
  p.timeline.clips = {late, camera, early_b, early_a};
  p.effects = {model::project::Shared(effect(9, "b")), model::project::Shared(effect(3, "a"))};
  // With no entries to write, whatever changes here is the sorting alone.
  ASSERT_TRUE(edit::patch::apply({}, p));
  std::vector<ClipId> order;
  for (const Clip& c : p.timeline.clips) order.push_back(c.id);
  // The camera clip starts first, at 0, yet comes last, because the track counts before the start.
  // Clips 4 and 5 both start at 1 and are ordered by id.
  EXPECT_EQ(order, (std::vector{early_a.id, early_b.id, late.id, camera.id}))
      << "track, then start, then id";
  EXPECT_EQ(edit::patch::effect_id(*p.effects.front()), id_of<EffectId>(3));

  // Two changes of one clip: the second's after wins. Added then removed: gone.
  Clip v1 = late, v2 = late;
  v1.volume = 0.5f;
  v2.volume = 0.25f;
  const Clip temp = clip(7, TrackKind::Music, 0, 1, ClipKind::Music);
  // The second change builds on the first, and the music clip comes and goes within the list. Only
  // writing the entries strictly in order gives volume 0.25 and four clips.
  ChangeList list{ch::ClipChanged{late, v1}, ch::ClipChanged{v1, v2}, ch::ClipAdded{temp},
                  ch::ClipRemoved{temp}};
  ASSERT_TRUE(edit::patch::apply(list, p));
  EXPECT_EQ(clip_in(p, late.id).volume, 0.25f);
  EXPECT_EQ(p.timeline.clips.size(), 4u);
  const Touched t = edit::patch::touched(list);
  // The music clip is reported although it is gone by the end: the summary is drawn from the
  // entries and not from the resulting project.
  EXPECT_EQ(t.clips, (std::vector{late.id, temp.id}));

  // A short without pieces sorts as if it started at 0.
  auto s0 = short_of(52, "none", 0, 0);
  s0.pieces.clear();
  ASSERT_TRUE(
      edit::patch::apply({ch::ShortAdded{short_of(51, "at 1", 1, 3)}, ch::ShortAdded{s0}}, p));
  // It was written after the short that starts at 1, so standing first is the work of the sort.
  EXPECT_EQ(p.timeline.shorts.front().id, s0.id);
}

TEST(PatchApply, LanesAppendOrOverwriteAndEffectsReplaceEveryHolder) {
  Project p = base_project();
  LaneState music;
  music.key = LaneKey{TrackKind::Music, 0};
  LaneState main = p.timeline.lanes.front();
  main.solo = true;
  // A second holder of id 40, so that the replacement has two definitions to deal with.
  p.effects.push_back(model::project::Shared(effect(40, "Glow copy")));
  LaneState unstored = music;
  unstored.muted = true;
  ChangeList list;
  // The lane is not in the project, so its state is appended even though the after side is nothing
  // but defaults. The main lane in the next entry is stored already and is overwritten in its
  // place.
  list.push_back(ch::LaneChanged{unstored, music});
  list.push_back(ch::LaneChanged{p.timeline.lanes.front(), main});
  // The before side is empty although the effect exists. Holders are found by id, so both copies
  // give way to the one new definition.
  edit::push_clip_effect_change(list, std::nullopt, effect(40, "Glow 2"));
  ASSERT_TRUE(edit::patch::apply(list, p));
  EXPECT_EQ(p.timeline.lanes, (std::vector{main, music}));
  ASSERT_EQ(p.effects.size(), 1u);
  EXPECT_EQ(p.effects.front()->name, "Glow 2");
}

TEST(PatchApply, MissingTargetStopsTheWrite) {
  const ClipId ghost = id_of<ClipId>(99);
  // In the second case the before side names clip 1, which exists, and the after side clip 99,
  // which does not. The error shows that the after side is the one looked up.
  struct Case {
    Change entry;
    CoreError want;
  };
  const Case cases[] = {
      {ch::ClipRemoved{clip(99, TrackKind::Screen, 0, 1)}, CoreError::not_found("clip", ghost)},
      {ch::ClipChanged{clip(1, TrackKind::Screen, 0, 5), clip(99, TrackKind::Screen, 0, 1)},
       CoreError::not_found("clip", ghost)},
      {ch::MediaChanged{media(39, "x"), media(39, "y")},
       CoreError::not_found("media", id_of<MediaId>(39))},
      {ch::MarkerChanged{marker(19, 1, "x"), marker(19, 1, "y")},
       CoreError::not_found("marker", id_of<MarkerId>(19))},
      {ch::ShortChanged{short_of(59, "x", 0, 1), short_of(59, "y", 0, 1)},
       CoreError::not_found("short", id_of<ShortId>(59))},
      {ch::ZoomChanged{zoom(29, 0, 1), zoom(29, 0, 2)},
       CoreError::not_found("zoom", id_of<ZoomId>(29))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.message());
    const Project start = base_project();
    // The failing entry stands in the middle, so the test can tell what comes before it from what
    // comes after it.
    const ChangeList list{ch::BackgroundChanged{std::nullopt, "#123456"}, c.entry,
                          ch::MarkerAdded{marker(12, 1, "never")}};
    Project p = start;
    auto r = edit::patch::apply(list, p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.want);
    EXPECT_EQ(p.background, "#123456") << "the entries before it stay written";
    // The write stops at the failing entry, so the marker behind it is not added.
    EXPECT_EQ(p.timeline.markers, start.timeline.markers);

    // Finds the same error by reading alone; the project is passed as constant.
    EXPECT_EQ(edit::patch::missing_target(list, start), c.want);
    Project whole = start;
    // This variant writes all of the list or nothing, so the background that the plain write
    // leaves behind must not be there.
    auto w = edit::patch::apply_whole(list, whole);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), c.want);
    EXPECT_PROJECT_EQ(whole, start);
  }

  // Entries earlier in the list count: a clip added then changed, a marker removed then changed.
  Project p = base_project();
  const Clip fresh = clip(4, TrackKind::Screen, 20, 1);
  EXPECT_EQ(edit::patch::missing_target({ch::ClipAdded{fresh}, ch::ClipChanged{fresh, fresh}}, p),
            std::nullopt);
  // The first removal succeeds and uses the clip up, so the second has no target left. Clips
  // differ here from zooms and media, where removing an absent record is accepted.
  EXPECT_EQ(edit::patch::missing_target({ch::ClipRemoved{clip(1, TrackKind::Screen, 0, 5)},
                                         ch::ClipRemoved{clip(1, TrackKind::Screen, 0, 5)}},
                                        p),
            CoreError::not_found("clip", id_of<ClipId>(1)));
  // Time and title differ from the fixture's marker 10, so the match is by id alone.
  EXPECT_EQ(edit::patch::missing_target({ch::MarkerRemoved{marker(10, 0, "")},
                                         ch::MarkerChanged{marker(10, 0, ""), marker(10, 1, "")}},
                                        p),
            CoreError::not_found("marker", id_of<MarkerId>(10)));
  // Removing what is not there is no error.
  EXPECT_EQ(edit::patch::missing_target(
                {ch::ZoomRemoved{zoom(29, 0, 1)}, ch::MediaRemoved{media(39, "")}}, p),
            std::nullopt);
}

// A clip an entry knows as it stands is looked for where the writer's order puts it; the answer
// must not depend on that: a stale copy, a list out of order, an id held twice, an id used up.
TEST(PatchApply, ClipTargetsFoundWhereverTheyStand) {
  const Clip a = clip(1, TrackKind::Screen, 0, 5);
  const Clip b = clip(2, TrackKind::Screen, 10, 5);
  const Clip c = clip(3, TrackKind::Screen, 20, 5);
  Clip b_moved = b;
  // Same id, later start: where the sort order would put this copy is not where the clip stands,
  // so a search by position alone would miss it.
  b_moved.start = qm_core::Time::from_us(30'000'000);
  Clip a_twin = a;
  // A second clip with the id of the first, standing at another place. Each removal uses up one of
  // the two.
  a_twin.start = qm_core::Time::from_us(40'000'000);
  // The expected error for a clip that cannot be found, wrapped so it compares with the optional
  // answer.
  const auto gone = [](const Clip& x) { return std::optional(CoreError::not_found("clip", x.id)); };
  struct Case {
    const char* what;
    std::vector<Clip> clips;  // as the project holds them, in this order
    ChangeList list;
    std::optional<CoreError> want;
  };
  const std::vector<Case> cases = {
      {"as it stands", {a, b, c}, {ch::ClipChanged{b, b_moved}}, std::nullopt},
      {"a stale copy of it", {a, b, c}, {ch::ClipChanged{b_moved, b}}, std::nullopt},
      {"out of order", {c, b, a}, {ch::ClipRemoved{a}, ch::ClipChanged{c, c}}, std::nullopt},
      {"removed, then changed", {a, b, c}, {ch::ClipRemoved{b}, ch::ClipChanged{b, b}}, gone(b)},
      {"removed twice", {c, b, a}, {ch::ClipRemoved{b}, ch::ClipRemoved{b}}, gone(b)},
      {"held twice, removed twice",
       {a, b, a_twin},
       {ch::ClipRemoved{a}, ch::ClipRemoved{a_twin}},
       std::nullopt},
      {"held twice, removed three times",
       {a_twin, b, a},
       {ch::ClipRemoved{a}, ch::ClipRemoved{a_twin}, ch::ClipRemoved{a}},
       gone(a)},
      {"added back, then changed",
       {a, b, c},
       {ch::ClipRemoved{c}, ch::ClipAdded{c}, ch::ClipChanged{c, c}},
       std::nullopt},
      {"never there", {a, c}, {ch::ClipChanged{b, b_moved}}, gone(b)},
      {"never there, a stale copy", {a, c}, {ch::ClipRemoved{b_moved}}, gone(b)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Project p = base_project();
    // Set directly and not passed through a write, which would sort the clips and lose the order
    // that some of the cases are about.
    p.timeline.clips = k.clips;
    EXPECT_EQ(edit::patch::missing_target(k.list, p), k.want);
  }
}

TEST(PatchTouched, IdsOnceInFirstSeenOrderAndFlags) {
  const ChangeList list = every_kind();
  const Touched t = edit::patch::touched(list);
  // The order is that of the entries, added then removed then changed, and not that of the ids. In
  // the same way short 51 is both added and changed but listed once, ahead of 50.
  EXPECT_EQ(t.clips, (std::vector{id_of<ClipId>(4), id_of<ClipId>(2), id_of<ClipId>(1)}));
  EXPECT_EQ(t.lanes, (std::vector{LaneKey{TrackKind::Screen, 0}}));
  EXPECT_EQ(t.media, (std::vector{id_of<MediaId>(32), id_of<MediaId>(31), id_of<MediaId>(30)}));
  EXPECT_EQ(t.shorts, (std::vector{id_of<ShortId>(51), id_of<ShortId>(50)}));
  EXPECT_EQ(t.effects, (std::vector{id_of<EffectId>(40)}));
  EXPECT_TRUE(t.play_area_changed && t.stack_changed && t.project_changed);

  ChangeList only;
  // Both sides are equal and the entry still counts as a change to the project: the summary goes
  // by the kind of entry and does not compare the sides. Dropping edits without effect is the
  // document's business.
  edit::push_presentation_changed(only, {}, {});
  const Touched p = edit::patch::touched(only);
  EXPECT_TRUE(p.project_changed);
  EXPECT_FALSE(p.play_area_changed || p.stack_changed);
  EXPECT_TRUE(p.clips.empty() && p.lanes.empty() && p.effects.empty());

  Touched merged = edit::patch::touched({ch::ClipAdded{clip(4, TrackKind::Screen, 0, 1)}});
  // Merging adds what is new behind what is already there: clip 4 is known and stays first, and 2
  // and 1 follow. The flags are taken over if either side has them.
  merged.merge(t);
  EXPECT_EQ(merged.clips, (std::vector{id_of<ClipId>(4), id_of<ClipId>(2), id_of<ClipId>(1)}));
  EXPECT_TRUE(merged.stack_changed);
}

}  // namespace edit_document_test
