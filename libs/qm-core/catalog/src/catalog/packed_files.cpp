/*
 * Packs named texts into one compressed bundle and reads them back. Writing joins the entries into
 * one block, deflates it, scrambles the result and puts a tag and the plain length in front;
 * reading undoes these steps in reverse. The two directions share the tag, the keystream and the
 * entry layout, so a change to one has to be made in the other.
 */
#include "qm/core/catalog/packed_files.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "catalog/byte_fields.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::catalog {

namespace {

constexpr std::string_view kTag = "QMC1";
// Tag and plain content length, 4 bytes each; the packed bytes follow.
constexpr std::size_t kHead = 8;

// The keystream: an 8-bit state; the first byte of a pair takes state * 73 + 41, then the state
// becomes 199 - state * 29 and is the key of the second byte (all modulo 256).
constexpr std::uint8_t kSeed = 0xA7;

// Raw DEFLATE (no zlib or gzip header). Output past `expected` bytes can never match the stored
// length, so inflating stops there rather than following a stream that claims gigabytes.
bool inflate_raw(std::string_view in, std::size_t expected, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, sizeof buffer - z.avail_out);
    if (out.size() > expected) {
      status = Z_DATA_ERROR;
      break;
    }
    // Input used up with room left in the buffer means nothing more can come. If the buffer is
    // full instead, zlib may still hold output, so the loop goes on.
    if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      status = Z_DATA_ERROR;  // the stream stops before its end
      break;
    }
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

std::string deflate_raw(std::string_view in) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  // `deflateBound` gives the largest size the result can have, so a single `Z_FINISH` call is
  // enough.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// XOR with the same keystream undoes itself, so one function serves both directions. From the seed
// 167, the first key is 167 * 73 + 41 = 12232, or 200 modulo 256, and the next is 199 - 167 * 29 =
// -4644, or 220, which is also the new state.
void scramble(std::string& bytes) {
  std::uint8_t state = kSeed;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const std::uint8_t first = static_cast<std::uint8_t>(state * 73 + 41);
    state = static_cast<std::uint8_t>(199 - state * 29);
    bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) ^ first);
    bytes[i + 1] = static_cast<char>(static_cast<std::uint8_t>(bytes[i + 1]) ^ state);
  }
  // With an odd length, the last byte takes the first key of a pair that has no second byte.
  if (i < bytes.size())
    bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) ^
                                 static_cast<std::uint8_t>(state * 73 + 41));
}

// A bad head, stream or length gives an empty result. Past that point, a cut-off entry ends the
// loop but keeps what was read before it.
PackedFiles code_catalog_read(std::string_view bundle) {
  PackedFiles files;
  if (bundle.size() < kHead || bundle.substr(0, 4) != kTag) return files;
  const std::uint32_t stored = read_u32(bundle, 4);
  std::string packed(bundle.substr(kHead));
  scramble(packed);
  std::string content;
  if (!inflate_raw(packed, stored, content)) return files;
  // The content must be exactly as long as promised and have room for the 4-byte entry count.
  if (content.size() != stored || stored < 4) return files;

  ByteReader in(content);
  std::uint32_t count = in.u32();
  for (; count > 0; --count) {
    std::uint16_t name_length = 0;
    std::uint32_t text_length = 0;
    std::string_view name, text;
    if (!in.u16(name_length) || !in.take(name_length, name) || !in.u32(text_length) ||
        !in.take(text_length, text))
      break;
    // The reader has already moved past this entry, so skipping it leaves the next one readable.
    if (!text::utf8::valid(name) || !text::utf8::valid(text)) continue;
    files.insert_or_assign(std::string(name), std::string(text));
  }
  return files;
}

// An entry is a 2-byte name length, the name, a 4-byte text length and the text. A single entry
// `a` with text `hi` makes 4 + 2 + 1 + 4 + 2 = 13 bytes of content.
std::string pack_files(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string content;
  append_u32(content, static_cast<std::uint32_t>(entries.size()));
  for (const auto& [name, text] : entries) {
    append_u16(content, static_cast<std::uint16_t>(name.size()));
    content += name;
    append_u32(content, static_cast<std::uint32_t>(text.size()));
    content += text;
  }
  return pack_content(content);
}

std::string pack_content(std::string_view content) {
  std::string packed = deflate_raw(content);
  scramble(packed);
  std::string bundle(kTag);
  // This is the length before deflating, which the reader uses both as its limit and as its check.
  append_u32(bundle, static_cast<std::uint32_t>(content.size()));
  return bundle + packed;
}

}  // namespace qm_core::catalog
