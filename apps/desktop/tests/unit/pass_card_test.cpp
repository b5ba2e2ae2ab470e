// The pass card dialog's commands: the stored pass and its changes, stills named by what decides
// them and answered again from their file, files confined to the card folder, and the card video
// made on a job of its own, read back by ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "encode/media_tools.hpp"
#include "passcard/pass_card.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;

// The printed words of a card, alike in each test except for the name. Calls with the same name
// must therefore lead to the same stored files, and "Grace" gives a card whose words differ in one
// field only.
json card_text(const std::string& name = "Ada") {
  return {{"brand", "Quillmont"},
          {"kiv", "KIV"},
          {"member", "Member"},
          {"name", name},
          {"edition_label", "No."},
          {"edition", "0042"},
          {"date", "30 · 12 · 26"},
          {"admit", "Admit one"},
          {"made_with", "Made with Quillmont"},
          {"headline", "Made it"},
          {"tags", {"motion", "design", "video"}},
          {"url", "quillmont.app"}};
}

// gtest builds the fixture anew for each test, so the events read from t.shell come from that
// test's own app.
struct PassCardTest : ::testing::Test {
  TestApp t;
};

TEST_F(PassCardTest, TheStoredPassChangesOnlyAsAsked) {
  const json first = t.ok("kiv_pass_info");
  // Reading twice must give the same pass: the seed and edition are kept once made, not drawn
  // again on each read.
  EXPECT_EQ(t.ok("kiv_pass_info"), first);
  EXPECT_EQ(first["palettes"],
            json({"midnight_halo", "orchid_flutes", "dusk_drift", "ink_flow", "daylight_halo"}));
  EXPECT_GE(first["edition"].get<int>(), 1);
  EXPECT_LE(first["edition"].get<int>(), 99'999);
  // A set call without arguments changes nothing and still answers with the whole pass.
  EXPECT_EQ(t.ok("kiv_pass_set"), first);

  // Shuffling gives a new seed and leaves the palette and the edition as they were.
  const json shuffled = t.ok("kiv_pass_set", {{"shuffle", true}});
  EXPECT_NE(shuffled["look"]["seed"], first["look"]["seed"]);
  const double angle = shuffled["look"]["angle"];
  // Equal to its own rounding, so the shuffled angle is a whole number.
  EXPECT_EQ(angle, std::round(angle));
  EXPECT_EQ(shuffled["look"]["palette"], first["look"]["palette"]);
  EXPECT_EQ(shuffled["edition"], first["edition"]);

  // A name that is too long is cut, not refused: 40 letters come back as 32.
  EXPECT_EQ(t.ok("kiv_pass_set", {{"name", std::string(40, 'a')}})["name"], std::string(32, 'a'));
  // A name of blanks alone is stored as null, not as an empty string.
  EXPECT_EQ(t.ok("kiv_pass_set", {{"name", "   "}})["name"], nullptr);
  EXPECT_EQ(
      t.ok("kiv_pass_set", {{"palette", "ink_flow"}, {"discoverySeen", true}})["look"]["palette"],
      "ink_flow");
  const auto bad = t.call("kiv_pass_set", {{"palette", "neon"}});
  ASSERT_FALSE(bad.ok);
  // The refused palette must leave the one set before it in place, so the pass is read again after
  // the failure.
  EXPECT_EQ(t.ok("kiv_pass_info")["look"]["palette"], "ink_flow");
}

TEST_F(PassCardTest, StillsAreDrawnOnceAndNamedByTheirContent) {
  const json first = t.ok("kiv_pass_render", {{"format", "wide"}, {"text", card_text()}});
  const std::string path = first["path"];
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("still-wide-"));
  // Wide is a single-layer shape, so the answer has one path and no separate card picture.
  EXPECT_FALSE(first.contains("card_path"));
  EXPECT_EQ(first["width"], 1200);
  const json info = qm_engine::encode::testing::probe(path);
  // ffprobe lists the picture of a PNG as a video stream, which is why a still is looked up under
  // "video".
  const json* picture = qm_engine::encode::testing::stream_of(info, "video");
  ASSERT_TRUE(picture) << info.dump();
  EXPECT_EQ((*picture)["codec_name"], "png");
  EXPECT_EQ((*picture)["width"], 1200);
  EXPECT_EQ((*picture)["height"], 630);

  const json again = t.ok("kiv_pass_render", {{"format", "wide"}, {"text", card_text()}});
  EXPECT_EQ(again["path"], path);
  // Zero milliseconds marks an answer taken from the stored file. A fresh drawing reports more
  // than zero, as the panel test checks.
  EXPECT_EQ(again["ms"], 0);
  // A name with runs of spaces is the same card once tidied, answered from its file; another
  // printed word or another look is another file (named, not drawn here: each still costs a
  // renderer).
  EXPECT_EQ(t.ok("kiv_pass_render", {{"format", "wide"}, {"text", card_text("  Ada ")}})["path"],
            path);
  const auto ada = passcard::read_text(card_text());
  const auto grace = passcard::read_text(card_text("Grace"));
  ASSERT_TRUE(ada && grace);
  const qm_mcp::kiv_pass::PassLook look{};
  qm_mcp::kiv_pass::PassLook other = look;
  // One step of the seed is the smallest change of look, and it must already lead to another name.
  other.seed += 1;
  const std::string named = passcard::cache_name(passcard::Format::wide, look, *ada, "still");
  EXPECT_NE(passcard::cache_name(passcard::Format::wide, look, *grace, "still"), named);
  EXPECT_NE(passcard::cache_name(passcard::Format::wide, other, *ada, "still"), named);
  // The prefixes are cut off before comparing: "still-wide-" has 11 characters and "still-square-"
  // has 13. What remains must differ too, so the shape counts in the key and not just in the
  // readable part of the name.
  EXPECT_NE(passcard::cache_name(passcard::Format::square, look, *ada, "still").substr(13),
            named.substr(11));

  // A render call that must fail, with the exact message expected. Each case has a single fault
  // and is otherwise complete, so the message can only be about that fault.
  struct Bad {
    json args;
    std::string words;
  };
  json missing = card_text();
  missing.erase("url");
  for (const Bad& b :
       std::vector<Bad>{{{{"format", "round"}, {"text", card_text()}}, "unknown card shape round"},
                        {{{"format", "square"}, {"text", missing}}, "text.url is required"},
                        {{{"format", "square"}, {"text", card_text()}, {"palette", "neon"}},
                         "unknown palette neon"}}) {
    const auto r = t.call("kiv_pass_render", b.args);
    ASSERT_FALSE(r.ok) << b.args.dump();
    EXPECT_EQ(r.value["message"], b.words);
  }
}

