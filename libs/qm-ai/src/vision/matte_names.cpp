#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qm/ai/vision/matte.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::vision {

namespace {

struct SipHash13 {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  std::uint64_t tail = 0;
  std::size_t tail_bytes = 0, length = 0;

  void round() {
    v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
    v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
  }
  void block(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
  void feed(std::string_view bytes) {
    for (unsigned char b : bytes) {
      tail |= static_cast<std::uint64_t>(b) << (8 * tail_bytes);
      ++length;
      if (++tail_bytes == 8) {
        block(tail);
        tail = 0, tail_bytes = 0;
      }
    }
  }
  std::uint64_t finish() {
    block(tail | (static_cast<std::uint64_t>(length & 0xff) << 56));
    v2 ^= 0xff;
    round(), round(), round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

std::uint64_t path_hash(std::string_view path) {
  SipHash13 h;
  std::size_t start = 0;
  std::uint64_t count = 0;
  auto component = [&](std::size_t end) {
    if (start < end) {
      h.feed(path.substr(start, end - start));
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
  h.feed(bytes);
  return h.finish();
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
  SipHash13 h;
  h.feed(bytes);
  return h.finish();
}

std::vector<std::string> matte_point_texts(const std::vector<std::pair<double, double>>& points) {
  std::vector<std::string> out;
  for (auto [x, y] : points) {
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    out.push_back(fmt::format("{:.4f},{:.4f}", unit(x), unit(y)));
  }
  return out;
}

std::vector<unsigned char> mask_bytes(std::span<const float> values, float low, float span) {
  std::vector<unsigned char> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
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
    text.push_back('\xff');
    name += fmt::format(" {:08x}", siphash13(text) & 0xffffffffULL);
  }
  name += still ? " cutout.png" : ".matte.mov";
  return folder / name;
}

}  // namespace qm_ai::vision
