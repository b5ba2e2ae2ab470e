/*
 * Turns a request for a recipe into a list of timeline changes, leaving the project itself
 * untouched. A run checks the request, settles its box, colours, length and video, lets the recipe
 * fill a builder with clips, merges the layout roots and then places the clips on lanes. The
 * tables at the top drive the per-recipe choices: who ignores the safe zone, who needs a video or
 * a person matte, and how long each lasts. A sheen aimed at a text clip leaves early as an edit of
 * that clip. The check for unshown inputs repeats whole runs and compares what they add.
 */
#include "commands/recipe_add_body.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "commands/body.hpp"
#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/design_board.hpp"
#include "commands/recipe/end_card.hpp"
#include "commands/recipe/merge.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/subject.hpp"
#include "logic/group_lists.hpp"
#include "qm/core/catalog/recipe_catalog.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/recovery.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::recipe {

namespace {

using model::clip::Clip;
using model::clip::TrackKind;
using model::timeline::LaneKey;
using R = Recipe;

// Recipes that keep the setting's default box instead of being inset to the safe zone. A `rect` in
// the call still applies to them. A recipe missing from this list is squeezed into the safe zone
// on a tall project that has one.
constexpr R full_canvas_recipes[] = {
    R::word_behind,    R::head_orbit,      R::reel_pile,
    R::lights_down,    R::face_lock,       R::versus,
    R::clip_compare,   R::reel_carousel,   R::phone_fan,
    R::tile_arc,       R::led_sign,        R::key_rain,
    R::tunnel_behind,  R::headline_wall,   R::reel_wall,
    R::grid_inset,     R::marker_doodles,  R::cover_star,
    R::melt_push,      R::punch_in,        R::corner_push,
    R::pause_point,    R::reel_card,       R::headline_split,
    R::task_card,      R::glass_widgets,   R::glass_graph,
    R::flip_countdown, R::switch_list,     R::message_stack,
    R::comment_bar,    R::follow_tap,      R::receipt,
    R::tier_list,      R::red_collage,     R::pastel_room,
    R::pinned_pills,   R::film_timeline,   R::split_sticker,
    R::page_match_cut, R::before_after,    R::card_stack,
    R::carousel,       R::echo_slide,      R::tilt_up,
    R::scan_reveal,    R::waterfall_wall,  R::crash_zoom,
    R::orbit,          R::dolly_push,      R::crane_rise,
    R::parallax,       R::fly_through,     R::tap,
    R::select_cursor,  R::flash_cut,       R::wipe,
    R::iris,           R::blinds,          R::doors,
    R::push_up,        R::glitch_cut,      R::whip_pan,
    R::blinds_slice,   R::letterform_zoom, R::light_leak,
    R::spotlight,      R::sheen,           R::aurora,
    R::frame_draw,     R::grain,           R::scanline,
    R::theme_sweep,    R::brand_frame,
};

// Recipes refused unless a video is found at the start time or through `target`. The clip found
// also anchors their new lanes in the stack.
constexpr R video_recipes[] = {
    R::word_behind,    R::head_orbit,     R::reel_pile,      R::lights_down,    R::face_lock,
    R::versus,         R::reel_carousel,  R::phone_fan,      R::tile_arc,       R::led_sign,
    R::key_rain,       R::tunnel_behind,  R::headline_wall,  R::reel_wall,      R::grid_inset,
    R::marker_doodles, R::cover_star,     R::melt_push,      R::punch_in,       R::corner_push,
    R::pause_point,    R::reel_card,      R::headline_split, R::task_card,      R::glass_widgets,
    R::glass_graph,    R::flip_countdown, R::switch_list,    R::message_stack,  R::comment_bar,
    R::follow_tap,     R::receipt,        R::tier_list,      R::red_collage,    R::pastel_room,
    R::pinned_pills,   R::film_timeline,  R::split_sticker,  R::page_match_cut, R::before_after,
};

// The matte check sits inside the video branch of `recipe_setting`, so a recipe listed here must
// be in `video_recipes` as well or its check never runs.
constexpr R person_recipes[] = {
    R::word_behind,    R::head_orbit,    R::reel_pile,   R::lights_down,    R::versus,
    R::reel_carousel,  R::phone_fan,     R::tile_arc,    R::led_sign,       R::key_rain,
    R::tunnel_behind,  R::headline_wall, R::reel_wall,   R::marker_doodles, R::cover_star,
    R::melt_push,      R::receipt,       R::red_collage, R::pastel_room,    R::pinned_pills,
    R::page_match_cut,
};

// These have their lanes placed in the stack as the video recipes do, but need no video and have
// no anchor, so their new lanes go at the end.
constexpr R media_slot_recipes[] = {
    R::gallery_wall, R::clip_compare, R::comment_reply, R::audio_card, R::small_element,
};

// The span only views its array, so a row must point at something that outlives it, as the
// namespace-level arrays below do.
struct LengthRow {
  float seconds;
  std::span<const R> recipes;
};

constexpr R four_seconds[] = {
    R::head_orbit,   R::reel_pile,     R::versus,        R::product_title,   R::presenter_card,
    R::moment_title, R::checklist,     R::callout,       R::feature_display, R::end_cta,
    R::saas_scene,   R::small_element, R::chip_set,      R::reel_carousel,   R::headline_wall,
    R::reel_wall,    R::corner_push,   R::message_stack, R::tier_list,       R::red_collage,
    R::pastel_room,  R::pinned_pills,  R::film_timeline, R::split_sticker,
};
constexpr R six_seconds[] = {R::gallery_wall, R::clip_compare, R::audio_card, R::aurora, R::grain};
constexpr R five_seconds[] = {R::comment_reply, R::carousel, R::waterfall_wall,
                              R::orbit,         R::parallax, R::fly_through};
constexpr R three_and_a_half[] = {R::scroll_brake};
constexpr R two_seconds[] = {R::select_cursor};
constexpr R one_point_eight[] = {R::letterform_zoom, R::countdown};
constexpr R one_point_six[] = {R::tap};
constexpr R one_and_a_half[] = {R::stamp, R::light_leak, R::theme_sweep};
constexpr R one_point_two[] = {R::blinds_slice};
constexpr R one_second[] = {R::punch_in};
constexpr R transitions[] = {R::flash_cut, R::wipe,    R::iris,       R::blinds,
                             R::doors,     R::push_up, R::glitch_cut, R::whip_pan};

// Searched from the top, and the first row holding the recipe wins. A new recipe needs an entry
// only when its length is not the 3 s fallback.
constexpr LengthRow lengths[] = {
    {4, four_seconds},     {6, six_seconds},        {5, five_seconds},     {3.5f, three_and_a_half},
    {2, two_seconds},      {1.8f, one_point_eight}, {1.6f, one_point_six}, {1.5f, one_and_a_half},
    {1.2f, one_point_two}, {1, one_second},         {0.8f, transitions},
};

bool in(std::span<const R> group, R recipe) {
  return std::find(group.begin(), group.end(), recipe) != group.end();
}

// Left, top, right and bottom insets of a vertical canvas, as fractions.
struct Insets {
  float left, top, right, bottom;
};

Insets safe_zone_insets(model::brand::SafeZone zone) {
  using model::brand::SafeZone;
  switch (zone) {
    case SafeZone::tiktok:
      return {120.0f / 1080, 240.0f / 1920, 120.0f / 1080, 660.0f / 1920};
    case SafeZone::reels:
    case SafeZone::facebook:
      return {65.0f / 1080, 269.0f / 1920, 65.0f / 1080, 672.0f / 1920};
    case SafeZone::shorts:
      return {48.0f / 1080, 288.0f / 1920, 192.0f / 1080, 672.0f / 1920};
    case SafeZone::all:
      break;
  }
  // Each side takes the largest inset of the zones above: left 120, top 288, right 192 and bottom
  // 672, on a canvas of 1080 by 1920. A change to one zone may therefore have to be carried over
  // here.
  return {120.0f / 1080, 288.0f / 1920, 192.0f / 1080, 672.0f / 1920};
}

// The given colour (trimmed) or the default when it is left out or blank, as "#" and six or
// eight hex digits; kept as written.
std::expected<std::string, edit::CoreError> color_or_default(const std::optional<std::string>& text,
                                                             std::string_view fallback) {
  return logic::recipe_colour(text ? std::optional<std::string_view>(*text) : std::nullopt,
                              fallback);
}

// Gives the length in seconds: 2,500,000 µs becomes 2.5. A negative start is refused even when the
// length is left to the recipe's default, and a given duration must be at least 1 µs.
std::expected<float, edit::CoreError> recipe_seconds(const RecipeAdd& args) {
  if (args.start.us < 0) return std::unexpected(edit::CoreError::invalid("start must be ≥ 0"));
  if (!args.duration) return default_seconds(args.recipe);
  if (args.duration->us < 1)
    return std::unexpected(edit::CoreError::invalid("duration must be positive"));
  // The division is done in double because a float holds whole microseconds exactly only up to
  // about 16.8 s.
  return static_cast<float>(static_cast<double>(args.duration->us) / 1e6);
}

const Clip* recipe_target_video(const Project& project, const RecipeAdd& args, Time at) {
  return subject_clip_at(project, args.target, at);
}

// The matte belongs to the media, so clips sharing one media item share the answer. A clip without
// media, or whose media is not in the project's list, counts as having none.
bool has_person_matte(const Project& project, const Clip& video) {
  if (!video.media_id) return false;
  const auto media = std::find_if(project.media.begin(), project.media.end(),
                                  [&](const auto& m) { return m.id == *video.media_id; });
  return media != project.media.end() && media->matte.has_value();
}

// A layer may fall short of the box by this fraction of the canvas, about 2 px in 1080, and still
// count as covering it, so float rounding doesn't leave a backdrop unfitted.
constexpr float fit_slack = 0.002f;

bool covers(const model::clip::Transform& t, const CanvasRect& box) {
  return t.x <= box.x + fit_slack && t.y <= box.y + fit_slack &&
         t.x + t.width >= box.x + box.width - fit_slack &&
         t.y + t.height >= box.y + box.height - fit_slack;
}

// A layer laid out over the box is re-expressed so that the box maps onto the whole canvas.
void fit_to_box(Clip& c, const CanvasRect& box) {
  // With a box at x 0.1 and width 0.8, a layer with those same values ends at x 0 and width 1.
  // Positions are shifted and then scaled, while sizes are only scaled. The box must have a size
  // above zero, which `recipe_setting` demands of a given `rect`.
  auto& t = c.transform;
  t.x = (t.x - box.x) / box.width;
  t.y = (t.y - box.y) / box.height;
  t.width = t.width / box.width;
  t.height = t.height / box.height;
  using model::animation::AnimProp;
  // The keys go through the same mapping as the resting transform; otherwise an animated layer
  // would move back to its place in the box. Other properties don't depend on the box and stay as
  // they are.
  for (auto& k : c.keyframes) switch (k.property) {
      case AnimProp::X:
        k.value = (k.value - box.x) / box.width;
        break;
      case AnimProp::Y:
        k.value = (k.value - box.y) / box.height;
        break;
      case AnimProp::Width:
        k.value = k.value / box.width;
        break;
      case AnimProp::Height:
        k.value = k.value / box.height;
        break;
      default:
        break;
    }
}

}  // namespace

