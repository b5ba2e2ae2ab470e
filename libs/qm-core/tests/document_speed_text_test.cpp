// The document's kept compact text: the bytes and the revision it gives equal those written from
// the whole project, for every fixture and along a long seeded run of edits, undos, redos,
// batches and refused edits.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/edit/pretty_from_compact.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace document_speed_text_test {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;
using namespace qm_test::clips;
using qm_core::edit::Document;
using qm_core::edit::EditCall;

// Two bytes of number, so long runs never reuse an id.
ClipId clip_id(int n) {
  ClipId id = cid(0);
  id.uuid.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  id.uuid.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The package's text written from the whole project: indented, without the recovery notes.
std::string whole_package_text(const Project& p) {
  Project copy = p;
  copy.metadata.recovery_notes.clear();
  return rec::to_text(copy, rec::Style::pretty);
}

// Both ways: from the kept texts and from the whole project. The revision is asked first or
// last, since each answer may come from what the other one kept.
void expect_same(Document& d, const std::string& where, bool package = true,
                 bool revision_first = false) {
  SCOPED_TRACE(where);
  const std::string whole = rec::to_text(d.project(), rec::Style::compact);
  const std::string id = qm_core::model::project::revision_id(d.project());
  if (revision_first) {
    EXPECT_EQ(d.revision_id(), id);
  }
  EXPECT_EQ(d.compact_text(), whole);
  EXPECT_EQ(d.revision_id(), id);
  if (!package) return;
  const auto text = d.package_text();
  ASSERT_TRUE(text.has_value()) << text.error().error.message;
  EXPECT_EQ(*text, whole_package_text(d.project()));
}

// What the fixture folder holds that a project can carry: whole projects, clips and media.
struct FixtureParts {
  std::vector<std::pair<std::string, Project>> projects;
  std::vector<std::pair<std::string, Clip>> clips;
  std::vector<std::pair<std::string, MediaRef>> media;
};

FixtureParts fixture_parts() {
  FixtureParts parts;
  for (const auto& entry : fs::directory_iterator(fs::path(QM_TEST_SOURCE_DIR) / "fixtures")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".json" || name.ends_with(".tree.json")) continue;
    const std::string text = read_file(entry.path());
    if (auto p = rec::from_text<Project>(text)) parts.projects.emplace_back(name, std::move(*p));
    if (auto c = rec::from_text<Clip>(text)) parts.clips.emplace_back(name, std::move(*c));
    if (auto m = rec::from_text<std::vector<MediaRef>>(text))
      for (MediaRef& one : *m) parts.media.emplace_back(name, std::move(one));
  }
  return parts;
}

TEST(DocumentTexts, EqualsTheWholeWriteForEveryFixture) {
  const FixtureParts parts = fixture_parts();
  ASSERT_FALSE(parts.projects.empty());
  ASSERT_FALSE(parts.clips.empty());
  ASSERT_FALSE(parts.media.empty());

  for (const auto& [name, p] : parts.projects) {
    Document d(p);
    expect_same(d, name);
    expect_same(d, name + " asked again");
  }
  // Each clip fixture alone, then all of them with the media, in a project of each kind.
  int n = 1;
  std::vector<Clip> all;
  for (const auto& [name, c] : parts.clips) {
    Clip one = c;
    one.id = clip_id(n++);
    all.push_back(one);
    Document d(project({one}));
    expect_same(d, name);
  }
  std::vector<MediaRef> media;
  for (const auto& [name, m] : parts.media) media.push_back(m);
  for (const auto& [name, p] : parts.projects) {
    Project big = p;
    big.metadata.recovery_notes = {"A note said once, when the project opened."};
    for (const Clip& c : all) big.timeline.clips.push_back(c);
    for (const MediaRef& m : media) big.media.push_back(m);
    ASSERT_TRUE(qm_core::edit::patch::apply({}, big));
    Document d(big);
    expect_same(d, name + " with every clip and media fixture");
  }
}

// A seeded run over a project of fixture clips: each step is one of the document's roads, and
// after each the kept text must still be the whole project's.
class EditRun {
 public:
  explicit EditRun(Document& d, std::uint32_t seed = 20261219) : d_(d), rng_(seed) {}

