// The built-in asset store: path forms, the music folder, the two catalogues, the asset
// container (its cipher checked against OpenSSL's ChaCha20), RIFF chunks, the older sound file
// names, and the built-in pictures (each backdrop drawn, checked against ffmpeg's JPEG decode).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/rgb_pixels.hpp"
#include "audio/audio_test_media.hpp"
#include "encode/fresh_process.hpp"
#include "encode/media_tools.hpp"
#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/assets/builtin_pictures.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/picture/riff.hpp"

namespace {

namespace assets = qm_engine::assets;
namespace builtin = qm_engine::builtin;
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const fs::path& file) { return *assets::read_whole_file(file); }

// Binary mode keeps newline bytes as they are, and an existing file is replaced, so tests may
// write the same name again.
void write(const fs::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Puts the high four bits first, so byte 0x0a becomes "0a", two digits for a byte, as openssl
// expects for its key and IV arguments.
std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const auto b : bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(AssetPixels, RgbBytesBecomeOpaquePixelsBetweenTheBytesHandedIn) {
  using Bytes = std::vector<std::uint8_t>;
  // The bytes to convert come first in a row, but in the expected result they stand between before
  // and after. Those outer bytes are copied as they are and gain no alpha.
  struct Case {
    const char* what;
    Bytes rgb, before, after, rgba;
  };
  const std::vector<Case> cases = {
      {"two pixels", {1, 2, 3, 250, 0, 9}, {}, {}, {1, 2, 3, 255, 250, 0, 9, 255}},
      {"nothing", {}, {}, {}, {}},
      {"with RGBA bytes before and after",
       {7, 8, 9},
       {0, 0, 0, 0},
       {5, 6, 7, 8},
       {0, 0, 0, 0, 7, 8, 9, 255, 5, 6, 7, 8}},
      {"a partial pixel left out", {1, 2, 3, 4, 5}, {}, {}, {1, 2, 3, 255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(assets::rgb_to_rgba(c.rgb, c.before, c.after), c.rgba) << c.what;
}

// The prefix must stand at the very start, in lower case and with its colon. A bare "qm:" counts
// as built-in although it names nothing, so this check alone does not show that an asset exists.
TEST(AssetStore, PathForms) {
  struct Case {
    std::string_view path;
    bool builtin;
  };
  for (const auto [path, want] :
       {Case{"qm:", true}, Case{"qm", false}, Case{"QM:bg/x", false},
        Case{"qm:bg/desktop-01-prismatic-silk", true}, Case{"/qm:x", false}})
    EXPECT_EQ(assets::is_builtin_media_path(path), want) << path;
  EXPECT_EQ(assets::builtin_music_path("fx-swipe"), "qm:music/fx-swipe");
  EXPECT_EQ(assets::builtin_background_path("tech-02-quantum-ring"), "qm:bg/tech-02-quantum-ring");
}

// The folder is set once for the whole process: the checks run where no other case set it first.
TEST(AssetStore, MusicFolderFirstGivenWinsThenTheEnvironment) {
  if (!qm_engine::encode::testing::in_fresh_process()) return;
  ::setenv("QM_MUSIC_DIR", "", 1);
  EXPECT_EQ(assets::music_dir(), fs::path(""));  // set but empty still wins
  ::setenv("QM_MUSIC_DIR", "/from/env", 1);
  EXPECT_EQ(assets::music_dir(), fs::path("/from/env"));
  // The environment still says "/from/env" here, so the check below shows both that a folder set
  // by call beats the environment and that the second call changes nothing.
  assets::set_music_dir("/first");
  assets::set_music_dir("/second");
  EXPECT_EQ(assets::music_dir(), fs::path("/first"));
  ::unsetenv("QM_MUSIC_DIR");
}

// A package puts the programs in bin/ and the built-in files in Resources/ beside it: this test
// program, run again from such a place (a hard link), finds that music folder; without the folder
// it finds none and the music folder falls back past it.
TEST(AssetStore, APackagesMusicFolderBesideBinIsFound) {
  // The linked copy of the program lands here because its parent sets this variable. It prints
  // both answers for the parent to search and returns before the packaging steps, which would
  // otherwise start yet another copy.
  if (std::getenv("QM_TEST_SAY_PROGRAM_MUSIC_DIR")) {
    const auto found = assets::program_music_dir();
    std::printf("program music: %s\nmusic: %s\n", found ? found->c_str() : "none",
                assets::music_dir().c_str());
    return;
  }
  const fs::path root = qm_engine::encode::testing::scratch_dir() / "package";
  fs::create_directories(root / "bin");
  const fs::path program = root / "bin" / "qm_engine_tests";
  std::error_code ec;
  // A hard link gives the running copy a path of its own inside bin/. A symbolic link would not
  // do, since /proc/self/exe resolves it back to the original program. Hard links cannot cross
  // file systems, so the scratch folder must be on the same one as the test program.
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), program, ec);
  ASSERT_FALSE(ec) << ec.message();
  // The child runs without QM_MUSIC_DIR, since a folder named there would win over the one beside
  // bin/. The filter keeps the child to this one test.
  const auto ask = [&] {
    return qm_engine::encode::testing::run(
               {"env", "-u", "QM_MUSIC_DIR", "QM_TEST_SAY_PROGRAM_MUSIC_DIR=1", program.native(),
                "--gtest_filter=AssetStore.APackagesMusicFolderBesideBinIsFound"})
        .out;
  };
  const std::string without = ask();
  EXPECT_NE(without.find("program music: none\n"), std::string::npos) << without;
  // The text searched for has no leading newline, so it would match in either printed line:
  // neither may name the folder before it exists.
  EXPECT_EQ(without.find("music: " + (root / "Resources" / "music").string() + "\n"),
            std::string::npos)
      << without;
  fs::create_directories(root / "Resources" / "music");
  const std::string with = ask();
  EXPECT_NE(with.find("program music: " + (root / "Resources" / "music").string() + "\n"),
            std::string::npos)
      << with;
  // The leading newline ties the match to the second line. Without it, the end of the "program
  // music:" line would satisfy the search as well.
  EXPECT_NE(with.find("\nmusic: " + (root / "Resources" / "music").string() + "\n"),
            std::string::npos)
      << with;
  fs::remove(program);
}

// Pins the contents of both catalogues, so adding, removing or regrouping a row means changing the
// counts here too. The first and last backdrops are checked by position, which also holds the
// order in place.
TEST(AssetStore, Catalogues) {
  const auto backdrops = assets::builtin_backgrounds();
  ASSERT_EQ(backdrops.size(), 48u);
  std::map<std::string, int> groups;
  for (const auto& row : backdrops) ++groups[row.group];
  EXPECT_EQ(groups, (std::map<std::string, int>{
                        {"desktop", 12}, {"minimal", 12}, {"pastel", 12}, {"tech", 12}}));
  EXPECT_EQ(backdrops[0],
            (assets::BackgroundItem{"desktop-01-prismatic-silk", "Prismatic Silk", "desktop"}));
  EXPECT_EQ(backdrops[47].id, "tech-12-carbon-ripple");

  const auto* tick = assets::builtin_sound_by_name("fx-cursor-tick");
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(tick->kind, "sound");
  EXPECT_EQ(tick->group, "ui");
  EXPECT_FLOAT_EQ(tick->seconds, 0.171f);
  EXPECT_FLOAT_EQ(assets::builtin_sound_by_name("fx-air-swell")->seconds, 2.539f);
  EXPECT_FLOAT_EQ(assets::builtin_sound_by_name("fx-key-press")->seconds, 0.235f);
  // Exact ids only.
  EXPECT_EQ(assets::builtin_sound_by_name("FX-cursor-tick"), nullptr);
  EXPECT_EQ(assets::builtin_sound_by_name(" fx-cursor-tick"), nullptr);
  std::map<std::string, int> sound_groups, kinds;
  for (const auto& row : assets::builtin_sounds()) {
    ++kinds[row.kind];
    // A sound without a group is counted under the empty name and so breaks the comparison below.
    // The six groups add up to the 81 sounds: 6 + 5 + 8 + 28 + 11 + 23.
    if (row.kind == "sound")
      ++sound_groups[row.group.value_or("")];
    else
      EXPECT_FALSE(row.group) << row.id;  // only sounds have a group
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"loop", 2}, {"sound", 81}, {"track", 3}}));
  EXPECT_EQ(sound_groups, (std::map<std::string, int>{{"ambience", 6},
                                                      {"game", 5},
                                                      {"impacts", 8},
                                                      {"motion", 28},
                                                      {"texture", 11},
                                                      {"ui", 23}}));
}

