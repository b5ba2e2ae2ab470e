// Importing media into the open project: files made by ffmpeg go in as one undo step; a file
// that isn't media, a truncated one and a picture that declares a size too large to decode
// are refused by name, and the project is then exactly as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "commands/media/media_import.hpp"
#include "qm/core/folders.hpp"
#include "services/media_index.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;
namespace fs = std::filesystem;

void ffmpeg(const std::string& args) {
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::uint32_t crc32(const std::string& data) {
  std::uint32_t c = 0xffffffffu;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A PNG whose header says 100000 × 100000 pixels, with one tiny picture chunk after it.
std::string huge_png() {
  std::string ihdr = be32(100000) + be32(100000) + std::string("\x08\x02\x00\x00\x00", 5);
  std::string idat("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
         chunk("IEND", "");
}

// Every file under the folder with its bytes: the media index and the thumbnails live there.
std::string folder_state(const fs::path& folder) {
  std::string out;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  std::ranges::sort(files);
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    out += f.string() + ":" +
           std::to_string(crc32(std::string((std::istreambuf_iterator<char>(in)), {}))) + "\n";
  }
  return out;
}

struct MediaImportTest : ::testing::Test {
  void SetUp() override {
    t.ok("project_new", {{"title", "Media"}});
    media = t.dir.path() / "media";
    fs::create_directories(media);
  }
  json project() { return t.ok("project_get"); }
  TestApp t;
  fs::path media;
};

TEST_F(MediaImportTest, FilesMadeByFfmpegGoInAsOneStep) {
  const auto clip = media / "clip.mp4";
  const auto tone = media / "tone.wav";
  const auto still = media / "still.png";
  ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -pix_fmt yuv420p " + clip.string());
  ffmpeg("-f lavfi -i sine=frequency=440:duration=1 " + tone.string());
  ffmpeg("-f lavfi -i color=c=red:s=64x48 -frames:v 1 " + still.string());
  const auto reply =
      t.ok("media_import_files",
           {{"paths", {clip.string(), tone.string(), still.string(), clip.string()}}});
  EXPECT_EQ(reply["undo_label"], "Import 3 files");
  const auto m = project()["media"];
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]["kind"], "video");
  EXPECT_EQ(m[0]["width"], 320);
  EXPECT_EQ(m[0]["height"], 240);
  EXPECT_EQ(m[1]["kind"], "audio");
  EXPECT_EQ(m[2]["kind"], "image");
  // The same files again add nothing.
  const auto again = t.call("media_import_files", {{"paths", {clip.string()}}});
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.value.dump().find("No new media to import."), std::string::npos)
      << again.value.dump();
  // And the step undoes whole.
  t.ok("history_undo");
  EXPECT_TRUE(project()["media"].empty());
}

TEST_F(MediaImportTest, BadFilesAreRefusedByNameAndChangeNothing) {
  const auto good = media / "good.mp4";
  ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -pix_fmt yuv420p " + good.string());
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  write(media / "cut.mp4", bytes.substr(0, bytes.size() / 3));
  write(media / "notes.txt", "Shot list: intro, demo, outro.\n");
  write(media / "huge.png", huge_png());
  ffmpeg("-f lavfi -i color=c=blue:s=17000x8 -frames:v 1 " + (media / "wide.png").string());

  struct Case {
    const char* file;
    const char* says;  // a part of the refusal besides the file's name
  };
  const std::vector<Case> cases = {
      {"notes.txt", ""},   {"cut.mp4", ""},
      {"huge.png", ""},    {"wide.png", "more than the 8192 pixels a side"},
      {"missing.mov", ""},
  };
  const auto before = project().dump();
  const auto cache = qm_core::folders::cache_dir();
  const auto cache_before = folder_state(cache);
  for (const auto& c : cases) {
    const auto r = t.call("media_import_files", {{"paths", {(media / c.file).string()}}});
    ASSERT_FALSE(r.ok) << c.file;
    const auto message = r.value.value("message", r.value.dump());
    EXPECT_TRUE(message.starts_with(std::string(c.file) + ": ")) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(project().dump(), before) << c.file;
    // Nothing was queued, described or pictured for it.
    EXPECT_EQ(t.app->media_index().waiting(), 0u) << c.file;
    EXPECT_FALSE(t.app->media_index().worker_alive()) << c.file;
    EXPECT_EQ(folder_state(cache), cache_before) << c.file;
  }
  // Two refusals are named together, in the order given.
  const auto both =
      t.call("media_import_files",
             {{"paths", {(media / "notes.txt").string(), (media / "cut.mp4").string()}}});
  ASSERT_FALSE(both.ok);
  const auto joined = both.value.value("message", std::string());
  EXPECT_TRUE(joined.starts_with("notes.txt: ")) << joined;
  EXPECT_NE(joined.find("; cut.mp4: "), std::string::npos) << joined;
  EXPECT_EQ(project().dump(), before);
  // Beside a good file the bad ones are left out and the good one goes in.
  const auto mixed =
      t.ok("media_import_files", {{"paths", {(media / "notes.txt").string(), good.string()}}});
  EXPECT_EQ(mixed["undo_label"], "Import media");
  ASSERT_EQ(project()["media"].size(), 1u);
}

TEST_F(MediaImportTest, FoldersGiveTheirVisibleFilesInOrder) {
  fs::create_directories(media / "b" / ".cache");
  write(media / "b" / "notes.txt", "not media");
  write(media / ".hidden.mp4", "x");
  write(media / "b" / ".cache" / "x.mp4", "x");
  write(media / "a.txt", "x");
  const auto paths =
      commands::expand_import_paths({media.string(), (media / "loose.mp4").string()});
  std::vector<std::string> names;
  for (const auto& p : paths)
    names.push_back(fs::path(p.path).lexically_relative(media).string() +
                    (p.from_folder ? "" : "!"));
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b/notes.txt", "loose.mp4!"}));
  // Files met in folders fail quietly: only the named one is reported.
  const auto r =
      t.call("media_import_files", {{"paths", {media.string(), (media / "loose.mp4").string()}}});
  ASSERT_FALSE(r.ok);
  EXPECT_TRUE(r.value.value("message", std::string()).starts_with("loose.mp4: ")) << r.value.dump();
}

}  // namespace
}  // namespace qm_desktop
