// The item looks of the list recipes: each maps the recipe's item texts, in order, to one
// layout node per item (pills, bands, numbered, countdown and timeline rows, staggered cards,
// check rows). Pure: they read only what they are given.
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/node.hpp"
#include "commands/recipe/node_makers.hpp"

namespace qm_core::commands::recipe {

// A box of these kids: no fill, sizes or padding, start-aligned column, no width animation.
RecipeStack recipe_box(std::vector<RecipeNode> kids, bool row);

std::vector<RecipeNode> dot_pill_items(std::span<const std::string> items, std::string_view accent,
                                       float step);
std::vector<RecipeNode> band_lines(std::span<const std::string> items, std::string_view accent,
                                   float band_w);
std::vector<RecipeNode> option_pills(std::span<const std::string> items, std::string_view accent);
std::vector<RecipeNode> numbered_rows(std::span<const std::string> items, std::string_view accent,
                                      float step);
std::vector<RecipeNode> countdown_rows(std::span<const std::string> items, std::string_view accent,
                                       float step);
std::vector<RecipeNode> timeline_rows(std::span<const std::string> items, std::string_view accent,
                                      float step);
std::vector<RecipeNode> staggered_cards(std::span<const std::string> items,
                                        const std::array<std::string, 3>& icon_paths,
                                        std::string_view accent, float step);
// Bold white words with a drop shadow.
std::vector<RecipeNode> shadowed_white_texts(std::span<const std::string> texts);

// A headline's word sizes: the highlighted word 1.5 × base, the others 0.6 or 0.95 × base by
// turns, none wider than `width` at 0.66 of the size a character.
std::vector<float> word_sizes(std::span<const std::string> words, std::size_t first,
                              std::size_t highlighted, float base, float width);

std::vector<RecipeNode> check_rows(std::span<const std::string> items, std::string_view accent,
                                   float step);

// The item split at its first ":", both halves trimmed; without one the whole item is the
// first half (or the second, when `whole_is_second`).
std::pair<std::string, std::string> split_item(std::string_view item, bool whole_is_second);

}  // namespace qm_core::commands::recipe

namespace qm_core::commands::recipe {

// The item looks of the card and end-card recipes.
std::vector<RecipeNode> initial_avatars(std::span<const std::string> letters, float size,
                                        float diameter, const std::array<std::string, 4>& palette,
                                        float a, float b);
std::vector<RecipeNode> picture_avatars(std::span<const std::string> media, float diameter, float a,
                                        float b);
std::vector<RecipeNode> tick_rows(std::span<const std::string> features, bool large);
std::vector<RecipeNode> platform_chips(std::span<const std::string> platforms, bool compact,
                                       bool bright);
std::vector<RecipeNode> checkbox_rows(std::span<const std::string> texts,
                                      std::string_view check_color, std::string_view text_color);
std::vector<RecipeNode> progress_bars(std::size_t n, float width, std::string_view color);

// App store badges, light or dark, large or small; each entry is (top line, store, logo).
using StoreEntry = StoreBadgeSpec;
std::vector<RecipeNode> store_badges_light(std::span<const StoreEntry> stores, bool large);
std::vector<RecipeNode> store_badges_dark(std::span<const StoreEntry> stores, bool large);
// Dark badges at the small size, and smaller still for a phone mock's screen.
std::vector<RecipeNode> store_badges_dark_small(std::span<const StoreEntry> stores);
std::vector<RecipeNode> store_badges_mini(std::span<const StoreEntry> stores);

// The explainer's step rows: each step's icon badge (in `badge_color`, × k) beside its words
// (in `text_color`), in a rounded row tinted with the text colour, 0.1 s apart from 0.2 s; each
// row tagged with its step number from 1.
std::vector<RecipeNode> explainer_steps(std::span<const std::string> steps,
                                        std::span<const std::string> icons, float k,
                                        std::string_view text_color, bool narrow,
                                        std::string_view badge_color);

// The icon a platform name calls for: a monitor, a globe, a tablet or a phone.
std::string_view platform_icon(std::string_view name);

// Up to n comma-separated numbers: none for a piece that is missing, doesn't read or is
// negative.
std::vector<std::optional<float>> parse_value_list(std::string_view text, std::size_t n);

// n comma-separated points, a missing or unreadable one 0 at first and `fallback` later;
// `max` rises to every value.
std::vector<float> parse_chart_points(std::string_view text, std::size_t n, float fallback,
                                      float& max);

}  // namespace qm_core::commands::recipe
