/*
 * Turns a code layer's HTML into one page file that carries its own scripts and pictures, lists
 * the files such a layer can use, and describes a Rive file. For a preview, the page text passes
 * through the script, three.js and picture steps in turn, and the finished text is hashed to name
 * the file in the cache folder. A step that can't find or read what it wants leaves its part of
 * the page as it was. The three command bodies at the end only take arguments from the call and
 * turn the helpers' results into an answer or a rejection. Nothing is kept in memory between
 * calls.
 */
#include "commands/code/code_commands.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/vector/base64.hpp"
#include "qm/library/luts/lut_store.hpp"
#include "qm/web/page_capture.hpp"
#include "qm/mcp/tools/rive/rive_description.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Gives nothing for a missing path, a folder or a failed read, but an empty file gives an empty
// string, so callers must test the optional and not the text. The check for a regular file comes
// first because opening a folder or a pipe as a stream may succeed or block.
std::optional<std::string> read_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string base64(std::string_view bytes) {
  return qm_engine::vector::base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. `from` must not be empty: an empty text is found at every position and the
// loop would keep inserting.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Changes only A to Z, whatever the locale, and leaves the bytes of multi-byte characters alone.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A library script's tag becomes the script itself, when the library has it.
std::string inline_script(std::string page, const fs::path& lib, std::string_view file) {
  // The tag has to appear in the page exactly like this, byte for byte; one with other quotes or
  // an extra attribute is not found and stays a link.
  const std::string tag = fmt::format("<script src=\"../lib/{}\"></script>", file);
  if (page.find(tag) == std::string::npos) return page;
  const auto text = read_file(lib / file);
  if (!text) return page;
  // The HTML parser ends a script at the first "</script", even inside a JavaScript string.
  // Written as "<\/script" it no longer matches, and a string literal still has the same value.
  const std::string script =
      "<script>" + replace_all(qm_core::text::utf8::lossy(*text), "</script", "<\\/script") +
      "</script>";
  return replace_all(std::move(page), tag, script);
}

// This must stay identical to the import map in the pages, since inline_three looks for the whole
// text and does nothing when one character differs.
constexpr std::string_view three_map =
    R"(<script type="importmap">{"imports": {"three": "../lib/three.module.min.js", "three/addons/": "../lib/three-addons/"}}</script>)";

std::string inline_three(std::string page, const fs::path& lib) {
  if (page.find(three_map) == std::string::npos) return page;
  const auto core = read_file(lib / "three.module.min.js");
  if (!core) return page;
  json imports = json::object();
  imports["three"] = "data:text/javascript;base64," + base64(*core);
  std::error_code ec;
  // A data address can't serve as the folder that the "three/addons/" prefix stands for, so each
  // file gets its own entry: a.js becomes "three/addons/a.js". If the folder can't be opened the
  // loop doesn't run and the map holds only "three".
  for (fs::directory_iterator it(lib / "three-addons", ec), end; !ec && it != end; it.increment(ec))
    if (const auto addon = read_file(it->path()))
      imports["three/addons/" + it->path().filename().string()] =
          "data:text/javascript;base64," + base64(*addon);
  const std::string tag =
      "<script type=\"importmap\">" + json{{"imports", imports}}.dump() + "</script>";
  return replace_all(std::move(page), three_map, tag);
}

// Goes by the text after the last dot, in any case: "photo.JPG" gives "jpg" and so image/jpeg. An
// extension missing from the map, heic for one, gives nothing, and inline_pictures then keeps the
// address. The views point at literals and stay valid after the call.
std::optional<std::string_view> picture_type(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  static const std::map<std::string, std::string_view, std::less<>> types = {
      {"png", "image/png"}, {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
      {"gif", "image/gif"}, {"webp", "image/webp"}, {"avif", "image/avif"}};
  const auto it = types.find(lower_ascii(std::string(path.substr(dot + 1))));
  if (it == types.end()) return std::nullopt;
  return it->second;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%20" gives 2 * 16 + 0 = 32, a space. A percent sign without two hex digits behind it, as in
    // "%4" or "%zz", is kept as plain text.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  // The check for valid UTF-8 waits until all bytes are decoded, because one character may be
  // spread over several escapes, as in "%C3%A9".
  return qm_core::text::utf8::lossy(out);
}

// `at` must lie inside the page. The caller steps byte by byte, which is fine for the multi-byte
// spaces: their first byte can't occur in the middle of another UTF-8 character.
bool ends_address(std::string_view page, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(page[at]);
  if (std::string_view("\"')<>,").find(page[at]) != std::string_view::npos) return true;
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return true;
  // Unicode white space in UTF-8: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028/9, U+202F,
  // U+205F, U+3000.
  auto at_bytes = [&](std::string_view seq) { return page.substr(at, seq.size()) == seq; };
  if (at_bytes("\xc2\x85") || at_bytes("\xc2\xa0") || at_bytes("\xe1\x9a\x80") ||
      at_bytes("\xe2\x80\xa8") || at_bytes("\xe2\x80\xa9") || at_bytes("\xe2\x80\xaf") ||
      at_bytes("\xe2\x81\x9f") || at_bytes("\xe3\x80\x80"))
    return true;
  // The length is tested first, so that the third byte is read only when the page has one.
  if (at + 2 < page.size() && at_bytes("\xe2\x80") &&
      static_cast<unsigned char>(page[at + 2]) >= 0x80 &&
      static_cast<unsigned char>(page[at + 2]) <= 0x8a)
    return true;
  return false;
}

// "file://" addresses of local pictures become data addresses of their bytes.
std::string inline_pictures(const std::string& page) {
  constexpr std::string_view scheme = "file://";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = page.find(scheme); at != std::string::npos; at = page.find(scheme, from)) {
    std::size_t end = at + scheme.size();
    while (end < page.size() && !ends_address(page, end)) ++end;
    out.append(page, from, at - from);
    const std::string_view address(page.data() + at, end - at);
    const std::string path = percent_decoded(address.substr(scheme.size()));
    const auto type = picture_type(path);
    // The type is settled before the file is opened, so a file without a picture extension is
    // never read into the page.
    const auto bytes = type ? read_file(path) : std::nullopt;
    if (bytes)
      out += fmt::format("data:{};base64,{}", *type, base64(*bytes));
    else
      out += address;
    from = end;
  }
  out.append(page, from, std::string::npos);
  return out;
}

bool has_extension(const fs::path& path, std::span<const std::string_view> extensions) {
  const std::string ext = path.extension().string();
  // The extension includes its dot, so a size below 2 means there is none or only a dot. One that
  // isn't valid UTF-8 is refused too.
  if (ext.size() < 2 || qm_core::text::utf8::lossy(ext) != ext) return false;
  const std::string lowered = lower_ascii(ext.substr(1));
  return std::find(extensions.begin(), extensions.end(), lowered) != extensions.end();
}

// Lower case and without the dot, as has_extension compares them. A file named directly may have
// any of these; a file found in a folder must also be in the picture list, so an mp4 is taken only
// when named itself.
constexpr std::array<std::string_view, 15> code_asset_extensions = {
    "jpg",  "png",  "gif",  "mp4",  "mov",  "m4v",  "riv", "glb",
    "jpeg", "webp", "heic", "avif", "webm", "json", "gltf"};
constexpr std::array<std::string_view, 7> picture_extensions = {"jpg",  "png",  "gif", "jpeg",
                                                                "webp", "heic", "avif"};

}  // namespace