  void step() {
    const auto& clips = d_.project().timeline.clips;
    switch (pick(15)) {
      case 0:
      case 1:
      case 2:
        if (!clips.empty()) (void)d_.apply(change_one(clips[pick(clips.size())].id));
        break;
      case 3:
        if (!clips.empty()) (void)d_.apply(move_one(clips[pick(clips.size())].id));
        break;
      case 4:
        (void)d_.apply(add_one());
        break;
      case 5:
        if (!clips.empty()) (void)d_.apply(remove_one(clips[pick(clips.size())].id));
        break;
      case 6:
        (void)d_.apply(media_edit());
        break;
      case 7:
        (void)d_.apply(background());
        break;
      case 8:
        (void)d_.undo();
        break;
      case 9:
        (void)d_.redo();
        break;
      case 12:
        if (!clips.empty()) (void)d_.apply(replace_one(clips[pick(clips.size())].id));
        break;
      case 13:
        (void)d_.apply(marker_edit());
        break;
      case 14:
        (void)d_.apply(folders());
        break;
      case 10:
        if (clips.size() >= 2) {
          const EditCall calls[] = {change_one(clips[0].id), move_one(clips.back().id)};
          (void)d_.apply_batch("Two", calls);
        }
        break;
      default:
        if (!clips.empty()) {
          // The second call fails: the first one's write is taken back.
          const EditCall calls[] = {change_one(clips[pick(clips.size())].id), refused()};
          EXPECT_FALSE(d_.apply_batch("Refused", calls));
        }
        break;
    }
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  EditCall change_one(ClipId id) {
    const int k = static_cast<int>(pick(1000));
    return change_clip(id, [k](Clip& c) {
      c.volume = static_cast<float>(k) / 997.0f;
      c.label = "label \"" + std::to_string(k) + "\" \u00e9\u6f22";
    });
  }
  EditCall move_one(ClipId id) {
    const auto at = 1'000'000'000 + static_cast<std::int64_t>(pick(120)) * 250'000;
    return change_clip(id, [at](Clip& c) { c.start = Time::from_us(at); }, "Move");
  }
  EditCall add_one() {
    Clip c = title(0, 1000.0 + static_cast<double>(pick(60)), 1.0);
    c.id = clip_id(next_id_++);
    return adding_clip(std::move(c));
  }
  EditCall remove_one(ClipId id) { return removing_clip(id); }
  // Taken out and put back under the same id, changed: the id alone doesn't say the text stands.
  EditCall replace_one(ClipId id) {
    const int k = static_cast<int>(pick(1000));
    return EditCall{"Replace", [id, k](const Project& p) -> Result {
                      Clip after = find(p, id);
                      after.label = "replaced " + std::to_string(k);
                      ChangeList l;
                      qm_core::edit::push_clip_removed(l, find(p, id));
                      qm_core::edit::push_clip_added(l, std::move(after));
                      return l;
                    }};
  }
  // A marker sits between the clips and the media; the folders after the media.
  EditCall marker_edit() {
    const auto at = static_cast<std::int64_t>(pick(50)) * 100'000;
    return EditCall{"Marker", [at, n = next_marker_++](const Project& p) -> Result {
                      ChangeList l;
                      const auto& markers = p.timeline.markers;
                      if (markers.empty() || n % 2 == 0) {
                        qm_core::model::marker::Marker m;
                        m.id = qm_test::clips::id_of<qm_core::MarkerId>(n);
                        m.time = Time::from_us(at);
                        m.title = "Marker " + std::to_string(n);
                        l.push_back(qm_core::edit::change::MarkerAdded{std::move(m), std::nullopt});
                      } else {
                        qm_core::model::marker::Marker after = markers.front();
                        after.title += " again";
                        l.push_back(qm_core::edit::change::MarkerChanged{markers.front(), after});
                      }
                      return l;
                    }};
  }
  EditCall folders() {
    const std::string folder = "/media/folder " + std::to_string(pick(3));
    return EditCall{"Folders", [folder](const Project& p) -> Result {
                      ChangeList l;
                      auto after = p.folders;
                      after.push_back(folder);
                      l.push_back(qm_core::edit::change::FoldersChanged{p.folders, after});
                      return l;
                    }};
  }
  EditCall media_edit() {
    const int k = static_cast<int>(pick(4));
    const bool add = pick(2) == 0;
    return EditCall{"Media", [k, add, n = next_media_++](const Project& p) -> Result {
                      ChangeList l;
                      if (add || p.media.empty()) {
                        qm_core::edit::push_media_added(l, media(n, MediaKind::audio, 3.0));
                      } else {
                        const MediaRef& m = p.media[static_cast<std::size_t>(k) % p.media.size()];
                        MediaRef after = m;
                        after.path = "moved/" + std::to_string(k) + "/" + m.path;
                        qm_core::edit::push_media_changed(l, m, std::move(after));
                      }
                      return l;
                    }};
  }
  EditCall background() {
    const std::string colour = pick(2) ? "#112233" : "#445566";
    return EditCall{"Background", [colour](const Project& p) -> Result {
                      ChangeList l;
                      l.push_back(qm_core::edit::change::BackgroundChanged{p.background, colour});
                      return l;
                    }};
  }
  static EditCall refused() {
    return EditCall{"No", [](const Project&) -> Result {
                      return std::unexpected(CoreError::invalid("refused on purpose"));
                    }};
  }

  Document& d_;
  std::mt19937 rng_;
  int next_id_ = 200;
  int next_media_ = 100;
  int next_marker_ = 300;
};

// The first project fixture with `n` one-second titles after its own clips.
Project rich_project_with_titles(int n) {
  const FixtureParts parts = fixture_parts();
  EXPECT_FALSE(parts.projects.empty());
  if (parts.projects.empty()) return Project{};
  Project p = parts.projects.front().second;
  for (int k = 1; k <= n; ++k) {
    Clip t = title(0, 1000.0 + 2.0 * k, 1.0);
    t.id = clip_id(k);
    p.timeline.clips.push_back(std::move(t));
  }
  return p;
}

TEST(DocumentTexts, StaysTheWholeWriteAlongAThousandSeededEdits) {
  // The rich project fixture with forty titles and the media fixtures added.
  const FixtureParts parts = fixture_parts();
  Project start = rich_project_with_titles(40);
  // Each under an id of its own: fixtures share ids, and a repeated id keeps no pieces.
  std::uint8_t n = 0;
  for (const auto& [name, m] : parts.media) {
    MediaRef own = m;
    own.id.uuid.bytes[13] = 0xEE;
    own.id.uuid.bytes[14] = 0xEE;
    own.id.uuid.bytes[15] = ++n;
    start.media.push_back(std::move(own));
  }
  ASSERT_TRUE(qm_core::edit::patch::apply({}, start));
  const auto valid = qm_core::model::project::check_after_edit(start);
  ASSERT_TRUE(valid) << valid.error().message();
  Document d(std::move(start));
  expect_same(d, "at the start");

  // Snapshots taken along the way keep the text of their moment whatever comes after.
  std::vector<std::pair<qm_core::edit::CompactSnapshot, std::string>> taken;
  std::vector<std::pair<qm_core::edit::PackageSnapshot, std::string>> packages;
  EditRun run(d);
  for (int i = 0; i < 1000; ++i) {
    run.step();
    expect_same(d, "after step " + std::to_string(i), i % 5 == 0, i % 3 == 1);
    if (i % 37 == 0) {
      taken.emplace_back(d.compact_snapshot(), rec::to_text(d.project(), rec::Style::compact));
      auto kept = d.package_snapshot();
      ASSERT_TRUE(kept.has_value()) << kept.error().error.message;
      packages.emplace_back(std::move(*kept), whole_package_text(d.project()));
    }
    if (HasFailure()) break;
  }
  for (std::size_t k = 0; k < taken.size(); ++k) {
    SCOPED_TRACE("snapshot " + std::to_string(k));
    EXPECT_EQ(taken[k].first.text(), taken[k].second);
    EXPECT_EQ(taken[k].first.size(), taken[k].second.size());
  }
  // The package's parts compare with the bytes they stand for and with nothing else: one byte
  // changed, one byte more or less, at the start, in a clip's part and at the end.
  for (std::size_t k = 0; k < packages.size(); ++k) {
    SCOPED_TRACE("package snapshot " + std::to_string(k));
    const auto& [kept, whole] = packages[k];
    EXPECT_EQ(kept.text(), whole);
    EXPECT_EQ(kept.size(), whole.size());
    EXPECT_TRUE(kept.same_as(whole));
    const std::size_t in_clip = whole.find("\"clips\": [") + 40;
    for (std::size_t at : {std::size_t{0}, in_clip, whole.size() - 1}) {
      std::string other = whole;
      other[at] = other[at] == 'x' ? 'y' : 'x';
      EXPECT_FALSE(kept.same_as(other)) << at;
      EXPECT_FALSE(kept.same_as(std::string(whole).insert(at, 1, ' '))) << at;
      EXPECT_FALSE(kept.same_as(std::string(whole).erase(at, 1))) << at;
    }
  }
  // A copy of the document keeps giving the same bytes as the original.
  Document copy = d;
  expect_same(copy, "a copy");
  EXPECT_GT(d.undo_steps().size(), 100u);
}

}  // namespace document_speed_text_test

