// Reading files of the Figma design service through its REST API (version 1): file links, API
// requests sent through the `curl` program with the person's personal access token, the
// service's refusals as texts that say what to do, and frames rendered as PNG pictures and
// downloaded under the videos folder. Every operation runs its child processes to the end on
// the caller's thread and answers a value or a message text.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_mcp::figma {

// The parts of a file link: the file key (at least 10 ASCII letters and digits) and the node id
// in the API's form ("12:345"), none when the link names no node.
struct DesignLink {
  std::string file_key;
  std::optional<std::string> node_id;
  bool operator==(const DesignLink&) const = default;
};

// The API's address before "/v1/": $QM_FIGMA_API_URL when set and not blank (a local stand-in
// for tests), else the service's own.
std::string design_api_base();

// The person's personal access token: $FIGMA_TOKEN, else the one saved in Settings (trimmed).
std::optional<std::string> design_token();

std::optional<DesignLink> parse_design_link(std::string_view link);

// One GET of the API path (everything after "/v1/", query included, appended as it is): the
// answer's JSON value, or a message text. The token travels on curl's standard input, never on
// its command line, and never appears in a message.
std::expected<nlohmann::json, std::string> design_api_get(std::string_view path);

// The message for a refusal of the service (`text` as the service wrote it).
std::string design_api_error(std::uint64_t status, std::string_view text);

// "12:345" at scale 2 → "12-345@2x.png"; the scale in its shortest form (1.5 stays 1.5).
std::string picture_file_name(std::string_view node_id, double scale);
// "Downloads/figma/<file key>" under the videos folder.
std::filesystem::path picture_folder(std::string_view file_key);

// The nodes rendered as PNG pictures at `scale` (kept to 1..4), asked for 50 at a time and
// downloaded one after another: node id → local path. A node whose picture didn't come is left
// out; a failed request ends the whole call with its message.
std::expected<std::map<std::string, std::string>, std::string> download_frame_pictures(
    std::string_view file_key, const std::vector<std::string>& node_ids, double scale);

// The text with every occurrence of the secret replaced, so a token never leaves in a message.
std::string without_secret(std::string text, std::string_view secret);

}  // namespace qm_mcp::figma
