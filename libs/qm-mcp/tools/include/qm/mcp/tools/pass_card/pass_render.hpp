// Drawing the pass card: its formats and texts, the icon file the engine draws on it, and the
// pictures and the 6-second looping videos made with the engine.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/engine/export/frame_loop.hpp"
#include "qm/mcp/tools/pass_card/pass_state.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::kiv_pass {

// The single-picture shapes (square, wide, story, mini) are drawn whole; the two-layer ones
// (stage, panel, paywall, cover) as a backdrop and, apart, the card the page lays on it.
enum class PassFormat : std::uint8_t { square, wide, story, stage, panel, paywall, cover, mini };

std::optional<PassFormat> format_named(std::string_view name);  // exactly
std::string_view format_name(PassFormat format);
std::pair<std::uint32_t, std::uint32_t> format_size(PassFormat format);  // width, height
bool is_two_layer(PassFormat format);

// The words on the card, drawn as given (the name is tidied first).
struct PassText {
  std::string brand;
  std::string kiv;
  std::string member;
  std::optional<std::string> name;
  std::string edition_label;
  std::string edition;
  std::string date;  // "DD · MM · YY"
  std::string admit;
  std::string made_with;
  std::string headline;
  std::array<std::string, 3> tags;
  std::string url;
  bool operator==(const PassText&) const = default;
};

// The UTC calendar date of a Unix time as day, month and the year's last two digits.
std::string date_text(std::int64_t unix_seconds);
// The words the tool server prints for a stored pass.
PassText card_text(const PassState& state);
// A name for the card's bottom line: control characters as spaces, white space runs as one,
// at most 28 characters (27 and "…" when longer); none when nothing is left.
std::optional<std::string> clean_name(std::string_view name);
// At most n characters: the first n - 1 and "…" when longer.
std::string shorten_chars(std::string_view text, std::size_t n);
// The width of a pill holding each text: the text measured in Inter 500 at `size` (line height
// 1.2, no tracking, no width limit), plus the padding on both sides.
std::vector<float> pill_widths(std::span<const std::string> texts, float size, float padding);

// The mark the program carries, as PNG bytes.
const std::string& carried_icon();
// "kiv-pass/icon.png" in the cache folder, written when its length isn't the carried mark's.
std::expected<std::filesystem::path, std::string> icon_path(
    const std::filesystem::path& cache_folder);

// The refusal of a request the card can't be drawn for: a missing icon, or a size outside
// 1 to 7680 pixels a side.
std::optional<std::string> check_still_request(const std::filesystem::path& icon,
                                               std::uint32_t width, std::uint32_t height);
using Project = qm_core::model::project::Project;

// The projects the pictures and videos are drawn from, six seconds each.
// The format's whole composition: backdrop, extras (square, wide, story) and the card; the
// badge alone for mini.
std::expected<Project, std::string> format_project(PassFormat format, const PassLook& look,
                                                   const PassText& text,
                                                   const std::filesystem::path& icon);
// The card alone on a see-through 1040 × 478 canvas.
std::expected<Project, std::string> card_still_project(const PassLook& look, const PassText& text,
                                                       const std::filesystem::path& icon);
// The looping video: the format's extras and the card picture floating and tilting on the
// backdrop (the badge alone for mini).
std::expected<Project, std::string> card_project(PassFormat format, const PassLook& look,
                                                 const PassText& text,
                                                 const std::filesystem::path& icon,
                                                 const std::filesystem::path& card_picture);
// The empty canvas of a format: background and animated backdrop only.
Project base_project(PassFormat format, const PassLook& look);

// The format's composition at its size, at the moment of the loop the look's phase names.
std::expected<std::vector<std::uint8_t>, std::string> format_png(PassFormat format,
                                                                 const PassLook& look,
                                                                 const PassText& text,
                                                                 const std::filesystem::path& icon);
// The card alone, 1040 × 478, see-through around it.
std::expected<std::vector<std::uint8_t>, std::string> card_png(const PassLook& look,
                                                               const PassText& text,
                                                               const std::filesystem::path& icon);
// The format's empty canvas (no card, no check of the icon).
std::expected<std::vector<std::uint8_t>, std::string> backdrop_png(PassFormat format,
                                                                   const PassLook& look);

// The card's 6-second loop written to `output`, drawn from the card picture, which is written
// beside it as "<output stem>.card.png" and removed afterwards unless `keep_card_picture`.
// `control` reports the frames written and stops the render between frames (no file then).
std::expected<void, std::string> render_card_video(
    PassFormat format, const PassLook& look, const PassText& text,
    const std::filesystem::path& icon, const std::filesystem::path& output,
    const qm_engine::export_::ExportControl& control = {}, bool keep_card_picture = false);
// The format's animated backdrop alone, six seconds, written to `output`.
std::expected<void, std::string> render_backdrop_video(
    PassFormat format, const PassLook& look, const std::filesystem::path& output,
    const qm_engine::export_::ExportControl& control = {});

}  // namespace qm_mcp::kiv_pass