namespace document_speed_text_test {

// The package text is refused with the error, and the text, that the whole write gives.
void expect_refused_as_the_whole_text(Document& d) {
  const auto refused = d.package_text();
  ASSERT_FALSE(refused.has_value());
  const std::string whole = whole_package_text(d.project());
  const auto expected = rec::from_text<Project>(whole);
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(refused.error().error, expected.error());
  EXPECT_EQ(refused.error().text, whole);
}

// A value the writer can't express is found whether it sits in a kept part or in the rest, and
// the error is the one the whole text gives; mended, the same document saves again.
TEST(DocumentTexts, RefusesWhatWouldNotReadBackWithTheWholeTextsError) {
  Project p = project({title(1, 0, 1), title(2, 2, 1)});
  Document d(p);
  ASSERT_TRUE(d.package_text().has_value());

  const auto speed = [](float v) { return change_clip(cid(2), [v](Clip& c) { c.speed = v; }); };
  ASSERT_TRUE(d.apply(speed(std::nanf(""))));
  expect_refused_as_the_whole_text(d);

  ASSERT_TRUE(d.apply(speed(2.0f)));
  expect_same(d, "mended");
}

}  // namespace document_speed_text_test

namespace document_speed_text_test {

// Opened out of the writer's order: the first edit sorts the list, and clips that weren't edited
// move while the edited one stays where it stood.
TEST(DocumentTexts, FollowsTheListSortedByTheFirstEdit) {
  Project p = project({title(1, 0, 1), title(2, 2, 1), title(3, 4, 1)});
  std::swap(p.timeline.clips[0], p.timeline.clips[2]);  // 3, 2, 1
  Document d(p);
  expect_same(d, "as opened");
  ASSERT_TRUE(d.apply(change_clip(cid(2), [](Clip& c) { c.label = "middle"; })));
  ASSERT_EQ(d.project().timeline.clips.front().id, cid(1));
  expect_same(d, "sorted by the edit");
  ASSERT_TRUE(d.undo());
  expect_same(d, "undone");
  ASSERT_TRUE(d.redo());
  expect_same(d, "redone");
}

// A clip moved past others: the ones it passes shift by a place each, in either direction, by
// any distance, and back again on undo and redo.
TEST(DocumentTexts, FollowsAClipMovedPastOthers) {
  std::vector<Clip> clips;
  for (int n = 1; n <= 8; ++n) clips.push_back(title(n, 2.0 * (n - 1), 0.5));
  Document d(project(clips));
  expect_same(d, "at the start");
  const struct {
    int clip;
    double start;
  } moves[] = {{1, 15.0}, {8, 1.0}, {4, 9.0}, {6, 3.0}, {3, 4.6}, {2, 13.0}, {7, 0.3}};
  for (const auto& m : moves) {
    const std::string where = "clip " + std::to_string(m.clip) + " to " + std::to_string(m.start);
    const auto moved =
        d.apply(change_clip(cid(m.clip), [&](Clip& c) { c.start = secs(m.start); }, "Move"));
    ASSERT_TRUE(moved) << where << ": " << moved.error().message();
    expect_same(d, where, false);
  }
  for (std::size_t k = 0; k < std::size(moves); ++k) {
    ASSERT_TRUE(d.undo());
    expect_same(d, "undone " + std::to_string(k), false);
  }
  for (std::size_t k = 0; k < std::size(moves); ++k) {
    ASSERT_TRUE(d.redo());
    expect_same(d, "redone " + std::to_string(k), false);
  }
}

// Two clips under one id (a damaged file) can't be told apart by id: the texts come from the
// whole project, whatever edits are tried on it.
TEST(DocumentTexts, WritesTheWholeTextWhileAnIdRepeats) {
  Project p = project({title(1, 0, 1), title(2, 2, 1)});
  p.timeline.clips.push_back(p.timeline.clips[1]);
  p.timeline.clips.back().start = secs(5);
  p.timeline.clips.back().label = "the repeat";
  Document d(p);
  expect_same(d, "with the repeat");
  expect_same(d, "asked again");
  (void)d.apply(change_clip(cid(1), [](Clip& c) { c.volume = 0.25f; }));
  expect_same(d, "after an edit");
  (void)d.apply(change_clip(cid(2), [](Clip& c) { c.volume = 0.5f; }));
  expect_same(d, "after an edit of the repeated id");
}

// A document prepared ahead (texts, revision, every jump, the check) answers as one that wasn't,
// along a seeded run; prepared or not, a project that fails the check refuses its first edit
// alike, and a preparation stopped at once leaves nothing behind.
TEST(DocumentTexts, APreparedDocumentAnswersAsOneThatWasNot) {
  Project start = rich_project_with_titles(300);
  // Labels of several lengths, so the blocks end at different clips.
  for (Clip& c : start.timeline.clips)
    c.label = std::string(static_cast<std::size_t>(c.id.uuid.bytes[15] % 7) * 40, 'w');
  ASSERT_TRUE(qm_core::edit::patch::apply({}, start));
  Document plain(start);
  Document prepared(start);
  prepared.prepare(std::stop_token{});
  EditRun plain_run(plain);
  EditRun prepared_run(prepared);
  for (int i = 0; i < 200; ++i) {
    plain_run.step();
    prepared_run.step();
    ASSERT_EQ(prepared.project(), plain.project()) << "step " << i;
    EXPECT_EQ(prepared.revision_id(), plain.revision_id()) << "step " << i;
    if (i % 25 == 0) expect_same(prepared, "prepared, step " + std::to_string(i), true, i % 2);
    if (HasFailure()) break;
  }

  // Two titles on one lane at the same time: the whole check refuses any edit.
  Project overlapping = project({title(1, 0, 2), title(2, 1, 2), title(3, 10, 1)});
  for (bool prepare : {false, true}) {
    Document d(overlapping);
    if (prepare) d.prepare(std::stop_token{});
    const auto edited = d.apply(change_clip(cid(3), [](Clip& c) { c.volume = 0.5f; }));
    ASSERT_FALSE(edited) << prepare;
    EXPECT_NE(edited.error().message().find("overlap"), std::string::npos)
        << edited.error().message();
  }

  std::stop_source stopped;
  stopped.request_stop();
  Document d(start);
  d.prepare(stopped.get_token());
  expect_same(d, "prepared and stopped", true, true);
}

// The revision hashes the edited blocks as they are and steps over the rest; the jumps those
// edits left out are made between calls. Made after every call, made after some, stopped before
// any, or never made: the revision is the same, equal to the whole project's and to that of a
// document opened afresh on the same project.
TEST(DocumentTexts, JumpsMadeBetweenCallsLeaveTheRevisionAsItIs) {
  Project start = rich_project_with_titles(600);
  for (Clip& c : start.timeline.clips)
    c.label = std::string(static_cast<std::size_t>(c.id.uuid.bytes[15] % 9) * 50, 'w');
  ASSERT_TRUE(qm_core::edit::patch::apply({}, start));
  Document plain(start);
  Document every(start);
  Document some(start);
  every.prepare(std::stop_token{});
  some.prepare(std::stop_token{});
  EXPECT_FALSE(every.jumps_due());
  std::stop_source stopped;
  stopped.request_stop();
  EditRun plain_run(plain);
  EditRun every_run(every);
  EditRun some_run(some);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    plain_run.step();
    every_run.step();
    some_run.step();
    ASSERT_EQ(every.project(), plain.project());
    const std::string id = qm_core::model::project::revision_id(plain.project());
    EXPECT_EQ(plain.revision_id(), id);
    EXPECT_EQ(some.revision_id(), id);
    EXPECT_EQ(every.revision_id(), id);
    every.make_jumps(std::stop_token{});
    EXPECT_FALSE(every.jumps_due());
    EXPECT_EQ(every.revision_id(), id);
    if (i % 3 == 0) some.make_jumps(std::stop_token{});
    if (i % 3 == 1) {
      const bool due = some.jumps_due();
      some.make_jumps(stopped.get_token());
      EXPECT_EQ(some.jumps_due(), due) << "a stopped run leaves what is due";
    }
    if (i % 20 == 0) {
      Document fresh(every.project());
      EXPECT_EQ(fresh.revision_id(), id);
      expect_same(every, "jumps made", i % 40 == 0, true);
    }
    if (HasFailure()) break;
  }
  // An edit leaves jumps due. Until a text or the revision is asked for, its pieces aren't
  // written and no jump is made; reading the revision makes none either.
  ASSERT_TRUE(every.apply(
      change_clip(every.project().timeline.clips[300].id, [](Clip& c) { c.volume = 0.3f; })));
  EXPECT_TRUE(every.jumps_due());
  every.make_jumps(std::stop_token{});
  EXPECT_TRUE(every.jumps_due());
  (void)every.revision_id();
  EXPECT_TRUE(every.jumps_due());
  every.make_jumps(std::stop_token{});
  EXPECT_FALSE(every.jumps_due());
  EXPECT_EQ(every.revision_id(), qm_core::model::project::revision_id(every.project()));
}

