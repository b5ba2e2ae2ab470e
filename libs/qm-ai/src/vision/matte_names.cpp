/*
 * Works out where a matte is cached and turns model values into grey bytes. The cache name joins
 * the media's stem with a short hash of its path and, when subjects were picked, a second hash of
 * the moment and points. The same request therefore finds the same file, and a change to any
 * hashed text or format gives new names.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qm/ai/vision/matte.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::vision {

namespace {

// Hashes the parts between slashes, so "/a//b/./c" and "/a/b/c" agree. The part lengths are folded
// into count and hashed last, which tells "ab/c" from "a/bc".
std::uint64_t path_hash(std::string_view path) {
  qm_core::text::SipHash13 h;
  std::size_t start = 0;
  std::uint64_t count = 0;
  auto component = [&](std::size_t end) {
    if (start < end) {
      h.write(path.substr(start, end - start));
      count = std::rotr(count + (end - start), 2);
    }
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    component(i);
    start = i + 1;
    const auto rest = path.substr(start);
    if (rest == "." || rest.starts_with("./")) ++start;
  }
  component(path.size());
  std::string bytes(8, '\0');
  for (int k = 0; k < 8; ++k)
    bytes[static_cast<std::size_t>(k)] = static_cast<char>((count >> (8 * k)) & 0xff);
  h.write(bytes);
  return h.finish();
}

}  // namespace

std::vector<std::string> matte_point_texts(const std::vector<std::pair<double, double>>& points) {
  std::vector<std::string> out;
  for (auto [x, y] : points) {
    // clamp would let NaN through, so it is made 0 first.
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    out.push_back(fmt::format("{:.4f},{:.4f}", unit(x), unit(y)));
  }
  return out;
}

std::vector<unsigned char> mask_bytes(std::span<const float> values, float low, float span) {
  std::vector<unsigned char> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The span must not be zero for a useful result; values outside the range are clamped to 0 or
    // 255.
    const float t = (values[i] - low) / span;
    if (std::isnan(t)) continue;  // stays 0
    out[i] = static_cast<unsigned char>(std::lround(std::clamp(t, 0.0f, 1.0f) * 255.0f));
  }
  return out;
}

std::filesystem::path matte_cache_path(const std::filesystem::path& folder,
                                       const std::filesystem::path& media, bool still,
                                       const std::optional<MatteKeep>& keep) {
  std::string stem = qm_core::text::utf8::lossy(media.stem().native());
  if (stem.empty() || stem == "..") stem = "media";
  std::string name = fmt::format("{} {:06x}", stem, path_hash(media.native()) & 0xffffff);
  if (keep) {
    std::string text = fmt::format("keep={:.3f}:{}", std::max(keep->at, 0.0),
                                   fmt::join(matte_point_texts(keep->points), ";"));
    // This byte is part of the hashed text; without it existing mattes would no longer be found.
    text.push_back('\xff');
    name += fmt::format(" {:08x}", qm_core::text::sip_hash13(text) & 0xffffffffULL);
  }
  name += still ? " cutout.png" : ".matte.mov";
  return folder / name;
}

}  // namespace qm_ai::vision
