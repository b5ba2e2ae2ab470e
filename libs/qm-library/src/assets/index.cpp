/*
 * Loads and saves the asset library's index, a file in the library's root with labels by key and
 * the new keys of moved files. The describe functions name the fields for the record reader and
 * writer that read_index and index_text call. Loading tells a missing, an unreadable and a read
 * file apart, so that a caller can avoid overwriting one that didn't parse.
 */
#include "qm/library/assets/index.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fs/atomic_write.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_library::assets {

namespace utf8 = qm_core::text::utf8;
namespace fs = std::filesystem;
namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const Labels*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Labels::category>("category", rec::optional_defaulted,
                                    "The file's kind as the person set it.", rec::skip_none),
      rec::field<&Labels::tags>("tags", rec::defaulted, "Tags in their stored form, sorted.",
                                rec::skip_empty),
  };
  // Returned by reference, so it has to outlive the call.
  static constexpr rec::RecordDesc desc{"Labels", fields, "What the index knows about one file.",
                                        "qm_library::assets::Labels"};
  return desc;
}

const rec::RecordDesc& describe(const Index*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Index::items>("items", rec::defaulted, "Labels by library key."),
      rec::field<&Index::moved>("moved", rec::defaulted,
                                "Where moved files went: old library key to new key.",
                                rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"Index", fields, "The asset library's index file.",
                                        "qm_library::assets::Index"};
  return desc;
}

namespace {

struct FileBytes {
  std::string bytes;
  std::error_code error;
};

// Bytes read before a failure stay in the result, so `error` has to be looked at first.
FileBytes read_file(const fs::path& path) {
  FileBytes out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.error = {errno, std::generic_category()};
    return out;
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = {errno, std::generic_category()};
      break;
    }
    out.bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Covers the keys, categories, tags and both sides of `moved`. A new text field needs its check
// here, or save_index would write it unchecked.
bool all_text(const Index& index) {
  for (const auto& [key, labels] : index.items) {
    if (!utf8::valid(key)) return false;
    if (labels.category && !utf8::valid(*labels.category)) return false;
    for (const auto& tag : labels.tags)
      if (!utf8::valid(tag)) return false;
  }
  for (const auto& [from, to] : index.moved)
    if (!utf8::valid(from) || !utf8::valid(to)) return false;
  return true;
}

}  // namespace

std::string KeptIndex::notice() const {
  return "The library index didn't read (" + problem + "), so it was kept as " +
         utf8::path_text(kept_as.filename()) + " and a new index was started.";
}

IndexRead read_index(const fs::path& root) {
  IndexRead out;
  FileBytes file = read_file(root / index_file_name);
  // No file, or a root that isn't a folder, is no problem to report: the result keeps its default
  // state and index.
  if (file.error == std::errc::no_such_file_or_directory ||
      file.error == std::errc::not_a_directory)
    return out;
  // Set before the checks, so the early returns below report a file that exists but gave no index;
  // only a full parse turns it into `read`.
  out.state = IndexState::unreadable;
  if (file.error) {
    out.problem = file.error.message();
    return out;
  }
  auto index = rec::from_text<Index>(file.bytes);
  if (!index) {
    out.problem = index.error().message;
    return out;
  }
  out.index = std::move(*index);
  out.state = IndexState::read;
  return out;
}

// Drops the state and the problem, so an unreadable file looks like a missing one here. An
// operation that saves afterwards needs read_index for save_over.
Index load_index(const fs::path& root) { return read_index(root).index; }

std::string index_text(const Index& index) { return rec::to_text(index, rec::Style::pretty); }

std::expected<void, AssetError> save_index(const fs::path& root, const Index& index) {
  // Refused before the disk is touched, so the index already there stays as it is.
  if (!all_text(index))
    return std::unexpected(
        AssetError::message("the library index can't hold names or tags that aren't UTF-8 text"));
  auto written = posix::write_file_atomically(root / index_file_name, index_text(index), ".tmp");
  if (!written) return std::unexpected(AssetError::io(written.error()));
  return {};
}

}  // namespace qm_library::assets