TEST_F(PassCardTest, TheCardSitsWhereEachShapeSays) {
  struct Case {
    passcard::Format format;
    float cx, cy, w, h, rotation;
  };
  // Centre and size are fractions of the shape's own width and height, and the card's height is
  // 0.46 of its width in pixels. For mini, 240 × 60, the card is 240 wide and 0.46 × 240 = 110.4
  // high, and 110.4 / 60 = 1.84: it is taller than the shape and runs past its edges. For square,
  // 880 of 1080 gives a width of about 0.815 and a height of about 0.375.
  for (const Case& c : std::vector<Case>{
           {passcard::Format::story, 0.5f, 0.4270833f, 1.1481482f, 0.2970833f, 90},
           {passcard::Format::square, 0.5f, 500.f / 1080, 880.f / 1080, 0.46f * 880 / 1080, 6},
           {passcard::Format::mini, 0.5f, 0.5f, 1.f, 0.46f * 240 / 60, 0}}) {
    const auto g = passcard::card_geometry(c.format);
    EXPECT_NEAR(g.center[0], c.cx, 1e-6);
    EXPECT_NEAR(g.center[1], c.cy, 1e-6);
    EXPECT_NEAR(g.size[0], c.w, 1e-6);
    EXPECT_NEAR(g.size[1], c.h, 1e-6);
    // The rotation is a whole number of degrees, which a float holds exactly, so it needs no
    // tolerance.
    EXPECT_EQ(g.rotation_deg, c.rotation);
  }
  // The reference vector of SipHash-1-3 with the all-zero key over no bytes.
  EXPECT_EQ(qm_core::text::sip_hash13(""), 0xd1fba762150c532cULL);
}

