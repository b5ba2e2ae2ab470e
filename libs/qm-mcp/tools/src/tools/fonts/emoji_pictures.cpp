/*
 * Guards emoji edits by comparing the project before and after. The caller takes
 * `emoji_without_pictures` before its edit and hands that set to `refuse_blank_emoji` afterwards,
 * which undoes one step if a new path lacks its picture. It must therefore run before another edit
 * adds a step of its own.
 */
#include "tools/fonts/emoji_pictures.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::fonts {

namespace fs = std::filesystem;
using nlohmann::json;

std::set<std::string> emoji_without_pictures(ToolHost& host) {
  std::set<std::string> out;
  (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
    for (const auto& m : d.project().media)
      if (m.path.starts_with("qm:emoji/") && !qm_core::catalog::emoji_address_artwork(m.path))
        out.insert(m.path);
    return json(nullptr);
  });
  return out;
}

std::optional<std::string> refuse_blank_emoji(ToolHost& host, const std::set<std::string>& before) {
  std::optional<std::string> blank;
  // Paths already blank before the edit don't count, so a project holding some can still be
  // edited. Of several new ones, the last in the set's order is named.
  for (const std::string& path : emoji_without_pictures(host))
    if (!before.contains(path)) blank = path;
  if (!blank) return std::nullopt;
  (void)host.with_project([](qm_core::edit::Document& d) -> Answer {
    (void)d.undo();
    return json(nullptr);
  });
  host.project_changed();
  // An address that doesn't parse is reported under the "color" look and by its raw path.
  const auto address = qm_core::catalog::emoji_address_parse(*blank);
  const std::string look =
      address ? std::string(qm_core::catalog::look_text(address->look)) : "color";
  const fs::path pack = qm_core::catalog::emoji_dir() / (look + ".qme");
  std::error_code ec;
  // With `ec` a failed check doesn't throw but counts as a missing pack.
  if (!fs::is_regular_file(pack, ec))
    return fmt::format(
        "Nothing was added: the emoji pictures of the {} look aren't installed ({} is missing), "
        "so the emoji would draw blank. Build the programs again (the pack is built with them) "
        "or point QM_EMOJI_DIR at a folder that holds {}.qme.",
        look, qm_core::text::utf8::path_text(pack), look);
  return fmt::format(
      "Nothing was added: the {} emoji pictures ({}) have no picture for {}, so it would draw "
      "blank. Pick another emoji with emoji_search, or the other look.",
      look, qm_core::text::utf8::path_text(pack), address ? address->name : *blank);
}

}  // namespace qm_mcp::fonts