// Enciphers the same bytes with the store's own routine and with the openssl program, then
// compares the whole outputs. The openssl command must be on the path for this test to run.
TEST(AssetStore, CipherIsOpenSslsChaCha20) {
  const fs::path dir = media::fresh_work_dir();
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 12> nonce{};
  // The key bytes all differ from one another, as do the nonce bytes below, so reading either in
  // the wrong order would change the output. A key of equal bytes would hide such a mistake.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(i * 7 + 3);
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = std::uint8_t(0xa0 + i);
  // ChaCha20 makes its key stream in blocks of 64 bytes, so 1000 bytes take 15 whole blocks and 40
  // bytes of a sixteenth.
  std::vector<std::uint8_t> plain(1000);  // several blocks and a part block
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 31 + 1);
  write(dir / "plain.bin", plain);
  // Starting at both 0 and 1 shows that the counter argument reaches the cipher: a routine that
  // ignored it would fail one of the two rounds.
  for (const std::uint32_t counter : {0u, 1u}) {
    // The routine works in place, so each round starts from a fresh copy of the plain bytes.
    std::vector<std::uint8_t> ours = plain;
    assets::chacha20_xor(ours, key, nonce, counter);
    // OpenSSL's IV is the 32-bit block counter, least significant byte first, then the nonce.
    std::array<std::uint8_t, 16> iv{std::uint8_t(counter), 0, 0, 0};
    std::copy(nonce.begin(), nonce.end(), iv.begin() + 4);
    std::string err;
    ASSERT_EQ(
        media::run_program({"openssl", "enc", "-chacha20", "-K", hex(key), "-iv", hex(iv), "-in",
                            (dir / "plain.bin").string(), "-out", (dir / "theirs.bin").string()},
                           {}, &err),
        0)
        << err;
    EXPECT_EQ(ours, bytes_of(dir / "theirs.bin")) << counter;
  }
}