// Jumps handed out after a call are made on another thread while the next calls edit and hash;
// one made for a block's text is taken in only while the block still holds that text. Made at
// once, made after the next edit (which may change the block, or reshape the list around it),
// or on a thread of their own beside every step: the revision is the whole project's each time.
TEST(DocumentTexts, JumpsMadeBesideTheCallsHoldOnlyForTheTextTheyWereMadeFor) {
  Project start = rich_project_with_titles(600);
  for (Clip& c : start.timeline.clips)
    c.label = std::string(static_cast<std::size_t>(c.id.uuid.bytes[15] % 9) * 50, 'w');
  ASSERT_TRUE(qm_core::edit::patch::apply({}, start));
  enum class Made { at_once, after_the_next_edit, beside };
  for (const Made made : {Made::at_once, Made::after_the_next_edit, Made::beside}) {
    SCOPED_TRACE("made " + std::to_string(static_cast<int>(made)));
    Document plain(start);
    Document d(start);
    const auto desk = d.jump_desk();
    std::jthread maker;
    if (made == Made::beside)
      maker = std::jthread([desk](const std::stop_token& stop) {
        while (desk->work(stop) && !stop.stop_requested()) std::this_thread::yield();
      });
    EditRun plain_run(plain);
    EditRun run(d);
    for (int i = 0; i < 150; ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      plain_run.step();
      run.step();
      ASSERT_EQ(d.project(), plain.project());
      if (made == Made::after_the_next_edit) {
        EXPECT_TRUE(desk->work({}));
      }
      const std::string id = qm_core::model::project::revision_id(plain.project());
      EXPECT_EQ(d.revision_id(), id);
      EXPECT_TRUE(d.hand_out_jumps());
      EXPECT_FALSE(d.jumps_due());
      if (made == Made::at_once) {
        EXPECT_TRUE(desk->work({}));
      }
      EXPECT_EQ(d.revision_id(), id);
      if (HasFailure()) break;
    }
    maker = {};
    EXPECT_TRUE(desk->work({}));
    EXPECT_FALSE(desk->has_orders());
    Document fresh(d.project());
    EXPECT_EQ(d.revision_id(), fresh.revision_id());
  }

  // A stopped maker keeps what it hadn't made for its next run. A copy of the document (a trial
  // run on it) has a desk of its own and hands out afresh what the first had handed out.
  Document d(start);
  (void)d.revision_id();
  ASSERT_TRUE(d.hand_out_jumps());
  Document copy = d;
  EXPECT_NE(copy.jump_desk(), d.jump_desk());
  EXPECT_TRUE(copy.hand_out_jumps());
  EXPECT_TRUE(copy.jump_desk()->has_orders());
  EXPECT_TRUE(copy.jump_desk()->work({}));
  ASSERT_TRUE(copy.apply(
      change_clip(copy.project().timeline.clips[20].id, [](Clip& c) { c.volume = 0.2f; })));
  EXPECT_EQ(copy.revision_id(), qm_core::model::project::revision_id(copy.project()));
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(d.jump_desk()->work(stopped.get_token()));
  EXPECT_TRUE(d.jump_desk()->has_orders());
  EXPECT_TRUE(d.jump_desk()->work({}));
  EXPECT_FALSE(d.jump_desk()->has_orders());
  ASSERT_TRUE(
      d.apply(change_clip(d.project().timeline.clips[10].id, [](Clip& c) { c.volume = 0.4f; })));
  EXPECT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project()));
}

