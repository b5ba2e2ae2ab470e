// The revision's hash steps over unchanged blocks of text: a jump over a run of bytes gives the
// FNV-1a state after it from any state before it, and a document that steps over its blocks
// gives the revision of its whole compact text through edits anywhere in a long clip list.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/edit/project_text.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace document_revision_jump_test {

namespace pt = qm_core::edit::project_text;
using namespace qm_test::clips;
using qm_core::edit::Document;
using qm_core::edit::EditCall;

// FNV-1a 64 as its authors define it, one byte at a time.
std::uint64_t reference_fnv(std::uint64_t h, std::string_view bytes) {
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3u;
  }
  return h;
}

constexpr std::uint64_t basis = 0xcbf29ce484222325u;

TEST(FnvJump, TheReferenceGivesThePublishedValues) {
  EXPECT_EQ(reference_fnv(basis, ""), 0xcbf29ce484222325u);
  EXPECT_EQ(reference_fnv(basis, "a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(reference_fnv(basis, "foobar"), 0x85944171f73967e8u);
  EXPECT_EQ(pt::fnv1a(basis, "foobar"), 0x85944171f73967e8u);
}

// Random bytes of every value, given to the maker in random parts, against the plain hash from
// every low byte under random high bits, from zero and from all ones above it.
TEST(FnvJump, EqualsThePlainHashFromEveryLowByte) {
  std::mt19937_64 rng(20261228);
  const std::size_t sizes[] = {0,  1,  2,  3,  7,   8,   9,   15,   16,
                               17, 63, 64, 65, 255, 256, 257, 1000, 4099};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xff);

    pt::FnvJumpMaker maker;
    for (std::size_t at = 0; at < size;) {
      const std::size_t part = std::min<std::size_t>(size - at, 1 + rng() % 40);
      maker.add(std::string_view(bytes).substr(at, part));
      if (rng() % 4 == 0) maker.add("");
      at += part;
    }
    const pt::FnvJump jump = maker.jump();

    for (std::uint64_t low = 0; low < 256; ++low) {
      for (const std::uint64_t high : {std::uint64_t{0}, ~std::uint64_t{0} << 8, rng() << 8}) {
        const std::uint64_t h = high | low;
        ASSERT_EQ(jump.after(h), reference_fnv(h, bytes)) << std::hex << h;
        ASSERT_EQ(pt::fnv1a(h, bytes), reference_fnv(h, bytes)) << std::hex << h;
      }
    }
  }
}

// Jumps over consecutive runs, taken one after another, are the hash of the runs joined.
TEST(FnvJump, JumpsInARowAreTheHashOfTheJoinedBytes) {
  std::mt19937_64 rng(7);
  std::string joined;
  std::vector<pt::FnvJump> jumps;
  for (const std::size_t size :
       {std::size_t{5}, std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{64}}) {
    std::string run(size, '\0');
    for (char& c : run) c = static_cast<char>(rng() & 0xff);
    pt::FnvJumpMaker maker;
    maker.add(run);
    jumps.push_back(maker.jump());
    joined += run;
  }
  for (std::uint64_t h : {basis, std::uint64_t{0}, rng(), rng()}) {
    const std::uint64_t want = reference_fnv(h, joined);
    for (const pt::FnvJump& j : jumps) h = j.after(h);
    EXPECT_EQ(h, want);
  }
}

// A jump folded from two is the jump over both runs of bytes, from every low byte, whichever run
// is empty; folding is associative, so a group folded block by block is any grouping of it.
TEST(FnvJump, AFoldedJumpIsTheJumpOverBothRuns) {
  std::mt19937_64 rng(20270102);
  const auto run = [&](std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
    return bytes;
  };
  const auto jump_of = [](std::string_view bytes) {
    pt::FnvJumpMaker maker;
    maker.add(bytes);
    return maker.jump();
  };
  const std::pair<std::size_t, std::size_t> sizes[] = {{0, 0},   {0, 5},     {5, 0},   {1, 1},
                                                       {7, 300}, {256, 255}, {4099, 1}};
  for (const auto& [first_size, second_size] : sizes) {
    SCOPED_TRACE(std::to_string(first_size) + " then " + std::to_string(second_size));
    const std::string a = run(first_size), b = run(second_size), c = run(33);
    const pt::FnvJump ab = pt::then(jump_of(a), jump_of(b));
    const pt::FnvJump left = pt::then(ab, jump_of(c));
    const pt::FnvJump right = pt::then(jump_of(a), pt::then(jump_of(b), jump_of(c)));
    for (std::uint64_t low = 0; low < 256; ++low)
      for (const std::uint64_t high : {std::uint64_t{0}, ~std::uint64_t{0} << 8, rng() << 8}) {
        const std::uint64_t h = high | low;
        ASSERT_EQ(ab.after(h), reference_fnv(h, a + b)) << std::hex << h;
        ASSERT_EQ(left.after(h), reference_fnv(h, a + b + c)) << std::hex << h;
        ASSERT_EQ(right.after(h), left.after(h)) << std::hex << h;
      }
  }
}

