// The check after an edit of clips alone looks only at what the edit touched, and must tell what
// the whole check tells: the same pass, or the same first problem in the same words. Compared on
// the fixtures along long seeded runs of clip lists, and through the document, whose history
// can bring back a project that never passed.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace document_clip_check_test {

namespace fs = std::filesystem;
namespace ch = qm_core::edit::change;
using namespace qm_test::clips;
using qm_core::edit::Document;
using qm_core::edit::EditCall;
using qm_core::model::project::check_after_clip_edit;
using qm_core::model::project::check_after_edit;

std::string told(const std::expected<void, CoreError>& r) {
  return r ? std::string("passes") : r.error().message();
}

// A row of plain and media clips on two lanes, and the media they show.
void add_row(Project& p) {
  for (int i = 0; i < 4; ++i) p.media.push_back(media(900 + i, MediaKind::video, 5.0));
  for (int i = 0; i < 40; ++i) {
    Clip c = i % 3 == 0
                 ? with_media(clip(5000 + i, TrackKind::Screen, 100.0 + 2 * i, 1.5), 900 + i % 4)
                 : title(5000 + i, 100.0 + 2 * i, 1.5);
    c.lane_index = static_cast<std::uint16_t>(i % 2);
    p.timeline.clips.push_back(c);
  }
  EXPECT_TRUE(qm_core::edit::patch::apply({}, p));
}

// The fixture projects, with the fixture clips and media that still let them pass the check,
// then the row.
std::vector<std::pair<std::string, Project>> bases() {
  std::vector<std::pair<std::string, Project>> projects;
  std::vector<Clip> clips;
  std::vector<MediaRef> files;
  for (const auto& entry : fs::directory_iterator(fs::path(QM_TEST_SOURCE_DIR) / "fixtures")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".json" || name.ends_with(".tree.json")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    if (auto p = qm_core::rec::from_text<Project>(text)) projects.emplace_back(name, std::move(*p));
    if (auto c = qm_core::rec::from_text<Clip>(text)) clips.push_back(std::move(*c));
    if (auto m = qm_core::rec::from_text<std::vector<MediaRef>>(text))
      files.insert(files.end(), m->begin(), m->end());
  }
  EXPECT_FALSE(projects.empty());
  EXPECT_FALSE(clips.empty());
  projects.emplace_back("a new project", project({}));

  std::vector<std::pair<std::string, Project>> out;
  for (auto& [name, p] : projects) {
    for (const MediaRef& m : files) p.media.push_back(m);
    add_row(p);
    for (const Clip& c : clips) {
      Project with = p;
      with.timeline.clips.push_back(c);
      if (qm_core::edit::patch::apply({}, with) && check_after_edit(with)) p = std::move(with);
    }
    EXPECT_EQ(told(check_after_edit(p)), "passes") << name;
    out.emplace_back(name, p);
    // Without a play area and shorts, which send every edit to the whole check.
    p.timeline.play_area.reset();
    p.timeline.shorts.clear();
    out.emplace_back(name + " without play area and shorts", std::move(p));
  }
  return out;
}

// Random lists of clip entries: moves onto neighbours, lengths and starts out of range, lanes
// and tracks changed, media that is missing or too short, ids already used, removals.
class Lists {
 public:
  explicit Lists(unsigned seed) : rng_(seed) {}

