/*
 * Finds a colour that reads for words the layout check calls too faint, and applies it.
 * lift_faint_words copies the project, renders it without the faint clip at up to three moments,
 * and hands readable_colour a function giving a colour's worst contrast over those frames. The
 * choice falls on a brand colour when there is a brand, and otherwise on a lighter or darker mix
 * of the words' own colour. The edits are collected first and applied together at the end, in a
 * second access to the document.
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
#include "tools/design_review/rule_context.hpp"

namespace qm_mcp::design_fix {

using nlohmann::json;
using qm_core::model::clip::TextContent;

namespace {

// 4.5:1, the small-text need, with room for moments of the span the check didn't draw.
constexpr double wanted_ratio = 4.8;
// Tried in this order, so the smallest sufficient change wins; 1.0 is plain white or black.
constexpr std::array<double, 5> steps{0.2, 0.4, 0.6, 0.8, 1.0};

// Answers -1 for anything but a hex digit, so callers must test for it before doing arithmetic.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The frame without the clip at a moment, with where its words are then.
struct Under {
  // Frame and word position are kept as a pair, since both can differ from one moment to the next.
  layout_check::Frame frame;
  std::array<float, 4> ink;
};

}  // namespace

std::optional<std::string> mixed_colour(std::string_view colour, bool to_white, double amount) {
  // The length test comes first, so front() is never called on an empty view.
  if (colour.size() != 7 && colour.size() != 9) return std::nullopt;
  if (colour.front() != '#') return std::nullopt;
  for (char c : colour.substr(1))
    if (hex_digit(c) < 0) return std::nullopt;
  std::string out = "#";
  for (std::size_t i = 1; i < 7; i += 2) {
    // "#808080" moved 0.2 toward white: 128 + 127 * 0.2 = 153.4, rounded to 153, gives "#999999".
    const double v = hex_digit(colour[i]) * 16 + hex_digit(colour[i + 1]);
    const double goal = to_white ? 255.0 : 0.0;
    out += fmt::format(
        "{:02X}", static_cast<int>(std::lround(v + (goal - v) * std::clamp(amount, 0.0, 1.0))));
  }
  // For a seven-character colour this adds nothing: a substr that starts at the very end is empty,
  // not an error.
  out += colour.substr(7);
  return out;
}

std::vector<std::string> brand_colours(const qm_core::model::project::Project& project) {
  std::vector<std::string> out;
  const auto& brand = project.presentation.brand;
  if (!brand) return out;
  // The order is a ranking, as readable_colour takes the first colour that reads well enough; the
  // text colour therefore comes first.
  for (const std::string* c : {&brand->text, &brand->background, &brand->primary,
                               brand->secondary ? &*brand->secondary : nullptr, &brand->accent}) {
    if (!c) continue;
    const std::string hex = "#" + design_review::rules::normalised_colour(*c);
    // Mixing by 0 serves as a test that the colour parses. Colours with their own alpha are left
    // out, because readable_colour appends the alpha of the words.
    if (mixed_colour(hex, true, 0) && hex.size() == 7 &&
        std::find(out.begin(), out.end(), hex) == out.end())
      out.push_back(hex);
  }
  for (const char* c : {"#FFFFFF", "#000000"})
    if (std::find(out.begin(), out.end(), c) == out.end()) out.emplace_back(c);
  return out;
}

std::optional<std::string> readable_colour(
    const qm_core::model::project::Project& project, std::string_view colour,
    const std::function<double(std::string_view)>& contrast) {
  // Also guards the substr below, which would throw on a colour shorter than seven characters.
  if (!mixed_colour(colour, true, 0)) return std::nullopt;
  const std::string alpha(colour.substr(7));
  const std::vector<std::string> ours = brand_colours(project);
  // With contrasts 3.1, 4.9 and 12 the second colour is taken, not the strongest. With 3.1, 4.2
  // and 2 none reaches the goal and the 4.2 one is returned; a tie keeps the earlier colour.
  if (!ours.empty()) {
    std::optional<std::string> best;
    double most = -1;
    for (const std::string& c : ours) {
      const double ratio = contrast(c + alpha);
      if (ratio >= wanted_ratio) return c + alpha;
      if (ratio > most) {
        most = ratio;
        best = c + alpha;
      }
    }
    return best;
  }
  // The direction is settled once, by the end that contrasts more; equal contrast goes to white.
  const bool to_white = contrast("#FFFFFF") >= contrast("#000000");
  for (const double amount : steps) {
    const auto candidate = mixed_colour(colour, to_white, amount);
    // The last step is returned whatever its contrast. The candidate always holds a value, since
    // the colour was found to parse above.
    if (contrast(*candidate) >= wanted_ratio || amount >= 1.0) return candidate;
  }
  return std::nullopt;
}

std::expected<std::size_t, std::string> lift_faint_words(ToolHost& host,
                                                         const std::set<std::string>& clip_ids) {
  std::optional<qm_core::model::project::Project> copy;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    // Working on a copy lets the checking and rendering below run outside the project access.
    copy = d.project();
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // No step ran, so there is nothing to lift; this counts as zero changes, not as an error.
  if (!copy) return 0;
  const auto& project = *copy;
  const auto [cw, ch] = project.canvas_size();
  std::vector<qm_core::commands::CommandCall> edits;
  for (const auto& found :
       layout_check::check_layout(project, std::nullopt, layout_check::host_frames(host))) {
    if (found.kind != "contrast" || !clip_ids.contains(found.clip_id.to_string())) continue;
    const auto* clip = find_clip(project, found.clip_id.to_string());
    const TextContent* text =
        clip && clip->content ? std::get_if<TextContent>(&*clip->content) : nullptr;
    if (!text) continue;
    // The clip is taken out before rendering, or the words' own pixels would count as their
    // background.
    qm_core::model::project::Project without = project;
    std::erase_if(without.timeline.clips, [&](const auto& o) { return o.id == clip->id; });
    std::vector<Under> under;
    std::vector<qm_core::Time> moments{
        found.from, qm_core::Time{found.from.us + (found.to.us - found.from.us) / 2}, found.to};
    // A finding of no length gives the same moment three times; one is kept. The moments are in
    // order, so equal ones are neighbours.
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    for (const qm_core::Time at : moments) {
      const auto ink = layout_check::text_ink_rect(project, *clip, at);
      auto frame = host.render_project_rgba(without, at, 640);
      if (ink && frame) under.push_back({std::move(*frame), *ink});
    }
    if (under.empty()) continue;  // over one known colour: not drawn here
    const auto worst = [&](std::string_view colour) {
      // A colour is judged by its weakest moment: contrasts 7.0, 5.2 and 3.9 count as 3.9, short
      // of the goal. A moment that can't be measured counts as 0.
      double least = 1e9;
      for (const Under& u : under)
        least = std::min(
            least, layout_check::rendered_contrast(colour, u.frame, u.ink, cw, ch).value_or(0.0));
      return least;
    };
    if (const auto colour = readable_colour(project, text->color, worst))
      if (auto edit = style_modify({clip->id.to_string()}, "color", *colour))
        edits.push_back(std::move(*edit));
  }
  if (edits.empty()) return 0;
  std::size_t applied = 0;
  auto done = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    // Edits are applied one by one, so a failing edit is left out of the count and the rest still
    // go in.
    for (const auto& edit : edits)
      if (d.apply_single(edit)) ++applied;
    return json(nullptr);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  // Told only after the project access has ended.
  host.project_changed();
  return applied;
}

}  // namespace qm_mcp::design_fix
