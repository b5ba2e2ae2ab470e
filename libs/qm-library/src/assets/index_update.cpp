/*
 * Saves an index while keeping a predecessor that couldn't be read. save_over looks at the state
 * from loading, has keep_aside rename an unreadable file to a free name, and only then writes the
 * new index. The order matters, because saving first would replace the very file to be kept.
 */
#include "assets/index_update.hpp"

#include <cstdio>
#include <string>

#include "fs/atomic_write.hpp"
#include "fs/posix_file.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_library::assets {

namespace utf8 = qm_core::text::utf8;
namespace fs = std::filesystem;

namespace {

// ".quillmont-library.json.unreadable", then "... 2", "... 3": an earlier kept file stays.
std::expected<std::optional<fs::path>, AssetError> keep_aside(const fs::path& root) {
  const fs::path index = root / index_file_name;
  for (int n = 1; n < 10000; ++n) {
    fs::path kept = index;
    kept += ".unreadable";
    if (n > 1) kept += " " + std::to_string(n);
    // The rename itself refuses a taken name, so it doubles as the test; with two kept files
    // there, the third try succeeds with " 3" at the end.
    const std::error_code ec = posix::rename_no_replace(index, kept);
    if (!ec) return kept;
    if (ec == std::errc::file_exists) continue;
    // Gone meanwhile: nothing left to keep.
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
    return std::unexpected(AssetError::io(ec));
  }
  return std::unexpected(AssetError::io(std::make_error_code(std::errc::file_exists)));
}

}  // namespace

std::expected<std::optional<KeptIndex>, AssetError> save_over(const fs::path& root,
                                                              const IndexRead& loaded,
                                                              const Index& index) {
  std::optional<KeptIndex> kept;
  if (loaded.state == IndexState::unreadable) {
    auto aside = keep_aside(root);
    // Stops before saving, so a file that couldn't be moved isn't written over.
    if (!aside) return std::unexpected(std::move(aside.error()));
    // Empty when the file vanished before the rename; the save goes on and the caller gets no
    // notice.
    if (*aside) {
      kept = KeptIndex{**aside, loaded.problem};
      std::fprintf(stderr, "[assets] %s: %s\n", utf8::path_text(root / index_file_name).c_str(),
                   kept->notice().c_str());
    }
  }
  if (auto saved = save_index(root, index); !saved)
    return std::unexpected(std::move(saved.error()));
  return kept;
}

}  // namespace qm_library::assets
