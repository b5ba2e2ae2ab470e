// remove_background, subject_prepare and find_subjects through the tool server, with the real
// cut-out model on a shape ffmpeg draws: the matte made once and stored on the media entry, the
// clip switched to its subject and back, each as its own undo step.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/scene/clip_matte.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/cutout/cutout_lookups.hpp"
#include "tools_project_copy.hpp"
#include "tools_support.hpp"

namespace tools_cutout_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

constexpr std::int64_t s = 1'000'000;

// Gives each test a scratch folder, a home folder inside it and a freshly drawn picture, while the
// models are fetched once for the whole suite. A test builds its project with add(), hands it to a
// MemoryHost, calls tools on that host and reads the outcome back through project_of().
class CutoutTools : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The adjacent literals join into one shell
  // command: the fetch script, then the folder it fills. If the script fails, ASSERT_EQ returns at
  // once and QM_MODELS is left as it was.
  static void SetUpTestSuite() {
    ASSERT_EQ(std::system(("sh " QM_AI_FETCH_MODELS " " QM_AI_TEST_MODELS)), 0);
    setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
  }
  void SetUp() override {
    // The mattes of a project without a package go to the videos folder: here, the scratch one.
    setenv("HOME", dir_.c_str(), 1);
    // Settings are redirected as well as the home folder, so a test doesn't depend on what is
    // configured on the machine that runs it.
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    picture_ = dir_ / "disc.png";
    // The picture is 320 × 180 with a dark disc on a light ground: luma 40 where the distance to
    // (150, 90) is under 50, and 235 elsewhere, with both chroma planes at the neutral 128. So
    // (150, 90) is dark, and (200, 90), at exactly 50, is already light. The commas inside the
    // expression are escaped because ffmpeg would otherwise take them as the end of the filter.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=white:s=320x180 -vf "
                           "\"geq=lum='if(lt(hypot(X-150\\,Y-90)\\,50)\\,40\\,235)':cb=128:cr="
                           "128\" -frames:v 1 " +
                           picture_.string())
                              .c_str()),
              0);
  }
  // Adds a media entry and a clip that shows it, joined by the media id, and returns the clip's id
  // as the text the tools take. Audio goes on the microphone track and any other kind becomes an
  // image clip. Both lists grow together, so in a project filled only through here media[0]
  // belongs to clips[0].
  std::string add(Project& p, MediaKind kind, const fs::path& file) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = file.string();
    m.kind = kind;
    m.duration = Time{2 * s};
    p.media.push_back(m);
    Clip c = tools_support::clip_at(
        0, 2 * s, kind == MediaKind::audio ? TrackKind::Microphone : TrackKind::Images);
    c.kind = kind == MediaKind::audio ? ClipKind::MicrophoneAudio : ClipKind::Image;
    c.media_id = m.id;
    p.timeline.clips.push_back(c);
    return c.id.to_string();
  }
  // Reads the project as it is now; a copy taken before a tool call doesn't show what the call
  // did, so the tests ask again after each one. The undo labels are filled in only for a caller
  // that passes a list.
  static Project project_of(qm_mcp::ToolHost& host, std::vector<std::string>* labels = nullptr) {
    return tools_support::open_project_copy(host, labels);
  }
  // Set before SetUp runs, which builds the home folder and the picture's path from it.
  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  fs::path picture_;
};

