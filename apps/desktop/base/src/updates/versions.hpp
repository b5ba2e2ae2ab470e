// The record of the program's versions that ran on this computer ("versions.json" in the data
// folder): what going back returns to, what automatic updates skip, and the signed package of
// each version where it is known.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace qm_desktop::updates {

struct Signed {
  std::string url;
  std::string signature;
  bool operator==(const Signed&) const = default;
};

struct Kept {
  std::string version;
  std::uint32_t schema = 0;
  std::string channel;
  std::uint64_t left_ms = 0;
  std::optional<Signed> signed_package;
  bool knows_go_back = false;
  bool operator==(const Kept&) const = default;

  static Kept for_running(std::string version, std::string channel, std::uint32_t schema,
                          std::optional<Signed> signed_package) {
    return Kept{std::move(version), schema, std::move(channel), 0, std::move(signed_package), true};
  }
};

struct Versions {
  std::optional<Kept> current;
  std::optional<Kept> previous;
  std::optional<std::string> skipped;
  bool paused_auto_update = false;
  std::optional<std::pair<std::string, Signed>> downloaded;
  bool operator==(const Versions&) const = default;
};

// JSON text read with a duplicate member anywhere refused (nlohmann keeps the last one).
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

// The project format this build writes and reads.
inline constexpr std::uint32_t k_schema = 1;

// The file's text: members in their fixed order, two-space indented, no final newline.
std::string versions_text(const Versions& versions);
// None when the text isn't JSON, holds a duplicate member or a member of the wrong type.
std::optional<Versions> read_versions_text(std::string_view text);

std::filesystem::path versions_file(const std::filesystem::path& data_folder);
// Missing or unreadable: an empty record.
Versions load_versions(const std::filesystem::path& data_folder);
// Through a temporary file beside it, renamed into place.
std::expected<void, std::string> write_versions(const std::filesystem::path& data_folder,
                                                const Versions& versions);

struct Merged {
  Versions versions;
  bool resume_auto_update = false;  // switch "about.autoUpdate" back on
};
// The start-up merge of the stored record with the running version.
Merged merge_running(Versions stored, const std::string& running, const std::string& channel,
                     const std::optional<std::string>& seen, std::uint64_t now_ms);

}  // namespace qm_desktop::updates
