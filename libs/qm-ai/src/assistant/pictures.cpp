// Pictures attached to what the person asks: read, bounded in size and sent as image blocks.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "qm/ai/assistant.hpp"
#include "qm/ai/cloud.hpp"
#include "qm/ai/resample.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/picture/png_write.hpp"
#include "qm/engine/preview/jpeg.hpp"

namespace qm_ai::assistant {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_engine::sprite::Picture;

namespace {

// Every error built through here has the kind Failed; encode_picture uses Unreachable instead when
// the file can't be opened or read.
AssistantError failed(std::string message) {
  return AssistantError{AssistantError::Kind::Failed, std::move(message)};
}

AssistantError unreadable(std::string_view reason) {
  return failed("couldn't read that picture (" + std::string(reason) + ")");
}

// The format the first bytes name, else the file name's extension; empty when neither does.
std::string picture_format(std::string_view head, const fs::path& path) {
  // substr stops at the end of the head, so a file shorter than the magic compares unequal instead
  // of throwing.
  const auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "png";
  if (starts("\xff\xd8\xff")) return "jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  // RIFF is a container that other formats share, so bytes 8 to 11 must name WEBP too. The size
  // test comes first because substr(8, 4) throws on a head shorter than 8 bytes.
  if (starts("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") return "webp";
  if (starts("BM")) return "bmp";
  // The length is given because these magics hold a zero byte: read as a plain C string, "MM\0*"
  // would end after "MM".
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "tiff";
  // The bytes settled nothing, so the name decides; lower case makes ".JPG" match ".jpg".
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return "png";
  if (ext == ".jpg" || ext == ".jpeg") return "jpeg";
  // The extension goes back without its dot, so ".tif" gives "tif" where the magic bytes give
  // "tiff". The caller here tests just for an empty result.
  if (ext == ".gif" || ext == ".webp" || ext == ".bmp" || ext == ".tif" || ext == ".tiff")
    return ext.substr(1);
  return {};
}

// Pixels are four bytes each with alpha last, hence the start at 3 and the step of 4. One alpha
// below 255 is enough to answer false.
bool opaque(const Picture& p) {
  for (std::size_t i = 3; i < p.pixels.size(); i += 4)
    if (p.pixels[i] != 255) return false;
  return true;
}

}  // namespace

// Reads, shrinks if needed and encodes the picture anew, so the file's own bytes are never passed
// on. A format of "jpeg" gives JPEG and any other value gives PNG.
std::expected<std::string, AssistantError> encode_picture(const fs::path& path,
                                                          std::string_view format) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(AssistantError{AssistantError::Kind::Unreachable, std::strerror(errno)});
  // Sixteen bytes cover the longest check in picture_format, which needs 12.
  char head[16] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  // errno is kept before close, which may overwrite it.
  const int read_error = errno;
  ::close(fd);
  if (got < 0)
    return std::unexpected(
        AssistantError{AssistantError::Kind::Unreachable, std::strerror(read_error)});
  // An unknown head still passes when the extension is a known one; then the decoder below has the
  // last word.
  if (picture_format(std::string_view(head, static_cast<std::size_t>(got)), path).empty())
    return std::unexpected(unreadable("not a picture format this program reads"));
  auto picture =
      qm_engine::sprite::load_picture(path.string(), std::numeric_limits<std::uint32_t>::max());
  if (!picture || picture->width == 0 || picture->height == 0)
    return std::unexpected(unreadable("the picture's data can't be decoded"));
  // A picture that already fits keeps its pixels untouched. After resampling, the width and height
  // are read from the new picture, so the encoders see matching sides.
  if (const auto [w, h] =
          picture::fit_inside(picture->width, picture->height, k_largest_picture_side);
      w != picture->width || h != picture->height)
    *picture = picture::resample(*picture, w, h, picture::Filter::lanczos3);
  if (format == "jpeg") {
    // JPEG has no transparency: the colour stays and the alpha goes.
    for (std::size_t i = 3; i < picture->pixels.size(); i += 4) picture->pixels[i] = 255;
    auto jpeg =
        qm_engine::preview::encode_jpeg(picture->pixels, picture->width, picture->height, 75);
    if (!jpeg) return std::unexpected(unreadable(jpeg.error()));
    return std::string(jpeg->begin(), jpeg->end());
  }
  std::vector<std::uint8_t> rgb;
  qm_engine::sprite::PngRows rows{picture->pixels, picture->width, picture->height,
                                  qm_engine::sprite::PngChannels::rgba, 0};
  // Without transparency the alpha byte is dropped: 100 by 50 pixels take 15,000 bytes instead of
  // 20,000 before compression.
  if (opaque(*picture)) {
    // The width becomes size_t first so that the whole product is worked out in that type.
    rgb.reserve(std::size_t{picture->width} * picture->height * 3);
    for (std::size_t i = 0; i < picture->pixels.size(); i += 4)
      rgb.insert(rgb.end(), picture->pixels.begin() + static_cast<std::ptrdiff_t>(i),
                 picture->pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    rows = {rgb, picture->width, picture->height, qm_engine::sprite::PngChannels::rgb, 0};
  }
  auto png = qm_engine::sprite::encode_png(rows);
  if (!png) return std::unexpected(unreadable(png.error()));
  return std::string(png->begin(), png->end());
}

// Tries lossless PNG first and falls back to JPEG when the result is over the limit. The second
// try reads and decodes the file again from the start.
std::expected<json, AssistantError> attach_picture(const fs::path& path) {
  std::error_code ec;
  // symlink_status doesn't follow links, so a link to a missing file passes here and fails at
  // open, with the system's reason.
  if (!fs::exists(fs::symlink_status(path, ec)))
    return std::unexpected(failed("no picture at " + qm_core::text::utf8::lossy(path.string())));
  auto bytes = encode_picture(path, "png");
  if (!bytes) return std::unexpected(bytes.error());
  std::string type = "image/png";
  if (bytes->size() > k_largest_png_bytes) {
    bytes = encode_picture(path, "jpeg");
    if (!bytes) return std::unexpected(bytes.error());
    type = "image/jpeg";
  }
  return json{{"type", "image"},
              {"source",
               {{"type", "base64"}, {"media_type", type}, {"data", cloud::encode_base64(*bytes)}}}};
}

// Line breaks, spaces and "=" are skipped wherever they stand; another character outside the
// alphabet ends the decoding with an error. Empty text gives an empty string.
std::expected<std::string, std::string> decode_base64_picture(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char ch : text) {
    int v = -1;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9')
      v = ch - '0' + 52;
    else if (ch == '+')
      v = 62;
    else if (ch == '/')
      v = 63;
    else if (ch == '\n' || ch == '\r' || ch == ' ' || ch == '=')
      continue;
    else
      return std::unexpected(std::string("that isn't a picture"));
    // Old bits shift out at the top of the unsigned value; the lowest count bits are the ones
    // still waiting.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    // For "TW" the values are 19 and 22: 12 bits are held, the upper 8 give 77, which is "M", and
    // 4 stay for the next character.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  // Fewer than 8 leftover bits are padding and are dropped: "TQ==" holds 12 bits and yields one
  // byte.
  return out;
}

}  // namespace qm_ai::assistant
