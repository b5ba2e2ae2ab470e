/*
 * Builds and reads packs that hold named byte strings, and wraps Brotli for bytes and text. A pack
 * is a 12-byte head, an index of names with offsets and lengths, then the data. `QmeIndex::parse`
 * needs no more than the head and index; `stored` then uses that index to cut an entry out of the
 * full pack. `pack_emoji_entries` writes the layout the other two read, so they must change
 * together.
 */
#include "qm/core/catalog/emoji_pack.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include "catalog/byte_fields.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::catalog {

namespace {

constexpr std::string_view kTag = "QME1";
// Tag, entry count and index length, 4 bytes each.
constexpr std::size_t kHead = 12;

}  // namespace

// The first 12 bytes are enough to learn how long the index is. The length is returned as read,
// not checked against the input.
std::optional<std::size_t> qme_index_length(std::string_view head) {
  if (head.size() < kHead || head.substr(0, 4) != kTag) return std::nullopt;
  return read_u32(head, 8);
}

std::optional<QmeIndex> QmeIndex::parse(std::string_view bytes) {
  const auto index_length = qme_index_length(bytes);
  // The subtraction can't wrap: a head under 12 bytes has already given no length.
  if (!index_length || bytes.size() - kHead < *index_length) return std::nullopt;
  QmeIndex index;
  index.data_start = kHead + *index_length;
  ByteReader in(bytes.substr(kHead, *index_length));
  // A count larger than the index holds makes a read fail, which rejects the whole index. A
  // repeated name keeps its last entry.
  for (std::uint32_t count = read_u32(bytes, 4); count > 0; --count) {
    std::uint16_t name_length = 0;
    std::string_view name;
    QmeEntry entry;
    if (!in.u16(name_length) || !in.take(name_length, name) || !text::utf8::valid(name) ||
        !in.u32(entry.offset) || !in.u32(entry.length))
      return std::nullopt;
    index.entries.insert_or_assign(std::string(name), entry);
  }
  return index;
}

// The result is a view into `pack`, so it lasts only as long as those bytes.
std::optional<std::string_view> QmeIndex::stored(std::string_view pack,
                                                 std::string_view name) const {
  const auto found = entries.find(std::string(name));
  if (found == entries.end()) return std::nullopt;
  const QmeEntry& e = found->second;
  // Each step is checked against what is left, so no sum can wrap round.
  if (data_start > pack.size() || e.offset > pack.size() - data_start ||
      e.length > pack.size() - data_start - e.offset)
    return std::nullopt;
  return pack.substr(data_start + e.offset, e.length);
}

std::optional<std::string> brotli_bytes(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  out.reserve(compressed.size() * 10);
  std::size_t in_left = compressed.size();
  const auto* in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::uint8_t buffer[4096];
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each turn takes up to 4096 bytes of output. A request for more input also ends the loop; all
  // the input was handed over at once, so that means a cut-off stream and counts as failure.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t out_left = sizeof buffer;
    std::uint8_t* next = buffer;
    result = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, &next, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - out_left);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::optional<std::string> brotli_text(std::string_view compressed) {
  auto out = brotli_bytes(compressed);
  if (!out || !text::utf8::valid(*out)) return std::nullopt;
  return out;
}

std::string brotli_pack(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  // Goes in as the room in `out` and comes back as the length written.
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                        bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Offsets count from the start of the data, not of the pack. Entries `a` of 3 bytes and `bc` of 5
// take 11 + 12 index bytes, so the data starts at 12 + 23 = 35 and `bc` lies at 35 + 3 = 38.
std::string pack_emoji_entries(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string index, data;
  for (const auto& [name, bytes] : entries) {
    append_u16(index, static_cast<std::uint16_t>(name.size()));
    index += name;
    append_u32(index, static_cast<std::uint32_t>(data.size()));
    append_u32(index, static_cast<std::uint32_t>(bytes.size()));
    data += bytes;
  }
  std::string pack(kTag);
  append_u32(pack, static_cast<std::uint32_t>(entries.size()));
  append_u32(pack, static_cast<std::uint32_t>(index.size()));
  return pack + index + data;
}

}  // namespace qm_core::catalog
