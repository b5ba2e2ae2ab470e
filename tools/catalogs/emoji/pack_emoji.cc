// Packs emoji into a "QME1" container from the lines "<name>\t<what>" that emoji_packs.py
// writes, the entries back to back in the order given.
//
//   qm_pack_emoji text LINES OUT       each text stored compressed with Brotli
//   qm_pack_emoji pictures LINES OUT   each entry a WebP picture, stored as it is: "file:<path>"
//                                      the picture file, "mirror:<path>" that picture turned
//                                      round, "draw:<svg>" the SVG drawn at the 3D look's size
//
// The program stands alone: the catalogue layer carries one of its packs.
#include <brotli/encode.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Reads and checks every line before any entry is made, has up to eight threads turn the lines
// into bytes, then lays out index and data in one pass in the order of the input. Each maker
// returns no value on failure, and main reports that by the entry's name once the threads have
// finished. Mirrored and drawn pictures both end as straight RGBA rows handed to the same WebP
// encoder, while picture files skip it. The pack is the magic, the entry count, the index size,
// the index and the data, and it takes OUT's name only when fully written.
constexpr int kPictureSide = 256;
constexpr float kPictureQuality = 90;

// Low byte first whatever the machine's own order. Bits above the sixteenth are dropped, so a
// name's length has to be checked before it gets here.
void put_u16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

// Low half first, which makes the four bytes little-endian: 256 comes out as 00 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  put_u16(out, v & 0xffff);
  put_u16(out, v >> 16);
}

// Quality 9 packs nearly as small as the slowest setting in a fraction of its time.
std::optional<std::string> compressed(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes written, which the
  // resize then cuts to.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::optional<std::string> webp_of(const std::vector<std::uint8_t>& rgba, int w, int h) {
  std::uint8_t* out = nullptr;
  // The stride of w * 4 means the rows must be packed without padding. A returned size of 0 is the
  // encoder's failure.
  const std::size_t size = WebPEncodeRGBA(rgba.data(), w, h, w * 4, kPictureQuality, &out);
  if (size == 0) return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(out), size);
  // The encoder allocated this buffer, so it goes back through the library's own free once the
  // bytes are copied.
  WebPFree(out);
  return bytes;
}

std::optional<std::string> mirrored(const std::string& path) {
  const auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  int w = 0, h = 0;
  std::uint8_t* rgba =
      WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), &w, &h);
  if (!rgba) return std::nullopt;
  std::vector<std::uint8_t> turned(std::size_t(w) * std::size_t(h) * 4);
  // Pixel x lands at w - 1 - x in the same row, so in a row of 4 the first pixel becomes the last.
  // Whole 4-byte pixels move, which keeps the channel order. The result is then encoded anew, with
  // loss, at kPictureQuality.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::copy_n(rgba + (std::size_t(y) * w + x) * 4, 4,
                  turned.data() + (std::size_t(y) * w + (w - 1 - x)) * 4);
  WebPFree(rgba);
  return webp_of(turned, w, h);
}