std::expected<std::string, std::string> build_code_preview_page(const fs::path& code_folder,
                                                                std::string_view html) {
  const fs::path folder = code_folder / "preview";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  (void)qm_web::install_page_library(code_folder);
  const fs::path lib = code_folder / "lib";
  std::string page(html);
  page = inline_script(std::move(page), lib, "lottie.min.js");
  page = inline_script(std::move(page), lib, "rive.js");
  page = inline_three(std::move(page), lib);
  // Pictures come last and the hash is taken after them, so a changed library script or picture
  // gives the page a new name and not a stale file.
  page = inline_pictures(page);
  const std::uint64_t hash = qm_library::assets::fnv1a64(page);
  const fs::path file = folder / fmt::format("{:016x}.html", hash);
  if (!fs::exists(file, ec)) {
    // The page is written under another name and renamed when complete, so the final name never
    // shows half a page. The inner block closes the stream before the rename, and the flush brings
    // out write errors while they can still be reported.
    const fs::path part = folder / fmt::format("{:016x}.html.part", hash);
    {
      std::ofstream out(part, std::ios::binary);
      out << page;
      if (!out.flush()) return std::unexpected(std::string("the preview page couldn't be written"));
    }
    fs::rename(part, file, ec);
    if (ec) return std::unexpected(ec.message());
  }
  return file.string();
}

