/*
 * Two command bodies that each hand the call's arguments to a library and turn its outcome into an
 * answer or a rejection; the LUT import also needs an open project that has a package path.
 */
#include "commands/brand/brand_commands.hpp"

#include <chrono>

#include "qm/core/folders.hpp"
#include "qm/ai/site_brand.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/luts/lut_store.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

Result brand_from_website(BrandContext& c) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // The time in milliseconds names the import's folder, so imports begun at different milliseconds
  // get separate ones. A clock set before 1970 counts as 0 rather than giving a negative name.
  const auto ms =
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  const auto folder = qm_core::folders::cache_dir() / "brand-import" / std::to_string(ms);
  auto brand = qm_ai::site::site_brand_import(c.args.at<std::string>("url"), folder);
  if (!brand) return reject(base::app_error_internal(brand.error()));
  return qm_ai::site::to_json(*brand);
}

Result lut_import(BrandContext& c) {
  const auto package = c.state.project_path();
  if (!package)
    return reject(base::app_error_coded("project.saveFirst", {},
                                        "Save the project first, so the LUT can go with it."));
  auto ref = qm_library::assets::import_lut(*package, c.args.at<std::string>("path"),
                                            c.args.optional<std::string>("name"));
  if (!ref) return reject(base::app_error_internal(ref.error().message()));
  return Answer::json_text(qm_core::rec::to_text(*ref));
}

}  // namespace qm_desktop::commands
