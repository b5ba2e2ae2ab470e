/*
 * Serves the built-in stickers and copies their pictures to disk. The sticker list is parsed once
 * from embedded text and then shared, while picture bytes come from a separate compiled-in table
 * keyed by id. Installing goes from the list to the bytes of each id, skips files that already
 * have the right size, and writes the others through a temporary file.
 */
#include "qm/core/catalog/stickers.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "catalog/document_read.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/embed/sticker_art.hpp"
#include "qm/embed/stickers.hpp"

namespace qm_core::catalog {

namespace {

// Ties a sticker id to the function that returns its picture; the included table supplies the
// rows.
struct Art {
  std::string_view id;
  std::string_view (*bytes)();
};

constexpr Art kArt[] = {
#include "qm/embed/sticker_art_table.inc"
};

std::string failure(const std::filesystem::path& path, std::string_view what, int error) {
  return "could not " + std::string(what) + " " + path.string() + ": " +
         std::generic_category().message(error);
}

// The whole picture into a fresh temporary beside `path`, flushed, then renamed over it.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
  // The temporary sits in the target's own folder because `rename` can't cross file systems.
  // `mkstemp` replaces the six X's in `temp` with the real name, which later steps use.
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(failure(path, "write", errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the data, so the loop resumes at `done`.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The code is saved before `close` and `unlink` can change `errno`. A return of 0 sets no
      // `errno`, so EIO stands in.
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      return std::unexpected(failure(path, "write", e));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return std::unexpected(failure(path, "write", e));
  }
  // The rename swaps the file in one step, so a reader finds either the old picture or the whole
  // new one.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return std::unexpected(failure(path, "write", e));
  }
  return {};
}

}  // namespace

const rec::RecordDesc& describe(const Sticker*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Sticker::id>("id", rec::required),
      rec::field<&Sticker::name>("name", rec::required),
      rec::field<&Sticker::group>("group", rec::required),
      rec::field<&Sticker::width>("width", rec::required),
      rec::field<&Sticker::height>("height", rec::required),
  };
  static constexpr rec::RecordDesc desc{"Sticker", fields, {}, "qm_core::catalog::Sticker"};
  return desc;
}

const rec::RecordDesc& describe(const Stickers*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Stickers::stickers>("stickers", rec::required),
  };
  static constexpr rec::RecordDesc desc{"Stickers", fields, {}, "qm_core::catalog::Stickers"};
  return desc;
}

std::string_view stickers_text() { return qm_embed::stickers::stickers(); }

std::span<const Sticker> builtin_stickers() {
  // Parsing happens on the first call, and a failed parse leaves an empty list for the rest of the
  // run. Spans and the pointers from `find_sticker` refer to this static list, so callers don't
  // own them.
  static const std::vector<Sticker> stickers = [] {
    auto doc = detail::read_carried<Stickers>("sticker", stickers_text());
    return doc ? std::move(doc->stickers) : std::vector<Sticker>{};
  }();
  return stickers;
}

const Sticker* find_sticker(std::string_view id) {
  const std::string_view wanted = text::utf8::trim_white_space(id);
  const auto all = builtin_stickers();
  const auto it = std::ranges::find(all, wanted, &Sticker::id);
  return it == all.end() ? nullptr : &*it;
}

std::string_view sticker_picture(std::string_view id) {
  // Ids must match exactly here, without the trimming that `find_sticker` does.
  for (const Art& art : kArt)
    if (art.id == id) return art.bytes();
  return {};
}

std::expected<void, std::string> install_sticker_picture(std::string_view id,
                                                         const std::filesystem::path& folder) {
  const std::string_view bytes = sticker_picture(id);
  // An id without a picture counts as success and creates neither file nor folder.
  if (bytes.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(failure(folder, "create", ec.value()));
  const std::filesystem::path path = folder / folders::sticker_file_name(id);
  const auto size = std::filesystem::file_size(path, ec);
  // A missing file sets `ec` and so falls through to the write.
  if (!ec && size == bytes.size()) return {};
  return write_file(path, bytes);
}

std::expected<void, std::string> install_sticker_pictures(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(failure(folder, "create", ec.value()));
  // The first failure stops the loop; pictures already written stay in place.
  for (const Sticker& sticker : builtin_stickers())
    if (auto written = install_sticker_picture(sticker.id, folder); !written) return written;
  return {};
}

}  // namespace qm_core::catalog