// Follows one clip through three calls: the first makes the matte, the second finds it already
// made, and the third shows the background again without dropping the matte. The clip left by the
// third call is then restyled by hand to see which looks use the matte.
TEST_F(CutoutTools, RemoveBackgroundMakesTheMatteOnceAndSwitchesTheClip) {
  Project p = tools_support::project_with();
  const std::string clip = add(p, MediaKind::image, picture_);
  qm_mcp::MemoryHost host(p);

  // No `keep` is given, which means everyone; the second call says "all" outright and must come to
  // the same matte.
  const json cut = qm_mcp::dispatch::call_tool(host, "remove_background", {{"clip_id", clip}});
  ASSERT_FALSE(is_error(cut)) << first_text(cut);
  const std::string matte = first_json(cut)["matte"];
  // The path follows from HOME as SetUp set it. With the real home folder the matte would land
  // among the user's own videos.
  EXPECT_EQ(fs::path(matte).parent_path(), dir_ / "Videos" / "Quillmont" / "Mattes");
  EXPECT_TRUE(matte.ends_with(" cutout.png")) << matte;
  EXPECT_TRUE(fs::path(matte).filename().string().starts_with("disc "));
  std::vector<std::string> labels;
  Project after = project_of(host, &labels);
  EXPECT_EQ(labels.back(), "Remove background");
  EXPECT_EQ(after.media[0].matte, matte);
  EXPECT_TRUE(after.timeline.clips[0].remove_background);
  EXPECT_EQ(after.timeline.clips[0].remove_kind, qm_core::model::clip::RemoveKind::subject);
  EXPECT_EQ(qm_engine::scene::clip_matte_path(after.timeline.clips[0], after.media[0]),
            matte);  // the scene uses it

  // Made once: a second call keeps the file as it is.
  const auto made_at = fs::last_write_time(matte);
  const json again =
      qm_mcp::dispatch::call_tool(host, "remove_background", {{"clip_id", clip}, {"keep", "all"}});
  ASSERT_FALSE(is_error(again)) << first_text(again);
  EXPECT_EQ(first_json(again)["matte"], matte);
  // The path alone would be the same if the matte were made again over the old file; the unchanged
  // write time shows it wasn't.
  EXPECT_EQ(fs::last_write_time(matte), made_at);

  const json off =
      qm_mcp::dispatch::call_tool(host, "remove_background", {{"clip_id", clip}, {"on", false}});
  ASSERT_FALSE(is_error(off)) << first_text(off);
  // Switching back answers without a `matte` key at all, so a caller has to test for the key
  // before reading it.
  EXPECT_FALSE(first_json(off).contains("matte"));
  labels.clear();
  after = project_of(host, &labels);
  EXPECT_EQ(labels.back(), "Show background");
  EXPECT_FALSE(after.timeline.clips[0].remove_background);
  EXPECT_EQ(after.media[0].matte, matte);  // the matte stays for next time

  // The scene's choice of matte for the clip, shown whole, keyed by colour, or framed so that its
  // subject breaks out of the top.
  Clip shown = after.timeline.clips[0];
  EXPECT_EQ(qm_engine::scene::clip_matte_path(shown, after.media[0]), std::nullopt);
  qm_core::model::clip::FrameStyle frame;
  frame.mask = qm_core::model::clip::FrameMask::rounded;
  // The clip holds its own copy of the style, so each change to `frame` has to be assigned again
  // to take effect. A rounded mask leaves the matte unused, while cutout_top needs it even with
  // remove_background off.
  shown.frame = frame;
  EXPECT_EQ(qm_engine::scene::clip_matte_path(shown, after.media[0]), std::nullopt);
  frame.mask = qm_core::model::clip::FrameMask::cutout_top;
  shown.frame = frame;
  EXPECT_EQ(qm_engine::scene::clip_matte_path(shown, after.media[0]), matte);
  shown.remove_background = true;
  // remove_kind decides where the cut comes from: backdrop works without the stored matte, so the
  // path is empty although the media entry still has one. Switching to subject below isn't enough
  // either once the entry's matte is gone.
  shown.remove_kind = qm_core::model::clip::RemoveKind::backdrop;
  EXPECT_EQ(qm_engine::scene::clip_matte_path(shown, after.media[0]), std::nullopt);
  qm_core::model::media::MediaRef no_matte = after.media[0];
  no_matte.matte.reset();
  shown.remove_kind = qm_core::model::clip::RemoveKind::subject;
  EXPECT_EQ(qm_engine::scene::clip_matte_path(shown, no_matte), std::nullopt);
}

// Runs bad calls one after another on a single host. The texts are compared whole, since the
// caller reads them as the tool's answer, and the project must come out with no matte stored.
TEST_F(CutoutTools, Refusals) {
  Project p = tools_support::project_with();
  const std::string picture = add(p, MediaKind::image, picture_);
  const std::string sound = add(p, MediaKind::audio, dir_ / "voice.wav");
  // An image clip with no media_id: it exists, so it gets past "no clip", but there is nothing
  // behind it to cut out. It starts at 5 s, clear of the two clips at 0 to 2 s.
  Clip bare = tools_support::clip_at(5 * s, s, TrackKind::Images);
  bare.kind = ClipKind::Image;
  p.timeline.clips.push_back(bare);
  qm_mcp::MemoryHost host(p);
  const std::string mac =
      "picking subjects is on the Mac for now; remove the background of everyone";
  // The cases also pin the order of the checks. A `keep` of the wrong shape is refused for its
  // shape, as {at: 1} is for its missing `points`, and only one that reads whole gets the Mac
  // answer. In subject_prepare a clip without a picture is refused for that first, even when its
  // `keep` reads.
  struct Case {
    const char* tool;
    json args;
    std::string text;
  } cases[] = {
      {"remove_background", json::object(), "give the clip_id"},
      {"remove_background", {{"clip_id", "nope"}}, "no clip nope"},
      {"remove_background",
       {{"clip_id", bare.id.to_string()}},
       "that clip has no picture to cut out"},
      {"remove_background", {{"clip_id", sound}}, "audio has no picture"},
      {"remove_background",
       {{"clip_id", picture}, {"keep", "All"}},
       "keep: invalid type: string \"All\", expected struct Keep"},
      {"remove_background",
       {{"clip_id", picture}, {"keep", {{"at", 1}, {"points", {{0.5}}}}}},
       "keep: invalid length 1, expected an array of length 2"},
      {"remove_background",
       {{"clip_id", picture}, {"keep", {{"points", {{0.5, 0.5}}}}}},
       "remove_background: keep: missing field `at`"},
      // Keys the reader doesn't know reach the same place; a list is no kind `keep` takes.
      {"remove_background",
       {{"clip_id", picture}, {"keep", {1, {{0.5, 0.5}}}}},
       "remove_background: keep: invalid type: sequence, expected a string or an object"},
      {"remove_background",
       {{"clip_id", picture}, {"keep", {{"at", 1}, {"points", {{0.5, 0.5}}}, {"who", "me"}}}},
       mac},
      {"remove_background",
       {{"clip_id", picture}, {"keep", {{"at", 1}}}},
       "remove_background: keep: missing field `points`"},
      {"remove_background",
       {{"clip_id", picture}, {"keep", {{"at", 1}, {"points", {{0.5, 0.5}}}}}},
       mac},
      {"subject_prepare", {{"clip_id", picture}}, "give keep: {at, points} from find_subjects"},
      {"subject_prepare",
       {{"clip_id", bare.id.to_string()}, {"keep", {{"at", 0}, {"points", json::array()}}}},
       "that clip has no picture"},
      {"subject_prepare",
       {{"clip_id", picture}, {"keep", {{"at", 0}, {"points", {{0.5, 0.5}}}}}},
       mac},
      {"find_subjects", {{"clip_id", picture}}, mac},
  };
  // The checks are EXPECTs, so one wrong text doesn't hide the cases after it; the tool and its
  // arguments are printed because several cases share a tool.
  for (const auto& c : cases) {
    const json got = qm_mcp::dispatch::call_tool(host, c.tool, c.args);
    EXPECT_TRUE(is_error(got)) << c.tool << " " << c.args.dump();
    EXPECT_EQ(first_text(got), c.text) << c.tool << " " << c.args.dump();
  }
  EXPECT_TRUE(project_of(host).media[0].matte == std::nullopt);
}