TEST(AssetStore, TheContainerKeyIsReadFromItsSettingAs64HexDigits) {
  std::array<std::uint8_t, 32> counting{};
  // The bytes run 1, 9, 17 and so on up to 31 * 8 + 1 = 249, which written in hex are the pairs
  // 01, 09, 11 up to f9 in the text below.
  for (std::size_t i = 0; i < 32; ++i) counting[i] = static_cast<std::uint8_t>(i * 8 + 1);
  const std::string hex = "0109111921293139414951596169717981899199a1a9b1b9c1c9d1d9e1e9f1f9";
  struct Case {
    std::string text;
    bool reads;
  };
  // One line ending after the digits is accepted, and so are capitals. The rows with "g" and "-"
  // keep the length at 64, so only the check of the digits themselves can refuse them; the 63 and
  // 65 digit rows test the length.
  const Case cases[] = {
      {hex, true},
      {hex + "\n", true},
      {hex + "\r\n", true},
      {"0109111921293139414951596169717981899199A1A9B1B9C1C9D1D9E1E9F1F9", true},
      {hex.substr(0, 63), false},
      {hex + "0", false},
      {"", false},
      {"g" + hex.substr(1), false},
      {" " + hex, false},
      {hex.substr(0, 32) + "-" + hex.substr(33), false},
  };
  for (const Case& c : cases) {
    const auto key = assets::container_key_of(c.text);
    EXPECT_EQ(key.has_value(), c.reads) << c.text;
    if (key && c.reads) {
      EXPECT_EQ(*key, counting) << c.text;
    }
  }
  // The build's setting reads, so the built-in containers open (checked row by row below).
  EXPECT_TRUE(assets::container_key());
}