float default_seconds(Recipe recipe) {
  for (const LengthRow& row : lengths)
    if (in(row.recipes, recipe)) return row.seconds;
  return 3;
}

// Settles everything a build needs before a layer is made, and fails on the first bad input: time,
// rect, colour, accent, then video and matte. An explicit `rect` wins over the safe zone.
std::expected<RecipeSetting, edit::CoreError> recipe_setting(const Project& project,
                                                             const RecipeAdd& args) {
  auto seconds = recipe_seconds(args);
  if (!seconds) return std::unexpected(std::move(seconds.error()));
  RecipeSetting s;
  s.start = args.start;
  s.seconds = *seconds;

  if (args.rect) {
    // Written as "not above zero" so that a NaN size is refused along with zero and negative ones.
    if (!(args.rect->width > 0) || !(args.rect->height > 0))
      return std::unexpected(edit::CoreError::invalid("rect needs a positive size"));
    s.box = *args.rect;
  } else if (!in(full_canvas_recipes, args.recipe) &&
             project.aspect == model::project::Aspect::tall() && project.presentation.safe_zone) {
    const Insets z = safe_zone_insets(*project.presentation.safe_zone);
    // For the `all` zone this gives x 0.111, y 0.15, width 0.711 and height 0.5.
    s.box = {z.left, z.top, 1 - z.left - z.right, 1 - z.top - z.bottom};
  }

  const auto& brand = project.presentation.brand;
  // Looks over the whole timeline, not just the moment the recipe starts. One footage clip
  // anywhere turns the default main colour from the brand's text colour to white, while the accent
  // default follows the brand either way.
  const bool has_footage =
      std::any_of(project.timeline.clips.begin(), project.timeline.clips.end(), [](const Clip& c) {
        return c.track == TrackKind::Screen || c.track == TrackKind::Camera ||
               c.track == TrackKind::Broll;
      });
  const std::string main_default = brand && !has_footage ? brand->text : "#FFFFFF";
  const std::string accent_default = brand ? brand->accent : "#E7226C";
  auto color = color_or_default(args.color, main_default);
  if (!color) return std::unexpected(std::move(color.error()));
  auto accent = color_or_default(args.accent, accent_default);
  if (!accent) return std::unexpected(std::move(accent.error()));
  s.color = std::move(*color);
  s.accent = std::move(*accent);

  const auto [w, h] = project.aspect.sides();
  // Width over height, so a 9 by 16 canvas gives 0.5625.
  s.canvas_ratio = static_cast<float>(w) / static_cast<float>(h);

  if (in(video_recipes, args.recipe)) {
    const Clip* video = recipe_target_video(project, args, args.start);
    if (!video)
      return std::unexpected(edit::CoreError::invalid(
          "this effect works on a video: put the playhead over one, or give `target`"));
    if (in(person_recipes, args.recipe) && !has_person_matte(project, *video))
      return std::unexpected(edit::CoreError::invalid(
          "this effect needs the person cut out: run person_prepare on the video first"));
    s.video = video->id;
  }
  return s;
}

