// Packs the front end's built folder for the program: frontend_pack <dist folder> <pack file>.
// The pack is rewritten only when its bytes change, so an unchanged front end relinks nothing.
// The inline scripts of its pages are hashed here, so the pages' policy lets exactly those run.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "web/content_type.hpp"
#include "web/frontend_pack_format.hpp"

namespace fs = std::filesystem;

namespace {

// Stream buffer iterators copy the bytes as they are, without skipping white space. A file that
// can't be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
// put_u64 does the same with eight bytes.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// The length in bytes goes first, so the text needs no terminator and the reader knows how far to
// go.
void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

// Compresses in one call into a buffer sized for the worst case. On failure `out` is left as it
// was.
bool compress(const std::string& raw, bool already_compressed, std::string& out) {
  std::vector<std::uint8_t> buffer(BrotliEncoderMaxCompressedSize(raw.size()) + 64);
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t size = buffer.size();
  // Pictures, clips and fonts are compressed already: a quick pass keeps the build fast.
  const int quality = already_compressed ? 2 : BROTLI_MAX_QUALITY;
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             buffer.data()))
    return false;
  out.assign(reinterpret_cast<const char*>(buffer.data()), size);
  return true;
}

// Changes ASCII letters only, so the length stays the same and bytes of UTF-8 text are untouched.
// inline_scripts relies on this to use offsets found in the lowered copy on the page itself.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "sha256-" and the Base64 of the SHA-256 digest of the bytes, as a content policy names them.
std::string script_hash(std::string_view body) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(body.data()),
                    static_cast<gssize>(body.size()));
  guint8 digest[32];
  // Must hold the buffer's size going in; GLib sets it to the digest's length, 32 bytes here,
  // which become 44 Base64 characters.
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* text = g_base64_encode(digest, length);
  std::string out = std::string("sha256-") + text;
  g_free(text);
  return out;
}

// The bodies of a page's script elements that have no "src": everything between the opening
// tag's ">" and the next "</script", byte for byte, as the web view hashes them.
std::vector<std::string_view> inline_scripts(std::string_view page) {
  // These views point into the caller's page, which must outlive them.
  std::vector<std::string_view> out;
  const std::string lower = lower_ascii(page);
  for (std::size_t at = lower.find("<script"); at != std::string::npos;
       at = lower.find("<script", at)) {
    const std::size_t open_end = lower.find('>', at);
    if (open_end == std::string::npos) break;
    const std::string_view tag = std::string_view(lower).substr(at, open_end - at);
    const std::size_t close = lower.find("</script", open_end);
    if (close == std::string::npos) break;
    // The white space before src keeps attributes such as data-src from counting as a source.
    const bool has_src = tag.find(" src=") != std::string_view::npos ||
                         tag.find("\tsrc=") != std::string_view::npos ||
                         tag.find("\nsrc=") != std::string_view::npos;
    // Cut from the page, not the lowered copy, since the hash depends on case. In
    // <script>Go()</script> the tag ends at 7 and the closing tag starts at 12, so 4 bytes from 8
    // are taken: Go().
    if (!has_src) out.push_back(page.substr(open_end + 1, close - open_end - 1));
    // The search goes on from the closing tag, whose slash keeps it from matching "<script", so
    // text inside a body can't start another element.
    at = close;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frontend_pack <dist folder> <pack file>\n");
    return 2;
  }
  const fs::path dist = argv[1];
  const fs::path pack = argv[2];
  std::vector<fs::path> files;
  std::error_code ec;
  // Uses the error code forms of construction and increment, so a failure ends the walk and is
  // reported below instead of packing a partial list.
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  if (ec) {
    std::fprintf(stderr, "frontend_pack: %s: %s\n", dist.c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<std::pair<std::string, fs::path>> entries;
  for (const auto& file : files)
    entries.emplace_back("/" + fs::relative(file, dist).generic_string(), file);
  // Directory order isn't specified. Sorting gives the same files the same bytes, which the
  // comparison with the old pack depends on.
  std::ranges::sort(entries);
  if (std::ranges::find(entries, std::string("/index.html"),
                        &std::pair<std::string, fs::path>::first) == entries.end()) {
    std::fprintf(stderr, "frontend_pack: %s has no index.html\n", dist.c_str());
    return 1;
  }

  // Layout: the magic, the number of entries, then for each its key, content type, raw size,
  // packed size and Brotli bytes, and last the number of script hashes and the hashes. Any change
  // here must be matched by the code that reads the pack.
  std::string out(qm_desktop::web::frontend_pack_magic);
  put_u32(out, static_cast<std::uint32_t>(entries.size()));
  std::vector<std::string> hashes;
  for (const auto& [key, file] : entries) {
    const std::string raw = read_file(file);
    // Hashed from the raw page, before compression. The views stay valid because `raw` lives until
    // the end of this pass.
    if (key.ends_with(".html"))
      for (const auto body : inline_scripts(raw)) hashes.push_back(script_hash(body));
    const auto type = qm_desktop::web::content_type_for(key);
    std::string packed;
    if (!compress(raw, qm_desktop::web::is_compressed_type(type), packed)) {
      std::fprintf(stderr, "frontend_pack: couldn't compress %s\n", file.c_str());
      return 1;
    }
    put_text(out, key);
    put_text(out, type);
    put_u64(out, raw.size());
    put_u64(out, packed.size());
    out.append(packed);
  }
  // unique removes only neighbouring duplicates, so the sort must come first. A script shared by
  // several pages is then listed once, and the order is stable between runs.
  std::ranges::sort(hashes);
  const auto [first, last] = std::ranges::unique(hashes);
  hashes.erase(first, last);
  put_u32(out, static_cast<std::uint32_t>(hashes.size()));
  for (const auto& hash : hashes) put_text(out, hash);
  if (fs::exists(pack) && read_file(pack) == out) return 0;
  fs::create_directories(pack.parent_path(), ec);
  // Written beside the pack so that the rename stays within one file system. The old pack remains
  // in place until the new bytes are written.
  const fs::path temporary = pack.string() + ".part";
  {
    // The inner block closes the stream, which flushes its buffer, before the file is renamed.
    std::ofstream o(temporary, std::ios::binary | std::ios::trunc);
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!o) {
      std::fprintf(stderr, "frontend_pack: couldn't write %s\n", temporary.c_str());
      return 1;
    }
  }
  fs::rename(temporary, pack, ec);
  if (ec) {
    std::fprintf(stderr, "frontend_pack: %s: %s\n", pack.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