// Ids that spread over the whole id space, so the blocks end where they would in a real project.
ClipId spread_id(std::mt19937_64& rng) {
  ClipId id = cid(0);
  for (auto& b : id.uuid.bytes) b = static_cast<std::uint8_t>(rng() & 0xff);
  return id;
}

// A project of `count` titles 2 s apart on one lane, each 1.5 s long, with spread ids.
Project titles(std::mt19937_64& rng, int count) {
  Project start = project({});
  for (int n = 0; n < count; ++n) {
    Clip t = title(n % 3, 2.0 * n, 1.5);
    t.id = spread_id(rng);
    t.label = "Title " + std::to_string(n);
    start.timeline.clips.push_back(std::move(t));
  }
  EXPECT_TRUE(qm_core::edit::patch::apply({}, start));
  return start;
}

// A long title list, edited at random places by every kind of step: the revision after each
// equals the FNV-1a of the whole compact text, asked right after the edit or after a few.
TEST(DocumentRevision, FollowsEditsAnywhereInALongList) {
  std::mt19937_64 rng(20261228);
  Project start = titles(rng, 600);
  const auto valid = qm_core::model::project::check_after_edit(start);
  ASSERT_TRUE(valid) << valid.error().message();
  Document d(std::move(start));
  EXPECT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project()));

  // The ends of the list first: records taken off or put after the last end the last block
  // anew, and the state after the list is kept with that block.
  const auto remove = [](std::vector<ClipId> ids) {
    return EditCall{"Remove", [ids](const Project& p) -> Result {
                      ChangeList l;
                      for (const ClipId& id : ids) qm_core::edit::push_clip_removed(l, find(p, id));
                      return l;
                    }};
  };
  const auto clip_at = [&](std::size_t from_end) {
    const auto& clips = d.project().timeline.clips;
    return clips[clips.size() - 1 - from_end].id;
  };
  struct End {
    const char* what;
    std::function<EditCall()> edit;
  };
  const End ends[] = {
      {"the last taken off", [&] { return remove({clip_at(0)}); }},
      {"the last two taken off", [&] { return remove({clip_at(0), clip_at(1)}); }},
      {"one put after the last",
       [&] {
         Clip c = title(2, 5000.0, 1.0);
         c.id = spread_id(rng);
         return EditCall{"Add", [c](const Project&) -> Result {
                           ChangeList l;
                           qm_core::edit::push_clip_added(l, c);
                           return l;
                         }};
       }},
      {"the first taken off", [&] { return remove({d.project().timeline.clips.front().id}); }},
      {"the last changed",
       [&] { return change_clip(clip_at(0), [](Clip& c) { c.label = "the last"; }); }},
  };
  for (const End& e : ends) {
    ASSERT_TRUE(d.apply(e.edit())) << e.what;
    ASSERT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project())) << e.what;
    ASSERT_TRUE(d.undo()) << e.what;
    ASSERT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project()))
        << e.what << ", undone";
  }

  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int i = 0; i < 600; ++i) {
    const auto& clips = d.project().timeline.clips;
    const ClipId id = clips[pick(clips.size())].id;
    const int k = static_cast<int>(pick(100000));
    switch (pick(8)) {
      case 0:
      case 1:
      case 2:
        (void)d.apply(change_clip(id, [k](Clip& c) { c.label = "changed " + std::to_string(k); }));
        break;
      case 3:
        (void)d.apply(change_clip(
            id, [k](Clip& c) { c.start = Time::from_us(static_cast<std::int64_t>(k) * 12'000); },
            "Move"));
        break;
      case 4: {
        Clip c = title(static_cast<int>(pick(3)), 0.001 * k, 0.5);
        c.id = spread_id(rng);
        (void)d.apply(EditCall{"Add", [c](const Project&) -> Result {
                                 ChangeList l;
                                 qm_core::edit::push_clip_added(l, c);
                                 return l;
                               }});
        break;
      }
      case 5:
        (void)d.apply(EditCall{"Remove", [id](const Project& p) -> Result {
                                 ChangeList l;
                                 qm_core::edit::push_clip_removed(l, find(p, id));
                                 return l;
                               }});
        break;
      case 6:
        (void)d.undo();
        break;
      default:
        (void)d.redo();
        break;
    }
    if (i % 4 == 3) continue;  // a few edits before the next revision
    ASSERT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project()))
        << "after step " << i;
  }
  // A copy shares the jumps and goes its own way.
  Document copy = d;
  (void)copy.apply(change_clip(copy.project().timeline.clips.front().id,
                               [](Clip& c) { c.label = "the copy's own"; }));
  EXPECT_EQ(copy.revision_id(), qm_core::model::project::revision_id(copy.project()));
  EXPECT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project()));
  EXPECT_NE(copy.revision_id(), d.revision_id());
}

