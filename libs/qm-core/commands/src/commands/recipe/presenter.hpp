// Layers of the project's own media in a recipe: a media item made into a layer exactly as
// adding it to the timeline makes it, then put at the recipe's place and time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/subject.hpp"

namespace qm_core::commands::recipe::presenter {

// The project media item whose id (as text) or path equals `key`, as a layer over that box and
// span; none without such an item, for a sound-only item, or when the item can't be added.
std::optional<std::size_t> media_layer(RecipeBuilder& b, std::string_view key,
                                       const CanvasRect& frame, float start, float length,
                                       float radius);

// Where the footage's face is on the canvas at a timeline time, smoothed over a second: its
// centre (canvas fractions) and its height (share of the canvas height).
struct FacePoint {
  float x = 0;
  float y = 0;
  float size = 0;
};
FacePoint face_point(const RecipeSubject& target, Time at);

// An unseen small box that follows the face over the shot, for layers to be parented to.
std::size_t face_anchor(RecipeBuilder& b, const RecipeSubject& target, float length);

// The footage from the shot's start on, cut out of its background and muted.
std::size_t person_layer(RecipeBuilder& b, const RecipeSubject& target, float length);

// The footage as it is, filling its box.
std::size_t video_layer(RecipeBuilder& b, const RecipeSubject& target, float length);

// A picture for slot n: one of the footage's stills when the call names no media, else entry
// n of the call's media.
std::optional<std::size_t> still_layer(RecipeBuilder& b, const RecipeAdd& args, std::size_t n,
                                       const CanvasRect& frame, float start, float length,
                                       float radius);

// The child layer follows the parent layer.
void set_parent(RecipeBuilder& b, std::size_t child, std::size_t parent);

}  // namespace qm_core::commands::recipe::presenter