TEST_F(PassCardTest, FilesLeaveTheCardFolderOnlyBySaving) {
  const std::string still =
      t.ok("kiv_pass_render", {{"format", "wide"}, {"text", card_text()}})["path"];
  testing::TempDir dir;
  // Neither "new" nor "folder" exists yet, so saving has to make the missing parent folders.
  const auto to = dir.path() / "new" / "folder" / "card.png";
  t.ok("kiv_pass_save", {{"from", still}, {"to", to.string()}});
  EXPECT_EQ(std::filesystem::file_size(to), std::filesystem::file_size(still));
  // The copy just saved is a real card picture, but it now lies outside the card folder. Where the
  // source lies decides, not what it holds, and nothing may be written at the target.
  const auto outside =
      t.call("kiv_pass_save", {{"from", to.string()}, {"to", (dir.path() / "x.png").string()}});
  EXPECT_EQ(outside.value["message"], "Not a Kiv Pass file.");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
  // This source is outside the card folder as well as missing, yet the message is about the
  // missing file: whether it exists is settled before where it lies.
  EXPECT_EQ(
      t.call("kiv_pass_save", {{"from", (dir.path() / "gone.png").string()}, {"to", to.string()}})
          .value["message"],
      "That file isn't there any more.");
  EXPECT_EQ(t.call("kiv_pass_copy", {{"path", still}}).value["message"],
            "copying pictures isn't available on this platform yet");
  // The kind of file is told from its extension, letter case included: the same PNG bytes named
  // "card.PNG" get the answer meant for videos.
  const auto upper = std::filesystem::path(still).parent_path() / "card.PNG";
  std::filesystem::copy_file(still, upper);
  EXPECT_EQ(t.call("kiv_pass_copy", {{"path", upper.string()}}).value["message"],
            "copying videos isn't available on Linux yet");
}

// The one real video of the card (180 frames of the smallest drawn shape): ffprobe must read its
// size, rate and length, which no still can show.
TEST_F(PassCardTest, TheCardVideoIsMadeOnAJobAndReportedByEvent) {
  // The start call answers with a number that the job's events carry as "gen". The filters below
  // use it to tell this job's events from those of another.
  const json gen = t.ok("kiv_pass_video_start", {{"format", "wide"}, {"text", card_text()}});
  ASSERT_TRUE(gen.is_number());
  json done;
  // An error ends the wait just as a path does, so a failed job is reported at once by the check
  // for "path" below, with its payload, instead of running into the two minutes.
  ASSERT_TRUE(testing::eventually(
      "the card video's last event",
      [&] {
        for (const auto& e : t.shell.events())
          if (e.name == "kiv-pass:video" && e.payload["gen"] == gen &&
              (e.payload.contains("path") || e.payload.contains("error")))
            done = e.payload;
        return !done.is_null();
      },
      std::chrono::minutes(2)));
  ASSERT_TRUE(done.contains("path")) << done.dump();
  EXPECT_EQ(done["progress"], 1.0);
  const std::string path = done["path"];
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("video-tilt-wide-"));
  EXPECT_EQ(done["bytes"], std::filesystem::file_size(path));
  const json info = qm_engine::encode::testing::probe(path);
  const json* video = qm_engine::encode::testing::stream_of(info, "video");
  ASSERT_TRUE(video) << info.dump();
  EXPECT_EQ((*video)["width"], 1200);
  EXPECT_EQ((*video)["height"], 630);
  EXPECT_EQ((*video)["r_frame_rate"], "30/1");
  // 180 frames at 30 a second make 6.0 seconds. The tolerance of 0.05 is about one and a half
  // frames.
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 6.0, 0.05);
  // No part file is left behind.
  for (const auto& f : std::filesystem::directory_iterator(passcard::card_folder()))
    EXPECT_EQ(f.path().string().find(".part."), std::string::npos) << f.path();
  // Progress came as the frames were written: rising from 0 to 1.
  std::vector<double> progress;
  // Reading with at() throws when the key is absent, so each event of this job has to carry a
  // progress value, the last one included.
  for (const auto& e : t.shell.events())
    if (e.name == "kiv-pass:video" && e.payload["gen"] == gen)
      progress.push_back(e.payload.at("progress"));
  // Four reports at least, so a job that told only its start and its end would fail here.
  ASSERT_GE(progress.size(), 4u);
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_TRUE(std::ranges::is_sorted(progress));

  // Cancelled part-way (another text, so nothing is cached): it says so and leaves no file.
  const auto files_before = [] {
    // Counted after the first video is finished, so its file is part of the number that the
    // cancelled job must leave unchanged.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& f :
         std::filesystem::directory_iterator(passcard::card_folder()))
      ++n;
    return n;
  }();
  const json cut = t.ok("kiv_pass_video_start", {{"format", "wide"}, {"text", card_text("Grace")}});
  // Tells whether the second job has sent an event with this key. For "progress" only a value
  // above zero counts, because the opening report of 0 would not show that frames are being
  // written.
  const auto said = [&](const char* key) {
    for (const auto& e : t.shell.events())
      if (e.name == "kiv-pass:video" && e.payload["gen"] == cut && e.payload.contains(key) &&
          (std::string(key) != "progress" || e.payload[key] > 0.0))
        return true;
    return false;
  };
  // A finished path ends the wait too. Should the job outrun the polling, the test goes on and
  // fails on the missing "cancelled" instead of waiting out its time.
  ASSERT_TRUE(testing::wait_until([&] { return said("progress") || said("path"); },
                                  std::chrono::seconds(120)));
  t.ok("kiv_pass_video_cancel");
  // The job winds down on the background queue, so its last event and the folder are looked at
  // only once that queue is idle.
  t.app->background().wait_idle();
  EXPECT_TRUE(said("cancelled"));
  EXPECT_FALSE(said("path"));
  std::size_t files_after = 0;
  for (const auto& f : std::filesystem::directory_iterator(passcard::card_folder())) {
    ++files_after;
    EXPECT_EQ(f.path().string().find(".part."), std::string::npos) << f.path();
  }
  // An equal count rules out a finished video under any name, as well as a leftover part file.
  EXPECT_EQ(files_after, files_before);
}

