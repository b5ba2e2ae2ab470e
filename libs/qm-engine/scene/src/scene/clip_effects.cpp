/*
 * Adds clip effects and privacy covers to a frame's scene. The scene's order lists step kinds, and
 * the nth step of a kind stands for the nth entry in that kind's own array, so an insertion has to
 * keep order, array and lane_owners in step. push_effect_over_frame appends a pass over what is
 * already drawn; apply_clip_effects needs the pictures, boxes and order in place, then gathers the
 * playing effects, gives a picture its first pass, attaches further effects to that pass, fills
 * media layers and lastly adds the privacy shapes.
 */
#include "scene/clip_effects.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/effects/effect_values.hpp"
#include "scene/effect_sources.hpp"
#include "scene/effect_stage.hpp"
#include "scene/transition_hit.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
namespace te = qm_core::model::transition_effect;
using draw_list::EffectInput;
using draw_list::EffectLayer;
using draw_list::SceneKind;

namespace {

// Stands in for an effect's length when its definition is not found, so that the entry still has a
// play range.
constexpr Time kDefaultEffectLength{2000000};

// The count is also the array index for a new entry of that kind placed at the position. With
// steps Video, EffectLayer, Video, EffectLayer, position 3 and EffectLayer give 1.
std::size_t count_before(const draw_list::Scene& s, std::size_t position, SceneKind kind) {
  position = std::min(position, s.order.size());
  return std::size_t(
      std::count(s.order.begin(), s.order.begin() + std::ptrdiff_t(position), std::uint8_t(kind)));
}

// Null both for an unknown id and for an effect of another kind, so a transition effect is not
// drawn as a clip effect.
const te::TransitionEffect* clip_effect_definition(const FrameProject& p,
                                                   const qm_core::EffectId& id) {
  for (const auto& e : p.project.effects)
    if (e->id == id)
      return e->kind == qm_core::model::clip_effect::EffectKind::clip ? e.get() : nullptr;
  return nullptr;
}

// Takes effects of other kinds too; apply_clip_effects reads the length from it, and filters by
// kind later.
const te::TransitionEffect* any_definition(const FrameProject& p, const qm_core::EffectId& id) {
  for (const auto& e : p.project.effects)
    if (e->id == id) return e.get();
  return nullptr;
}

// One effect to draw on a clip's picture: a clip effect entry, or an effect clip.
struct Wanted {
  // The clip whose picture is drawn on, or the effect clip itself when the effect covers
  // everything below it.
  const clip::Clip* target = nullptr;
  qm_core::EffectId effect;
  std::uint8_t variant = 0;
  // When the effect plays, which for an entry on a clip is its own play range and not the clip's
  // span.
  Time start{}, duration{};
  float opacity = 1;
  // Points into the project's clip and owns nothing, so a Wanted must not outlive the project it
  // was made from. Null leaves the controls at their defaults.
  const std::vector<clip::ControlSetting>* controls = nullptr;
  std::optional<LaneKey> lane;
  const clip::EffectSubject* subject = nullptr;  // an effect clip's; none: the person
};

// Turns a wanted effect and a time into a pass without inputs; the caller sets those, or marks the
// pass as reading the frame.
EffectLayer effect_pass(const Wanted& w, const std::shared_ptr<const te::TransitionEffect>& effect,
                        Time time) {
  EffectLayer e;
  e.effect = effect;
  const double into = double(time.us - w.start.us);
  // Progress is held within 0..1 and is 0 for an empty duration, while the seconds below run on
  // unclamped.
  e.progress = w.duration.us > 0 ? float(std::clamp(into / double(w.duration.us), 0.0, 1.0)) : 0.0f;
  e.seconds = float(into / 1e6);
  e.opacity = std::clamp(std::isfinite(w.opacity) ? w.opacity : 0.0f, 0.0f, 1.0f);
  if (effect->clip) {
    const auto& settings = *effect->clip;
    if (settings.cycle && settings.cycle->us > 0) {
      const std::int64_t c = settings.cycle->us;
      // Adding the cycle and taking the remainder again keeps this in 0..1 before the start too:
      // 0.5 s early with a 2 s cycle gives 0.75.
      e.cycle = float(double(((time.us - w.start.us) % c + c) % c) / double(c));
    }
    // Defaults go in first so that controls the clip does not set still have a value. Controls
    // beyond the pass's slots are dropped.
    for (std::size_t k = 0; k < settings.controls.size() && k < e.controls.size(); ++k)
      e.controls[k] = effects::checked(settings.controls[k].default_value, -1e6f, 1e6f, 1);
    if (w.controls)
      for (const auto& set : *w.controls) {
        // Settings are matched by id, so one left over from a control the effect no longer has is
        // ignored. Their values are read at the time since the effect's start.
        const auto [found, k] = settings.control_index(set.id);
        if (found && k < e.controls.size())
          e.controls[k] = effects::checked(set.value_at(Time{time.us - w.start.us}), -1e6f, 1e6f,
                                           e.controls[k]);
      }
  }
  return e;
}

bool holds_subject_layer(
    const std::vector<qm_core::model::effect_graph::EffectGraphLayer>& layers) {
  namespace eg = qm_core::model::effect_graph;
  // Looks inside groups as well, so a subject layer nested at whatever depth is found.
  return std::ranges::any_of(layers, [](const eg::EffectGraphLayer& l) {
    if (std::holds_alternative<eg::LayerKind::Subject>(l.kind)) return true;
    const auto* g = std::get_if<eg::LayerKind::Group>(&l.kind);
    return g && holds_subject_layer(g->layers);
  });
}

// Where the clip's face is in the canvas at this frame, for the values bound to it: the media's
// face samples read at the shown file time (eased linearly between the two around it, held at
// either end) and carried through the part of the source the clip shows into its place.
void bind_face(const FrameProject& p, const clip::Clip& target, const FrameScene& f,
               EffectLayer& pass) {
  const auto* media = target.media_id ? p.find_media(*target.media_id) : nullptr;
  if (!media || media->faces.empty()) return;
  const auto box =
      std::ranges::find_if(f.clip_boxes, [&](const ClipBox& b) { return b.clip == target.id; });
  if (box == f.clip_boxes.end()) return;
  const auto& faces = media->faces;
  const float t = float(double(box->source_time.us) / 1e6);
  // The first sample at or after the shown time, which relies on the samples being in time order.
  const auto after = std::ranges::find_if(faces, [&](const auto& s) { return s.t >= t; });
  auto face = after == faces.end() ? faces.back() : *after;
  if (after != faces.begin() && after != faces.end()) {
    const auto& before = *(after - 1);
    const float span = after->t - before.t;
    // Samples at 1 s and 2 s read at 1.25 s give k = 0.25, so x values of 0.2 and 0.6 give 0.3.
    const float k = span > 0 ? (t - before.t) / span : 1.0f;
    face.x = before.x + (after->x - before.x) * k;
    face.y = before.y + (after->y - before.y) * k;
    face.h = before.h + (after->h - before.h) * k;
  }
  const auto [sx, sy, sw, sh] = box->source;
  const auto [dx, dy, dw, dh] = box->rect;
  // An almost empty source part would divide by nearly zero, so the binds keep the values they
  // had.
  if (std::abs(sw) < 1e-6f || std::abs(sh) < 1e-6f) return;
  using B = qm_core::model::clip_effect::BindSource;
  // Goes from media fractions to a place within the shown part, then to the canvas. With a source
  // part starting at 0.25 and 0.5 wide, a face at 0.5 lands in the middle of the rect.
  pass.binds[std::size_t(B::face_center_x)] = dx + (face.x - sx) / sw * dw;
  pass.binds[std::size_t(B::face_center_y)] = dy + (face.y - sy) / sh * dh;
  // A size has no direction, so a source part with negative height must not turn it negative.
  pass.binds[std::size_t(B::face_size)] = face.h / std::abs(sh) * dh;
}

// Keeps one note for a clip and effect pair: the first reason stands and later ones are dropped.
void note(FrameScene& f, const clip::Clip& target, const qm_core::EffectId& effect,
          std::string reason) {
  for (const auto& n : f.effects_not_drawn)
    if (n.clip == target.id && n.effect == effect) return;
  f.effects_not_drawn.push_back({target.id, effect, std::move(reason)});
}

// The effect's own pictures for its layers; a subject it cannot cut out is named in the frame.
draw_list::EffectLayer with_sources(const FrameProject& p, const Wanted& w,
                                    draw_list::EffectLayer pass, const PicturePlace& place,
                                    Time time, std::uint32_t width, std::uint32_t height,
                                    FrameScene& f) {
  std::vector<std::string> refusals;
  bind_face(p, *w.target, f, pass);
  // Needs pass.effect and w.target to be set, and takes the progress that effect_pass worked out.
  pass.layer_inputs =
      clip_effect_sources(p, {w.target, w.start, w.duration, w.subject}, *pass.effect, place, time,
                          pass.progress, width, height, f, refusals);
  for (auto& why : refusals)
    if (std::ranges::none_of(f.shader_errors, [&](const EffectNote& n) {
          // The reason is compared as well, so one effect can list several different errors but
          // not the same one twice.
          return n.clip == w.target->id && n.effect == w.effect && n.reason == why;
        }))
      f.shader_errors.push_back({w.target->id, w.effect, std::move(why)});
  return pass;
}

// Covers the finds that are switched on, for clips whose picture is in this frame. Finds are
// stored in fractions of the media, so they follow the crop and place in the clip's box before
// becoming pixels.
void add_privacy(const FrameProject& p, std::uint32_t width, std::uint32_t height, FrameScene& f) {
  const float scale = float(std::max(std::min(width, height), 1u)) / 1080.0f;
  for (const clip::Clip* c : p.clips) {
    if (!c->privacy_finds || !c->media_id || !p.find_media(*c->media_id)) continue;
    const auto& privacy = *c->privacy_finds;
    if (std::ranges::none_of(privacy.finds, [](const clip::PrivacyFind& x) { return x.on; }))
      continue;
    const auto box =
        std::ranges::find_if(f.clip_boxes, [&](const ClipBox& b) { return b.clip == c->id; });
    const auto place = picture_place(f, c->id);
    if (box == f.clip_boxes.end() || !place) continue;
    const auto [sx, sy, sw, sh] = box->source;
    const auto [dx, dy, dw, dh] = box->rect;
    if (std::abs(sw) < 1e-6f || std::abs(sh) < 1e-6f) continue;
    // The strength is at least 1, grows with the output size and follows the picture's zoom within
    // 0.5..4. An amount of 20 on a 2160 short edge, with half the source height filling the
    // canvas, gives 20 * 2 * 2 = 80.
    const float amount =
        std::max(std::isfinite(privacy.style.amount) ? privacy.style.amount : 1.0f, 1.0f) * scale *
        std::clamp(dh / std::abs(sh), 0.5f, 4.0f);
    std::vector<draw_list::PrivacyShape> shapes;
    for (const auto& find : privacy.finds) {
      if (!find.on) continue;
      const auto r = find.box_at(box->source_time);
      if (!r) continue;
      const float u0 = ((*r)[0] - sx) / sw, u1 = ((*r)[0] + (*r)[2] - sx) / sw;
      // A mirrored source part has a negative width, which swaps the two edges, so they are sorted
      // before being cut to the shown part. With the part starting at 0.25 and 0.5 wide, a find
      // from 0.2 to 0.5 becomes -0.1..0.5 and is cut to 0..0.5.
      const float left = std::max(std::min(u0, u1), 0.0f), right = std::min(std::max(u0, u1), 1.0f);
      const float top = std::max(((*r)[1] - sy) / sh, 0.0f);
      const float bottom = std::min(((*r)[1] + (*r)[3] - sy) / sh, 1.0f);
      // A find wholly outside the shown part has no width or height left after the cut.
      if (!(right > left) || !(bottom > top)) continue;
      const float X = dx + left * dw, X2 = dx + right * dw, Y = dy + top * dh,
                  Y2 = dy + bottom * dh;
      draw_list::PrivacyShape s;
      s.words[0] = {X * float(width), Y * float(height), (X2 - X) * float(width),
                    (Y2 - Y) * float(height)};
      s.words[1] = {0, 4 * scale, 0, 1};
      s.words[2] = {amount, privacy.style.pixelate ? 1.0f : 0.0f, 0, 0};
      shapes.push_back(s);
    }
    if (shapes.empty()) continue;
    // Over the picture, and over the effect pass drawing it when one took it.
    std::size_t at = place->position + 1;
    // A camera picture without a step has position size_t(-1), so the sum above has wrapped to 0
    // and the search starts at the front of the order.
    while (at < f.scene.order.size() && f.scene.order[at] == std::uint8_t(SceneKind::EffectLayer))
      ++at;
    // Counted before the steps go in, so the shapes land in the array at the same rank as their
    // steps in the order.
    const std::size_t n = count_before(f.scene, at, SceneKind::Privacy);
    f.scene.privacy_shapes.insert(f.scene.privacy_shapes.begin() + std::ptrdiff_t(n),
                                  shapes.begin(), shapes.end());
    // The shapes take the lane of the picture they cover; positions past the end of lane_owners
    // count as having no owner.
    const auto owner =
        place->position < f.lane_owners.size() ? f.lane_owners[place->position] : std::nullopt;
    f.scene.order.insert(f.scene.order.begin() + std::ptrdiff_t(at), shapes.size(),
                         std::uint8_t(SceneKind::Privacy));
    // The list may be shorter than the order. Inserting past its end would be invalid, and the
    // steps there have no owner anyway.
    if (f.lane_owners.size() >= at)
      f.lane_owners.insert(f.lane_owners.begin() + std::ptrdiff_t(at), shapes.size(), owner);
  }
}

}  // namespace

