// The emoji look packs made at build time from the emoji set: every catalogue emoji and each of
// its tones has a picture in both looks, the Color look an SVG document and the 3D look a WebP
// picture, and the pictures are the right ones (tones in their order, a right-facing emoji the
// left-facing one turned round), as rsvg-convert and ffmpeg read them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qm/core/catalog/emoji.hpp"
#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/core/catalog/emoji_pack.hpp"

namespace catalog_emoji_pictures_test {

namespace cat = qm_core::catalog;
namespace fs = std::filesystem;
using cat::EmojiLook;
using cat::SkinTone;

// The order matters: the brightness test walks this list and expects each tone to be darker than
// the one before it.
constexpr SkinTone kTones[] = {SkinTone::light, SkinTone::medium_light, SkinTone::medium,
                               SkinTone::medium_dark, SkinTone::dark};

// Built on the first call and shared by the tests in this process. The constructor takes a
// callable that gives the folder, not the path itself.
const cat::LookPacks& packs() {
  static const cat::LookPacks built([] { return fs::path(QM_TEST_EMOJI_DIR); });
  return built;
}

// A file that can't be opened gives an empty string, so callers notice a failure by the size or by
// a failed parse. Binary mode keeps picture bytes unchanged on any platform.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EmojiLookPack, EveryEmojiAndEachOfItsTonesHasAPictureInBothLooks) {
  for (const EmojiLook look : {EmojiLook::color, EmojiLook::three_d}) {
    SCOPED_TRACE(std::string(cat::look_text(look)));
    const std::string pack =
        read_file(fs::path(QM_TEST_EMOJI_DIR) / (std::string(cat::look_text(look)) + ".qme"));
    const auto index = cat::QmeIndex::parse(pack);
    ASSERT_TRUE(index) << "the look pack is made by the build";
    std::size_t expected = 0;
    for (const cat::EmojiEntry& e : cat::emoji_catalogue().entries()) {
      // An emoji with tones counts its plain picture and five toned ones, so the total is 1,595 +
      // 310 * 5 = 3,145.
      expected += e.tones ? 6 : 1;
      const auto plain = packs().artwork(look, e.emoji.id, std::nullopt);
      ASSERT_TRUE(plain) << e.emoji.id;
      // A WebP file starts with "RIFF", then four bytes of length, then "WEBP" at offset 8, which
      // is why the second check skips ahead.
      if (look == EmojiLook::color)
        EXPECT_TRUE(plain->starts_with("<svg ") && plain->ends_with("</svg>")) << e.emoji.id;
      else
        EXPECT_TRUE(plain->starts_with("RIFF") && plain->substr(8, 4) == "WEBP") << e.emoji.id;
      // Checked in both directions: a toned emoji must have the picture, and an emoji without
      // tones must give nothing rather than fall back to its plain picture.
      for (SkinTone tone : kTones)
        EXPECT_EQ(packs().artwork(look, e.emoji.id, tone).has_value(), e.tones)
            << e.emoji.id << "/" << cat::tone_text(tone);
    }
    // An exact count also catches surplus pictures in the pack, which the lookups by catalogue id
    // above would never touch.
    EXPECT_EQ(index->entries.size(), expected);
    EXPECT_EQ(expected, 3145u);  // 1,595 emoji, 310 of them in five tones
    EXPECT_FALSE(packs().artwork(look, "no-such-emoji", std::nullopt));
  }
}