std::optional<std::string> drawn(const std::string& svg) {
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureSide, kPictureSide);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle box{0, 0, double(kPictureSide), double(kPictureSide)};
  // The result is kept and tested only after the pixels are read, so the handle and the surface
  // are released on both outcomes.
  const bool ok = rsvg_handle_render_document(handle, cr, &box, nullptr);
  cairo_destroy(cr);
  g_object_unref(handle);
  // Cairo must finish pending drawing before its pixels are read directly.
  cairo_surface_flush(surface);
  std::vector<std::uint8_t> rgba(std::size_t(kPictureSide) * kPictureSide * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo chooses the row length, so rows are stepped by its stride and not by the width.
  const int stride = cairo_image_surface_get_stride(surface);
  // Cairo keeps premultiplied BGRA words; WebP takes straight RGBA bytes.
  for (int y = 0; y < kPictureSide; ++y)
    for (int x = 0; x < kPictureSide; ++x) {
      const unsigned char* p = data + std::size_t(y) * stride + std::size_t(x) * 4;
      std::uint8_t* q = rgba.data() + (std::size_t(y) * kPictureSide + x) * 4;
      const int a = p[3];
      // Index 2 - c swaps blue and red, and the division undoes the premultiplying, with a / 2
      // added to round. At alpha 128 a stored 64 gives (16320 + 64) / 128 = 128. Alpha 0 yields 0,
      // which avoids dividing by zero.
      for (int c = 0; c < 3; ++c)
        q[c] = a ? std::uint8_t(std::min(255, (p[2 - c] * 255 + a / 2) / a)) : 0;
      q[3] = std::uint8_t(a);
    }
  cairo_surface_destroy(surface);
  if (!ok) return std::nullopt;
  return webp_of(rgba, kPictureSide, kPictureSide);
}

// Each substr offset is the length of its prefix. An unknown prefix fails like an unreadable
// picture.
std::optional<std::string> picture(const std::string& what) {
  if (what.starts_with("file:")) return read_file(what.substr(5));
  if (what.starts_with("mirror:")) return mirrored(what.substr(7));
  if (what.starts_with("draw:")) return drawn(what.substr(5));
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "text" && mode != "pictures") {
    std::cerr << "usage: qm_pack_emoji text|pictures LINES OUT\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "qm_pack_emoji: can't read " << argv[2] << "\n";
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> lines;
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const auto tab = line.find('\t');
    // The name must be non-empty and fit the index's 16-bit length. An empty text after the tab
    // passes.
    if (tab == std::string::npos || tab == 0 || tab > 0xffff) {
      std::cerr << "qm_pack_emoji: a line without a name and a text: " << line.substr(0, 80)
                << "\n";
      return 1;
    }
    std::string name = line.substr(0, tab);
    if (!names.insert(name).second) {
      std::cerr << "qm_pack_emoji: " << name << " is listed twice\n";
      return 1;
    }
    lines.emplace_back(std::move(name), line.substr(tab + 1));
  }

  // The entries are made on every core, each worker taking every n-th line.
  std::vector<std::optional<std::string>> made(lines.size());
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
  const std::size_t workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::future<void>> work;
  for (std::size_t w = 0; w < workers; ++w)
    work.push_back(std::async(std::launch::async, [&, w] {
      for (std::size_t i = w; i < lines.size(); i += workers)
        made[i] = mode == "text" ? compressed(lines[i].second) : picture(lines[i].second);
    }));
  // Waits for every worker, since the loop below reads what they made.
  for (auto& f : work) f.get();

  std::string index, data;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!made[i]) {
      std::cerr << "qm_pack_emoji: can't make " << lines[i].first << "\n";
      return 1;
    }
    put_u16(index, static_cast<std::uint32_t>(lines[i].first.size()));
    index += lines[i].first;
    // The offset counts from the start of the data and is taken before appending: entries of 10
    // and 5 bytes get offsets 0 and 10.
    put_u32(index, static_cast<std::uint32_t>(data.size()));
    put_u32(index, static_cast<std::uint32_t>(made[i]->size()));
    data += *made[i];
  }
  std::string pack = "QME1";
  put_u32(pack, static_cast<std::uint32_t>(lines.size()));
  // Lets a reader find the data, which starts at 12 plus this size.
  put_u32(pack, static_cast<std::uint32_t>(index.size()));
  pack += index;
  pack += data;
  // The inner block closes the stream, flushing it, before the rename.
  const std::string temp = std::string(argv[3]) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(pack.data(), static_cast<std::streamsize>(pack.size()))) {
      std::cerr << "qm_pack_emoji: can't write " << argv[3] << "\n";
      return 1;
    }
  }
  return std::rename(temp.c_str(), argv[3]) == 0 ? 0 : 1;
}