// The first project fixture with `n` one-second titles, each clip's label (id % 9) times `unit`
// letters long.
Project titles_with_labels(int n, std::size_t unit) {
  Project p = rich_project_with_titles(n);
  for (Clip& clip : p.timeline.clips)
    clip.label = std::string(static_cast<std::size_t>(clip.id.uuid.bytes[15] % 9) * unit, 'w');
  EXPECT_TRUE(qm_core::edit::patch::apply({}, p));
  return p;
}

// A thread beside the calls that makes the jumps handed out on the document's desk.
std::jthread desk_maker(Document& d) {
  return std::jthread([desk = d.jump_desk()](const std::stop_token& stop) {
    while (desk->work(stop) && !stop.stop_requested()) std::this_thread::yield();
  });
}

// Seeded runs over title lists of several lengths, each clip's label (id % 9) times a unit long,
// so blocks end at other clips, in-place edits change their sizes and adds and removals then cut
// them anew: after every step the revision is the whole project's, whether no one makes the
// jumps (a hash makes a few as it goes), they are made between calls, or a thread beside the
// calls makes the ones handed out on the desk.
TEST(DocumentTexts, TheRevisionIsTheWholeHashAfterEverySeededStep) {
  struct Case {
    int titles;
    std::size_t label_unit;
    std::vector<std::uint32_t> seeds;
    int steps;
  };
  // The seeds are ones whose runs meet a block cut anew before the first change within their
  // steps (those at 50 and 200 letters, from step 11 to 104), or a changed block that ends
  // where it did (every row, within 30 steps).
  const Case cases[] = {
      {117, 0, {3, 10}, 40},   {117, 9, {5, 11}, 40}, {117, 50, {2, 8, 12}, 45},
      {117, 200, {1, 5}, 110}, {300, 25, {2, 5}, 35}, {300, 120, {10, 12}, 35},
      {600, 50, {5, 7}, 35},   {1200, 9, {5}, 30},    {1200, 200, {10}, 35},
  };
  enum class Jumps { by_the_hash, between_calls, beside };
  for (const Case& c : cases) {
    const Project start = titles_with_labels(c.titles, c.label_unit);
    for (const std::uint32_t seed : c.seeds) {
      const std::string where = std::to_string(c.titles) + " titles, labels of " +
                                std::to_string(c.label_unit) + ", seed " + std::to_string(seed);
      SCOPED_TRACE(where);
      Document by_the_hash(start);
      Document between_calls(start);
      Document beside(start);
      const std::jthread maker = desk_maker(beside);
      struct Run {
        Jumps jumps;
        Document& d;
        EditRun edits;
      };
      Run runs[] = {{Jumps::by_the_hash, by_the_hash, EditRun(by_the_hash, seed)},
                    {Jumps::between_calls, between_calls, EditRun(between_calls, seed)},
                    {Jumps::beside, beside, EditRun(beside, seed)}};
      for (int i = 0; i < c.steps; ++i) {
        for (Run& r : runs) r.edits.step();
        const std::string id = qm_core::model::project::revision_id(by_the_hash.project());
        for (Run& r : runs) {
          ASSERT_EQ(r.d.project(), by_the_hash.project()) << "step " << i;
          EXPECT_EQ(r.d.revision_id(), id)
              << "step " << i << ", jumps " << static_cast<int>(r.jumps);
          if (r.jumps == Jumps::between_calls) r.d.make_jumps(std::stop_token{});
          if (r.jumps == Jumps::beside) {
            EXPECT_TRUE(r.d.hand_out_jumps());
          }
        }
        if (HasFailure()) return;
      }
    }
  }
}

