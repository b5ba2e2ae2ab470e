// Drawing the pass card: its formats and texts, the icon file the engine draws on it, and the
// picture and the 6-second looping video made with the engine.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/engine/export/frame_loop.hpp"
#include "tools/pass_card/pass_state.hpp"

namespace qm_mcp::kiv_pass {

enum class PassFormat : std::uint8_t { square, wide, story };

std::optional<PassFormat> format_named(std::string_view name);  // exactly
std::string_view format_name(PassFormat format);
std::pair<std::uint32_t, std::uint32_t> format_size(PassFormat format);  // width, height

// The words on the card.
struct PassText {
  std::uint32_t edition = 0;  // at most 99999
  std::string kiv;
  std::string date;  // "DD · MM · YY"
  std::optional<std::string> name;
  bool operator==(const PassText&) const = default;
};

// The UTC calendar date of a Unix time as day, month and the year's last two digits.
std::string date_text(std::int64_t unix_seconds);
PassText card_text(const PassState& state);

// The mark the program carries, as PNG bytes.
const std::string& carried_icon();
// "kiv-pass/icon.png" in the cache folder, written when its length isn't the carried mark's.
std::expected<std::filesystem::path, std::string> icon_path(const std::filesystem::path& cache_folder);

// The refusal of a request the card can't be drawn for: a missing icon, or a size outside
// 1 to 7680 pixels a side.
std::optional<std::string> check_still_request(const std::filesystem::path& icon, std::uint32_t width,
                                               std::uint32_t height);
// The card at the format's size, at the moment of the loop its phase names.
std::expected<std::vector<std::uint8_t>, std::string> card_still_png(PassFormat format, const PassLook& look,
                                                                     const PassText& text,
                                                                     const std::filesystem::path& icon);
// The card's 6-second loop written to `output`.
// `control` reports the frames written and stops the render between frames (no file then).
std::expected<void, std::string> render_card_video(PassFormat format, const PassLook& look,
                                                   const PassText& text, const std::filesystem::path& icon,
                                                   const std::filesystem::path& output,
                                                   const qm_engine::export_::ExportControl& control = {});

}  // namespace qm_mcp::kiv_pass