// A list long enough for many groups of blocks, with every jump made between the calls (as the
// tool server does), so a revision steps over whole groups: after each edit of the table, asked
// before and after the jumps for it are made, the revision is the FNV-1a of the whole compact
// text and the package text is the whole indented write.
TEST(DocumentRevision, StepsOverWholeGroupsThroughEveryKindOfEdit) {
  std::mt19937_64 rng(20270102);
  Document d(titles(rng, 2500));
  d.prepare({});

  const auto nth = [&](double at) {
    const auto& clips = d.project().timeline.clips;
    return clips[static_cast<std::size_t>(at * static_cast<double>(clips.size() - 1))].id;
  };
  // Clips stand 2 s apart for 1.5 s on one lane: an added one goes in a gap.
  const auto add = [&](double start_s) {
    Clip c = title(1, start_s, 0.4);
    c.id = spread_id(rng);
    return adding_clip(std::move(c));
  };
  const auto relabel = [&](double at) {
    return change_clip(nth(at), [](Clip& c) { c.label = "relabelled"; });
  };
  struct Step {
    const char* what;
    std::function<bool()> run;
  };
  const Step steps[] = {
      {"the first changed", [&] { return d.apply(relabel(0)).has_value(); }},
      {"a middle one changed", [&] { return d.apply(relabel(0.5)).has_value(); }},
      {"the same one changed again", [&] { return d.apply(relabel(0.5)).has_value(); }},
      {"the last changed", [&] { return d.apply(relabel(1)).has_value(); }},
      {"one trimmed",
       [&] {
         return d.apply(change_clip(nth(0.3), [](Clip& c) { c.duration = Time::from_us(250'000); }))
             .has_value();
       }},
      {"one moved past many",
       [&] {
         return d
             .apply(change_clip(
                 nth(0.2), [](Clip& c) { c.start = Time::from_us(20'000'000'000); }, "Move"))
             .has_value();
       }},
      {"one added at the start", [&] { return d.apply(add(1.55)).has_value(); }},
      {"one added in the middle", [&] { return d.apply(add(2501.55)).has_value(); }},
      {"one added at the end", [&] { return d.apply(add(9000)).has_value(); }},
      {"one removed", [&] { return d.apply(removing_clip(nth(0.7))).has_value(); }},
      {"undone", [&] { return d.undo().has_value(); }},
      {"undone again", [&] { return d.undo().has_value(); }},
      {"redone", [&] { return d.redo().has_value(); }},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(step.run()) << step.what;
    for (const char* when : {"before the jumps", "after the jumps"}) {
      ASSERT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project()))
          << step.what << ", " << when;
      const auto text = d.package_text();
      ASSERT_TRUE(text.has_value()) << step.what;
      ASSERT_EQ(*text, qm_core::rec::to_text(d.project(), qm_core::rec::Style::pretty))
          << step.what << ", " << when;
      d.make_jumps({});
    }
  }
}

// Two package texts taken part by part say they are the same only when their bytes are; the
// clips' parts are shared in runs, the last one short, and a change lies in a middle one.
TEST(PackageParts, AreTheSameOnlyForTheSameText) {
  Project start = project({});
  for (int n = 0; n < 150; ++n) {
    Clip t = title(0, 2.0 * n, 1.5);
    t.id = cid(n + 1);
    start.timeline.clips.push_back(std::move(t));
  }
  ASSERT_TRUE(qm_core::edit::patch::apply({}, start));
  Document d(std::move(start));
  const auto taken = [&] {
    auto s = d.package_snapshot();
    EXPECT_TRUE(s.has_value());
    return s ? *s : qm_core::edit::PackageSnapshot{};
  };
  const auto first = taken();
  EXPECT_TRUE(first.same_parts(taken()));

  const ClipId id = d.project().timeline.clips[100].id;
  ASSERT_TRUE(d.apply(change_clip(id, [](Clip& c) { c.label = "changed"; })));
  const auto changed = taken();
  EXPECT_FALSE(changed.same_parts(first));
  EXPECT_FALSE(first.same_parts(changed));
  // Back to the same text with a part written again.
  ASSERT_TRUE(d.undo());
  const auto undone = taken();
  EXPECT_TRUE(undone.same_parts(first));
  EXPECT_EQ(undone.text(), first.text());
  // Outside the lists: the background.
  ASSERT_TRUE(d.apply(EditCall{"Background", [](const Project& p) -> Result {
                                 ChangeList l;
                                 l.push_back(qm_core::edit::change::BackgroundChanged{p.background,
                                                                                      "#445566"});
                                 return l;
                               }}));
  EXPECT_FALSE(taken().same_parts(first));
  // A whole text and a split one are never taken for the same.
  EXPECT_FALSE(qm_core::edit::PackageSnapshot(first.text()).same_parts(first));
}

}  // namespace document_revision_jump_test
