// Removing the media no clip uses, as one undo step; afterwards the files copied into the
// project's own package go to the Trash unless another project of the library names them.
#include <fstream>

#include "services/host.hpp"
#include "commands/edit/edit_commands.hpp"
#include "commands/edit/edit_reply.hpp"
#include "commands/projects/project_commands.hpp"
#include "commands/storage/storage_commands.hpp"
#include "projects/open_projects.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_remove.hpp"
#include "qm/core/text/utf8.hpp"
#include "state/app_state.hpp"
#include "storage/cache_storage.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Whether another project of the library names the file: its absolute path, as the project
// file writes it (a JSON string), appears in that project's "project.json". Every package
// folder counts, also one the library can't list (a newer or damaged project): its files
// are kept rather than lost.
bool named_elsewhere(const fs::path& file, const fs::path& library, const fs::path& open) {
  const std::string needle = json(qm_core::text::utf8::path_text(file)).dump();
  std::error_code ec;
  for (fs::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path() == open) continue;
    std::ifstream in(it->path() / "project.json", std::ios::binary);
    if (!in) continue;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

Result media_remove_unused(StorageContext& c) {
  qm_core::commands::media::media_remove::MediaRemove remove;
  for (const auto& id : c.args.at<std::vector<qm_core::rec::Uuid>>("ids"))
    remove.media_ids.push_back(qm_core::MediaId{id});
  auto& state = c.host.state();
  const auto package = state.project_path();
  std::vector<fs::path> noted;
  Answer answer;
  {
    auto doc = state.lock_document();
    for (const auto& m : doc->project().media)
      if (std::ranges::find(remove.media_ids, m.id) != remove.media_ids.end())
        if (auto file = library::project_file(package, m.path)) noted.push_back(*file);
    const std::vector<qm_core::commands::CommandCall> calls{remove};
    auto applied = doc->apply_batch("Remove unused media", calls);
    if (!applied) return reject(base::app_error_from_core(applied.error()));
    after_edit({{c.args, c.call}, c.host.state(), c.host.asset_scope(), c.host.preview()}, *doc,
               *applied);
    answer = Answer::json_text(edit_reply_text(*applied, *doc));
  }
  if (!package) return answer;
  for (const auto& file : noted) {
    std::error_code ec;
    if (!storage::inside(file, *package) || !fs::exists(fs::symlink_status(file, ec))) continue;
    if (named_elsewhere(file, state.library_folder(), *package)) continue;
    (void)move_to_trash(file);
  }
  return answer;
}

}  // namespace qm_desktop::commands
