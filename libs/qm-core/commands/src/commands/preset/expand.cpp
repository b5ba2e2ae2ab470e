// The kinds of catalogue item that animate an existing layer: camera moves, entrances, exits and
// emphasis (also on a whole group), focus looks and blur ramps. Their builders give the commands;
// here the layer is found and the commands are written one by one.
#include "commands/preset/expand.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/preset/motion.hpp"
#include "logic/effect_lookup.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/clip_set_transition.hpp"
#include "qm/core/commands/clip/code_layer.hpp"
#include "qm/core/commands/transition/clip_effect.hpp"
#include "qm/core/commands/transition/transition_effect_add.hpp"

namespace qm_core::commands::preset {

namespace {

namespace how = catalog::presets::how;
using model::clip::Clip;
using nlohmann::json;

// Hands back a builder's own error before anything is written, so a look whose commands could not
// be built leaves the working copy as it was. An empty list of calls succeeds and changes nothing.
std::expected<void, CoreError> write_all(const motion::Calls& calls, WorkingProject& working) {
  if (!calls) return std::unexpected(calls.error());
  // Each call is applied to the project as the one before it left it, so the builder's order
  // counts. At the first refusal the calls already applied stay in the working copy.
  for (const CommandCall& call : *calls)
    if (auto r = working.apply(call); !r) return r;
  return {};
}

// The picked layer of the kinds that need one.
std::expected<Clip, CoreError> picked(const Project& project, const std::optional<ClipId>& target) {
  if (!target) return std::unexpected(CoreError::invalid("select a layer first"));
  // The clip is returned by value: the builders then read it as it stood before the item's
  // commands, even while those commands change the working project.
  if (const Clip* c = project.timeline.find_clip(*target)) return *c;
  return std::unexpected(CoreError::not_found("clip", *target));
}

// The rec name of an item's kind ("recipe", "text_style", ...).
std::string kind_name(const catalog::presets::PresetHow& how) {
  // The kind is read from the "type" field of the written-out form, with "?" when there is none.
  // It only serves the error text at the end of expand.
  const json tree = rec::to_tree(how);
  return tree.is_object() && tree.contains("type") && tree["type"].is_string()
             ? tree["type"].get<std::string>()
             : std::string("?");
}

// The clip after the cut at `start`: the picked clip, else the first clip starting within 40 ms
// of `start` that another clip of its lane ends within 40 ms of.
std::expected<ClipId, CoreError> incoming_clip(const Project& project,
                                               const std::optional<ClipId>& target, Time start) {
  // A picked clip is taken as it is: the start time plays no part, and whether a cut lies before
  // the clip is not looked at here.
  if (target) return *target;
  // In microseconds, with both limits included: for a start of 2,000,000, a clip starting at
  // 1,960,000 is near enough and one at 1,959,999 is not.
  constexpr std::int64_t near = 40'000;
  auto close = [](Time a, Time b) {
    // Saturating, so that two times very far apart give a huge difference instead of an overflow
    // that could land inside the range.
    const std::int64_t d = time::saturating_sub(a.us, b.us);
    return d >= -near && d <= near;
  };
  const auto& clips = project.timeline.clips;
  // The first match in the timeline's clip order wins, not the closest. The tolerance is applied
  // twice, from start to clip start and from clip start to the other clip's end, so with a start
  // of 2,000,000 a clip at 2,040,000 still matches a neighbour ending at 2,080,000.
  for (const Clip& c : clips) {
    if (!close(c.start, start)) continue;
    // The clip itself is left out because a very short one would pass as its own neighbour: a clip
    // of 30 ms ends within 40 ms of its own start.
    for (const Clip& d : clips)
      if (d.id != c.id && d.track == c.track && d.lane_index == c.lane_index &&
          close(time::saturating_add(d.start, d.duration), c.start))
        return c.id;
  }
  return std::unexpected(
      CoreError::invalid("put the playhead on a cut, or select a clip after one"));
}

// A variant given by number (a whole number of 0 or more, passed as it is for the command to
// judge) or by one of the look's variant names.
std::optional<json> transition_variant(const std::string& kind, const json& variant) {
  // The unsigned test comes first because a value above the signed 64-bit range would not read
  // correctly as int64. A number with a fraction part, even 1.0, is not an integer in JSON terms
  // and ends up as no variant.
  if (variant.is_number_unsigned() ||
      (variant.is_number_integer() && variant.get<std::int64_t>() >= 0))
    return variant;
  // Names belong to one kind, so the kind's text has to be read as a TransitionKind before the
  // name can be looked up. An unknown kind, or a variant that is neither number nor text, gives no
  // variant.
  auto read = rec::from_tree<model::clip::TransitionKind>(json(kind));
  if (!read || !variant.is_string()) return std::nullopt;
  if (auto index = model::transition_effect::transition_variant_index(*read, variant))
    return json(*index);
  return std::nullopt;
}

// Turns the item into one clip_set_transition call on the clip after the cut. Options that are
// missing or of the wrong type are left out of the arguments instead of stopping the item.
std::expected<void, CoreError> expand_transition(const how::Transition& t,
                                                 const std::optional<ClipId>& target, Time start,
                                                 std::optional<Time> length,
                                                 const JsonObject& values,
                                                 WorkingProject& working) {
  auto incoming = incoming_clip(working.project(), target, start);
  if (!incoming) return std::unexpected(std::move(incoming.error()));
  json args{{"clip_id", incoming->to_string()}, {"kind", t.kind}};
  if (length) args["duration"] = length->us;
  // A name that matches no variant is dropped here without an error, and the transition is written
  // without the argument.
  if (const auto v = values.find("variant"); v != values.end() && value_given(v->second.get()))
    if (auto index = transition_variant(t.kind, v->second.get())) args["variant"] = *index;
  // Only a real true or false goes through; a text such as "true" or a number is ignored.
  if (const auto s = values.find("sound"); s != values.end() && s->second.get().is_boolean())
    args["sound"] = s->second.get();
  if (const auto p = values.find("peak"); p != values.end() && p->second.get().is_number())
    args["peak"] = p->second.get().get<double>();
  auto call = motion::call_from_parts<commands::clip::clip_set_transition::ClipSetTransition>(
      std::move(args));
  if (!call) return std::unexpected(std::move(call.error()));
  return working.apply(*call);
}

// The number of an effect's version named by `variant`: a whole number of 0 or more as it is,
// or a text equal, byte for byte, to the name of version 0 (its base name, else "Default") or
// of one of its variants.
std::optional<json> effect_variant(const model::project::ProjectEffect& effect,
                                   const json& variant) {
  if (variant.is_number_unsigned() ||
      (variant.is_number_integer() && variant.get<std::int64_t>() >= 0))
    return variant;
  if (!variant.is_string()) return std::nullopt;
  const std::string& name = variant.get_ref<const std::string&>();
  // Tested before the variants, so the base name wins over a variant of the same name. "Default"
  // stands for version 0 only while the effect has no base name of its own.
  if (name == effect.base_name.value_or("Default")) return json(0);
  // Version 0 is the effect itself, so the list is shifted by one: with variants "Soft" and
  // "Hard", "Hard" at index 1 gives version 2.
  for (std::size_t i = 0; i < effect.variants.size(); ++i)
    if (effect.variants[i].name == name) return json(i + 1);
  return std::nullopt;
}

// Tells the effect expansions whether the project already has the definition, so that using the
// same effect again does not add it twice.
bool project_holds(const Project& project, const EffectId& id) {
  for (const auto& held : project.effects)
    if (held->id == id) return true;
  return false;
}

// Builds the command named by Record from the arguments and applies it. Arguments that don't fit
// the record fail here, before the project is touched.
template <class Record>
std::expected<void, CoreError> write_call(json args, WorkingProject& working) {
  auto call = motion::call_from_parts<Record>(std::move(args));
  if (!call) return std::unexpected(std::move(call.error()));
  return working.apply(*call);
}

// None means either that no variant was given or that its name is unknown; the callers leave the
// argument out in both cases.
std::optional<json> given_variant(const model::project::ProjectEffect& effect,
                                  const JsonObject& values) {
  const auto v = values.find("variant");
  if (v == values.end() || !value_given(v->second.get())) return std::nullopt;
  return effect_variant(effect, v->second.get());
}

std::expected<void, CoreError> expand_transition_effect(const how::TransitionEffect& t,
                                                        const std::optional<ClipId>& target,
                                                        Time start, std::optional<Time> length,
                                                        const JsonObject& values,
                                                        WorkingProject& working) {
  const model::project::ProjectEffect* effect = logic::clip_effect::builtin(t.effect);
  if (!effect) return std::unexpected(CoreError::invalid("no built-in effect called " + t.effect));
  // Found before the effect is added, so that without a cut the item fails with nothing written.
  auto incoming = incoming_clip(working.project(), target, start);
  if (!incoming) return std::unexpected(std::move(incoming.error()));
  // The next command names the effect only by id, so its definition has to be in the project
  // first.
  if (!project_holds(working.project(), effect->id))
    if (auto r = write_call<commands::transition::transition_effect_add::TransitionEffectAdd>(
            json{{"effect", rec::to_tree(*effect)}}, working);
        !r)
      return r;
  // Unlike a plain transition, the duration is always sent: the given length, else the effect's
  // own.
  json args{{"clip_id", incoming->to_string()},
            {"effect", effect->id.to_string()},
            {"duration", length.value_or(effect->duration).us}};
  if (auto index = given_variant(*effect, values)) args["variant"] = *index;
  return write_call<commands::clip::clip_set_transition::ClipSetTransition>(std::move(args),
                                                                            working);
}

// Puts a built-in clip effect on the picked layer or the topmost one under the playhead, adding
// the effect's definition to the project first when it is not there yet.
std::expected<void, CoreError> expand_clip_effect(const how::ClipEffect& c,
                                                  const std::optional<ClipId>& target, Time start,
                                                  std::optional<Time> length,
                                                  const JsonObject& values,
                                                  WorkingProject& working) {
  const model::project::ProjectEffect* effect = logic::clip_effect::builtin(c.effect);
  // Built-in effects of other kinds are found by the same lookup, so the kind is checked too; both
  // cases get the same error.
  if (!effect || effect->kind != model::clip_effect::EffectKind::clip)
    return std::unexpected(CoreError::invalid("no built-in clip effect called " + c.effect));
  const auto clip = target_clip(working.project(), target, start);
  if (!clip) return std::unexpected(CoreError::invalid("select a video first"));
  if (!project_holds(working.project(), effect->id))
    if (auto r = write_call<commands::transition::clip_effect::ClipEffectAdd>(
            json{{"effect", rec::to_tree(*effect)}}, working);
        !r)
      return r;
  json args{{"clip_ids", json::array({clip->id.to_string()})}, {"effect", effect->id.to_string()}};
  // Held at 1 microsecond or more, so a given length of zero or below still sends a positive one.
  if (length) args["length"] = std::max<std::int64_t>(length->us, 1);
  // Only effects that span a length get a place within the clip. It is an offset from the clip's
  // start, held inside the clip: for a clip from 5 s to 9 s, a playhead at 6.5 s gives 1.5 s, at 3
  // s gives 0 and at 12 s gives 4 s.
  if (effect->clip && effect->clip->span == model::clip_effect::EffectSpan::Length) {
    const std::int64_t end = time::saturating_add(clip->start, clip->duration).us;
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // has no defined result.
    args["at"] =
        std::clamp(start.us, clip->start.us, std::max(end, clip->start.us)) - clip->start.us;
  }
  if (auto index = given_variant(*effect, values)) args["variant"] = *index;
  return write_call<commands::clip::clip_effects::ClipEffectApply>(std::move(args), working);
}

// A code layer: every value but the length becomes one of the page's variables, as text.
std::expected<void, CoreError> expand_code(const PresetEntry& item, const how::Code& code,
                                           Time start, std::optional<Time> length,
                                           const JsonObject& values, WorkingProject& working) {
  // Moves the start back by half the length so the layer is centred on the cut: 5,000,000 with a
  // length of 1,200,000 starts at 4,400,000. Near the beginning it is held at 0 with the length
  // unchanged, so the layer then sits off centre. Without a length the start stays on the cut.
  if (item.where_ == "cut_centre" && length) {
    const std::int64_t moved = time::saturating_sub(start.us, length->us / 2);
    start = Time::from_us(moved > 0 ? moved : 0);
  }
  json vars = json::object();
  for (const auto& [name, held] : values) {
    // The length goes to the layer as its duration, not to the page.
    if (name == "length") continue;
    const json& value = held.get();
    if (value.is_null()) continue;
    if (value.is_string()) {
      // Text is kept as it is, since dump would put quotes around it. Blank text is skipped, so
      // the variable is not set at all.
      if (value_given(value)) vars[name] = value;
      continue;
    }
    if (value.is_array()) {
      // An empty list sets no variable; otherwise the items become one text, so "red" and "blue"
      // arrive as "red, blue".
      if (value.empty()) continue;
      std::string joined;
      for (const std::string& piece : model::text_lists::list_argument_items(value))
        joined += (joined.empty() ? "" : ", ") + piece;
      vars[name] = joined;
      continue;
    }
    // Numbers and booleans become their JSON text, as in "0.5" or "true"; an object becomes
    // compact JSON.
    vars[name] = value.dump();
  }
  json args{{"preset", code.preset}, {"start", start.us}, {"vars", std::move(vars)}};
  if (length) args["duration"] = length->us;
  return write_call<commands::clip::code_layer::ClipAddCode>(std::move(args), working);
}

}  // namespace

// Picks the branch for the one kind the item holds, so the order of the tests does not matter. A
// new kind needs its own branch here, or it ends in the error at the bottom.
std::expected<void, CoreError> expand(const PresetEntry& item, Time start,
                                      const std::optional<ClipId>& target, const JsonObject& values,
                                      WorkingProject& working) {
  const std::optional<Time> length = given_length(values);
  // A reference to the working copy, not a snapshot: it shows the commands written so far. The
  // branches below read their clip from it before they write.
  const Project& project = working.project();

  if (const auto* shot = std::get_if<how::MediaShot>(&item.how)) {
    // A camera move may fall back to the topmost picture or video under the playhead, while
    // motions, focus looks and blur ramps insist on a picked layer.
    const auto clip = target_clip(project, target, start);
    if (!clip) return std::unexpected(CoreError::invalid("choose a picture or video layer"));
    // Full strength unless the values hold a number; a text or null is ignored. The given length
    // is not passed on to camera moves.
    float strength = 1.0f;
    if (const auto found = values.find("strength");
        found != values.end() && found->second.get().is_number())
      strength = static_cast<float>(found->second.get().get<double>());
    return write_all(motion::camera_move_calls(shot->kind, *clip, strength), working);
  }
  if (const auto* m = std::get_if<how::Motion>(&item.how)) {
    auto clip = picked(project, target);
    if (!clip) return std::unexpected(std::move(clip.error()));
    return write_all(motion::in_out_calls(m->group, m->name, *clip, start, length), working);
  }
  if (const auto* focus = std::get_if<how::Focus>(&item.how)) {
    auto clip = picked(project, target);
    if (!clip) return std::unexpected(std::move(clip.error()));
    return write_all(motion::focus_look_calls(focus->look, *clip), working);
  }
  if (const auto* ramp = std::get_if<how::BlurRamp>(&item.how)) {
    auto clip = picked(project, target);
    if (!clip) return std::unexpected(std::move(clip.error()));
    return write_all(motion::blur_ramp_calls(ramp->style, *clip, start, length), working);
  }
  if (const auto* t = std::get_if<how::Transition>(&item.how))
    return expand_transition(*t, target, start, length, values, working);
  if (const auto* recipe = std::get_if<how::Recipe>(&item.how))
    return expand_recipe(item, *recipe, start, target, values, working);
  if (const auto* style = std::get_if<how::TextStyle>(&item.how))
    return expand_text_style(*style, item.name, start, values, working);
  if (const auto* g = std::get_if<how::Generator>(&item.how))
    return expand_generator(g->generator, start, values, working);
  // These three kinds share one function, which gets the whole variant so that it can still tell
  // them apart.
  if (std::holds_alternative<how::Look>(item.how) ||
      std::holds_alternative<how::GradeEffect>(item.how) ||
      std::holds_alternative<how::Device>(item.how))
    return expand_look(item.how, target, start, values, working);
  if (std::holds_alternative<how::AppIcon>(item.how))
    return expand_app_icon(target, start, working);
  if (const auto* t = std::get_if<how::TransitionEffect>(&item.how))
    return expand_transition_effect(*t, target, start, length, values, working);
  if (const auto* c = std::get_if<how::ClipEffect>(&item.how))
    return expand_clip_effect(*c, target, start, length, values, working);
  if (const auto* code = std::get_if<how::Code>(&item.how))
    return expand_code(item, *code, start, length, values, working);
  // Reached by a kind that no branch above takes; nothing has been written by then.
  return std::unexpected(CoreError::invalid(
      fmt::format("{} can't be added: {} items aren't built", item.id, kind_name(item.how))));
}

// Sends one command for the group instead of one per layer. There is no start time here, unlike
// the motion branch of expand.
std::expected<void, CoreError> expand_group_motion(const PresetEntry& item, const GroupId& group,
                                                   const JsonObject& values,
                                                   WorkingProject& working) {
  const auto* m = std::get_if<how::Motion>(&item.how);
  if (!m)
    return std::unexpected(CoreError::invalid(
        "only Motion items (entrances, exits, emphasis) go on a whole group: pick one layer"));
  // When no length is given the argument is sent as null, where the single-clip transition leaves
  // its duration out.
  const std::optional<Time> length = given_length(values);
  json args{{"group_id", group.to_string()},
            {"kind", m->group},
            {"name", m->name},
            {"length", length ? json(length->us) : json(nullptr)}};
  auto call =
      motion::call_from_parts<commands::clip::clip_group_motion::ClipGroupInOut>(std::move(args));
  if (!call) return std::unexpected(std::move(call.error()));
  return working.apply(*call);
}

}  // namespace qm_core::commands::preset
