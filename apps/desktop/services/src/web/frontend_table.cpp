/*
 * Reads the front-end pack into a table of views and inflates single files from it on request.
 * FrontendTable::read walks the pack once with a Reader and copies no file bytes, so the entries
 * and hashes point into the pack itself. It accepts just a pack whose paths are sorted, which find
 * relies on for its binary search. A caller passes the entry it got from find on to contents.
 */
#include "web/frontend_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "web/frontend_pack_format.hpp"

namespace qm_desktop::web {

namespace {

// A cursor over the unread bytes. Once a read fails, ok stays false, so a run of reads can be
// checked once at its end.
struct Reader {
  std::string_view rest;
  bool ok = true;

  std::uint64_t number(int bytes) {
    if (rest.size() < static_cast<std::size_t>(bytes)) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    // The first byte is the lowest: 05 01 00 00 reads as 5 + 256 = 261.
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(rest[i])) << (8 * i);
    rest.remove_prefix(bytes);
    return v;
  }
  std::string_view bytes(std::uint64_t n) {
    // The check on ok matters when the length itself couldn't be read: number then gave 0, which
    // would otherwise pass as an empty text.
    if (!ok || rest.size() < n) {
      ok = false;
      return {};
    }
    auto out = rest.substr(0, n);
    rest.remove_prefix(n);
    return out;
  }
};

}  // namespace

std::expected<FrontendTable, std::string> FrontendTable::read(std::string_view pack) {
  if (!pack.starts_with(frontend_pack_magic)) return std::unexpected("not a front-end pack");
  Reader r{pack.substr(frontend_pack_magic.size())};
  const auto count = r.number(4);
  FrontendTable table;
  // Testing r.ok each turn ends the loop at the first short read, however large the stored count
  // is.
  for (std::uint64_t i = 0; r.ok && i < count; ++i) {
    FrontendEntry e;
    e.path = r.bytes(r.number(4));
    e.content_type = r.bytes(r.number(4));
    e.size = r.number(8);
    e.compressed = r.bytes(r.number(8));
    if (r.ok) table.entries_.push_back(e);
  }
  const auto hashes = r.number(4);
  for (std::uint64_t i = 0; r.ok && i < hashes; ++i) {
    const auto hash = r.bytes(r.number(4));
    if (r.ok) table.script_hashes_.push_back(hash);
  }
  // Bytes left over after the last hash are refused too, so the pack must be used up exactly.
  if (!r.ok || !r.rest.empty()) return std::unexpected("the front-end pack is cut short");
  if (!std::ranges::is_sorted(table.entries_, {}, &FrontendEntry::path))
    return std::unexpected("the front-end pack isn't sorted");
  return table;
}

const FrontendEntry* FrontendTable::find(std::string_view path) const {
  auto it = std::ranges::lower_bound(entries_, path, {}, &FrontendEntry::path);
  // lower_bound gives the first path not less than the one sought, which may be a different one.
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> FrontendTable::contents(const FrontendEntry& entry) const {
  std::string out(entry.size, '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes written; a stream that
  // inflates to fewer bytes than the entry states is refused below.
  std::size_t size = out.size();
  const auto result = BrotliDecoderDecompress(
      entry.compressed.size(), reinterpret_cast<const std::uint8_t*>(entry.compressed.data()),
      &size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.size) return std::nullopt;
  return out;
}

}  // namespace qm_desktop::web
