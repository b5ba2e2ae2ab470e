// The pass card as the window asks for it: its shapes and their sizes, the texts printed on it,
// where the card sits on each picture, and the card folder in the cache whose files are named
// by a hash of everything that decides their content, so a request answered once is answered
// again from its file.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/engine/export/frame_loop.hpp"
#include "records/pass_info.hpp"
#include "qm/mcp/tools/pass_card/pass_state.hpp"

namespace qm_desktop::passcard {

enum class Format : std::uint8_t { square, wide, story, stage, panel, paywall, cover, mini };

std::optional<Format> format_named(std::string_view name);
std::string_view format_name(Format f);
struct Size {
  std::uint32_t width;
  std::uint32_t height;
};
Size format_size(Format f);
bool is_two_layer(Format f);

struct Geometry {
  float center[2];
  float size[2];
  float rotation_deg;
};
Geometry card_geometry(Format f);
nlohmann::json geometry_json(const Geometry& g);

// The words printed on the card; the name cleaned before use.
struct Text {
  std::string brand, kiv, member;
  std::optional<std::string> name;
  std::string edition_label, edition, date, admit, made_with, headline;
  std::array<std::string, 3> tags;
  std::string url;
};
// From the page's object (or array of the twelve values in order); the text of what is wrong.
std::expected<Text, std::string> read_text(const nlohmann::json& value);
nlohmann::json text_json(const Text& t);
Text empty_text();

nlohmann::json look_json(const qm_mcp::kiv_pass::PassLook& look);
std::expected<std::optional<qm_mcp::kiv_pass::PassPalette>, std::string> read_palette(
    const nlohmann::json* value);

// kind-format-hash, without extension.
std::string cache_name(Format f, const qm_mcp::kiv_pass::PassLook& look, const Text& text,
                       std::string_view kind);

std::filesystem::path card_folder();
// A path the page hands back, confined to the card folder.
std::expected<std::filesystem::path, std::string> resolve_card_file(
    const std::filesystem::path& path);

// One drawing of the engine at a time, and every change of the stored pass.
std::mutex& pass_lock();

// The decorative edition number and the rest of what the page shows of the stored pass.
records::PassInfo pass_info(const qm_mcp::kiv_pass::PassState& state);

// The still of a format.
std::expected<records::PassRender, std::string> render_still(Format f,
                                                             const qm_mcp::kiv_pass::PassLook& look,
                                                             const Text& text);

// The card's video for a format, drawn through a part file and moved into place; `control`
// hears of each frame and stops the drawing, leaving no file.
std::expected<std::filesystem::path, std::string> render_video(
    Format f, const qm_mcp::kiv_pass::PassLook& look, const Text& text, std::string_view kind,
    const qm_engine::export_::ExportControl& control = {});

}  // namespace qm_desktop::passcard
