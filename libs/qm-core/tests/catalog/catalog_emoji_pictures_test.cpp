// The "color" emoji look pack drawn at build time from the colour emoji font: every catalogue
// emoji and each of its tones has a picture, and the pictures look like the ones the font stores
// (read out of the font by fontTools, the glyph chosen by hb-shape).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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

constexpr const char* kFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr SkinTone kTones[] = {SkinTone::light, SkinTone::medium_light, SkinTone::medium,
                               SkinTone::medium_dark, SkinTone::dark};

const cat::LookPacks& packs() {
  static const cat::LookPacks built([] { return fs::path(QM_TEST_EMOJI_DIR); });
  return built;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EmojiLookPack, EveryEmojiAndEachOfItsTonesHasAPicture) {
  const std::string pack = read_file(fs::path(QM_TEST_EMOJI_DIR) / "color.qme");
  const auto index = cat::QmeIndex::parse(pack);
  ASSERT_TRUE(index) << "the look pack is drawn by the build";
  std::size_t expected = 0;
  for (const cat::EmojiEntry& e : cat::emoji_catalogue().entries()) {
    expected += e.tones ? 6 : 1;
    const auto plain = packs().artwork(EmojiLook::color, e.emoji.id, std::nullopt);
    ASSERT_TRUE(plain) << e.emoji.id;
    EXPECT_TRUE(plain->starts_with("<svg ") && plain->find("data:image/png;base64,") != std::string::npos)
        << e.emoji.id;
    for (SkinTone tone : kTones)
      EXPECT_EQ(packs().artwork(EmojiLook::color, e.emoji.id, tone).has_value(), e.tones)
          << e.emoji.id << "/" << cat::tone_text(tone);
  }
  EXPECT_EQ(index->entries.size(), expected);
  EXPECT_EQ(expected, 3395u);  // 1,870 emoji, 305 of them in five tones
  EXPECT_FALSE(packs().artwork(EmojiLook::color, "no-such-emoji", std::nullopt));
  // There is no source for the 3d look: it has no pack.
  EXPECT_FALSE(packs().artwork(EmojiLook::three_d, "thumbs-up", std::nullopt));
}

// Runs a program by its argument vector (no shell), its output to /dev/null; its exit status.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Look {
  double r = 0, g = 0, b = 0;  // mean colour of the covered pixels
  std::size_t covered = 0, pixels = 0;
};

// A PNG's pixels through ffmpeg; the mean colour where alpha is over half.
std::optional<Look> look_of(const fs::path& png, const fs::path& raw) {
  if (run({"ffmpeg", "-v", "error", "-y", "-i", png.string(), "-f", "rawvideo", "-pix_fmt",
           "rgba", raw.string()}) != 0)
    return std::nullopt;
  const std::string px = read_file(raw);
  Look l;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    ++l.pixels;
    if (static_cast<unsigned char>(px[i + 3]) < 128) continue;
    ++l.covered;
    l.r += static_cast<unsigned char>(px[i]);
    l.g += static_cast<unsigned char>(px[i + 1]);
    l.b += static_cast<unsigned char>(px[i + 2]);
  }
  if (l.covered == 0) return std::nullopt;
  l.r /= static_cast<double>(l.covered);
  l.g /= static_cast<double>(l.covered);
  l.b /= static_cast<double>(l.covered);
  return l;
}

TEST(EmojiLookPack, PicturesLookAsTheFontDrawsThem) {
  const char* root = std::getenv("QM_TEST_WORK_DIR");
  const fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) /
                       ("emoji-pictures-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Row {
    const char* id;
    std::optional<SkinTone> tone;
  };
  // A face, a tone of a hand, a joined sequence, a flag and a keycap: each drawn by rsvg-convert
  // from the pack's document, against the font's own picture of the same characters.
  const Row rows[] = {{"grinning-face", std::nullopt},
                      {"thumbs-up", SkinTone::light},
                      {"thumbs-up", SkinTone::dark},
                      {"woman-technologist", SkinTone::medium},
                      {"flag-japan", std::nullopt},
                      {"keycap-number-sign", std::nullopt}};
  std::vector<Look> seen;
  for (const Row& row : rows) {
    const std::string key =
        std::string(row.id) + (row.tone ? "/" + std::string(cat::tone_text(*row.tone)) : "");
    SCOPED_TRACE(key);
    const cat::EmojiEntry* e = cat::emoji_catalogue().find(row.id);
    ASSERT_NE(e, nullptr);
    const auto doc = packs().artwork(EmojiLook::color, row.id, row.tone);
    ASSERT_TRUE(doc);
    const fs::path svg = dir / "a.svg", ours = dir / "ours.png", theirs = dir / "font.png";
    { std::ofstream(svg, std::ios::binary) << *doc; }
    ASSERT_EQ(run({"rsvg-convert", "--format=png", "-o", ours.string(), svg.string()}), 0);

    // The picture the font itself stores for the character sequence of the key.
    std::string glyph = e->emoji.glyph;
    if (row.tone) {
      // The toned sequences, as the test data lists them: the tone after the first person.
      static constexpr std::array<const char*, 5> modifiers = {
          "\U0001F3FB", "\U0001F3FC", "\U0001F3FD", "\U0001F3FE", "\U0001F3FF"};
      std::size_t first = 1;
      while (first < glyph.size() && (static_cast<unsigned char>(glyph[first]) & 0xC0) == 0x80)
        ++first;
      glyph.insert(first, modifiers[static_cast<std::size_t>(*row.tone)]);
    }
    const fs::path script = fs::path(QM_TEST_SOURCE_DIR) / "emoji" / "font_picture.py";
    ASSERT_EQ(run({"/usr/bin/python3", script.string(), kFont, glyph, theirs.string()}), 0);
    const auto a = look_of(ours, dir / "ours.rgba");
    const auto b = look_of(theirs, dir / "font.rgba");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels, 72u * 72u);
    EXPECT_GT(static_cast<double>(a->covered) / static_cast<double>(a->pixels), 0.2);
    EXPECT_NEAR(a->r, b->r, 8);
    EXPECT_NEAR(a->g, b->g, 8);
    EXPECT_NEAR(a->b, b->b, 8);
    seen.push_back(*a);
  }
  // The tones really differ: the light hand is much brighter than the dark one.
  EXPECT_GT(seen[1].r, seen[2].r + 60);
  fs::remove_all(dir);
}

}  // namespace catalog_emoji_pictures_test