// Two-layer shapes: a backdrop that follows the shape and look alone, and one card picture
// shared by every two-layer shape and palette; mini never touches the stored pass.
TEST_F(PassCardTest, TwoLayerShapesComeAsABackdropAndOneSharedCard) {
  const json panel = t.ok("kiv_pass_render", {{"format", "panel"}, {"text", card_text()}});
  const std::filesystem::path backdrop = panel["path"].get<std::string>(),
                              card = panel["card_path"].get<std::string>();
  EXPECT_TRUE(backdrop.filename().string().starts_with("backdrop-panel-")) << backdrop;
  EXPECT_TRUE(card.filename().string().starts_with("card-stage-")) << card;
  // Both layers are new here, so time was spent. The repeated call further down has to report 0.
  EXPECT_GT(panel["ms"].get<int>(), 0);
  EXPECT_EQ(panel["geometry"],
            passcard::geometry_json(passcard::card_geometry(passcard::Format::panel)));
  struct Picture {
    std::filesystem::path file;
    int width, height;
    const char* pixels;
  };
  // The backdrop has the panel's own size. The card picture has a fixed size that other shapes
  // share, and it agrees with the 0.46 ratio of the geometry: 0.46 × 1040 = 478.4, kept as 478.
  for (const Picture& p :
       std::vector<Picture>{{backdrop, 726, 230, "rgba"}, {card, 1040, 478, "rgba"}}) {
    const json info = qm_engine::encode::testing::probe(p.file);
    const json* picture = qm_engine::encode::testing::stream_of(info, "video");
    ASSERT_TRUE(picture) << info.dump();
    EXPECT_EQ((*picture)["codec_name"], "png");
    EXPECT_EQ((*picture)["width"], p.width);
    EXPECT_EQ((*picture)["height"], p.height);
  }
  // The card picture is see-through around the ticket.
  const auto corner =
      qm_engine::encode::testing::run({"ffmpeg", "-v", "error", "-i", card.string(), "-vf",
                                       "crop=2:2:0:0", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  // Two by two pixels of four bytes each make 16. Byte 3 is the alpha of the top left pixel, and 0
  // means fully transparent.
  ASSERT_EQ(corner.out.size(), 16u) << corner.err;
  EXPECT_EQ(static_cast<unsigned char>(corner.out[3]), 0);

  // Another two-layer shape with the same words draws only its backdrop; another text only the
  // card; another palette only the backdrop.
  const json cover = t.ok("kiv_pass_render", {{"format", "cover"}, {"text", card_text()}});
  EXPECT_EQ(cover["card_path"], panel["card_path"]);
  EXPECT_NE(cover["path"], panel["path"]);
  const json again = t.ok("kiv_pass_render", {{"format", "panel"}, {"text", card_text()}});
  // The whole answer is compared, not just the paths: apart from the time, a repeated call must
  // give the same geometry and the same two files.
  json cached = panel;
  cached["ms"] = 0;
  EXPECT_EQ(again, cached);
  const json grace = t.ok("kiv_pass_render", {{"format", "panel"}, {"text", card_text("Grace")}});
  // The printed words belong to the card layer alone, so a new name leaves the backdrop's file as
  // it was.
  EXPECT_EQ(grace["path"], panel["path"]);
  EXPECT_NE(grace["card_path"], panel["card_path"]);
  const json orchid =
      t.ok("kiv_pass_render",
           {{"format", "panel"}, {"text", card_text()}, {"palette", "orchid_flutes"}});
  EXPECT_NE(orchid["path"], panel["path"]);
  EXPECT_EQ(orchid["card_path"], panel["card_path"]);

  // Mini: one still at its size, drawn without reading or making the stored pass.
  const auto state = qm_core::folders::data_dir() / "kiv-pass.json";
  // The renders above may have made this file. It is removed first, so that its absence at the end
  // shows the mini render did not write it.
  std::filesystem::remove(state);
  const json mini = t.ok("kiv_pass_render", {{"format", "mini"}, {"text", card_text()}});
  EXPECT_FALSE(mini.contains("card_path"));
  EXPECT_TRUE(std::filesystem::path(mini["path"].get<std::string>())
                  .filename()
                  .string()
                  .starts_with("still-mini-"));
  const json info = qm_engine::encode::testing::probe(mini["path"].get<std::string>());
  const json* picture = qm_engine::encode::testing::stream_of(info, "video");
  ASSERT_TRUE(picture) << info.dump();
  EXPECT_EQ((*picture)["width"], 240);
  EXPECT_EQ((*picture)["height"], 60);
  EXPECT_FALSE(std::filesystem::exists(state));
}

// The stage of a two-layer shape is its backdrop moving alone, six seconds at the shape's size.
TEST_F(PassCardTest, TheStageOfATwoLayerShapeIsItsBackdropMoving) {
  const json gen = t.ok("kiv_pass_stage_video", {{"format", "panel"}, {"text", card_text()}});
  // Once the queue is idle the job has ended, so a single pass over the events is enough and no
  // polling is needed.
  t.app->background().wait_idle();
  json done;
  // Later events overwrite earlier ones, so the last event of this job is the one examined.
  for (const auto& e : t.shell.events())
    if (e.name == "kiv-pass:stage" && e.payload["gen"] == gen) done = e.payload;
  ASSERT_FALSE(done.is_null());
  // On a json object that isn't const, [] adds a missing key as null, so this holds both when
  // "error" is absent and when it is null.
  ASSERT_TRUE(done["error"].is_null()) << done.dump();
  EXPECT_EQ(done["format"], "panel");
  const std::string path = done["path"];
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("stage-bg-panel-"))
      << path;
  const json info = qm_engine::encode::testing::probe(path);
  const json* video = qm_engine::encode::testing::stream_of(info, "video");
  ASSERT_TRUE(video) << info.dump();
  EXPECT_EQ((*video)["width"], 726);
  EXPECT_EQ((*video)["height"], 230);
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 6.0, 0.05);
  // The backdrop moves: a quarter of the loop in, the picture has changed.
  const auto frame_at = [&](const char* at) {
    return qm_engine::encode::testing::run({"ffmpeg", "-v", "error", "-ss", at, "-i", path,
                                            "-frames:v", "1", "-vf", "scale=72:23", "-f",
                                            "rawvideo", "-pix_fmt", "gray", "-"})
        .out;
  };
  const std::string a = frame_at("0"), b = frame_at("1.5");
  // Sizes are compared first, and neither may be empty: if one extraction failed, its empty output
  // would otherwise pass for a changed picture.
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qm_desktop