// Entries keep the order of `paths`, folders are not searched below their first level, and
// duplicates stay. A path that doesn't exist is skipped, but a folder that can't be listed fails
// the whole call.
std::expected<std::vector<std::string>, std::string> list_code_pictures(
    const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& entry : paths) {
    const fs::path path(entry);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      std::vector<fs::path> kept;
      for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, because the loop stops on `ec`: one entry whose kind can't be
        // read is passed over without ending the listing.
        std::error_code kind;
        if (it->is_regular_file(kind) && has_extension(it->path(), code_asset_extensions) &&
            has_extension(it->path(), picture_extensions))
          kept.push_back(it->path());
      }
      if (ec) return std::unexpected(fmt::format("couldn't list {}: {}", entry, ec.message()));
      std::sort(kept.begin(), kept.end());
      for (const auto& p : kept) out.push_back(p.string());
    } else if (fs::is_regular_file(path, ec) && has_extension(path, code_asset_extensions)) {
      out.push_back(entry);
    }
  }
  // The cut is made over the whole list: with folders of 150 and 100 pictures, the last 50 of the
  // second are dropped.
  if (out.size() > 200) out.resize(200);
  return out;
}

std::expected<json, std::string> describe_rive_path(std::string_view path) {
  std::string file(path);
  // A plain path has no scheme, doesn't parse and is used as given. The flag keeps the path's
  // escapes, so they are decoded just once below; otherwise "%2520" would end as a space and not
  // as "%20". An address with a foreign host, or with escapes that can't be decoded, also stays as
  // given.
  if (GUri* uri = g_uri_parse(file.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr)) {
    const char* host = g_uri_get_host(uri);
    if (!host || !*host || std::string_view(host) == "localhost") {
      if (char* decoded = g_uri_unescape_string(g_uri_get_path(uri), nullptr)) {
        if (*decoded) file = decoded;
        g_free(decoded);
      }
    }
    g_uri_unref(uri);
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes;
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        // End of file is the only clean way out. An interrupted read is tried again, and other
        // errors are saved before close, which may overwrite errno; a folder, which opens but
        // can't be read, is reported this way.
        break;
      } else if (errno != EINTR) {
        error = errno;
        break;
      }
    }
    ::close(fd);
  }
  if (error != 0)
    return std::unexpected(
        fmt::format("couldn't read {}: {}", file, std::generic_category().message(error)));
  return qm_mcp::rive::rive_json(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result code_preview_file(CodeContext& c) {
  // Pages land in "code/preview" under the cache folder, beside the "code/lib" folder their
  // scripts are read from.
  auto page = build_code_preview_page(qm_core::folders::cache_dir() / "code",
                                      c.args.at<std::string>("html"));
  if (!page) return reject_text(page.error());
  return Answer(json(*page));
}

Result code_pictures(CodeContext& c) {
  auto listed = list_code_pictures(c.args.at<std::vector<std::string>>("paths"));
  if (!listed) return reject_text(listed.error());
  return Answer(json(*listed));
}

Result rive_describe(CodeContext& c) {
  auto described = describe_rive_path(c.args.at<std::string>("path"));
  if (!described) return reject_text(described.error());
  return Answer(std::move(*described));
}

}  // namespace qm_desktop::commands
