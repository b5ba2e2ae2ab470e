// The brand kit's extras after a build: which LUT and which corner are chosen, and the notes the
// builder gets back for each outcome.
#include <array>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/brand/kit_apply.hpp"
#include "tools_support.hpp"

namespace tools_kit_apply_test {

using qm_core::Range;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;
using qm_mcp::kit_apply::apply_kit_assets;
using qm_mcp::kit_apply::character_box;
using tools_support::clip_at;

// One second in the microsecond units that Time and clip lengths use, so 9 * s - 1 is one
// microsecond short of nine seconds.
constexpr std::int64_t s = 1'000'000;

// The box is x, y, width and height as fractions of the frame. Track and kind are separate fields,
// so both are set: a caption goes on the Captions track, any other kind on Titles. The content is
// filled too, because a clip without words isn't counted as a text box.
Clip title_at(std::array<float, 4> box, std::int64_t start, std::int64_t length,
              ClipKind kind = ClipKind::Title) {
  Clip c =
      clip_at(start, length, kind == ClipKind::Caption ? TrackKind::Captions : TrackKind::Titles);
  c.kind = kind;
  qm_core::model::clip::TextContent t;
  t.text = "Words";
  c.content = qm_core::model::clip::ClipContent(std::move(t));
  c.transform.x = box[0];
  c.transform.y = box[1];
  c.transform.width = box[2];
  c.transform.height = box[3];
  return c;
}

// One ten-second video clip on the Screen track, tied to its media entry by id. The tests below
// rely on the footage being clips[0] and its file being media[0]; anything they push comes after
// it.
Project video_project(Aspect aspect = Aspect::wide()) {
  Project p = tools_support::project_with();
  p.aspect = aspect;
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/footage/a.mp4";
  m.kind = qm_core::model::media::MediaKind::video;
  p.media.push_back(m);
  Clip v = clip_at(0, 10 * s, TrackKind::Screen);
  v.media_id = m.id;
  p.timeline.clips.push_back(v);
  return p;
}

TEST(KitApply, EndingRange) {
  qm_mcp::MemoryHost host(video_project());
  // The video is 10 s long, so an ending of 4 s runs from 10 - 4 = 6 s to 10 s.
  const auto ending = qm_mcp::kit_apply::ending_range(host, 4 * s);
  ASSERT_TRUE(ending);
  EXPECT_EQ(*ending, (Range{Time{6 * s}, Time{10 * s}}));
  // Asking for more than the video holds stops at zero: 10 - 40 would be -30 s, but the range
  // starts at 0.
  EXPECT_EQ(qm_mcp::kit_apply::ending_range(host, 40 * s)->start, Time{0});
  // Only music and sound effects: no picture, no ending.
  Project sound = tools_support::project_with(
      {clip_at(0, 5 * s, TrackKind::Music), clip_at(0, 9 * s, TrackKind::SoundEffects)});
  sound.timeline.clips[0].kind = ClipKind::Music;
  sound.timeline.clips[1].kind = ClipKind::SoundEffect;
  qm_mcp::MemoryHost quiet(sound);
  EXPECT_FALSE(qm_mcp::kit_apply::ending_range(quiet, 4 * s));
  // A host with no project gives no range either, so callers have to handle an empty result in
  // both cases.
  qm_mcp::MemoryHost none;
  EXPECT_FALSE(qm_mcp::kit_apply::ending_range(none, 4 * s));
}

TEST(KitApply, TextBoxesOverTheWindowAndTheFootageTheLutGoesOn) {
  // The window is 10 s long, so a text must cover more than 2.5 s of it to count.
  const Range window{Time{10 * s}, Time{20 * s}};
  const std::array<float, 4> box{0.1f, 0.2f, 0.3f, 0.4f};
  struct Case {
    const char* what;
    Clip clip;
    bool counted;
  };
  // Just the part inside the window is measured. A 10 s title from 17.5 s runs on to 27.5 s but
  // overlaps by 20 - 17.5 = 2.5 s, exactly a quarter, and is left out; from 17.4 s the overlap is
  // 2.6 s and it counts.
  const Case cases[] = {
      {"exactly a quarter of the window", title_at(box, 17'500'000, 10 * s), false},
      {"more than a quarter", title_at(box, 17'400'000, 10 * s), true},
      {"a caption over all of it", title_at(box, 10 * s, 10 * s, ClipKind::Caption), false},
      {"before the window", title_at(box, 0, 5 * s), false},
      {"no words", clip_at(10 * s, 10 * s, TrackKind::Titles), false},
  };
  for (const Case& c : cases) {
    // Each clip is tried alone, so the number of boxes can be no more than one and shows directly
    // whether it was counted.
    const std::array clips{c.clip};
    const auto boxes = qm_mcp::kit_apply::text_boxes_over(clips, window);
    ASSERT_EQ(boxes.size(), c.counted ? 1u : 0u) << c.what;
    if (c.counted) {
      EXPECT_EQ(boxes[0], box) << c.what;
    }
  }

  // From here on the test builds one timeline with a clip for each reason to take or skip a LUT.
  // The project's own screen clip is the plain case: video with no grade.
  Project p = video_project();
  const std::string screen = p.timeline.clips[0].id.to_string();
  qm_core::model::media::MediaRef still;
  still.id = qm_core::MediaId::random();
  still.kind = qm_core::model::media::MediaKind::image;
  p.media.push_back(still);
  // A still image is not footage, so it gets no LUT although its media entry is known.
  Clip picture = clip_at(0, 2 * s, TrackKind::Camera);
  picture.media_id = still.id;
  // This clip plays the same video as the screen clip but has a LUT already, which must not be
  // replaced.
  Clip graded = clip_at(0, 2 * s, TrackKind::Broll);
  graded.media_id = p.media[0].id;
  graded.grade = qm_core::model::clip::ColorGrade{};
  graded.grade->lut = qm_core::model::clip::LutRef{"/luts/film.cube", "film", 33};
  // A grade alone doesn't rule a clip out; what counts is whether it holds a LUT. This one has
  // none, so it stays a target.
  Clip plain_grade = clip_at(2 * s, 2 * s, TrackKind::Broll);
  plain_grade.media_id = p.media[0].id;
  plain_grade.grade = qm_core::model::clip::ColorGrade{};
  // The media id matches nothing in the project's media list, so the clip can't be shown to be
  // video and is skipped.
  Clip unknown = clip_at(0, 2 * s, TrackKind::Screen);
  unknown.media_id = qm_core::MediaId::random();
  // A title is passed over even when it carries the id of a video.
  Clip titled = title_at(box, 0, 2 * s);
  titled.media_id = p.media[0].id;
  p.timeline.clips.insert(p.timeline.clips.end(), {picture, graded, plain_grade, unknown, titled});
  // The ids come back in timeline order, the screen clip before the later broll clip.
  EXPECT_EQ(qm_mcp::kit_apply::lut_targets(p.timeline.clips, p.media),
            (std::vector<std::string>{screen, plain_grade.id.to_string()}));
}

TEST(KitApply, CharacterCornerAndBox) {
  // The ending is 4 s long, so one second of text is exactly a quarter of it.
  const Range ending{Time{6 * s}, Time{10 * s}};
  struct Case {
    const char* name;
    Aspect aspect;
    std::vector<Clip> texts;
    // Empty means that no corner is free, so there is no place for the character.
    std::optional<std::array<float, 4>> box;
  };
  // Widths are fractions of the frame's width and heights of its height. A box that is square in
  // pixels and 0.2 wide on 16:9 is therefore 0.2 * 16 / 9, about 0.356, high.
  const float wide_h = 0.2f * (16.0f / 9.0f);
  // Landscape boxes end at 0.96 across and 0.95 down; portrait ones end at 0.96 and 0.62. On 9:16
  // the height is 0.34 * 9 / 16 = 0.19125, so the top is 0.62 - 0.19125 = 0.42875. When the bottom
  // right is covered, the box moves to x = 0.04 at the same height. The title from 0 to 0.76
  // across only touches the box's left edge, and touching is not overlap.
  const Case cases[] = {
      {"16:9, nothing in the way: bottom right",
       Aspect::wide(),
       {},
       std::array{0.76f, 0.95f - wide_h, 0.2f, wide_h}},
      {"9:16: portrait sizes", Aspect::tall(), {}, std::array{0.62f, 0.42875f, 0.34f, 0.19125f}},
      {"1:1 takes the landscape sizes", Aspect::square(), {}, std::array{0.76f, 0.75f, 0.2f, 0.2f}},
      {"3:4 takes the portrait ones",
       Aspect::custom(3, 4),
       {},
       std::array{0.62f, 0.62f - 0.255f, 0.34f, 0.255f}},
      {"a title over exactly a quarter of the ending leaves the corner free",
       Aspect::wide(),
       {title_at({0.5f, 0.5f, 0.5f, 0.5f}, 9 * s, s)},
       std::array{0.76f, 0.95f - wide_h, 0.2f, wide_h}},
      {"over more than a quarter it takes the corner",
       Aspect::wide(),
       {title_at({0.5f, 0.5f, 0.5f, 0.5f}, 9 * s - 1, s + 1)},
       std::array{0.04f, 0.95f - wide_h, 0.2f, wide_h}},
      {"a box edge to edge with it leaves it free",
       Aspect::wide(),
       {title_at({0.0f, 0.0f, 0.76f, 1.0f}, 0, 10 * s)},
       std::array{0.76f, 0.95f - wide_h, 0.2f, wide_h}},
      {"captions don't count",
       Aspect::wide(),
       {title_at({0.0f, 0.0f, 1.0f, 1.0f}, 0, 10 * s, ClipKind::Caption)},
       std::array{0.76f, 0.95f - wide_h, 0.2f, wide_h}},
      {"every corner covered",
       Aspect::wide(),
       {title_at({0.0f, 0.0f, 1.0f, 1.0f}, 0, 10 * s)},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = video_project(c.aspect);
    // The texts follow the footage, so each case has the same ten-second video beneath them.
    for (const Clip& t : c.texts) p.timeline.clips.push_back(t);
    const auto box = character_box(p, ending);
    // This has to be an ASSERT: the loop below reads both boxes, and one of them would be empty if
    // they disagreed.
    ASSERT_EQ(box.has_value(), c.box.has_value());
    if (!box) continue;
    // The expected values are worked out in float, so they are compared within a small margin.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*box)[i], (*c.box)[i], 1e-5) << i;
  }
}

TEST(KitApply, NotesForEachOutcome) {
  using qm_core::model::brand::KitCharacter;
  using qm_core::model::brand::KitLut;
  // The kit, its files, the code cache and the saved project's path all lie under this one temp
  // folder.
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env({"QM_BRAND_KITS_DIR"});
  ::unsetenv("QM_BRAND_KITS_DIR");
  // A cube file of size 2 needs 2 * 2 * 2 = 8 rows after its header.
  std::string cube = "LUT_3D_SIZE 2\n";
  // Red changes fastest, so the bits of i are the red, green and blue values: i = 6 gives "0 1 1".
  // Each corner maps to itself, which makes this a LUT that leaves colours as they are.
  for (int i = 0; i < 8; ++i)
    cube += std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " +
            std::to_string(i >> 2) + "\n";
  std::ofstream(dir.path() / "film.cube") << cube;
  // These four letters are all the file holds, and that is enough for the character to be placed
  // below.
  std::ofstream(dir.path() / "mascot.riv") << "RIVE";
  qm_engine::code::set_code_cache_dir(dir.path() / "cache");
  // The kit is read from the kits folder by the project's brand name.
  const auto notes = [&](Project p, std::vector<KitLut> luts, std::vector<KitCharacter> characters,
                         std::optional<Range> ending, bool saved = false,
                         std::optional<Project>* after = nullptr) {
    // Each call writes brand.json afresh over the last one, so a case sees just the LUTs and
    // characters it passed in.
    qm_core::model::brand::Brand kit;
    kit.name = "Acme";
    kit.luts = std::move(luts);
    kit.characters = std::move(characters);
    std::filesystem::create_directories(dir.path() / "Brands" / "acme");
    std::ofstream(dir.path() / "Brands" / "acme" / "brand.json")
        << qm_core::rec::to_text(kit, qm_core::rec::Style::pretty);
    p.presentation.brand.emplace();
    // The project says ACME, the kit Acme and the folder acme: the match must not depend on case.
    p.presentation.brand->name = "ACME";
    qm_mcp::MemoryHost host(p);
    host.options().library_folder = dir.path();
    // Without a project path the host counts as unsaved, which is what decides between the LUT
    // being refused and applied.
    if (saved) host.options().project_path = dir.path() / "Film.qmproj";
    auto out = apply_kit_assets(host, ending);
    // The snapshot is taken after the assets are applied, so a case can look at the clips as well
    // as the notes.
    if (after) *after = qm_mcp::kit_apply::project_snapshot(host);
    return out;
  };
  // The last two flags set this LUT apart from Film: here both are true, there both are false.
  const KitLut log{"Log", "log.cube", 33, 1, true, true};
  const KitLut film{"Film", (dir.path() / "film.cube").string(), 2, 1, false, false};
  const KitCharacter mascot{"Mascot", (dir.path() / "mascot.riv").string(), 1, 0, 1, false};
  const KitCharacter lost{"Lost", "/nowhere/lost.riv", 1, 0, 1, false};
  const Range ending{Time{6 * s}, Time{10 * s}};
  const std::string log_note =
      "The brand kit's LUT is for log footage, so it wasn't applied: add it by hand if the "
      "footage is log.";

  // No kit: nothing to say.
  qm_mcp::MemoryHost plain(video_project());
  EXPECT_TRUE(apply_kit_assets(plain, ending).empty());
  // With no other LUT to fall back on, the log LUT is turned down with a note, even though the
  // project has footage.
  EXPECT_EQ(notes(video_project(), {log}, {}, ending), std::vector<std::string>{log_note});
  EXPECT_TRUE(notes(video_project(), {}, {}, ending).empty());
  // The default log LUT is passed over for the first other one; the LUT tool's refusal of an
  // unsaved project is the note, and on a saved one the footage gets the LUT.
  EXPECT_EQ(notes(video_project(), {log, film}, {}, ending),
            std::vector<std::string>{"The brand's LUT wasn't applied: open a saved project first, "
                                     "so the LUT can go with it"});
  std::optional<Project> graded_after;
  EXPECT_EQ(notes(video_project(), {log, film}, {}, ending, true, &graded_after),
            std::vector<std::string>{"The footage has the brand's LUT, Film."});
  // Both the snapshot and the grade must be there before the next line follows them to the LUT's
  // name.
  ASSERT_TRUE(graded_after && graded_after->timeline.clips[0].grade);
  EXPECT_EQ(graded_after->timeline.clips[0].grade->lut->name, "Film");
  // Footage that has a LUT already, or pictures only: no LUT note.
  Project graded = video_project();
  graded.timeline.clips[0].grade = qm_core::model::clip::ColorGrade{};
  // Even an empty LutRef counts as having a LUT, because presence is tested and not what it names.
  graded.timeline.clips[0].grade->lut = qm_core::model::clip::LutRef{};
  EXPECT_TRUE(notes(graded, {film}, {}, ending).empty());
  Project pictures = video_project();
  pictures.media[0].kind = qm_core::model::media::MediaKind::image;
  EXPECT_TRUE(notes(pictures, {film}, {}, ending).empty());

  // The character: no ending or no character, no note; every corner taken, the corner note.
  EXPECT_TRUE(notes(video_project(), {}, {mascot}, std::nullopt).empty());
  Project covered = video_project();
  // A title over the whole frame and the whole video overlaps every corner for all of the ending.
  covered.timeline.clips.push_back(title_at({0, 0, 1, 1}, 0, 10 * s));
  EXPECT_EQ(notes(covered, {}, {mascot}, ending),
            std::vector<std::string>{
                "The brand's character wasn't added: the ending has no free corner."});
  // One asset failing doesn't stop the other: both notes come back, the LUT's first.
  const auto missing_file = notes(video_project(), {log}, {lost}, ending);
  ASSERT_EQ(missing_file.size(), 2u);
  EXPECT_EQ(missing_file[0], log_note);
  // Only the opening is compared; the rest of the note gives the reason the file couldn't be used.
  EXPECT_TRUE(missing_file[1].starts_with("The brand's character wasn't added: "))
      << missing_file[1];
  // With a free corner and the file cached, the character player goes on the ending.
  std::optional<Project> after;
  // The project is unsaved here, so unlike the LUT, the character doesn't need a saved project.
  const auto placed = notes(video_project(), {}, {mascot}, ending, false, &after);
  EXPECT_EQ(placed, std::vector<std::string>{"The brand's character, Mascot, is on the ending."});
  ASSERT_TRUE(after);
  // The footage is still first and the character was appended, so it is at index 1.
  ASSERT_EQ(after->timeline.clips.size(), 2u);
  const auto& character = after->timeline.clips[1];
  ASSERT_TRUE(character.content);
  // get_if gives null when the content is another kind, which the ASSERT below catches before the
  // preset is read.
  const auto* code = std::get_if<qm_core::model::clip::CodeContent>(&*character.content);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->preset, "rive-player");
}

}  // namespace tools_kit_apply_test
