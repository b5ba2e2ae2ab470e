// The flex solver of catalogue cards: one block (`FlexRoot`) of rows and columns measured,
// shrunk until it fits its room, anchored and placed, giving a box in canvas px for every slot
// and a fitted size for every text slot. It reads and writes no clip: `apply_clip_layouts`
// gathers the facts per slot and writes the answers back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qm/core/flex/frame_map.hpp"
#include "qm/core/model/clip/group.hpp"
#include "qm/core/model/flex/flex.hpp"

namespace qm_core::flex {

using model::clip::LayoutAlign;
using model::flex::FlexKid;
using model::flex::FlexNode;
using model::flex::FlexRoot;
using model::flex::LevelRoom;

// Widths at or past this are unbounded; rows measure their kids against `row_probe_width`.
inline constexpr float unbounded_width = 1'000'000.0f;
inline constexpr float row_probe_width = 8.507059e37f;

struct SlotSizing {
  model::clip::LayerSizing sizing;
  float last_w = 0;  // the slot's box as last laid out, px
  float last_h = 0;
};

// The words of one text slot as shown, and their type.
struct SlotText {
  std::string words;
  std::optional<std::string> font;
  float tracking = 0;
  std::uint16_t weight = 400;
  bool italic = false;
  float size = 0;  // px, before any shrinking
  float line_height = 1.2f;
};

struct TextFit {
  float size = 0;
  std::uint16_t lines = 1;
  bool shrunk = false;
  bool truncated = false;
  bool operator==(const TextFit&) const = default;
};

struct SolveContext {
  bool report_room = false;
  const FlexNode* room_node = nullptr;
  std::unordered_set<std::uint32_t> present;
  std::unordered_map<std::uint32_t, SlotSizing> sizing;
  std::unordered_map<std::uint32_t, SlotText> texts;
  std::unordered_map<std::uint32_t, std::array<float, 2>> current_sizes;
  bool keep_sizes = false;
  float text_scale = 1;
  float node_scale = 1;
  // Calls of the text measurer and whole-tree measurements, for callers that watch the cost.
  std::uint32_t text_measures = 0;
  std::uint32_t tree_measures = 0;
};

struct RootSolution {
  FrameMap rects;
  std::unordered_map<std::uint32_t, TextFit> texts;
  std::optional<LevelRoom> room;
};

struct MeasuredBox {
  enum class Kind : std::uint8_t { fixed, text, box };
  Kind kind = Kind::box;
  float w = 0;
  float h = 0;
  std::uint32_t slot = 0;  // leaves
  TextFit fit;             // text leaves
  std::vector<MeasuredBox> items;
  std::optional<std::uint32_t> frame;  // only when its slot is present
  std::array<float, 4> pad{};          // top, right, bottom, left; scaled
  float gap = 0;                       // scaled
  bool row = false;
  bool between = false;
  bool report_room = false;
  LayoutAlign cross = LayoutAlign::start;
  LayoutAlign justify = LayoutAlign::start;
};

// The tree's box against available width `available`; none when the node comes out empty.
std::optional<MeasuredBox> measure_node(const FlexNode& node, SolveContext& ctx, float available);
std::optional<MeasuredBox> measure_kid(const FlexKid& kid, SolveContext& ctx, float available);
// A kid's box with the kid it was measured from.
using SolvedKid = std::pair<const FlexKid*, MeasuredBox>;
// Each kid measured against `available`, in kid order; a kid that comes out empty is left out.
std::vector<SolvedKid> solved_kids(std::span<const FlexKid> kids, SolveContext& ctx,
                                   float available);
// Each kid at its natural size: measured with unbounded room (`row_probe_width`).
std::vector<SolvedKid> kid_measures(std::span<const FlexKid> kids, SolveContext& ctx);
// The values of (key, value) pairs, in pair order.
template <class K, class V>
std::vector<V> pair_values(std::vector<std::pair<K, V>> pairs) {
  std::vector<V> out;
  out.reserve(pairs.size());
  for (auto& kv : pairs) out.push_back(std::move(kv.second));
  return out;
}

// Puts the rectangles (and text results) of `box` laid at (x, y, w, h) into `out`.
void place(const MeasuredBox& box, RootSolution& out, std::array<float, 4> rect);
// Solves one block into `out` on a canvas of W × H px.
void solve_root(const FlexRoot& root, SolveContext& ctx, RootSolution& out, float canvas_w,
                float canvas_h);
// Each block solved in order into a solution of its own, all with the same context.
std::vector<RootSolution> solve_flex_roots(std::span<const FlexRoot> roots, SolveContext& ctx,
                                           float canvas_w, float canvas_h);

// ---- text leaves ----

struct FittedText {
  float w = 0;
  float h = 0;
  TextFit fit;
};

std::optional<MeasuredBox> measure_text_kid(const model::flex::kid::Text& kid, SolveContext& ctx,
                                            float available);
FittedText fit_text(const SlotText& text, float max_width, std::uint16_t lines,
                    model::clip::LongWords long_words, SolveContext& ctx);

// What `fit_text` hands the balancing step besides the lines and width it measured.
struct BalanceInputs {
  float widest = 0;      // widest word at the base scale
  float base_scale = 1;  // text scale × node scale
  const SlotText* text = nullptr;
  float max_width = 0;
};
FittedText balance_text(std::uint32_t lines, std::uint32_t allowed, float scale, float width,
                        const BalanceInputs& in, SolveContext& ctx);

// The slot's min and max bounds, when it has sizing; the minimum wins when they cross.
std::array<float, 2> clamp_to_slot(const SolveContext& ctx, std::uint32_t slot, float w, float h);

}  // namespace qm_core::flex