  ChangeList next(const Project& p) {
    ChangeList l;
    const std::size_t n = 1 + pick(3);
    Project now = p;
    for (std::size_t k = 0; k < n; ++k) {
      const auto& clips = now.timeline.clips;
      ChangeList one;
      const std::size_t what = clips.empty() ? 0 : pick(10);
      if (what <= 1) {
        Clip c = pick(2) ? title(next_id_++, spot(), 0.5 + static_cast<double>(pick(4)))
                         : with_media(clip(next_id_++, TrackKind::Screen, spot(), 1.0),
                                      900 + static_cast<int>(pick(5)));
        if (!clips.empty() && pick(4) == 0) c.id = clips[pick(clips.size())].id;
        c.lane_index = static_cast<std::uint16_t>(pick(3));
        qm_core::edit::push_clip_added(one, c);
      } else if (what == 2) {
        qm_core::edit::push_clip_removed(one, clips[pick(clips.size())]);
      } else {
        const Clip& before = clips[pick(clips.size())];
        Clip after = before;
        switch (pick(8)) {
          case 0:
            after.start = secs(spot());
            break;
          case 1:
            after.duration = Time::from_us(static_cast<std::int64_t>(pick(3)) * 700'000);
            break;
          case 2:
            after.lane_index = static_cast<std::uint16_t>(pick(3));
            break;
          case 3:
            after.start = Time::from_us(-static_cast<std::int64_t>(pick(2)));
            break;
          case 4:
            after.track = pick(2) ? TrackKind::Music : TrackKind::Titles;
            break;
          case 5:
            after.media_id = mid(900 + static_cast<int>(pick(6)));
            break;
          case 6:
            after.source_in = secs(static_cast<double>(pick(12)));
            break;
          default:
            after.start =
                Time::from_us(after.start.us + static_cast<std::int64_t>(pick(3)) * 400'000);
            break;
        }
        qm_core::edit::push_clip_changed(one, before, after);
      }
      if (!qm_core::edit::patch::apply_whole(one, now)) continue;
      for (Change& c : one) l.push_back(std::move(c));
    }
    return l;
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  // Near the row of clips, so moves and adds land on neighbours as often as not.
  double spot() { return 99.0 + 0.25 * static_cast<double>(pick(340)); }

  std::mt19937 rng_;
  int next_id_ = 20'000;
};

// The clips a list leaves in the project, as its last entry naming each left it.
std::vector<const Clip*> left_by(const ChangeList& l, bool& added) {
  std::vector<std::pair<ClipId, const Clip*>> last;
  const auto note = [&](const ClipId& id, const Clip* c) {
    for (auto& [known, at] : last)
      if (known == id) {
        at = c;
        return;
      }
    last.emplace_back(id, c);
  };
  added = false;
  for (const Change& c : l) {
    if (const auto* a = std::get_if<ch::ClipAdded>(&c)) {
      note(a->clip.id, &a->clip);
      added = true;
    } else if (const auto* r = std::get_if<ch::ClipRemoved>(&c)) {
      note(r->clip.id, nullptr);
    } else if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
      note(cc->after.id, &cc->after);
    }
  }
  std::vector<const Clip*> out;
  for (const auto& [id, c] : last)
    if (c) out.push_back(c);
  return out;
}

TEST(ClipEditCheck, TellsWhatTheWholeCheckTells) {
  unsigned seed = 7;
  for (const auto& [name, base] : bases()) {
    SCOPED_TRACE(name);
    Project p = base;
    Lists lists(seed++);
    int passed = 0;
    int refused = 0;
    for (int step = 0; step < 1500; ++step) {
      ChangeList l = lists.next(p);
      Project after = p;
      ASSERT_TRUE(qm_core::edit::patch::apply_whole(l, after));
      bool added = false;
      const auto now = left_by(l, added);
      const std::string whole = told(check_after_edit(after));
      ASSERT_EQ(told(check_after_clip_edit(after, now, added)), whole) << "step " << step;
      if (whole == "passes") {
        p = std::move(after);
        ++passed;
      } else {
        ++refused;
      }
    }
    // The run went both ways, often.
    EXPECT_GT(passed, 150);
    EXPECT_GT(refused, 150);
  }
}

// Through the document: each edit is refused exactly when, and with the words, the whole check
// refuses the project it would leave; undo and redo write without a check, so the next edit
// is checked whole again. Plain clips, so no follow-up adds to the lists. The document's clips
// come out in the order a write comparing every clip gives, and the length it keeps is the
// timeline's after every step.
TEST(ClipEditCheck, DocumentRefusesWhatTheWholeCheckRefuses) {
  Project base = project({});
  add_row(base);
  Document d(base);
  Lists lists(99);
  std::mt19937 rng(5);
  for (int step = 0; step < 1500; ++step) {
    const std::size_t r = rng() % 12;
    ASSERT_EQ(d.length(), d.project().timeline.duration()) << "step " << step;
    if (r == 0) {
      (void)d.undo();
      continue;
    }
    if (r == 1) {
      (void)d.redo();
      continue;
    }
    const ChangeList l = lists.next(d.project());
    Project expected = d.project();
    ASSERT_TRUE(qm_core::edit::patch::apply_whole(l, expected));
    const std::string whole = told(check_after_edit(expected));
    const Project before = d.project();
    const auto done = d.apply(EditCall{"Step", [l](const Project&) -> Result { return l; }});
    ASSERT_EQ(done ? std::string("passes") : done.error().message(), whole) << "step " << step;
    EXPECT_TRUE(d.project() == (done ? expected : before)) << "step " << step;
  }
}

TEST(ClipEditCheck, ProjectsThatNeverPassedAreCheckedWhole) {
  // Opened with two clips overlapping; an edit that moves one away passes, its undo brings the
  // overlap back, and an edit of a third clip is then refused for the overlap.
  const Clip a = title(1, 0.0, 2.0);
  const Clip b = title(2, 1.0, 2.0);
  const Clip c = title(3, 10.0, 1.0);
  struct Case {
    const char* what;
    bool undo_first;
    std::string told;
  };
  const std::string overlap =
      "clips " + a.id.to_string() + " and " + b.id.to_string() + " would overlap on the same lane";
  for (const Case& k : std::vector<Case>{{"edited as opened", false, overlap},
                                         {"mended, then undone", true, overlap}}) {
    SCOPED_TRACE(k.what);
    Document d(project({a, b, c}));
    if (k.undo_first) {
      ASSERT_TRUE(d.apply(change_clip(b.id, [](Clip& x) { x.start = secs(5.0); })));
      ASSERT_TRUE(d.undo());
    }
    const auto r = d.apply(change_clip(c.id, [](Clip& x) { x.start = secs(12.0); }));
    EXPECT_EQ(r ? std::string() : r.error().message(), k.told);
  }
}

}  // namespace document_clip_check_test