TEST(AssetStore, ContainersOpenAndRefuse) {
  const std::array<std::uint8_t, 12> nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<std::uint8_t> body = {'h', 'e', 'l', 'l', 'o'};
  const auto key = assets::container_key();
  ASSERT_TRUE(key);
  // Opening takes no key argument, so the container has to be sealed with the key that
  // container_key() returns or its body would not come back.
  const auto sealed = assets::seal_asset_container(body, "a.wav", nonce, *key);
  // A 17-byte header, the 5 bytes of the name and the 5 of the body: enciphering leaves the body's
  // length unchanged, and nothing follows it.
  ASSERT_EQ(sealed.size(), 17u + 5 + 5);
  EXPECT_NE(std::vector<std::uint8_t>(sealed.end() - 5, sealed.end()), body);  // enciphered
  const auto opened = assets::open_asset_container(sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->body, body);
  EXPECT_EQ(opened->name, "a.wav");

  // The smallest container that opens: four magic bytes, twelve more bytes, and the name's length
  // at index 16. With no name and no body, the header is the whole file.
  std::vector<std::uint8_t> bare = {'Q', 'M', 'A', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto empty = assets::open_asset_container(bare);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->body.empty());
  EXPECT_EQ(empty->name, "");
  bare[16] = 1;  // a name byte that is not there
  EXPECT_FALSE(assets::open_asset_container(bare));
  auto foreign = sealed;
  // Changes the last of the four magic bytes and nothing else, so the refusal must come from the
  // magic.
  foreign[3] = '2';
  EXPECT_FALSE(assets::open_asset_container(foreign));
  // One byte short of the header, so the name's length is cut off.
  EXPECT_FALSE(assets::open_asset_container(std::span(sealed).first(16)));
  auto bad_name = sealed;
  // Index 17 is the first byte after the header, where the name starts. The byte 0xff cannot occur
  // in UTF-8 text.
  bad_name[17] = 0xff;  // not UTF-8, though the body is sound
  EXPECT_FALSE(assets::open_asset_container(bad_name));
}

TEST(Riff, ChunksArePaddedToEvenLengths) {
  struct Case {
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> written;
  };
  // The length counts the payload without its padding: 3 bytes are written with length 3 and one
  // zero after them, 12 bytes in all, while 2 bytes need no padding and an empty payload leaves
  // just the 8-byte header.
  const std::vector<Case> cases = {
      {{}, {'d', 'a', 't', 'a', 0, 0, 0, 0}},
      {{1, 2, 3}, {'d', 'a', 't', 'a', 3, 0, 0, 0, 1, 2, 3, 0}},
      {{1, 2}, {'d', 'a', 't', 'a', 2, 0, 0, 0, 1, 2}},
  };
  for (const auto& c : cases) {
    // Starts with one byte already present to show that the chunk is appended. It also shows that
    // padding follows the payload's length and not the position in the buffer, which is odd here.
    std::vector<std::uint8_t> out = {9};
    qm_engine::riff::append_chunk(out, qm_engine::riff::fourcc("data"), c.payload);
    // Filling with 9 and copying from index 1 leaves the earlier byte at the front of the expected
    // result.
    std::vector<std::uint8_t> want(c.written.size() + 1, 9);
    std::copy(c.written.begin(), c.written.end(), want.begin() + 1);
    EXPECT_EQ(out, want);
  }
  // A length that does not fit in 16 bits: 70000 is 0x11170, and keeping only the low two bytes
  // would read back as 4464.
  std::vector<std::uint8_t> big(70000, 5), out;
  qm_engine::riff::append_chunk(out, qm_engine::riff::fourcc("VP8L"), big);
  EXPECT_EQ(out[4] | out[5] << 8 | out[6] << 16 | out[7] << 24, 70000);
}