// The lookups the cut-out tools run inside the host.

TEST(CutoutLookups, ClipsTheirMediaAndWhereTheSourceShowsThem) {
  // Neither a width nor a height is set on this entry, which is what makes the picture lookup fall
  // back to a portrait shape.
  qm_core::model::media::MediaRef video;
  video.id = qm_core::MediaId::random();
  video.kind = MediaKind::video;
  video.path = "/x/talk.mp4";
  // On the timeline from 2 s to 3 s, showing its source from 0.5 s to 1.5 s. The expected source
  // times below all come from these numbers.
  Clip shown = tools_support::clip_at(2'000'000, 1'000'000);
  shown.media_id = video.id;
  shown.source_in = Time{500'000};
  // Names a media id that isn't in the project, unlike `text`, which names none. Both must end in
  // a refusal and not in a lookup of something absent.
  Clip missing = tools_support::clip_at(0, 1'000'000);
  missing.media_id = qm_core::MediaId::random();
  const Clip text = tools_support::clip_at(0, 1'000'000);
  Project p = tools_support::project_with({shown, missing, text});
  p.media = {video};
  const qm_core::edit::Document doc(p);
  const std::string id = shown.id.to_string();
  std::string upper = id;
  // toupper is undefined for negative values other than EOF, hence the step through unsigned char.
  // The upper-case id must not be found: ids are compared as text, exactly as to_string writes
  // them.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  namespace cut = qm_mcp::cutout;
  EXPECT_EQ(cut::cutout_picture_lookup(doc, upper).error(), "no clip " + upper);
  EXPECT_EQ(cut::cutout_picture_lookup(doc, text.id.to_string()).error(),
            "that clip has no picture to cut out");
  EXPECT_EQ(cut::person_picture_lookup(doc, missing.id.to_string()).error(),
            "that clip has no picture");
  const auto person = cut::person_picture_lookup(doc, id);
  ASSERT_TRUE(person);
  EXPECT_EQ(person->width, 9u);  // size unknown: a 9 × 16 portrait
  EXPECT_EQ(person->height, 16u);
  EXPECT_FALSE(person->has_faces);
  EXPECT_EQ(person->path, "/x/talk.mp4");
  // Before the clip: its first frame; after it: its last microsecond.
  EXPECT_DOUBLE_EQ(cut::subject_frame_lookup(doc, id, 0)->at_seconds, 0.5);
  // 9 s is past the clip's end, so the time is held to its last microsecond: 0.5 + 1 − 0.000001 =
  // 1.499999. The end itself, 1.5, would be the first moment the clip no longer shows.
  EXPECT_DOUBLE_EQ(cut::subject_frame_lookup(doc, id, 9'000'000)->at_seconds, 1.499999);
  EXPECT_DOUBLE_EQ(cut::subject_frame_lookup(doc, id, std::nullopt)->at_seconds, 0.5);
  // Inside the clip the offset carries over to the source: 2.25 − 2 = 0.25 s into the clip, plus
  // the 0.5 s it starts at, gives 0.75.
  EXPECT_DOUBLE_EQ(cut::subject_frame_lookup(doc, id, 2'250'000)->at_seconds, 0.75);
  EXPECT_EQ(cut::default_subject_label(), "Subject");
  EXPECT_FALSE(cut::path_exists_consuming("/nonexistent/matte.mkv"));
}

}  // namespace tools_cutout_test