// Runs a program by its argument vector (no shell), its output to /dev/null; its exit status.
int run(const std::vector<std::string>& args) {
  // The pointers lead into the strings of args, which must stay alive and unchanged until the
  // spawn returns. The list ends with a null pointer, as the exec family requires.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp looks the program up in PATH and returns an error number instead of setting
  // errno. A program that can't be started therefore gives -1 here, with no child to wait for.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit status and also counts as -1, so callers need only
  // compare with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture as ffmpeg reads it, drawn first by rsvg-convert when it is an SVG document, at
// `side` pixels square; `turn` mirrors it.
std::optional<std::vector<unsigned char>> pixels_of(const std::string& picture, const fs::path& dir,
                                                    int side, bool turn = false) {
  const bool svg = picture.starts_with("<svg");
  // The file names are fixed, so each call overwrites the pictures of the call before. Two calls
  // must not use the same folder at the same time.
  const fs::path file = dir / (svg ? "a.svg" : "a.webp"), png = dir / "a.png", raw = dir / "a.rgba";
  {
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before another program opens the file.
    std::ofstream(file, std::ios::binary) << picture;
  }
  fs::path input = file;
  if (svg) {
    const std::string s = std::to_string(side);
    // The SVG is drawn at the final size already, so the scale step below has no enlarging to do
    // and the edges stay sharp.
    if (run({"rsvg-convert", "-w", s, "-h", s, "-o", png.string(), file.string()}) != 0)
      return std::nullopt;
    input = png;
  }
  // With side 64 and turn set this gives "scale=64:64,hflip": the picture is resized first and
  // then mirrored left to right.
  const std::string scale =
      "scale=" + std::to_string(side) + ":" + std::to_string(side) + (turn ? ",hflip" : "");
  if (run({"ffmpeg", "-v", "error", "-y", "-i", input.string(), "-vf", scale, "-f", "rawvideo",
           "-pix_fmt", "rgba", raw.string()}) != 0)
    return std::nullopt;
  const std::string bytes = read_file(raw);
  // Raw RGBA has no header, so the length is the only check on it: 64 * 64 * 4 = 16,384 bytes for
  // one frame. A cut-off output or a second frame is refused.
  if (bytes.size() != std::size_t(side) * side * 4) return std::nullopt;
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The mean brightness of the covered pixels and the share covered.
std::pair<double, double> brightness(const std::vector<unsigned char>& px) {
  double sum = 0;
  std::size_t covered = 0;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    if (px[i + 3] < 128) continue;
    ++covered;
    sum += (px[i] + px[i + 1] + px[i + 2]) / 3.0;
  }
  return {covered ? sum / double(covered) : 0, double(covered) / double(px.size() / 4)};
}

TEST(EmojiLookPack, TonesGoFromLightToDarkInBothLooks) {
  const char* root = std::getenv("QM_TEST_WORK_DIR");
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's pictures.
  const fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) /
                       ("emoji-pictures-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const EmojiLook look : {EmojiLook::color, EmojiLook::three_d})
    for (const char* id : {"thumbs-up", "waving-hand", "clapping-hands"}) {
      SCOPED_TRACE(std::string(cat::look_text(look)) + " " + id);
      // Far above the highest possible brightness of 255, so the first tone passes whatever its
      // value.
      double lighter = 1e9;
      for (SkinTone tone : kTones) {
        const auto art = packs().artwork(look, id, tone);
        ASSERT_TRUE(art);
        const auto px = pixels_of(*art, dir, 64);
        ASSERT_TRUE(px);
        const auto [light, covered] = brightness(*px);
        // A blank picture has brightness 0 and would pass as darker than the tone before, so the
        // covered share is checked as well.
        EXPECT_GT(covered, 0.15) << cat::tone_text(tone);
        EXPECT_LT(light, lighter) << cat::tone_text(tone) << " is no darker than the tone before";
        lighter = light;
      }
    }
  fs::remove_all(dir);
}

// The 3D pictures lack the right-facing emoji: each is its left-facing picture turned round.
TEST(EmojiLookPack, RightFacingEmojiAreTheLeftFacingOnesTurnedRound) {
  const char* root = std::getenv("QM_TEST_WORK_DIR");
  const fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) /
                       ("emoji-facing-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // One pair without a tone and one with, so the turning is checked for plain and toned pictures
  // alike.
  for (const auto& [id, tone] : std::vector<std::pair<std::string, std::optional<SkinTone>>>{
           {"person-running", std::nullopt}, {"woman-walking", SkinTone::dark}}) {
    SCOPED_TRACE(id);
    const auto left = packs().artwork(EmojiLook::three_d, id, tone);
    const auto right = packs().artwork(EmojiLook::three_d, id + "-facing-right", tone);
    ASSERT_TRUE(left && right);
    const auto turned = pixels_of(*left, dir, 64, true);
    const auto straight = pixels_of(*left, dir, 64);
    const auto got = pixels_of(*right, dir, 64);
    ASSERT_TRUE(turned && straight && got);
    double off_turned = 0, off_straight = 0;
    // pixels_of returns exactly 64 * 64 * 4 bytes or nothing, so one index is valid in all three
    // pictures. The sums include alpha, which makes the silhouette count too.
    for (std::size_t i = 0; i < got->size(); ++i) {
      off_turned += std::abs(int((*got)[i]) - int((*turned)[i]));
      off_straight += std::abs(int((*got)[i]) - int((*straight)[i]));
    }
    off_turned /= double(got->size());
    off_straight /= double(got->size());
    // The means are per channel on a scale of 0 to 255, so small decoding and scaling differences
    // are allowed. If the turned picture is off by 2, the unturned one must be off by more than 6.
    // A picture symmetrical left to right would fail the second check, so the ids must be of emoji
    // that clearly face one way.
    EXPECT_LT(off_turned, 3) << "the picture is not the left-facing one turned round";
    EXPECT_GT(off_straight, off_turned * 3) << "the picture still faces left";
  }
  fs::remove_all(dir);
}

}  // namespace catalog_emoji_pictures_test