// Clips edited in place keep their blocks while their texts change length, so the next add
// cuts the list again from its start and blocks before the add may end at other clips than
// before. Each block's kept state is then read in turn: clips edited one by one from the last
// to the first, each hash resuming at the edited clip's block from the state after the block
// before it, which no later edit has hashed again. After every step the revision is the whole
// project's, with no one making jumps, jumps made between calls, or a thread beside the calls.
TEST(DocumentTexts, StatesKeptFromBlocksCutAnewHoldForEveryClip) {
  struct Case {
    int titles;
    std::size_t label_unit;  // each clip's label is (id % 9) times this long
    std::size_t resized;  // the length every second clip's label takes in place
  };
  // Labels grown to about 1,800 bytes or shrunk to a few: a few dozen titles after the fixture's
  // own clips give blocks enough to end elsewhere, and every clip is edited once per run.
  const Case cases[] = {
      {20, 200, 1800},
      {30, 50, 1800},
      {45, 100, 0},
      {45, 50, 9},
  };
  enum class Jumps { by_the_hash, between_calls, beside };
  for (const Case& c : cases) {
    const Project start = titles_with_labels(c.titles, c.label_unit);
    for (const Jumps jumps : {Jumps::by_the_hash, Jumps::between_calls, Jumps::beside}) {
      SCOPED_TRACE(std::to_string(c.titles) + " titles, labels of " + std::to_string(c.label_unit) +
                   " resized to " + std::to_string(c.resized) + ", jumps " +
                   std::to_string(static_cast<int>(jumps)));
      Document d(start);
      std::jthread maker;
      if (jumps == Jumps::beside) maker = desk_maker(d);
      const auto check = [&](const std::string& step) {
        EXPECT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project())) << step;
        if (jumps == Jumps::between_calls) d.make_jumps(std::stop_token{});
        if (jumps == Jumps::beside) {
          EXPECT_TRUE(d.hand_out_jumps()) << step;
        }
      };
      check("at the start");
      const std::size_t resized = c.resized;
      ASSERT_TRUE(d.apply(EditCall{"Resize", [resized](const Project& p) -> Result {
                                     ChangeList l;
                                     const auto& clips = p.timeline.clips;
                                     for (std::size_t i = 1; i < clips.size(); i += 2) {
                                       Clip after = clips[i];
                                       after.label = std::string(resized, 'r');
                                       qm_core::edit::push_clip_changed(l, clips[i], after);
                                     }
                                     return l;
                                   }}));
      check("every second label resized");
      Clip added = title(0, 1000.0 + 2.0 * (c.titles + 1), 1.0);
      added.id = clip_id(c.titles + 1);
      ASSERT_TRUE(d.apply(EditCall{"Add", [added](const Project&) -> Result {
                                     ChangeList l;
                                     qm_core::edit::push_clip_added(l, added);
                                     return l;
                                   }}));
      check("one clip added after the others");
      for (std::size_t i = d.project().timeline.clips.size(); i-- > 0;) {
        const Clip& clip = d.project().timeline.clips[i];
        ASSERT_TRUE(d.apply(change_clip(clip.id, [](Clip& e) { e.volume += 0.125f; })));
        check("clip " + std::to_string(i) + " edited");
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace document_speed_text_test

namespace document_speed_text_test {

// Past a few hundred records the texts are written on several threads: opened, prepared and
// edited, the bytes, the revision and the package text stay the whole write's; a package
// snapshot keeps its own text while later edits change the parts it shares; and one value that
// won't read back among thousands is refused with the whole text's error.
TEST(DocumentTexts, ThousandsOfClipsWrittenSideBySideGiveTheWholeWrite) {
  Project start = rich_project_with_titles(3000);
  for (Clip& c : start.timeline.clips)
    c.label = std::string(static_cast<std::size_t>(c.id.uuid.bytes[15] % 5) * 30, 'w');
  ASSERT_TRUE(qm_core::edit::patch::apply({}, start));
  for (bool prepare : {false, true}) {
    SCOPED_TRACE(prepare ? "prepared" : "as opened");
    Document d(start);
    if (prepare) d.prepare(std::stop_token{});
    expect_same(d, "at the start", true, prepare);
    const auto before = d.package_snapshot();
    ASSERT_TRUE(before.has_value()) << before.error().error.message;
    const std::string before_text = whole_package_text(d.project());
    // One clip in the first run of parts, one in a middle run, one in the last.
    for (int k : {1, 1500, 3000})
      ASSERT_TRUE(d.apply(change_clip(clip_id(k), [](Clip& c) { c.volume = 0.25f; })));
    expect_same(d, "edited");
    const auto after = d.package_snapshot();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(before->text(), before_text);
    EXPECT_FALSE(after->same_parts(*before));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.undo());
    const auto undone = d.package_snapshot();
    ASSERT_TRUE(undone.has_value());
    EXPECT_TRUE(undone->same_parts(*before));
    EXPECT_EQ(undone->text(), before_text);
    expect_same(d, "undone");
  }

  Project bad = start;
  for (Clip& c : bad.timeline.clips)
    if (c.id == clip_id(1700)) c.speed = std::nanf("");
  Document d(bad);
  expect_refused_as_the_whole_text(d);
}

// The indented text made from the compact one is the writer's own, for every record the fixtures
// hold and for values whose strings carry the marks the spacing goes around; `spaces` deepens
// every line after the first as the record stands inside a document.
TEST(PrettyFromCompact, EqualsTheWritersIndentedText) {
  using qm_core::edit::pretty_from_compact;
  const auto deeper = [](const std::string& text, std::size_t spaces) {
    std::string out;
    for (char c : text) {
      out += c;
      if (c == '\n') out.append(spaces, ' ');
    }
    return out;
  };
  const auto expect_both = [&](const std::string& compact, const std::string& pretty,
                               const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(pretty_from_compact(compact), pretty);
    EXPECT_EQ(pretty_from_compact(compact, 6), deeper(pretty, 6));
  };
  const FixtureParts parts = fixture_parts();
  for (const auto& [name, p] : parts.projects)
    expect_both(rec::to_text(p, rec::Style::compact), rec::to_text(p, rec::Style::pretty), name);
  for (const auto& [name, c] : parts.clips)
    expect_both(rec::to_text(c, rec::Style::compact), rec::to_text(c, rec::Style::pretty), name);
  for (const auto& [name, m] : parts.media)
    expect_both(rec::to_text(m, rec::Style::compact), rec::to_text(m, rec::Style::pretty), name);

  const char* values[] = {
      R"({})",
      R"([])",
      R"({"a":{},"b":[],"c":[[],{}],"d":[{}]})",
      R"({"s":"{[,:]}","t":"a \"quoted\": {x}, [y]","u":"back\\slash\\","v":"\\\"","w":""})",
      R"({"k:{":["\u0001\n\t","é ☃",1,-2.5,true,null],"x":{"y":{"z":[1,[2,[3,{}]]]}}})",
      R"("a string alone {:}")",
      R"([1,2,3])",
      R"(42)",
  };
  for (const char* v : values) {
    const nlohmann::json j = nlohmann::json::parse(v);
    expect_both(rec::dump_json(j, rec::Style::compact), rec::dump_json(j, rec::Style::pretty), v);
  }
}

}  // namespace document_speed_text_test
