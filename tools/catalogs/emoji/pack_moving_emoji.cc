// Packs the moving emoji's artwork texts into the program's "QME1" container: reads the lines
// "<name>\t<text>" that moving_emoji.py writes and stores each text compressed with Brotli, the
// entries back to back in the order given.
//
//   qm_pack_moving_emoji LINES OUT
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

namespace {

// Works in a single pass: each line is checked, compressed and added to the growing index and data
// before the next is read. The header is put together last because it holds the entry count and
// the index size. OUT is opened only after every line has succeeded, so a bad line leaves an
// existing file as it was.
void put_u16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put_u32(std::string& out, std::uint32_t v) {
  put_u16(out, v & 0xffff);
  put_u16(out, v >> 16);
}

// An empty result means failure. It can't be confused with a packed empty text, since even that
// takes at least one byte in Brotli.
std::string compressed(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return {};
  out.resize(size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qm_pack_moving_emoji LINES OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "qm_pack_moving_emoji: can't read " << argv[1] << "\n";
    return 1;
  }
  std::string index, data, line;
  std::uint32_t count = 0;
  std::set<std::string> names;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto tab = line.find('\t');
    // The tab's position is the name's length, which has to fit the 16-bit field in the index.
    if (tab == std::string::npos || tab == 0 || tab > 0xffff) {
      std::cerr << "qm_pack_moving_emoji: a line without a name and a text: " << line << "\n";
      return 1;
    }
    const std::string name = line.substr(0, tab);
    if (!names.insert(name).second) {
      std::cerr << "qm_pack_moving_emoji: " << name << " is listed twice\n";
      return 1;
    }
    const std::string bytes = compressed(line.substr(tab + 1));
    if (bytes.empty()) {
      std::cerr << "qm_pack_moving_emoji: can't compress " << name << "\n";
      return 1;
    }
    // An index record is the name's length, the name, the data offset and the packed size. The
    // offset is read before the bytes are appended, so the first entry has 0.
    put_u16(index, static_cast<std::uint32_t>(name.size()));
    index += name;
    put_u32(index, static_cast<std::uint32_t>(data.size()));
    put_u32(index, static_cast<std::uint32_t>(bytes.size()));
    data += bytes;
    ++count;
  }
  std::string pack = "QME1";
  put_u32(pack, count);
  // The data begins right after the index, at byte 12 plus this size.
  put_u32(pack, static_cast<std::uint32_t>(index.size()));
  pack += index;
  pack += data;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out.write(pack.data(), static_cast<std::streamsize>(pack.size()))) {
    std::cerr << "qm_pack_moving_emoji: can't write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
