// The names mattes are cached under, with SipHash-1-3 checked against Python's own (which hashes
// bytes with SipHash-1-3 and, with PYTHONHASHSEED=0, both keys zero).
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>
#include <regex>
#include <string>

#include "qm/ai/vision/matte.hpp"
#include "qm/core/text/sip_hash.hpp"

namespace {

namespace v = qm_ai::vision;

// Python's hash of the bytes, as an unsigned 64-bit number.
std::uint64_t python_hash(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  const std::string command =
      "PYTHONHASHSEED=0 python3 -c \"print(hash(bytes.fromhex('" + hex + "')) % 2**64)\"";
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  char buffer[64];
  while (auto n = fread(buffer, 1, sizeof buffer, f)) out.append(buffer, n);
  pclose(f);
  return std::stoull(out);
}

TEST(MatteNames, SipHashMatchesPython) {
  for (const std::string& text :
       {std::string("a"), std::string("abcdefg"), std::string("abcdefgh"),
        std::string("keep=1.500:0.2500,0.7500\xff"), std::string(300, 'q')})
    EXPECT_EQ(qm_core::text::sip_hash13(text), python_hash(text)) << text;
}

TEST(MatteNames, NamesOfFilesAndChoices) {
  const auto name = [](const std::string& media, bool still,
                       std::optional<v::MatteKeep> keep = std::nullopt) {
    return v::matte_cache_path("/cache", media, still, keep).filename().string();
  };
  const std::string talk = name("/videos/talk.final.mp4", false);
  EXPECT_TRUE(std::regex_match(talk, std::regex(R"(talk\.final [0-9a-f]{6}\.matte\.mov)"))) << talk;
  // The path is hashed component by component, then their lengths' mix as 8 bytes.
  std::string stream = std::string("videos") + "talk.final.mp4";
  std::uint64_t count = 0;
  for (std::size_t n : {6u, 14u}) count = ((count + n) >> 2) | ((count + n) << 62);
  for (int k = 0; k < 8; ++k) stream.push_back(static_cast<char>((count >> (8 * k)) & 0xff));
  char six[8];
  std::snprintf(six, sizeof six, "%06llx",
                static_cast<unsigned long long>(python_hash(stream) & 0xffffff));
  EXPECT_EQ(talk, std::string("talk.final ") + six + ".matte.mov");

  EXPECT_EQ(name("/videos//talk.final.mp4", false), talk);
  EXPECT_EQ(name("/videos/./talk.final.mp4", false), talk);
  EXPECT_NE(name("/other/talk.final.mp4", false), talk);
  EXPECT_TRUE(name("", true).starts_with("media "));
  EXPECT_TRUE(name("/a/.hidden", true).starts_with(".hidden "));
  EXPECT_TRUE(name("/a/photo.png", true).ends_with(" cutout.png"));

  const v::MatteKeep keep{1.5, {{0.25, 0.75}}};
  const std::string kept = name("/videos/talk.final.mp4", false, keep);
  char eight[12];
  std::snprintf(
      eight, sizeof eight, "%08llx",
      static_cast<unsigned long long>(python_hash("keep=1.500:0.2500,0.7500\xff") & 0xffffffffULL));
  EXPECT_EQ(kept, talk.substr(0, talk.size() - 10) + " " + eight + ".matte.mov");
  EXPECT_EQ(name("/v/a.mp4", false, v::MatteKeep{-3, {}}),
            name("/v/a.mp4", false, v::MatteKeep{0, {}}));
  EXPECT_EQ(name("/v/a.mp4", false, v::MatteKeep{1.00004, {{0.123449, 2.0}}}),
            name("/v/a.mp4", false, v::MatteKeep{1.0001, {{0.12344, 1.0}}}));
  EXPECT_NE(name("/v/a.mp4", false, v::MatteKeep{0, {}}), name("/v/a.mp4", false));
  EXPECT_EQ(v::matte_point_texts({{-1, 0.5}, {0.33333, 7}}),
            (std::vector<std::string>{"0.0000,0.5000", "0.3333,1.0000"}));
}

TEST(MatteNames, MaskBytesFromAModelsOutput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> values{2.0f, 6.0f, 1.0f, 9.0f, 3.0f, 4.0f, nan};
  EXPECT_EQ(v::mask_bytes(values, 2.0f, 4.0f),
            (std::vector<unsigned char>{0, 255, 0, 255, 64, 128, 0}));
  EXPECT_TRUE(v::mask_bytes({}, 0.0f, 1.0f).empty());
}

}  // namespace
