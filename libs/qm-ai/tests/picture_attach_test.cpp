// Pictures attached to the assistant: sizes and types read back with ffprobe, transparency
// dropped for JPEG, the failure texts, and pasted base64 checked against coreutils' base64.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/ai/assistant.hpp"
#include "qm/ai/cloud.hpp"
#include "qm/ai/http.hpp"
#include "qm/ai/resample.hpp"

namespace picture_attach_test {

namespace fs = std::filesystem;
namespace assistant = qm_ai::assistant;
using nlohmann::json;

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

class PictureAttach : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = qm_ai::http::PrivateFolder::make("qm-ai-attach");
    ASSERT_TRUE(f);
    folder_.emplace(std::move(*f));
  }
  fs::path make(const std::string& name, const std::string& source) {
    const fs::path file = folder_->path() / name;
    run("ffmpeg -v error " + source + " -frames:v 1 -y '" + file.native() + "'");
    EXPECT_TRUE(fs::exists(file)) << source;
    return file;
  }
  // The attached block's picture as ffprobe reads it: codec, width, height, pixel format.
  std::string probe_block(const json& block, const std::string& name) {
    const std::string data = block.at("source").at("data").get<std::string>();
    const fs::path file = folder_->path() / name;
    std::ofstream(file, std::ios::binary) << qm_ai::cloud::decode_base64(data).value();
    std::string out =
        run("ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of csv=p=0 '" +
            file.native() + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  std::optional<qm_ai::http::PrivateFolder> folder_;
};

TEST_F(PictureAttach, LargePicturesShrinkToTheLongestSideAndKeepTheirShape) {
  const struct {
    const char* size;
    const char* want;
  } cases[] = {{"4000x3000", "png,1568,1176,rgb24"},
               {"1000x2550", "png,615,1568,rgb24"},
               {"1568x1568", "png,1568,1568,rgb24"},
               {"30x20", "png,30,20,rgb24"}};
  for (const auto& c : cases) {
    const fs::path file = make(std::string("flat-") + c.size + ".png",
                               std::string("-f lavfi -i color=c=0x3060c0:s=") + c.size);
    auto block = assistant::attach_picture(file);
    ASSERT_TRUE(block) << block.error().text();
    EXPECT_EQ(block->at("type"), "image");
    EXPECT_EQ(block->at("source").at("type"), "base64");
    EXPECT_EQ(block->at("source").at("media_type"), "image/png");
    EXPECT_EQ(probe_block(*block, std::string("sent-") + c.size + ".png"), c.want) << c.size;
  }
}

TEST_F(PictureAttach, APngOverTheLimitGoesAsJpegWithoutItsTransparency) {
  // Noise doesn't compress: well over 3.5 MB as PNG at 1568 a side.
  const fs::path noisy = make("noisy.png",
                              "-f lavfi -i color=c=gray:s=1568x1568 -vf "
                              "noise=alls=100:allf=u,format=rgba,colorchannelmixer=aa=0.5");
  ASSERT_EQ(
      run("ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 '" + noisy.native() + "'"),
      "rgba\n");
  const auto png = assistant::encode_picture(noisy, "png");
  ASSERT_TRUE(png);
  EXPECT_GT(png->size(), assistant::k_largest_png_bytes);
  auto block = assistant::attach_picture(noisy);
  ASSERT_TRUE(block) << block.error().text();
  EXPECT_EQ(block->at("source").at("media_type"), "image/jpeg");
  EXPECT_EQ(probe_block(*block, "sent.jpg"), "mjpeg,1568,1568,yuvj420p");  // no alpha plane
  // The same picture at a size whose PNG fits stays PNG, with its alpha.
  const fs::path small = make("small.png",
                              "-f lavfi -i color=c=gray:s=300x200 -vf "
                              "noise=alls=100:allf=u,format=rgba,colorchannelmixer=aa=0.5");
  block = assistant::attach_picture(small);
  ASSERT_TRUE(block);
  EXPECT_EQ(probe_block(*block, "small-sent.png"), "png,300,200,rgba");
}

TEST_F(PictureAttach, FailuresSayWhatWentWrong) {
  const fs::path text = folder_->path() / "notes.png";
  std::ofstream(text) << "these are words, not pixels";
  const fs::path other = folder_->path() / "notes.txt";
  std::ofstream(other) << "plain words";
  const fs::path missing = folder_->path() / "gone.png";
  const struct {
    fs::path path;
    assistant::AssistantError::Kind kind;
    std::string starts;
  } cases[] = {
      {missing, assistant::AssistantError::Kind::Failed,
       "Assistant: no picture at " + missing.native()},
      {text, assistant::AssistantError::Kind::Failed, "Assistant: couldn't read that picture ("},
      {other, assistant::AssistantError::Kind::Failed, "Assistant: couldn't read that picture ("},
      {folder_->path(), assistant::AssistantError::Kind::Unreachable, ""},
  };
  for (const auto& c : cases) {
    auto block = assistant::attach_picture(c.path);
    ASSERT_FALSE(block) << c.path;
    EXPECT_EQ(block.error().kind, c.kind) << c.path;
    EXPECT_TRUE(block.error().text().starts_with(c.starts)) << block.error().text();
    if (c.kind == assistant::AssistantError::Kind::Failed && c.path != missing) {
      EXPECT_TRUE(block.error().text().ends_with(")")) << block.error().text();
    }
  }
}

TEST(PastedPicture, DecodesStandardBase64AndRefusesOtherCharacters) {
  std::string bytes;
  for (int i = 0; i < 400; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  auto folder = qm_ai::http::PrivateFolder::make("qm-ai-paste");
  ASSERT_TRUE(folder);
  const auto file = folder->create_file("bytes.bin", bytes);
  ASSERT_TRUE(file);
  // coreutils' base64 wraps at 76 columns by default.
  const std::string wrapped = run("base64 '" + file->native() + "'");
  const std::string flat = run("base64 -w 0 '" + file->native() + "'");
  ASSERT_NE(wrapped.find('\n'), wrapped.size() - 1);
  EXPECT_EQ(assistant::decode_base64_picture(wrapped), bytes);
  EXPECT_EQ(assistant::decode_base64_picture(flat), bytes);
  EXPECT_EQ(assistant::decode_base64_picture(" " + flat.substr(0, 8) + "\r\n" + flat.substr(8)),
            bytes);

  const struct {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {{"", ""},
               {"=", ""},
               {"TWFu", "Man"},
               {"TWE=", "Ma"},
               {"TQ==", "M"},
               {"TQ", "M"},
               {"T=W=E=", "Ma"},
               {"TWF-", std::nullopt},
               {"TWF_", std::nullopt},
               {"TW\tE=", std::nullopt},
               {"TW\xc3\xa9", std::nullopt}};
  for (const auto& c : cases) {
    const auto got = assistant::decode_base64_picture(c.text);
    if (c.bytes) {
      EXPECT_EQ(got, *c.bytes) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), "that isn't a picture");
    }
  }
}

// The resampler keeps a flat colour flat and reads only inside the picture, shrinking or
// growing, at sizes whose filter reaches past either edge (the sanitizer watches the reads).
TEST(Resample, FlatColoursStayFlatAtEverySize) {
  const struct {
    std::uint32_t w, h, to_w, to_h;
  } sizes[] = {{3, 3, 100, 2}, {2, 5, 1, 40}, {7, 1, 3, 9}, {40, 30, 13, 11}, {1, 1, 5, 5}};
  for (const auto filter : {qm_ai::picture::Filter::triangle, qm_ai::picture::Filter::lanczos3}) {
    for (const auto& c : sizes) {
      qm_engine::sprite::Picture p;
      p.width = c.w;
      p.height = c.h;
      for (std::uint32_t i = 0; i < c.w * c.h; ++i)
        p.pixels.insert(p.pixels.end(), {30, 120, 210, 255});
      const auto out = qm_ai::picture::resample(p, c.to_w, c.to_h, filter);
      ASSERT_EQ(out.pixels.size(), std::size_t{c.to_w} * c.to_h * 4);
      for (std::size_t i = 0; i < out.pixels.size(); i += 4)
        ASSERT_EQ((std::array<int, 4>{out.pixels[i], out.pixels[i + 1], out.pixels[i + 2],
                                      out.pixels[i + 3]}),
                  (std::array<int, 4>{30, 120, 210, 255}))
            << c.w << "x" << c.h << " to " << c.to_w << "x" << c.to_h;
    }
  }
}

}  // namespace picture_attach_test