TEST(LegacySounds, FileNamesAndTheProjectRewrite) {
  using builtin::SfxRequest;
  const auto whoosh = *builtin::parse_voice("whoosh");
  const auto reverse = *builtin::parse_voice("reverse_whoosh");
  struct Case {
    std::string_view name;
    std::optional<SfxRequest> want;
  };
  // The number after p is in hundredths and the milliseconds become seconds, so p+50 gives 0.5 and
  // 800ms gives 0.8, while the number after s is kept as it is. A hyphen inside the voice's name
  // stands for an underscore, and a plus sign is allowed. The refused rows each break one part of
  // the form.
  for (const auto& [name, want] : std::vector<Case>{
           {"whoosh-900ms-p100-s7.wav", SfxRequest{whoosh, 1.0f, 7, 0.9f}},
           {"reverse-whoosh-800ms-p+50-s+3.wav", SfxRequest{reverse, 0.5f, 3, 0.8f}},
           {"whoosh-900ms-p100-s7.WAV", std::nullopt},
           {"whoosh-900-p100-s7.wav", std::nullopt},
           {"whoosh-900ms-100-s7.wav", std::nullopt},
           {"900ms-p100-s7.wav", std::nullopt},
           {"kazoo-900ms-p100-s7.wav", std::nullopt},
           {".wav", std::nullopt},
       })
    EXPECT_EQ(builtin::sfx_request_from_file_name(name), want) << name;

  auto project = qm_core::model::project::new_project("legacy");
  // Only the first path should change. The second has a good name in another folder, the third a
  // name that does not parse in the right folder, and the last is a folder with no file name.
  for (const char* path :
       {"/home/a/Quillmont/Sounds/whoosh-900ms-p100-s7.wav",
        "/home/a/Other/whoosh-900ms-p100-s7.wav", "/home/a/Quillmont/Sounds/not-a-sound.wav",
        "/home/a/Quillmont/Sounds/"}) {
    qm_core::model::media::MediaRef m;
    m.path = path;
    project.media.push_back(m);
  }
  EXPECT_TRUE(builtin::migrate_legacy_sounds(project));
  // The rewritten path keeps the file name's own units, milliseconds and hundredths, rather than
  // the converted values.
  EXPECT_EQ(project.media[0].path, "qm:sfx/whoosh?ms=900&p=100&s=7");
  EXPECT_EQ(project.media[1].path, "/home/a/Other/whoosh-900ms-p100-s7.wav");
  EXPECT_EQ(project.media[2].path, "/home/a/Quillmont/Sounds/not-a-sound.wav");
  EXPECT_FALSE(builtin::migrate_legacy_sounds(project));  // nothing left to rewrite
}

TEST(BuiltinPictures, ShrinkByWholeBlocks) {
  struct Case {
    std::uint32_t w, h, size, want_w, want_h;
  };
  // A size of 0 acts like 16 for the first picture, and a size above the picture's own leaves it
  // as it is. The last row may exceed the size asked for: 3 / 2 rounds down to a block of 1, so
  // all 3 pixels stay.
  for (const auto c :
       {Case{1000, 500, 0, 16, 8}, Case{1000, 500, 16, 16, 8}, Case{100, 40, 200, 100, 40},
        Case{1000, 10, 100, 100, 1}, Case{3, 1, 2, 3, 1}}) {
    std::vector<std::uint8_t> px(std::size_t(c.w) * c.h * 4);
    // The four bytes of a pixel share one value, its index modulo 251. Rows therefore differ: the
    // second row of a 1000-wide picture starts at 1000 % 251 = 247.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t((i / 4) % 251);
    const auto out = assets::shrink_picture(c.w, c.h, px, c.size);
    EXPECT_EQ(out.width, c.want_w) << c.w << "x" << c.h << "@" << c.size;
    EXPECT_EQ(out.height, c.want_h) << c.w << "x" << c.h << "@" << c.size;
    if (c.w == 1000 && c.h == 10) {  // every pixel the integer mean of a 10 x 10 block
      for (std::uint32_t x = 0; x < 100; ++x) {
        std::uint32_t sum = 0;
        for (std::uint32_t r = 0; r < 10; ++r)
          for (std::uint32_t k = 0; k < 10; ++k)
            sum += px[(std::size_t(r) * 1000 + x * 10 + k) * 4];
        // Comparing the first channel is enough because the four are equal in the input. The
        // division drops the remainder, so rounding to nearest would fail here.
        EXPECT_EQ(out.pixels[x * 4], sum / 100) << x;
      }
    }
  }
}

