// Camera moves over one picture or video layer: keys measured from the layer's placement as it
// was before any media shot, so moves can replace each other without drifting.
#include "commands/preset/motion.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/commands/clip/clip_media_shot.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/recipe/graze.hpp"

namespace qm_core::commands::preset::motion {

namespace {

using model::clip::Clip;
using model::clip::Transform;
using nlohmann::json;

// What every step of a move is measured from: the strength, the clip's length in microseconds, and
// the placement with its x and y. camera_move_calls fills it once and the steps only read it.
struct MoveBase {
  std::string clip_id;
  double s = 1;
  double D = 0;
  Transform T;
  double x0 = 0;
  double y0 = 0;
};

json one_id(const std::string& id) { return json::array({id}); }

// Turns keys written for full strength into one keyframe_set; blended_keyframe_entries gets the
// placement, the strength and the length to work out the final values.
OneCall keyframe_set_call(const MoveBase& base, std::string_view property,
                          std::span<const MoveKey> keys) {
  json args = json::object();
  args["clip_ids"] = one_id(base.clip_id);
  args["property"] = std::string(property);
  // A strength above 1 overshoots the base: opacity, scale and blur are held where
  // keyframe_set accepts them, so a strong move still applies whole.
  const bool unit = property == "opacity";
  const bool non_negative = unit || property == "scale" || property == "blur";
  json list = json::array();
  for (json& k : blended_keyframe_entries(keys, property, base.T, base.s, base.D)) {
    json& v = k["value"];
    if (v.is_number() && non_negative) {
      // A scale of -0.2 becomes 0 and an opacity of 1.3 becomes 1. Positions and rotations aren't
      // held, as negative values are normal there.
      double x = std::max(v.get<double>(), 0.0);
      if (unit) x = std::min(x, 1.0);
      v = x;
    }
    list.push_back(std::move(k));
  }
  args["keys"] = std::move(list);
  return call_from_parts<commands::clip::keyframes::KeyframeSet>(std::move(args));
}

// Each expression's amount is scaled by the strength; everything else is copied.
OneCall set_expressions_call(double s, const std::string& clip_id, json expressions) {
  for (json& e : expressions) {
    const json* amount = e.contains("amount") ? &e["amount"] : nullptr;
    // An amount that is missing or isn't a number counts as 0.
    const double a = amount && amount->is_number() ? amount->get<double>() : 0.0;
    // A wiggle of 9 at strength 0.5 becomes 4.5, while its frequency and seed stay the same.
    e["amount"] = number_or_null(a * s);
  }
  json args = json::object();
  args["clip_ids"] = one_id(clip_id);
  args["expressions"] = std::move(expressions);
  return call_from_parts<commands::clip::keyframes::ClipSetExpressions>(std::move(args));
}

json spring(double bounce) { return json{{"spring_bounce", json{{"bounce", bounce}}}}; }

// Keys and expressions of one move, in the order they become commands.
struct Step {
  // camera_move_calls tests the fields from top to bottom and uses the first one that is filled,
  // so a step should fill just one. Property and keys belong together.
  std::string property;   // a keyframe_set of this property, or
  std::vector<MoveKey> keys;
  json expressions;       // a clip_set_expressions when not null, or
  json modify;            // a clip_modify when not null
};

MoveKey key(double t, double v, const char* easing) { return MoveKey{t, v, easing_value(easing)}; }
// For an easing that isn't a plain name, such as the object that spring builds.
MoveKey key(double t, double v, json easing) { return MoveKey{t, v, std::move(easing)}; }

Step keys(const char* property, std::vector<MoveKey> k) {
  return Step{property, std::move(k), {}, {}};
}

json wiggle(const char* property, double amount, double frequency, int seed) {
  return json{{"kind", "wiggle"},
              {"property", property},
              {"amount", amount},
              {"frequency", frequency},
              {"seed", seed}};
}

json oscillate(const char* property, double amount, std::int64_t period, json phase) {
  return json{{"kind", "oscillate"},
              {"property", property},
              {"amount", amount},
              {"period", period},
              {"phase", std::move(phase)}};
}

// The card a float_card shrinks the layer into: a smaller box about the same centre, rounded
// corners and a soft shadow (on the picture itself, or on the frame of any other content).
json float_card_geometry(const MoveBase& b, const Clip& clip) {
  // The strength is applied right here, because a clip_modify step isn't scaled later. At strength
  // 1 the factor is 0.78: a box at x 0 with width 1 moves to x 0.11 with width 0.78, leaving 0.11
  // on both sides.
  const double k = 1.0 - 0.22 * b.s;
  const double w = b.T.width;
  const double h = b.T.height;
  json m = json::object();
  m["x"] = number_or_null((1.0 - k) * w * 0.5 + b.x0);
  m["y"] = number_or_null((1.0 - k) * h * 0.5 + b.y0);
  m["width"] = number_or_null(w * k);
  m["height"] = number_or_null(h * k);
  const json shadow{{"color", "#000000"}, {"blur", 60}, {"opacity", 0.45}, {"x", 0}, {"y", 24}};
  // A clip without content also takes the frame branch.
  const bool picture =
      clip.content && std::holds_alternative<model::clip::ImageContent>(*clip.content);
  if (picture)
    m["style"] = json{{"corner_radius", 28}, {"shadow", shadow}};
  else
    m["frame"] = json{{"padding", 0}, {"corner_radius", 28}, {"shadow", shadow}};
  return m;
}

constexpr const char* eio = "ease_in_out";

// The move's own steps; false for a kind the table doesn't have.
bool move_steps(std::string_view kind, const MoveBase& b, const Clip& clip,
                std::vector<Step>& out) {
  const double D = b.D;
  // At most 2.4 seconds; in a shorter clip the move ends with the clip.
  const double E = std::min(D, 2400000.0);
  const double x0 = b.x0;
  const double y0 = b.y0;
  if (kind == "slow_push") {
    // The values in this table are those for strength 1, and keyframe_set_call blends them
    // afterwards. Positions are written relative to x0 and y0, so a layer that sits off-centre
    // moves around its own place.
    out.push_back(keys("scale", {key(0, 1, "linear"), key(D, 1.14, "linear")}));
    out.push_back(keys("x", {key(0, x0 + 0.015, "linear"), key(D, x0 - 0.015, "linear")}));
  } else if (kind == "dolly_push") {
    out.push_back(keys("scale", {key(0, 1, "ease_out"), key(E, 1.32, eio)}));
  } else if (kind == "pull_back") {
    out.push_back(keys("scale", {key(0, 1.35, "ease_out"), key(E, 1, eio)}));
  } else if (kind == "crash_zoom") {
    // Scale jumps to 1.6 in a quarter second, holds until 1.1 seconds and settles at 1.08. The
    // blur peaks during the jump and is gone by 0.3 seconds.
    out.push_back(keys("scale", {key(0, 1, "expo_out"), key(250000, 1.6, eio),
                                 key(1100000, 1.6, eio), key(1800000, 1.08, eio)}));
    out.push_back(keys("blur", {key(0, 0, "ease_out"), key(120000, 18, eio), key(300000, 0, eio)}));
  } else if (kind == "pan_left" || kind == "pan_right") {
    // The sign decides the direction: with x0 at 0, pan_left runs from 0.08 to -0.08 and pan_right
    // the other way. The scale stays at 1.22 throughout.
    const double dx = kind == "pan_left" ? 0.08 : -0.08;
    out.push_back(keys("scale", {key(0, 1.22, "linear"), key(D, 1.22, eio)}));
    out.push_back(keys("x", {key(0, x0 + dx, eio), key(D, x0 - dx, eio)}));
  } else if (kind == "tilt_up") {
    out.push_back(keys("scale", {key(0, 1.25, "linear"), key(D, 1.25, eio)}));
    out.push_back(keys("y", {key(0, y0 - 0.09, eio), key(D, y0 + 0.09, eio)}));
  } else if (kind == "ken_burns") {
    out.push_back(keys("scale", {key(0, 1.06, "linear"), key(D, 1.24, "linear")}));
    out.push_back(keys("x", {key(0, x0 + 0.03, "linear"), key(D, x0 - 0.04, "linear")}));
    out.push_back(keys("y", {key(0, y0 + 0.02, "linear"), key(D, y0 - 0.03, "linear")}));
  } else if (kind == "handheld") {
    // One key is enough for a value that doesn't change; the movement comes from the expressions.
    out.push_back(keys("scale", {key(0, 1.08, "linear")}));
    out.push_back(Step{{},
                       {},
                       json::array({wiggle("x", 9, 0.8, 1), wiggle("y", 7, 0.7, 2),
                                    wiggle("rotation", 0.6, 0.5, 3)}),
                       {}});
  } else if (kind == "orbit") {
    out.push_back(keys("scale", {key(0, 1.12, "linear"), key(D, 1.12, "linear")}));
    out.push_back(keys("rotate_y", {key(0, -14, eio), key(D, 14, eio)}));
    out.push_back(keys("rotate_x", {key(0, 4, eio), key(D, -4, eio)}));
  } else if (kind == "tilt_in") {
    // The entrances use fixed times instead of the clip's length, so they run at the same speed on
    // every clip.
    out.push_back(keys("rotate_x", {key(0, 48, "expo_out"), key(1100000, 0, eio)}));
    out.push_back(keys("scale", {key(0, 0.82, "expo_out"), key(1100000, 1, eio)}));
    out.push_back(keys("opacity", {key(0, 0, "ease_out"), key(500000, 1, eio)}));
    out.push_back(keys("y", {key(0, y0 + 0.08, "expo_out"), key(1100000, y0, eio)}));
  } else if (kind == "spin_in") {
    out.push_back(keys("rotation", {key(0, -90, "expo_out"), key(1000000, 0, eio)}));
    out.push_back(keys("scale", {key(0, 0.4, "expo_out"), key(1000000, 1, eio)}));
    out.push_back(keys("opacity", {key(0, 0, "ease_out"), key(400000, 1, eio)}));
  } else if (kind == "drop_in") {
    out.push_back(keys("y", {key(0, y0 - 1.1, spring(0.28)), key(1200000, y0, eio)}));
    out.push_back(keys("rotation", {key(0, -7, spring(0.35)), key(1400000, 0, eio)}));
  } else if (kind == "float_card") {
    // The card's box is written before the keys and the expressions that play on it.
    out.push_back(Step{{}, {}, {}, float_card_geometry(b, clip)});
    out.push_back(keys("scale", {key(0, 0.94, "expo_out"), key(900000, 1, eio)}));
    out.push_back(keys("opacity", {key(0, 0, "ease_out"), key(400000, 1, eio)}));
    out.push_back(
        Step{{},
             {},
             json::array({oscillate("rotate_y", 7, 4200000, 0),
                          oscillate("rotate_x", 4, 5300000, 0.25), oscillate("y", 10, 3600000, 0)}),
             {}});
  } else {
    // Nothing has been added to the steps at this point, so the caller can report the kind as
    // unknown.
    return false;
  }
  return true;
}

}  // namespace

// Only builds the list of commands and applies none. The order is the media shot, a reset of the
// old motion, then the steps of the move.
Calls camera_move_calls(std::string_view kind, const Clip& clip, float strength) {
  MoveBase b;
  b.clip_id = clip.id.to_string();
  b.s = static_cast<double>(strength);
  b.D = static_cast<double>(clip.duration.us);
  // A clip that already has a shot is measured from the placement stored with it. Otherwise a
  // second float_card at strength 1 would shrink the first one's box again, from 0.78 to about
  // 0.61 of the width.
  b.T = clip.media_shot ? clip.media_shot->before.transform : clip.transform;
  b.x0 = b.T.x;
  b.y0 = b.T.y;

  std::vector<OneCall> built;
  built.push_back(call_from_parts<commands::clip::clip_media_shot::ClipMediaShot>(json{
      {"clip_id", b.clip_id}, {"kind", std::string(kind)}, {"strength", number_or_null(b.s)}}));
  if (kind == "graze_tour") {
    // Handled by a recipe of its own and returned before the reset and the table, which doesn't
    // know this kind. Strength 1 gives zoom 4.5, tilt 38 and focus 18; strength 0 gives zoom 1
    // with no tilt.
    built.push_back(call_from_parts<commands::recipe::graze::ShotGrazeTour>(
        json{{"clip_id", b.clip_id},
             {"spots", json::array()},
             {"zoom", number_or_null(3.5 * b.s + 1.0)},
             {"tilt", number_or_null(38.0 * b.s)},
             {"focus", number_or_null(18.0 * b.s)}}));
    return collect(std::move(built));
  }
  // Clears the motion but not the place, and has to come before the new keys, which it would
  // otherwise clear too.
  built.push_back(call_from_parts<commands::clip::keyframes::ClipReset>(
      json{{"clip_ids", one_id(b.clip_id)}, {"motion", true}, {"place", false}}));

  std::vector<Step> steps;
  if (!move_steps(kind, b, clip, steps))
    return std::unexpected(edit::CoreError::invalid("unknown camera move " + std::string(kind)));
  for (Step& step : steps) {
    if (!step.property.empty()) {
      built.push_back(keyframe_set_call(b, step.property, step.keys));
    } else if (!step.expressions.is_null()) {
      built.push_back(set_expressions_call(b.s, b.clip_id, std::move(step.expressions)));
    } else {
      // float_card_geometry leaves the id out, so it is added here.
      step.modify["clip_ids"] = one_id(b.clip_id);
      built.push_back(
          call_from_parts<commands::clip::clip_modify::ClipModify>(std::move(step.modify)));
    }
  }
  return collect(std::move(built));
}

}  // namespace qm_core::commands::preset::motion
