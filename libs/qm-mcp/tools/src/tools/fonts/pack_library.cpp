/*
 * Hands the script pack functions to outside callers as records of copied strings, weights and
 * byte counts, with no pointer into the pack table. A record from project_pack_needs can be given
 * to download_pack, which finds the table row again by its id. ensure_project_packs does the
 * finding and the fetching in one call.
 */
#include "qm/mcp/tools/fonts/pack_library.hpp"

#include "qm/core/logic/writing_systems.hpp"
#include "tools/fonts/script_packs.hpp"

namespace qm_mcp::fonts {

namespace {

PackFamilyNeed need_record(const PackNeed& need) {
  return {std::string(need.pack->id), std::string(need.family()), need.serif, need.weights,
          need.estimate()};
}

}  // namespace

std::vector<PackFamilyNeed> project_pack_needs(const Project& project) {
  std::vector<PackFamilyNeed> out;
  for (const PackNeed& n : missing_packs(project)) out.push_back(need_record(n));
  return out;
}

std::expected<void, std::string> download_pack(const PackFamilyNeed& need,
                                               const PackFetchProgress& progress) {
  PackNeed n;
  // Only the id travels in the record, so an unknown one has to end here, before fetch_pack
  // dereferences the pack.
  n.pack = qm_core::logic::scripts::pack_by_id(need.id);
  if (!n.pack) return std::unexpected(need.id + " isn't a font pack");
  n.serif = need.serif;
  n.weights = need.weights;
  auto fetched =
      fetch_pack(n, progress ? progress : PackProgress([](std::uint64_t, std::uint64_t) {}));
  if (!fetched) return std::unexpected(fetched.error());
  return {};
}

std::vector<InstalledPackFamily> installed_pack_families() {
  std::vector<InstalledPackFamily> out;
  for (const InstalledPack& p : installed_packs())
    out.push_back({std::string(p.pack->id), std::string(p.pack->name), std::string(p.family()),
                   p.serif, p.weights, p.bytes});
  return out;
}

std::optional<std::vector<std::string>> ensure_project_packs(const Project& project,
                                                             const PackFetchProgress& progress) {
  auto failed = fetch_missing_packs(
      project, progress ? progress : PackProgress([](std::uint64_t, std::uint64_t) {}));
  // None covers a project with nothing to fetch, a fetch that fully succeeded and a computer
  // without a fonts folder.
  if (!failed) return std::nullopt;
  std::vector<std::string> out;
  for (const PackFailure& f : *failed) out.push_back(f.family);
  return out;
}

}  // namespace qm_mcp::fonts
