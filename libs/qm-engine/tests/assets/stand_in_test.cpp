// The carried stand-in presenter and graphics pictures, written out: the files probe as the
// media entry says (ffprobe), the matte covers the person where the entry puts the face (ffmpeg's
// decode), files of the right size are left alone, and each picture is its drawing (rsvg-convert).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/media_tools.hpp"
#include "qm/core/catalog/stickers.hpp"
#include "qm/engine/assets/stand_in.hpp"

namespace stand_in_test {

namespace fs = std::filesystem;
namespace stand_in = qm_engine::stand_in;
namespace tools = qm_engine::encode::testing;
namespace media = qm_core::model::media;

// Points the system's temporary folder at a fresh folder of this test.
fs::path fresh_temp_folder() {
  const fs::path dir = tools::scratch_dir();
  ::setenv("TMPDIR", dir.c_str(), 1);
  return dir;
}

// Every frame of a video as raw pixels at 180 x 180, by ffmpeg.
std::string frames_of(const fs::path& video, const char* pix_fmt) {
  const auto r =
      tools::run({"ffmpeg", "-v", "error", "-nostdin", "-i", video.native(), "-vf",
                  "scale=180:180:flags=area", "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

TEST(StandIn, PresenterProbesAsItsMediaEntrySays) {
  const fs::path temp = fresh_temp_folder();
  const auto entry = stand_in::person_media();
  ASSERT_TRUE(entry) << entry.error();
  const fs::path folder = temp / "quillmont-stand-in";
  const fs::path video = folder / "person.mp4", matte = folder / "person.matte.mp4";

  EXPECT_EQ(entry->id.to_string(), "77777777-7777-4777-8777-777777777777");
  EXPECT_EQ(entry->path, video.string());
  EXPECT_EQ(entry->kind, media::MediaKind::video);
  EXPECT_EQ(entry->duration, qm_core::Time::from_secs(20));
  EXPECT_EQ(entry->width, 720u);
  EXPECT_EQ(entry->height, 720u);
  EXPECT_FALSE(entry->has_audio);
  EXPECT_EQ(entry->matte, matte.string());
  ASSERT_EQ(entry->mattes.size(), 1u);
  EXPECT_EQ(entry->mattes[0], (media::NamedMatte{"person", "Person", matte.string()}));
  ASSERT_EQ(entry->faces.size(), 1u);
  EXPECT_EQ(entry->faces[0], (media::FaceSample{0, 0.495f, 0.4f, 0.25f, 0.3f}));

  for (const fs::path& file : {video, matte}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(fs::file_size(file), file == video ? stand_in::person_video().size()
                                                 : stand_in::person_matte_video().size());
    const auto r = tools::run({"ffprobe", "-v", "error", "-count_frames", "-of", "json",
                               "-show_streams", "-show_format", file.native()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["streams"].size(), 1u) << "one video stream, no sound";
    const auto* v = tools::stream_of(info, "video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ((*v)["codec_name"], "h264");
    EXPECT_EQ((*v)["width"], 720);
    EXPECT_EQ((*v)["height"], 720);
    EXPECT_EQ((*v)["r_frame_rate"], "2/1");
    EXPECT_EQ((*v)["nb_read_frames"], "40");
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 20.0, 0.01);
    EXPECT_NE(info["format"]["format_name"].get<std::string>().find("mp4"), std::string::npos);
  }

  // The matte is white over the person in every frame: the face box's centre, the body at the
  // bottom; black above the head and in the corners. The picture shows skin at the face and the
  // wall in a corner.
  const std::string mattes = frames_of(matte, "gray");
  const std::string people = frames_of(video, "rgb24");
  constexpr std::size_t side = 180, frame = side * side;
  ASSERT_EQ(mattes.size(), 40 * frame);
  ASSERT_EQ(people.size(), 40 * frame * 3);
  const auto at = [&](std::size_t f, std::size_t x, std::size_t y) {
    return static_cast<unsigned char>(mattes[f * frame + y * side + x]);
  };
  const std::size_t face_x = std::size_t(0.495 * side), face_y = std::size_t(0.4 * side);
  for (std::size_t f = 0; f < 40; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_GE(at(f, face_x, face_y), 235);
    EXPECT_GE(at(f, 90, 176), 235);
    for (const auto& [x, y] :
         {std::pair<std::size_t, std::size_t>{90, 14}, {4, 4}, {175, 4}, {3, 176}, {176, 176}})
      EXPECT_LE(at(f, x, y), 20) << x << "," << y;
    std::size_t white = 0;
    for (std::size_t i = 0; i < frame; ++i) white += mattes[f * frame + i] & 0x80 ? 1 : 0;
    EXPECT_GT(white, frame / 5);
    EXPECT_LT(white, frame / 2);
  }
  const auto rgb = [&](std::size_t x, std::size_t y) {
    const std::size_t i = (y * side + x) * 3;
    return std::array<int, 3>{static_cast<unsigned char>(people[i]),
                              static_cast<unsigned char>(people[i + 1]),
                              static_cast<unsigned char>(people[i + 2])};
  };
  const auto skin = rgb(face_x, face_y + 8);
  EXPECT_GT(skin[0], 180);
  EXPECT_GT(skin[0], skin[1]);
  EXPECT_GT(skin[1], skin[2]);
  const auto wall = rgb(175, 4);
  EXPECT_GT(wall[2], wall[0]);
}

TEST(StandIn, FilesOfTheRightSizeStayAndOthersAreRewrittenWhole) {
  const fs::path temp = fresh_temp_folder();
  ASSERT_TRUE(stand_in::person_media());
  const fs::path folder = temp / "quillmont-stand-in";
  const fs::path video = folder / "person.mp4", matte = folder / "person.matte.mp4";
  const auto inode = [](const fs::path& p) {
    struct ::stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_ino;
  };
  const auto video_inode = inode(video), matte_inode = inode(matte);
  ASSERT_TRUE(stand_in::person_media());
  EXPECT_EQ(inode(video), video_inode) << "a second call writes nothing";
  EXPECT_EQ(inode(matte), matte_inode);

  // A truncated video is written again whole; a matte of the right size is taken as it is.
  tools::write_bytes(video, std::string(stand_in::person_video().substr(0, 1000)));
  const std::string same_size(stand_in::person_matte_video().size(), 'x');
  tools::write_bytes(matte, same_size);
  ASSERT_TRUE(stand_in::person_media());
  EXPECT_EQ(tools::read_bytes(video), stand_in::person_video());
  EXPECT_EQ(tools::read_bytes(matte), same_size);
  EXPECT_EQ(tools::folder_names(folder).size(), 2u) << "no temporary file is left behind";
}

TEST(StandIn, FoldersThatCannotServeAreErrors) {
  const fs::path temp = fresh_temp_folder();
  // A file where the folder goes.
  tools::write_bytes(temp / "quillmont-stand-in", "in the way");
  const auto blocked = stand_in::person_media();
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("quillmont-stand-in"), std::string::npos) << blocked.error();

  // A temporary folder whose name is not UTF-8 cannot go into the media entry.
  const fs::path odd = temp / "caf\xe9";
  fs::create_directories(odd);
  ::setenv("TMPDIR", odd.c_str(), 1);
  const auto unnamed = stand_in::person_media();
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), "path contains invalid UTF-8 characters");
}

TEST(GraphicsPictures, EachInstalledPictureIsItsDrawing) {
  const fs::path folder = tools::scratch_dir() / "Pictures" / "Quillmont";
  ASSERT_TRUE(stand_in::install_graphics_pictures(folder));
  static const char* const names[] = {"happy",
                                      "mind-blown",
                                      "thinking",
                                      "shocked",
                                      "laughing",
                                      "sad",
                                      "love",
                                      "cool",
                                      "frustrated",
                                      "sleepy",
                                      "swoop-arrow",
                                      "down-arrow",
                                      "loop-arrow",
                                      "pointing-hand",
                                      "thumbs-up",
                                      "applause",
                                      "click",
                                      "highlight-ring",
                                      "sparkles",
                                      "lightning",
                                      "idea",
                                      "launch",
                                      "goal",
                                      "win",
                                      "reward",
                                      "attract",
                                      "connect",
                                      "value",
                                      "send",
                                      "announce",
                                      "wow",
                                      "wait",
                                      "aha",
                                      "why",
                                      "pro-tip",
                                      "new",
                                      "boom",
                                      "done",
                                      "really",
                                      "look",
                                      "countdown-3",
                                      "countdown-2",
                                      "countdown-1",
                                      "time-running-out",
                                      "stopwatch",
                                      "typing",
                                      "prompt-cursor",
                                      "yes",
                                      "no",
                                      "celebration"};
  EXPECT_EQ(tools::folder_names(folder).size(), std::size(names));

  // One ffmpeg run reads all fifty: each a PNG with an alpha channel at its catalogue size.
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin"};
  for (const char* name : names) {
    argv.push_back("-i");
    argv.push_back((folder / (std::string(name) + ".png")).native());
  }
  const auto heard = tools::run(argv);  // no output named: ffmpeg describes the inputs and stops
  const std::regex input(
      R"(Input #(\d+), png_pipe, from '[^']*/([a-z0-9-]+)\.png':\s*\n\s*Duration: [^\n]*\n\s*Stream #\d+:0: Video: png, rgba\(pc\), (\d+)x(\d+))");
  std::map<std::string, std::pair<int, int>> sizes;
  for (auto it = std::sregex_iterator(heard.err.begin(), heard.err.end(), input);
       it != std::sregex_iterator(); ++it)
    sizes[(*it)[2]] = {std::stoi((*it)[3]), std::stoi((*it)[4])};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const auto* row = qm_core::catalog::find_sticker(name);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(sizes.contains(name)) << heard.err.substr(0, 2000);
    EXPECT_EQ(sizes[name], (std::pair<int, int>(int(row->width), int(row->height))));
  }

  // A picture of each kind is byte for byte what rsvg-convert draws from that sticker's drawing:
  // a face, an arrow, a gesture, a symbol, a word and a countdown number.
  const fs::path art = fs::path(QM_TEST_SOURCE_DIR) / ".." / ".." / "qm-core" / "catalog" / "data" /
                       "stickers" / "art";
  for (const char* name :
       {"happy", "loop-arrow", "thumbs-up", "lightning", "really", "countdown-2"}) {
    SCOPED_TRACE(name);
    const auto drawn =
        tools::run({"rsvg-convert", "--format=png", (art / (std::string(name) + ".svg")).native()});
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    EXPECT_TRUE(tools::read_bytes(folder / (std::string(name) + ".png")) == drawn.out)
        << "the picture is not its own drawing";
  }
}

}  // namespace stand_in_test