// Gives both the input a pass reads the clip's picture from and the step that draws it, or none
// when the clip has no picture in the frame. The position goes stale once a step is inserted
// before it, so callers look it up afresh.
std::optional<PicturePlace> picture_place(const FrameScene& f, const ClipId& id) {
  const auto& order = f.scene.order;
  if (f.focus_request && f.focus_request->clip == id) {
    const auto it = std::ranges::find(order, std::uint8_t(SceneKind::CameraOverlay));
    // Without a step of its own the framed video is drawn under everything.
    if (it == order.end()) return PicturePlace{{EffectInput::Tag::Camera, 0}, std::size_t(-1)};
    return PicturePlace{{EffectInput::Tag::Camera, 0}, std::size_t(it - order.begin())};
  }
  // Counts Video steps, not steps of other kinds, because the nth one belongs to the nth media
  // request and the nth video.
  std::uint32_t video = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] != std::uint8_t(SceneKind::Video)) continue;
    if (video < f.media_requests.size() && f.media_requests[video].clip == id &&
        video < f.scene.videos.size())
      return PicturePlace{{EffectInput::Tag::Video, video}, i};
    ++video;
  }
  return std::nullopt;
}

// Puts a pass in at a position of the order and returns its index among the effect layers. A
// position past the end is taken as the end.
std::size_t insert_effect_pass(FrameScene& f, std::size_t position, EffectLayer pass,
                               std::optional<LaneKey> lane) {
  auto& s = f.scene;
  position = std::min(position, s.order.size());
  const std::size_t n = count_before(s, position, SceneKind::EffectLayer);
  s.effect_layers.insert(s.effect_layers.begin() + std::ptrdiff_t(n), std::move(pass));
  // Attached sources name their pass by index, so those at or after the new pass move up by one to
  // stay with it.
  for (auto& source : s.effect_sources)
    if (source.attach >= n) ++source.attach;
  s.order.insert(s.order.begin() + std::ptrdiff_t(position), std::uint8_t(SceneKind::EffectLayer));
  // Padding with empty owners makes the insertion below valid and keeps the new owner at the same
  // index as its step.
  if (f.lane_owners.size() < position) f.lane_owners.resize(position);
  f.lane_owners.insert(f.lane_owners.begin() + std::ptrdiff_t(position), lane);
  return n;
}

