// Clearing the code-layer pictures no project names (the gallery in the videos folder and the
// cache's copies) and the downloaded AI models.
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "services/host.hpp"
#include "commands/storage/storage_commands.hpp"
#include "qm/ai/vision/models.hpp"
#include "qm/core/folders.hpp"
#include "qm/library/projects/listing.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Regular files under the folder, at any depth; links are left alone.
std::vector<fs::path> regular_files_under(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind) && !it->is_symlink(kind)) out.push_back(it->path());
  }
  return out;
}

// Deletes the file; its size counts when it went or was already gone.
std::uint64_t remove_counting_gone(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return 0;
  fs::remove(file, ec);
  std::error_code exists;
  return fs::exists(file, exists) || exists ? 0 : size;
}

}  // namespace

// A picture is used when the open project, a project package of the library or a saved preset
// names it (its file name appears in their text: pages and value lists refer to pictures by
// their cached names).
Result storage_clear_pictures(StorageContext& c) {
  auto& state = c.host.state();
  std::vector<std::string> texts;
  {
    auto doc = state.lock_document();
    texts.push_back(doc->compact_text());
  }
  for (const auto& entry : qm_library::projects::library_folder_listing(state.library_folder()))
    texts.push_back(file_text(fs::path(entry.path) / "project.json"));
  for (const auto& preset : regular_files_under(qm_core::folders::presets_dir()))
    if (preset.extension() == ".json") texts.push_back(file_text(preset));
  const auto named = [&](const std::string& name) {
    for (const auto& t : texts)
      if (t.find(name) != std::string::npos) return true;
    return false;
  };

  const fs::path cached = qm_core::folders::cache_dir() / "code" / "pictures";
  std::vector<fs::path> pictures =
      regular_files_under(qm_core::folders::videos_dir() / "Graphics pictures");
  for (auto& p : regular_files_under(cached)) pictures.push_back(std::move(p));

  std::uint64_t freed = 0;
  for (const auto& picture : pictures) {
    const std::string name = picture.filename().string();
    if (name.empty() || named(name)) continue;
    std::error_code ec;
    if (picture.parent_path() != cached) fs::remove(cached / name, ec);
    freed += remove_counting_gone(picture);
  }
  return Answer(nlohmann::json(freed));
}

// Every file under the models folder goes; the folders stay.
Result storage_clear_models(StorageContext&) {
  std::uint64_t freed = 0;
  for (const auto& file : regular_files_under(qm_ai::models_dir())) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!ec && fs::remove(file, ec) && !ec) freed += size;
  }
  return Answer(nlohmann::json(freed));
}

}  // namespace qm_desktop::commands
