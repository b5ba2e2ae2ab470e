// Taste notes: what the person likes or dislikes across videos, kept for them or for a brand
// kit, read first in every notes_get answer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::taste {

struct TasteNote {
  std::uint32_t id = 0;
  std::string text;
  bool operator==(const TasteNote&) const = default;
};

struct TasteScope {
  std::filesystem::path file;
  std::string label;  // "you, for every video", "<brand>, for every video with this brand"
};

nlohmann::json definitions();
// The answer of taste_note_add and taste_note_remove; none for any other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);
// The taste part of notes_get; empty when there are no notes.
std::string notes_text(ToolHost& host);

std::expected<TasteScope, std::string> resolve_scope(ToolHost& host,
                                                     std::optional<std::string_view> word);
// A missing or malformed file reads as no notes.
std::vector<TasteNote> load_notes(const std::filesystem::path& file);
std::optional<std::string> save_notes(const std::filesystem::path& file,
                                      const std::vector<TasteNote>& notes);
std::optional<std::string> project_brand_name(ToolHost& host);
std::optional<std::filesystem::path> brand_taste_file(ToolHost& host, std::string_view brand);

}  // namespace qm_mcp::taste
