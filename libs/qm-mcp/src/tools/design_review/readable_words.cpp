/*
 * Recolours text clips that the layout check reports as too low in contrast. lift_faint_words
 * copies the project out of the host, checks the copy, renders the frame without each reported
 * clip, and measures mixes of the clip's colour against those pixels. The edits are gathered first
 * and applied in a second with_project step, so the check and the rendering work on the copy and
 * not on the live document.
 */
#include "tools/design_review/readable_words.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "tools/checks/layout.hpp"
#include "tools/design_review/design_fix.hpp"

namespace qm_mcp::design_fix {

using nlohmann::json;
using qm_core::model::clip::TextContent;

namespace {

// 4.5:1, the small-text need, with room for moments of the span the check didn't draw.
constexpr double wanted_ratio = 4.8;
// Tried in rising order, so the smallest change that suffices wins. The last entry has to be 1.0:
// the search accepts that step whatever ratio it reaches, and without it a hard case would get no
// edit.
constexpr std::array<double, 5> steps{0.2, 0.4, 0.6, 0.8, 1.0};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The frame without the clip at a moment, with where its words are then.
struct Under {
  layout_check::Frame frame;
  std::array<float, 4> ink;
};

}  // namespace

// Moves each channel separately and rounds to the nearest whole value. "#808080" toward white by
// 0.2 gives 128 + 127 * 0.2 = 153.4, so 153 and "#999999"; toward black it gives 102 and
// "#666666".
std::optional<std::string> mixed_colour(std::string_view colour, bool to_white, double amount) {
  // The length is tested first, so front() never meets an empty view.
  if (colour.size() != 7 && colour.size() != 9) return std::nullopt;
  if (colour.front() != '#') return std::nullopt;
  for (char c : colour.substr(1))
    if (hex_digit(c) < 0) return std::nullopt;
  std::string out = "#";
  for (std::size_t i = 1; i < 7; i += 2) {
    const double v = hex_digit(colour[i]) * 16 + hex_digit(colour[i + 1]);
    const double goal = to_white ? 255.0 : 0.0;
    out += fmt::format("{:02X}", static_cast<int>(std::lround(v + (goal - v) * std::clamp(amount, 0.0, 1.0))));
  }
  // Appends the two alpha digits of a nine-character colour; with seven characters this is an
  // empty piece.
  out += colour.substr(7);
  return out;
}

std::expected<std::size_t, std::string> lift_faint_words(ToolHost& host, const std::set<std::string>& clip_ids) {
  std::optional<qm_core::model::project::Project> copy;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    copy = d.project();
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!copy) return 0;
  const auto& project = *copy;
  const auto [cw, ch] = project.canvas_size();
  std::vector<qm_core::commands::CommandCall> edits;
  for (const auto& found : layout_check::check_layout(project, std::nullopt, layout_check::host_frames(host))) {
    if (found.kind != "contrast" || !clip_ids.contains(found.clip_id.to_string())) continue;
    const auto* clip = find_clip(project, found.clip_id.to_string());
    const TextContent* text = clip && clip->content ? std::get_if<TextContent>(&*clip->content) : nullptr;
    if (!text) continue;
    qm_core::model::project::Project without = project;
    // The clip itself has to go, or its own faint words would be measured as part of the
    // background.
    std::erase_if(without.timeline.clips, [&](const auto& o) { return o.id == clip->id; });
    std::vector<Under> under;
    std::vector<qm_core::Time> moments{found.from, qm_core::Time{found.from.us + (found.to.us - found.from.us) / 2},
                                       found.to};
    // A finding that covers a single moment gives three equal entries; they are neighbours, so
    // unique alone reduces them to one render.
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    for (const qm_core::Time at : moments) {
      // The place of the words comes from the full project, the pixels from the one without the
      // clip. A moment lacking either is left out.
      const auto ink = layout_check::text_ink_rect(project, *clip, at);
      auto frame = host.render_project_rgba(without, at, 640);
      if (ink && frame) under.push_back({std::move(*frame), *ink});
    }
    if (under.empty()) continue;  // over one known colour: not drawn here
    // The lowest ratio over the drawn moments decides; one that can't be measured counts as 0.
    const auto worst = [&](std::string_view colour) {
      double least = 1e9;
      for (const Under& u : under)
        least = std::min(least, layout_check::rendered_contrast(colour, u.frame, u.ink, cw, ch).value_or(0.0));
      return least;
    };
    // A tie goes to white.
    const bool to_white = worst("#FFFFFF") >= worst("#000000");
    for (const double amount : steps) {
      const auto candidate = mixed_colour(text->color, to_white, amount);
      // A colour that isn't in the # form can't be mixed, so the clip keeps it.
      if (!candidate) break;
      if (worst(*candidate) < wanted_ratio && amount < 1.0) continue;
      if (auto edit = style_modify({clip->id.to_string()}, "color", *candidate)) edits.push_back(std::move(*edit));
      break;
    }
  }
  if (edits.empty()) return 0;
  std::size_t applied = 0;
  auto done = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    // Each edit stands alone: one that fails is left out of the count and doesn't stop the rest.
    for (const auto& edit : edits)
      if (d.apply_single(edit)) ++applied;
    return json(nullptr);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  host.project_changed();
  return applied;
}

}  // namespace qm_mcp::design_fix