// Fits the layers to the canvas, works out the lane stack and then adds the clips. The stack
// change goes ahead of the added clips in the list.
Result place_recipe_layers(const Project& project, Recipe recipe, const RecipeSetting& setting,
                           std::vector<Clip> built) {
  const auto& timeline = project.timeline;
  recovery::pull_keyframes_into_clips(std::span<Clip>(built));
  // A recipe's layers keep only group motions with a part in depth: a flat one adds nothing the
  // layers' own keys don't already do.
  for (Clip& c : built) logic::drop_flat_group_motions(c.group_motions);

  const CanvasRect& box = setting.box;
  if (!(box == CanvasRect{0, 0, 1, 1}))
    for (Clip& c : built) {
      // Text that spans the box stays inside it, while another kind of layer covering the box,
      // such as a backdrop, is stretched to the whole canvas. Layers smaller than the box keep
      // their place.
      const bool text =
          c.content && std::holds_alternative<model::clip::ClipContent::Text>(*c.content);
      if (!text && covers(c.transform, box)) fit_to_box(c, box);
    }

  edit::ChangeList out;
  const bool stacks =
      in(video_recipes, recipe) || in(media_slot_recipes, recipe) ||
      std::any_of(built.begin(), built.end(), [](const Clip& c) { return c.media_id.has_value(); });
  if (stacks) {
    std::vector<LaneKey> order = model::timeline::lane_stack_order(timeline, timeline.stack);
    std::size_t at = order.size();
    // New lanes go directly after the video's own lane, or at the end when there is no anchor.
    // With lanes A, B, C, the video on B and new lanes X and Y, the order becomes A, B, X, Y, C.
    if (in(video_recipes, recipe) && setting.video)
      if (const Clip* anchor = timeline.find_clip(*setting.video))
        if (auto pos = logic::lane_position(order, *anchor)) at = *pos + 1;
    // Lanes the stack doesn't know yet, each once and in the order the clips bring them; several
    // clips may share a lane, and a repeat would list it twice.
    std::vector<LaneKey> fresh;
    for (const Clip& c : built) {
      const LaneKey k{c.track, c.lane_index};
      if (std::find(order.begin(), order.end(), k) == order.end() &&
          std::find(fresh.begin(), fresh.end(), k) == fresh.end())
        fresh.push_back(k);
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
    // Compared with the stored stack rather than with the order before the insertion, so a change
    // is also sent when no lane is new but the computed order differs from the stored one.
    if (order != timeline.stack)
      out.push_back(edit::change::StackChanged{timeline.stack, std::move(order)});
  }

  for (Clip& c : built) {
    // One locked lane refuses the whole recipe: the changes gathered so far are dropped with the
    // return, so a recipe is never half placed.
    if (timeline.lane_locked(c.track, c.lane_index))
      return std::unexpected(edit::CoreError::lane_locked(c.track, c.lane_index));
    edit::push_clip_added(out, std::move(c));
  }
  return out;
}

namespace {

// A look asked for by a name the recipe doesn't have is refused with the names it has, instead of
// quietly building its default look.
std::optional<std::string> unknown_look(const RecipeAdd& args) {
  // Other recipes pass unchecked, and so does a call without a style. Names must match exactly.
  if (args.recipe != R::end_cta) return std::nullopt;
  const auto style = option_text(args, "style");
  if (!style) return std::nullopt;
  const auto& names = end_card_layouts();
  if (std::find(names.begin(), names.end(), *style) != names.end()) return std::nullopt;
  std::string list;
  for (const std::string_view name : names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return "end_cta has no look \"" + *style + "\" (options.style); its looks are " + list;
}

}  // namespace

// Refusals come in a fixed order: look, time, setting, availability, then the design board.
// Building starts once they have all passed, so a refused call yields an error and no changes.
Result run(const Project& project, const RecipeAdd& args) {
  if (auto refusal = unknown_look(args))
    return std::unexpected(edit::CoreError::invalid(std::move(*refusal)));
  // `recipe_setting` works this out again; it is needed here because the sheen branch returns
  // without a setting.
  auto seconds = recipe_seconds(args);
  if (!seconds) return std::unexpected(std::move(seconds.error()));

  // On a text clip the sheen becomes a sweep effect of the clip itself and adds no layer. A target
  // of another kind falls through to the ordinary build, but one that can't be looked up for
  // editing is an error.
  if (args.recipe == R::sheen && args.target) {
    auto found = project.timeline.clip_for_edit(*args.target);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    if (clip.content && std::holds_alternative<model::clip::TextContent>(*clip.content)) {
      auto color = color_or_default(args.color, "#FFFFFF");
      if (!color) return std::unexpected(std::move(color.error()));
      model::clip::text_effect::Sweep sweep;
      sweep.color = std::move(*color);
      // The sweep counts from the clip's start: a clip at 2 s and a recipe at 3.5 s give a delay
      // of 1.5 s. A recipe that starts before the clip gives 0.
      sweep.delay =
          Time{std::max<std::int64_t>(0, time::saturating_sub(args.start, clip.start).us)};
      const double us = static_cast<double>(*seconds) * 1e6;
      sweep.duration = Time{std::isnan(us) ? 0 : time::trunc_saturating(us)};
      sweep.width = 0.35f;
      sweep.keep = false;
      sweep.repeat = false;
      Clip copy = clip;
      // Replaces whatever effect the text had; the two don't add up.
      std::get<model::clip::TextContent>(*copy.content).effect = model::clip::TextEffect{sweep};
      edit::ChangeList out;
      edit::push_clip_changed(out, clip, std::move(copy));
      return out;
    }
  }

  auto setting = recipe_setting(project, args);
  if (!setting) return std::unexpected(std::move(setting.error()));
  if (!recipe_built(args.recipe))
    return std::unexpected(edit::CoreError::invalid(
        "recipe " + catalog::recipe_id_name(args.recipe) + " isn't available yet"));
  if (auto refused = design_board_refusal(args.recipe, args))
    return std::unexpected(edit::CoreError::invalid(std::move(*refused)));

  RecipeBuilder builder;
  builder.color = setting->color;
  builder.accent = setting->accent;
  // The builder borrows the project by pointer, which holds because it lives no longer than this
  // call.
  builder.project = &project;
  builder.start = setting->start;
  builder.rect = setting->box;
  builder.duration = setting->seconds;
  builder.aspect = setting->canvas_ratio;
  build_recipe(args.recipe, builder, args);
  // Must come after the build, which supplies the layers, and before the clips are moved out of
  // the builder below.
  merge_layout_roots(builder);
  return place_recipe_layers(project, args.recipe, *setting, std::move(builder.clips));
}

namespace {

// What the layers a build adds show, in order, whatever ids it drew for them.
std::vector<std::optional<model::clip::ClipContent>> added_contents(const Result& built) {
  // A failed run gives an empty list, and so does one that only changes existing clips. Position,
  // timing and lane are left out, so two builds differing only in those compare as equal.
  std::vector<std::optional<model::clip::ClipContent>> out;
  if (built)
    for (const edit::Change& c : *built)
      if (const auto* added = std::get_if<edit::change::ClipAdded>(&c))
        out.push_back(added->clip.content);
  return out;
}

}  // namespace

// Names the inputs that left no trace in what was built. Text, subtitle and words are tested by
// running again without each one; options are tested by whether the build ever asked for their
// key. An option that was read but made no difference is therefore not reported.
std::vector<std::string> unshown_inputs(const Project& project, const RecipeAdd& args) {
  std::vector<std::string> out;
  std::set<std::string> heard;
  Result built = std::unexpected(edit::CoreError::invalid(""));
  {
    const HeardOptionKeys listening;
    built = run(project, args);
    // The keys are copied out while the listener is still alive, and the reruns below fall outside
    // its scope.
    heard = listening.keys();
  }
  // A refused call reports nothing here, as there is no build to compare with.
  if (!built) return out;
  const auto shown = added_contents(built);
  const auto same_without = [&](auto clear) {
    RecipeAdd without = args;
    clear(without);
    const Result other = run(project, without);
    // If leaving the input out makes the run fail, the input mattered and is not reported. For a
    // sheen on a text clip both lists are empty and so equal, which reports a given text as
    // unshown.
    return other && added_contents(other) == shown;
  };
  // Blank text counts as not given, so it is never reported. Words are only checked for an empty
  // list.
  const auto given = [](const std::optional<std::string>& t) {
    return t && !text::utf8::trim_white_space(*t).empty();
  };
  if (given(args.text) && same_without([](RecipeAdd& a) { a.text.reset(); }))
    out.emplace_back("text");
  if (given(args.subtitle) && same_without([](RecipeAdd& a) { a.subtitle.reset(); }))
    out.emplace_back("subtitle");
  if (!args.words.empty() && same_without([](RecipeAdd& a) { a.words.clear(); }))
    out.emplace_back("words");
  for (const auto& entry : args.options)
    if (!heard.contains(entry.first)) out.push_back("options." + entry.first);
  return out;
}

}  // namespace qm_core::commands::recipe
