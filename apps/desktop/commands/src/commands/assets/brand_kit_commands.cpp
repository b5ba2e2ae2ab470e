/*
 * Answers the page's calls for brand kits and for a character's moving tile. The kit bodies work
 * out the library folder from the settings on each call, hand the work to the assets functions and
 * turn a failure into a reject. Saving, deleting and importing also send an event, but only once
 * the change has succeeded. Character frames take another path: render_frames gets a callback that
 * passes the drawing to the window thread and blocks its own caller until the result arrives or
 * the wait runs out.
 */
#include "commands/assets/brand_kit_commands.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "assets/brand_kits.hpp"
#include "commands/assets/character_tiles.hpp"
#include "commands/projects/project_commands.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/web/page_capture.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/projects/listing.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path library_of(const settings::Settings& settings) {
  return assets::asset_library_folder(settings.get("library.folder"));
}

// The event carries no data, so a listener learns only that something changed and has to ask for
// the kits again.
void brands_changed(shell::Shell& shell) { shell.emit("brands:changed", nullptr); }

// A character's page captured on the window thread; the wait ends after a minute.
character_tiles::Capture window_capture(shell::Shell& shell) {
  return [&shell](const character_tiles::CaptureRequest& r) -> std::expected<void, std::string> {
    struct Outcome {
      std::mutex lock;
      std::condition_variable arrived;
      std::optional<std::expected<void, std::string>> result;
      std::function<void(std::string)> stop;
    };
    // Shared, because the render's callback can still fire after the waiting call has timed out
    // and returned; each lambda holds its own reference.
    auto outcome = std::make_shared<Outcome>();
    shell.run_on_main([outcome, r] {
      qm_web::PageRender request;
      request.html = r.page;
      request.folder = r.folder;
      request.width = r.width;
      request.height = r.height;
      request.fps = r.fps;
      request.frames = r.frames;
      // The lock isn't held during this call, so a callback that fires before render_page returns
      // can still take it.
      auto stop = qm_web::render_page(std::move(request), nullptr,
                                      [outcome](std::expected<void, std::string> done) {
                                        std::scoped_lock guard(outcome->lock);
                                        // The first result wins; a second call, such as one caused
                                        // by stopping the page, changes nothing.
                                        if (!outcome->result) outcome->result = std::move(done);
                                        outcome->arrived.notify_all();
                                      });
      std::scoped_lock guard(outcome->lock);
      outcome->stop = std::move(stop);
    });
    // The predicate is tested before sleeping, so a result that came in before this point isn't
    // missed.
    std::unique_lock wait(outcome->lock);
    if (outcome->arrived.wait_for(wait, std::chrono::seconds(60),
                                  [&] { return outcome->result.has_value(); }))
      return *outcome->result;
    // The page stops on the window thread; its late outcome goes nowhere.
    if (auto halt = outcome->stop) shell.run_on_main([halt] { halt("rendering took too long"); });
    return std::unexpected(std::string("rendering took too long"));
  };
}

}  // namespace

Result brand_kits(AssetLibraryContext& c) {
  const fs::path library = library_of(c.settings);
  c.assets.allow_folder(library / "Brands");
  // Holds one name for each project that opens and has a brand, so a brand used by three projects
  // is in it three times. A project that can't be opened is skipped and doesn't fail the listing.
  std::vector<std::string> project_brands;
  for (const auto& entry : qm_library::projects::library_folder_listing(c.state.library_folder())) {
    auto project = qm_library::package::open_project_package_simple(entry.path);
    if (project && project->presentation.brand)
      project_brands.push_back(project->presentation.brand->name);
  }
  json out = json::array();
  for (const auto& kit : assets::list_brand_kits(library, project_brands))
    out.push_back(assets::to_json(kit));
  return out;
}

Result brand_kit_save(AssetLibraryContext& c) {
  auto brand =
      qm_core::rec::from_tree<assets::Brand>(c.args.at<qm_core::rec::JsonValue>("brand").get());
  if (!brand) return reject(base::app_error_internal(brand.error().message));
  // "previous" is optional and reaches the store as an empty optional when the page leaves it out.
  auto saved = assets::save_brand_kit(library_of(c.settings), std::move(*brand),
                                      c.args.optional<std::string>("previous"));
  if (!saved) return reject(saved.error());
  brands_changed(c.shell);
  return assets::to_json(*saved);
}

Result brand_kit_delete(AssetLibraryContext& c) {
  // This only finds and checks the folder; the removal is the move to the trash below, and the
  // event waits until that has worked.
  auto folder = assets::brand_kit_to_delete(library_of(c.settings), c.args.at<std::string>("name"));
  if (!folder) return reject(folder.error());
  if (auto moved = move_to_trash(*folder); !moved) return reject(moved.error());
  brands_changed(c.shell);
  return Answer(nullptr);
}

Result brand_kit_add_character(AssetLibraryContext& c) {
  auto character = assets::add_kit_character(library_of(c.settings), c.args.at<std::string>("kit"),
                                             c.args.at<std::string>("path"));
  if (!character) return reject(character.error());
  return Answer::json_text(qm_core::rec::to_text(*character));
}

Result character_frames(AssetLibraryContext& c) {
  // A first call can block for the whole render, and also for another character's render ahead of
  // it; a cached character returns without drawing.
  auto frames = character_tiles::render_frames(
      c.args.at<std::string>("path"), qm_core::folders::cache_dir(), window_capture(c.shell));
  if (!frames) return reject(base::app_error_internal(frames.error()));
  return Answer(json(*frames));
}

Result brand_kit_add_lut(AssetLibraryContext& c) {
  auto lut = assets::add_kit_lut(library_of(c.settings), c.args.at<std::string>("kit"),
                                 c.args.at<std::string>("path"));
  if (!lut) return reject(lut.error());
  return Answer::json_text(qm_core::rec::to_text(*lut));
}

Result brand_kit_export(AssetLibraryContext& c) {
  const fs::path library = library_of(c.settings);
  // The kit is named by the page, but export_brand_kit takes its folder, so the name is resolved
  // within the library first.
  auto done =
      assets::export_brand_kit(assets::brand_kit_dir(library, c.args.at<std::string>("name")),
                               c.args.at<std::string>("dest"));
  if (!done) return reject(done.error());
  return Answer(nullptr);
}

Result brand_kit_import(AssetLibraryContext& c) {
  auto kit = assets::import_brand_kit(library_of(c.settings), c.args.at<std::string>("path"));
  if (!kit) return reject(kit.error());
  brands_changed(c.shell);
  return assets::to_json(*kit);
}

}  // namespace qm_desktop::commands