// The result says whether the clip is an effect over everything below, not whether something was
// drawn: hidden, faded out or undrawable ones also return true.
bool push_effect_over_frame(const FrameProject& p, const clip::Clip& c, Time time, FrameScene& f) {
  const auto* lab = c.content ? std::get_if<clip::LabEffectContent>(&*c.content) : nullptr;
  if (!lab || !lab->target.is_below()) return false;
  const auto lane = p.project.timeline.lane_state(c.track, c.lane_index);
  if (lane.hidden || lane.effects_off) return true;
  const auto* def = clip_effect_definition(p, lab->effect);
  const float opacity = clip::visible_opacity(c, time);
  // Written as a negated comparison so that an opacity that is not a number also counts as unseen.
  if (!def || !(opacity > 0.001f)) return true;
  auto effect = transitions::effect_with_variant(*def, lab->variant);
  if (auto why = effects::why_not_drawn(effect->stack); !why.empty()) {
    note(f, c, lab->effect, std::move(why));
    return true;
  }
  // Shader errors are listed but do not stop the pass, unlike a reason from why_not_drawn.
  for (auto& why : effects::shader_errors(effect->stack))
    if (std::ranges::none_of(f.shader_errors, [&](const EffectNote& n) {
          return n.clip == c.id && n.effect == lab->effect && n.reason == why;
        }))
      f.shader_errors.push_back({c.id, lab->effect, std::move(why)});
  const Wanted w{&c,         lab->effect, lab->variant,   c.start,
                 c.duration, opacity,     &lab->controls, LaneKey{c.track, c.lane_index}};
  EffectLayer pass = effect_pass(w, effect, time);
  // Marks the pass as working on the frame so far, which is also how apply_clip_effects later
  // finds it to fill its media layers.
  pass.reads_frame = 1;
  // Appending puts the pass over the steps already in the order, so the call has to come after the
  // steps it should cover and before those above it.
  f.scene.effect_layers.push_back(std::move(pass));
  f.scene.order.push_back(std::uint8_t(SceneKind::EffectLayer));
  return true;
}

