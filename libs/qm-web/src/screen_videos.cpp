/*
 * Finds the videos a page's text refers to, decodes each into numbered PNG pictures and puts a
 * script with their addresses in front of the page. Names are collected first, and their order
 * gives each video its folder number. Each video is then stepped through at the render's frame
 * rate, scaled down, converted from NV12 to RGB and written. A video that fails on the way is
 * skipped without failing the page.
 */
#include "screen_videos.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/picture/png_write.hpp"

namespace qm_web {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPictures = "code/pictures/";
constexpr std::uint32_t kLongest = 960;

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Only the text after the last dot counts, compared in lower case: "clip.MP4" passes,
// "clip.mp4.png" doesn't.
bool is_video_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext == "mp4" || ext == "mov" || ext == "m4v" || ext == "webm";
}

// Rounded and clamped before narrowing, since a value such as 260 would otherwise wrap to 4.
std::uint8_t clamp8(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
}

// BT.709 limited-range NV12 to RGB, every `step`-th sample, `w` x `h` out.
std::vector<std::uint8_t> to_rgb(const qm_engine::decode::DecodedFrame& f, std::uint32_t w,
                                 std::uint32_t h) {
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  const auto luma = f.luma(), chroma = f.chroma();
  for (std::uint32_t y = 0; y < h; ++y) {
    // The product is taken in 64 bits. With 1080 rows brought to 540, row 539 reads source row
    // 1078.
    const std::uint32_t sy =
        std::min(f.height() - 1, std::uint32_t((std::uint64_t(y) * f.height()) / h));
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t sx =
          std::min(f.width() - 1, std::uint32_t((std::uint64_t(x) * f.width()) / w));
      // Stretches luma 16..235 to 0..255: 235 gives 219 * 255 / 219 = 255.
      const float Y =
          (float(luma[std::size_t(sy) * f.luma_stride() + sx]) - 16.f) * (255.f / 219.f);
      // One Cb, Cr pair serves a 2 x 2 block, so the column is rounded down to even: column 5
      // reads bytes 4 and 5 of its chroma row.
      const std::size_t c = std::size_t(sy / 2) * f.chroma_stride() + (sx & ~1u);
      const float cb = (float(chroma[c]) - 128.f) * (255.f / 224.f);
      const float cr = (float(chroma[c + 1]) - 128.f) * (255.f / 224.f);
      std::uint8_t* p = rgb.data() + (std::size_t(y) * w + x) * 3;
      p[0] = clamp8(Y + 1.5748f * cr);
      p[1] = clamp8(Y - 0.1873f * cb - 0.4681f * cr);
      p[2] = clamp8(Y + 1.8556f * cb);
    }
  }
  return rgb;
}

// The video's frame addresses for the render, or none when it can't be read.
std::optional<std::vector<std::string>> decode_frames(const fs::path& file, const fs::path& folder,
                                                      const std::string& sub, std::uint32_t fps,
                                                      std::uint32_t frames) {
  auto decoder = qm_engine::decode::VideoDecoder::open(file.string(), false);
  if (!decoder) return std::nullopt;
  std::error_code ec;
  fs::create_directories(folder / sub, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> out;
  std::int64_t last_time = std::numeric_limits<std::int64_t>::min();
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Microseconds, computed from the index each time so that rounding doesn't add up: at 30 fps
    // frame 2 is at 66667.
    const auto t = std::int64_t(std::llround(double(i) * 1e6 / double(std::max(fps, 1u))));
    auto frame = decoder->seek_frame(t);
    if (!frame || !*frame || (*frame)->empty()) {
      // Without a first picture there is nothing to hold; a later failure repeats the previous
      // address.
      if (out.empty()) return std::nullopt;
      out.push_back(out.back());
      continue;
    }
    const auto& f = **frame;
    // The same happens when the render runs faster than the video and two times land on one
    // decoded frame.
    if (!out.empty() && f.time_us() == last_time) {
      out.push_back(out.back());  // past the end: the last frame stays
      continue;
    }
    last_time = f.time_us();
    // Only ever shrinks: 1920 x 1080 gets 0.5 and becomes 960 x 540, while 640 x 360 stays.
    const double scale = std::min(1.0, double(kLongest) / double(std::max(f.width(), f.height())));
    const auto w = std::max<std::uint32_t>(1, std::uint32_t(std::lround(f.width() * scale)));
    const auto h = std::max<std::uint32_t>(1, std::uint32_t(std::lround(f.height() * scale)));
    const auto rgb = to_rgb(f, w, h);
    const std::string name = fmt::format("{}/{:05}.png", sub, i);
    if (!qm_engine::sprite::write_png_file(folder / name,
                                           {rgb, w, h, qm_engine::sprite::PngChannels::rgb}))
      return std::nullopt;
    out.push_back(name);
  }
  return out;
}

}  // namespace

std::vector<std::string> screen_video_names(std::string_view page) {
  std::vector<std::string> names;
  for (std::size_t at = page.find(kPictures); at != std::string_view::npos;
       at = page.find(kPictures, at + 1)) {
    // The name ends at the first character outside name_char, such as a quote or slash, so it
    // can't lead into another folder.
    std::size_t end = at + kPictures.size();
    while (end < page.size() && name_char(page[end])) ++end;
    const std::string name(page.substr(at + kPictures.size(), end - at - kPictures.size()));
    if (is_video_name(name) && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  return names;
}

std::string with_screen_videos(std::string page, const fs::path& folder, const fs::path& pictures,
                               std::uint32_t fps, std::uint32_t frames) {
  const auto names = screen_video_names(page);
  if (names.empty()) return page;
  nlohmann::json reels = nlohmann::json::object();
  // The folder number is the place in `names`, so a skipped video leaves a gap and the others keep
  // their numbers.
  for (std::size_t n = 0; n < names.size(); ++n) {
    auto addresses =
        decode_frames(pictures / names[n], folder, fmt::format("screen/{}", n), fps, frames);
    if (addresses)
      reels[names[n]] = {{"fps", std::max(fps, 1u)}, {"frames", std::move(*addresses)}};
  }
  std::string head = "<script>window.qmScreenFrames = " + reels.dump() + ";</script>\n";
  return head + page;
}

}  // namespace qm_web