// Every backdrop of a group draws at the size asked for and is a picture, not a flat fill; the
// group's first is checked against ffmpeg's own decode of the stored JPEG.
void backdrops_draw(std::string_view group) {
  const fs::path dir = media::fresh_work_dir();
  // The stored pictures lie in a folder beside the music folder, so the music folder in force must
  // be the one installed with them.
  const fs::path folder = assets::music_dir().parent_path() / "backgrounds";
  int drawn = 0;
  for (const auto& row : assets::builtin_backgrounds()) {
    if (row.group != group) continue;
    ++drawn;
    SCOPED_TRACE(row.id);
    const auto small = assets::builtin_picture(assets::builtin_background_path(row.id), 320);
    // A failed ASSERT leaves this helper at once, so the group's remaining pictures and the count
    // at the end are then not checked.
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 320u);
    EXPECT_EQ(small->height, 180u);
    double mean = 0, spread = 0;
    const std::size_t n = std::size_t(small->width) * small->height;
    // Offset 1 picks the green byte of each pixel. The test measures the average distance from the
    // mean green, which is 0 for a flat fill.
    for (std::size_t i = 0; i < n; ++i) mean += small->pixels[4 * i + 1];
    mean /= double(n);
    for (std::size_t i = 0; i < n; ++i) spread += std::abs(small->pixels[4 * i + 1] - mean);
    EXPECT_GT(spread / double(n), 1.5) << "a flat picture";
    if (row.id.find("-01-") == std::string::npos) continue;
    const auto opened = assets::open_asset_container(bytes_of(folder / (row.id + ".qma")));
    ASSERT_TRUE(opened);
    write(dir / "body.jpg", opened->body);
    std::string err;
    ASSERT_TRUE(media::ffmpeg({"-i", (dir / "body.jpg").string(), "-f", "rawvideo", "-pix_fmt",
                               "rgba", (dir / "body.rgba").string()},
                              &err))
        << err;
    const auto theirs = bytes_of(dir / "body.rgba");
    // Asks for more than the stored size to get the picture unshrunk; the byte counts are compared
    // before the loop because it reads both buffers with one index.
    const auto full = assets::builtin_picture(assets::builtin_background_path(row.id), 4000);
    ASSERT_TRUE(full);
    ASSERT_EQ(theirs.size(), full->pixels.size());
    double gap = 0;
    for (std::size_t i = 0; i < theirs.size(); ++i)
      gap += std::abs(int(theirs[i]) - int(full->pixels[i]));
    // JPEG decoders may round differently, so a small average gap is allowed instead of demanding
    // equal bytes.
    EXPECT_LT(gap / double(theirs.size()), 1.5);
  }
  // Catches a group name that matches no row, which would otherwise pass without drawing anything.
  EXPECT_EQ(drawn, 12);
}

// One test per group, so a failure names its group and the groups can be run separately.
TEST(BuiltinPictures, DesktopBackdropsDraw) { backdrops_draw("desktop"); }
TEST(BuiltinPictures, MinimalBackdropsDraw) { backdrops_draw("minimal"); }
TEST(BuiltinPictures, PastelBackdropsDraw) { backdrops_draw("pastel"); }
TEST(BuiltinPictures, TechBackdropsDraw) { backdrops_draw("tech"); }

// An unknown id, an empty id and the emoji prefix without anything after it must all give no
// picture rather than a substitute.
TEST(BuiltinPictures, UnknownBackdropsAndNearMisses) {
  EXPECT_FALSE(assets::builtin_picture("qm:bg/desktop-99-nothing", 320));
  EXPECT_FALSE(assets::builtin_picture("qm:bg/", 320));
  EXPECT_FALSE(assets::builtin_picture("qm:emoji", 320));
}

TEST(BuiltinPictures, EmojiDrawsFromTheLookPack) {
  qm_core::catalog::set_emoji_dir(QM_TEST_EMOJI_DIR);
  const auto got = assets::builtin_picture("qm:emoji/color/grinning-face", 64);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::max(got->width, got->height), 64u);
  std::size_t opaque = 0;
  // Starts at 3 and steps by 4 to read the alpha bytes alone.
  for (std::size_t i = 3; i < got->pixels.size(); i += 4) opaque += got->pixels[i] > 200;
  // The first division by 4 turns bytes into pixels and the second takes a quarter of them: a 64 x
  // 64 picture needs more than 1024 nearly opaque pixels.
  EXPECT_GT(opaque, got->pixels.size() / 4 / 4);
  EXPECT_FALSE(assets::builtin_picture("qm:emoji/color/no-such-emoji", 64));
}

}  // namespace
