/*
 * Answers the page's requests about saved caption styles by passing them to the style store and
 * turning what comes back into JSON. Saving alone reads the project, so it alone takes the
 * document lock. Failures to save or rename become text rejections.
 */
#include "commands/assets/caption_style_commands.hpp"

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "state/app_state.hpp"
#include "tools/caption_styles/style_store.hpp"

namespace qm_desktop::commands {

namespace styles = qm_mcp::caption_styles;
using nlohmann::json;

Result caption_styles_list(Context&) {
  json out = json::array();
  for (const auto& style : styles::list_saved_styles()) out.push_back(styles::style_json(style));
  return Answer(std::move(out));
}

Result caption_style_save(Context& c) {
  const auto& name = c.args.at<std::string>("name");
  const qm_core::ClipId clip{c.args.at<qm_core::rec::Uuid>("clipId")};
  // Both results are declared outside the locked block so they can be answered after the lock is
  // released. A default `saved` means success, so `style` has to be tested first: when it fails,
  // nothing was saved.
  std::expected<styles::SavedStyle, std::string> style = std::unexpected(std::string());
  std::expected<void, std::string> saved;
  {
    // The clip's look is read and saved while the project can't change under it.
    auto doc = c.app.state().lock_document();
    style = styles::style_from_clip(doc->project(), clip, name);
    if (style) saved = styles::save_style(*style);
  }
  if (!style) return reject_text(style.error());
  if (!saved) return reject_text(saved.error());
  return Answer(styles::style_json(*style));
}

Result caption_style_rename(Context& c) {
  auto renamed = styles::rename_style(c.args.at<std::string>("from"), c.args.at<std::string>("to"));
  if (!renamed) return reject_text(renamed.error());
  return Answer(nullptr);
}

Result caption_style_delete(Context& c) {
  return Answer(json(styles::delete_style(c.args.at<std::string>("name"))));
}

}  // namespace qm_desktop::commands
