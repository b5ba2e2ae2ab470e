// The person's asset library for agents: its files listed with kind, folder, brand kit,
// category and tags (filtered), and files labelled and moved so the next video finds them.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/library/assets/listing.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::library {

// library_assets, then library_organize.
nlohmann::json definitions();
// The answer of one of the module's tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// The folder that holds the brand kits folder (the kits folder itself when it has no parent).
std::filesystem::path library_folder(const ToolHost& host);

// The listing's filters, each lower-cased; none: not filtered by it.
struct AssetFilters {
  std::optional<std::string> brand;  // "none": outside every kit
  std::optional<std::string> category;
  std::optional<std::string> tag;
  std::optional<std::string> kind;
  std::optional<std::string> folder;  // the folder and the ones inside it
  std::optional<std::string> query;   // in the file name, the folder or a tag
};
// The rows of the assets that pass every filter, in order.
std::vector<nlohmann::json> asset_rows(std::span<const qm_library::assets::LibraryAsset> assets,
                                       const AssetFilters& filters);

// The "paths" array's texts found in the library (see safe_path::locate); the walk stops at
// the first text that names no file.
std::vector<std::filesystem::path> located_paths(const nlohmann::json& paths,
                                                 std::span<const std::filesystem::path> folders);

Answer library_assets(ToolHost& host, const nlohmann::json& args);
Answer library_organize(ToolHost& host, const nlohmann::json& args);

}  // namespace qm_mcp::library
