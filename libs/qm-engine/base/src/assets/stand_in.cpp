/*
 * Provides a carried person clip and its matte as ordinary media. The bytes are written to a
 * folder under the system's temporary directory, then a JSON description naming those files is
 * read into a MediaRef. Failures come back as text, and files already placed stay there for the
 * next call. Sticker pictures are installed separately through the catalogue.
 */
#include "qm/engine/assets/stand_in.hpp"

#include <system_error>

#include <nlohmann/json.hpp>

#include "fs/atomic_write.hpp"
#include "qm/core/catalog/stickers.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/embed/stand_in.hpp"

namespace qm_engine::stand_in {

namespace fs = std::filesystem;
using qm_core::model::media::MediaRef;

namespace {

std::string failure(const fs::path& path, std::string_view what, const std::error_code& ec) {
  return "could not " + std::string(what) + " " + path.string() + ": " + ec.message();
}

// Leaves a file that already has the carried size; otherwise puts the bytes in place whole.
std::expected<void, std::string> place(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // A missing file sets ec and so falls through to the write. Equal size is the whole test; the
  // contents are not compared.
  if (!ec && size == bytes.size()) return {};
  if (auto put = qm_library::posix::write_file_atomically(file, bytes, ".stand-in"); !put)
    return std::unexpected(failure(file, "write", put.error()));
  return {};
}

}  // namespace

std::string_view person_video() { return qm_embed::stand_in::person(); }
std::string_view person_matte_video() { return qm_embed::stand_in::person_matte(); }

std::expected<MediaRef, std::string> person_media() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(failure("the temporary folder", "find", ec));
  const fs::path folder = temp / folder_name;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(failure(folder, "create", ec));
  const fs::path video = folder / "person.mp4";
  const fs::path matte = folder / "person.matte.mp4";
  // Both files are in place before the description is built, so a returned reference names paths
  // that were present at that point.
  if (auto placed = place(video, person_video()); !placed) return std::unexpected(placed.error());
  if (auto placed = place(matte, person_matte_video()); !placed)
    return std::unexpected(placed.error());

  // The paths become JSON text, which must be UTF-8. Checking the folder covers both files, since
  // the names added to it are plain ASCII.
  if (!qm_core::text::utf8::valid(folder.native()))
    return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  // The matte path appears twice, as the single "matte" and as the "person" entry of "mattes";
  // keep the two the same.
  nlohmann::json entry = {
      {"id", std::string(person_media_id)},
      {"path", video.string()},
      {"kind", "video"},
      {"duration", 20'000'000},
      {"width", 720},
      {"height", 720},
      {"has_audio", false},
      {"matte", matte.string()},
      {"mattes",
       nlohmann::json::array({{{"id", "person"}, {"label", "Person"}, {"file", matte.string()}}})},
      {"faces",
       nlohmann::json::array({{{"t", 0}, {"x", 0.495}, {"y", 0.4}, {"w", 0.25}, {"h", 0.3}}})},
  };
  // Goes through the record reader, so an entry it rejects becomes an error message here.
  auto read = qm_core::rec::from_tree<MediaRef>(std::move(entry));
  if (!read) return std::unexpected(std::move(read.error().message));
  return std::move(*read);
}

std::expected<void, std::string> install_graphics_pictures(const fs::path& folder) {
  return qm_core::catalog::install_sticker_pictures(folder);
}

}  // namespace qm_engine::stand_in