void apply_clip_effects(const FrameProject& p, Time time, std::uint32_t width, std::uint32_t height,
                        FrameScene& f) {
  const auto& tl = p.project.timeline;
  // Gathered before the scene changes. Entries on clips come before effect clips, which decides
  // who gets the direct pass on a shared picture.
  std::vector<Wanted> wanted;
  // Effects on clips: each entry playing now, in list order.
  for (const clip::Clip* c : p.clips) {
    if (c->effects.empty() || !clip_visible_at(*c, time) ||
        tl.lane_state(c->track, c->lane_index).hidden || tl.clip_effects_off(*c))
      continue;
    // The clip effects sit on the effects track's first lane, which can hide or mute them all.
    const auto fx_lane = tl.lane_state(clip::TrackKind::Effects, 0);
    if (fx_lane.hidden || fx_lane.effects_off) continue;
    for (const auto& entry : c->effects) {
      if (entry.off) continue;
      const auto* def = any_definition(p, entry.effect);
      // The effect's own length goes into the play range, with 2 s used for an unknown effect;
      // such an entry is dropped further down.
      const auto [from, to] =
          entry.play_range(c->start, c->duration, def ? def->duration : kDefaultEffectLength);
      // The end is excluded, so of two entries that meet at 3 s just the later one plays at 3 s.
      if (time < from || !(time.us < to.us)) continue;
      wanted.push_back({c, entry.effect, entry.variant, from, Time{to.us - from.us}, entry.amount,
                        &entry.controls, LaneKey{c->track, c->lane_index}});
    }
  }
  // Effect clips aimed at one clip.
  for (const clip::Clip* e : p.clips) {
    if (!e->content || !clip_visible_at(*e, time)) continue;
    const auto* lab = std::get_if<clip::LabEffectContent>(&*e->content);
    if (!lab || !lab->target.clip_id()) continue;
    const auto lane = tl.lane_state(e->track, e->lane_index);
    if (lane.hidden || lane.effects_off) continue;
    const clip::Clip* target = p.find_clip(*lab->target.clip_id());
    // Switching off the target's effects also silences effect clips aimed at it.
    if (!target || tl.clip_effects_off(*target)) continue;
    const float opacity = clip::visible_opacity(*e, time);
    wanted.push_back({target, lab->effect, lab->variant, e->start, e->duration, opacity,
                      &lab->controls, LaneKey{e->track, e->lane_index},
                      lab->subject ? &*lab->subject : nullptr});
  }

  struct Deferred {
    Wanted w;
    std::shared_ptr<const te::TransitionEffect> effect;
  };
  // Holds effects whose picture already has a pass. With three effects on one clip, the first
  // draws the picture and the other two wait here in their order.
  std::vector<Deferred> deferred;
  for (const Wanted& w : wanted) {
    const auto* def = clip_effect_definition(p, w.effect);
    if (!def || !(w.opacity > 0.001f)) continue;
    auto effect = transitions::effect_with_variant(*def, w.variant);
    if (auto why = effects::why_not_drawn(effect->stack); !why.empty()) {
      note(f, *w.target, w.effect, std::move(why));
      continue;
    }
    for (auto& why : effects::shader_errors(effect->stack))
      if (std::ranges::none_of(f.shader_errors, [&](const EffectNote& n) {
            return n.clip == w.target->id && n.effect == w.effect && n.reason == why;
          }))
        f.shader_errors.push_back({w.target->id, w.effect, std::move(why)});
    // Looked up for each effect, since passes inserted for earlier ones have moved the steps
    // behind them.
    const auto place = picture_place(f, w.target->id);
    if (!place) continue;
    // Both inputs are checked because a pass may read two pictures, as one drawing a transition
    // does.
    const bool taken = std::ranges::any_of(f.scene.effect_layers, [&](const EffectLayer& e) {
      return e.a == place->input || e.b == place->input;
    });
    if (taken) {
      deferred.push_back({w, effect});
      continue;
    }
    EffectLayer pass = effect_pass(w, effect, time);
    pass.a = place->input;
    pass = with_sources(p, w, std::move(pass), *place, time, width, height, f);
    const auto owner =
        place->position < f.lane_owners.size() ? f.lane_owners[place->position] : std::nullopt;
    // Directly after the picture's own step, or at the front for a camera picture that has no
    // step.
    const std::size_t at = place->position == std::size_t(-1) ? 0 : place->position + 1;
    insert_effect_pass(f, at, std::move(pass), owner);
  }
  // A further effect on a picture an effect pass already draws works on that pass's input.
  for (const Deferred& d : deferred) {
    const auto place = picture_place(f, d.w.target->id);
    if (!place) continue;
    for (std::size_t k = 0; k < f.scene.effect_layers.size(); ++k) {
      const auto& e = f.scene.effect_layers[k];
      // Side 0 is the pass's input a and side 1 its input b; the first pass reading the picture
      // takes the effect.
      const int side = e.a == place->input ? 0 : e.b == place->input ? 1 : -1;
      if (side < 0) continue;
      draw_list::EffectSource source;
      source.effect = effect_pass(d.w, d.effect, time);
      source.effect.a = place->input;
      source.effect =
          with_sources(p, d.w, std::move(source.effect), *place, time, width, height, f);
      // An index into effect_layers, which insert_effect_pass shifts if a pass is put in before
      // it.
      source.attach = std::uint32_t(k);
      source.side = std::uint8_t(side);
      f.scene.effect_sources.push_back(std::move(source));
      break;
    }
  }
  // Effect transitions' media layers: their pictures go in last, once the frame's steps are
  // set. Their footage runs across the cut as its progress does.
  const auto hit = transitions::transition_at(p, time);
  for (auto& pass : f.scene.effect_layers)
    if (pass.effect && pass.layer_inputs.empty() &&
        pass.effect->kind != qm_core::model::clip_effect::EffectKind::clip) {
      // A running transition spans half its length on either side of the cut. A half of 500000
      // gives 1 s, so progress 0.25 reads 0.25 s into the footage; otherwise the effect's own
      // duration is used.
      const double length =
          (hit.running() ? 2.0 * double(hit.half) : double(pass.effect->duration.us)) / 1e6;
      pass.layer_inputs = media_layer_sources(*pass.effect, pass.progress, pass.progress * length,
                                              length, width, height, f);
    }
  // Effect clips over everything below them: their media layers run over the clip's span.
  for (auto& pass : f.scene.effect_layers) {
    // Passes over the frame do not record their clip, so it is found again by effect and progress.
    if (!pass.reads_frame || !pass.effect || !pass.layer_inputs.empty()) continue;
    for (const clip::Clip* c : p.clips) {
      const auto* lab = c->content ? std::get_if<clip::LabEffectContent>(&*c->content) : nullptr;
      if (!lab || !lab->target.is_below() || lab->effect != pass.effect->id ||
          !clip_visible_at(*c, time))
        continue;
      const Wanted w{c, lab->effect, lab->variant, c->start, c->duration,
                     1, nullptr,     std::nullopt, nullptr};
      // The exact comparison works because the same function, clip span and time produced both
      // numbers; the opacity and controls left out here do not enter into progress.
      if (effect_pass(w, pass.effect, time).progress != pass.progress) continue;
      pass.layer_inputs = media_layer_sources(*pass.effect, pass.progress, double(pass.seconds),
                                              double(c->duration.us) / 1e6, width, height, f);
      // Over everything below there is no one clip for a subject layer to cut out.
      if (holds_subject_layer(pass.effect->stack) &&
          std::ranges::none_of(f.shader_errors, [&](const EffectNote& n) {
            // The reason is not compared here, so an error already listed for this clip and effect
            // keeps this one out.
            return n.clip == c->id && n.effect == lab->effect;
          }))
        f.shader_errors.push_back({c->id, lab->effect, std::string(kNoSubjectOverEverything)});
      // The first match is taken, so clips with the same effect and equal progress share its span.
      break;
    }
  }
  // Comes after the effect passes are in the order, since the shapes have to be placed above them.
  add_privacy(p, width, height, f);
}

}  // namespace qm_engine::scene
