#include "qm/mcp/tools/edit_step.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"
#include "qm/core/commands/project/project_set_presentation.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/scene/focus_follow.hpp"
#include "tools/shared/timeline_facts.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::edit::Document;

namespace {

namespace ch = qm_core::edit::change;
using qm_core::GroupId;
using qm_core::model::clip::Clip;

// What the lists of one step did to each clip they name: whether the clip was there before them
// (the first entry naming it doesn't add it), the clip as it stood before and as it stands after
// (none when absent).
struct ClipFate {
  ClipId id{};
  std::size_t order = 0;
  bool existed = false;
  const Clip* before = nullptr;
  const Clip* after = nullptr;
};

std::vector<ClipFate> clip_fates(std::span<const qm_core::edit::ChangeList> lists) {
  std::vector<ClipFate> seen;
  for (const auto& list : lists)
    for (const auto& change : list) {
      const std::size_t order = seen.size();
      if (const auto* a = std::get_if<ch::ClipAdded>(&change))
        seen.push_back({a->clip.id, order, false, nullptr, &a->clip});
      else if (const auto* r = std::get_if<ch::ClipRemoved>(&change))
        seen.push_back({r->clip.id, order, true, &r->clip, nullptr});
      else if (const auto* c = std::get_if<ch::ClipChanged>(&change))
        seen.push_back({c->after.id, order, true, &c->before, &c->after});
    }
  std::stable_sort(seen.begin(), seen.end(),
                   [](const ClipFate& a, const ClipFate& b) { return a.id < b.id; });
  // One fate per id: how the first entry found it, how the last one left it.
  std::vector<ClipFate> out;
  for (const ClipFate& f : seen) {
    if (!out.empty() && out.back().id == f.id) {
      out.back().after = f.after;
      continue;
    }
    out.push_back(f);
  }
  return out;
}

const ClipFate* fate_of(const std::vector<ClipFate>& fates, const ClipId& id) {
  const auto it = std::lower_bound(fates.begin(), fates.end(), id,
                                   [](const ClipFate& f, const ClipId& v) { return f.id < v; });
  return it != fates.end() && it->id == id ? &*it : nullptr;
}

// The groups the timeline names now (after) and those of them a clip named before the lists
// (before). Only a clip the lists left naming a group can bring one in, so the timeline is walked
// only when one does.
struct GroupsAround {
  std::vector<GroupName> after;
  std::vector<GroupName> before;
};
GroupsAround groups_around(const std::vector<Clip>& clips, const std::vector<ClipFate>& fates) {
  std::vector<GroupId> brought;
  for (const ClipFate& f : fates) {
    if (!f.after || !f.after->group) continue;
    brought.push_back(f.after->group->id);
    for (const auto& part : f.after->group->parts) brought.push_back(part.id);
  }
  if (brought.empty()) return {};
  std::sort(brought.begin(), brought.end());
  brought.erase(std::unique(brought.begin(), brought.end()), brought.end());
  // Marks the brought groups a clip as it stood before names: the touched ones as the lists
  // found them, the others as they stand.
  std::vector<char> named_before(brought.size(), 0);
  const auto mark = [&](const Clip& c) {
    const auto note = [&](const GroupId& id) {
      const auto it = std::lower_bound(brought.begin(), brought.end(), id);
      if (it != brought.end() && *it == id)
        named_before[static_cast<std::size_t>(it - brought.begin())] = 1;
    };
    note(c.group->id);
    for (const auto& part : c.group->parts) note(part.id);
  };
  for (const ClipFate& f : fates)
    if (f.before && f.before->group) mark(*f.before);
  for (const Clip& c : clips)
    if (c.group && !fate_of(fates, c.id)) mark(c);
  GroupsAround out;
  for (GroupName& g : timeline_groups(clips)) {
    const auto it = std::lower_bound(brought.begin(), brought.end(), g.id);
    if (it == brought.end() || *it != g.id) continue;
    if (named_before[static_cast<std::size_t>(it - brought.begin())]) out.before.push_back(g);
    out.after.push_back(std::move(g));
  }
  return out;
}

// What a value was brought to, beside what was given: "deess 5 → 1".
struct Kept {
  std::vector<std::string> parts;

  void number(std::string_view name, float given, float kept) {
    if (std::isnan(given) || given == kept) return;
    parts.push_back(fmt::format("{} {:g} → {:g}", name, given, kept));
  }
  void voice(std::string_view prefix, const qm_core::model::sound::VoiceFx& given,
             const qm_core::model::sound::VoiceFx& kept) {
    const auto name = [&](std::string_view field) { return fmt::format("{}{}", prefix, field); };
    number(name("amount"), given.amount, kept.amount);
    number(name("enhance"), given.enhance, kept.enhance);
    number(name("dereverb"), given.dereverb, kept.dereverb);
    number(name("character_amount"), given.character_amount, kept.character_amount);
    if (!given.custom || !kept.custom) return;
    const auto& g = *given.custom;
    const auto& k = *kept.custom;
    number(name("custom.low_cut"), g.low_cut, k.low_cut);
    number(name("custom.low"), g.low, k.low);
    number(name("custom.mid"), g.mid, k.mid);
    number(name("custom.high"), g.high, k.high);
    number(name("custom.high_cut"), g.high_cut, k.high_cut);
    number(name("custom.threshold"), g.threshold, k.threshold);
    number(name("custom.ratio"), g.ratio, k.ratio);
    number(name("custom.makeup"), g.makeup, k.makeup);
    number(name("custom.deess"), g.deess, k.deess);
  }
  void length(std::string_view name, qm_core::Time given, qm_core::Time kept,
              std::string_view why) {
    if (given == kept) return;
    parts.push_back(fmt::format("{} {} µs → {} µs ({})", name, given.us, kept.us, why));
  }
};

// The values of an edit that its command brought into range rather than refused, read from the
// project as the edit left it, as one sentence; nothing when every value stood as given.
std::optional<std::string> kept_in_range(const qm_core::commands::CommandCall& call,
                                         const qm_core::model::project::Project& after) {
  namespace cmd = qm_core::commands;
  Kept kept;
  if (const auto* voice = call.args_if<cmd::clip::clip_sound::ClipSetVoice>()) {
    if (!voice->voice) return std::nullopt;
    for (const ClipId& id : voice->clip_ids)
      if (const Clip* clip = after.timeline.find_clip(id); clip && clip->voice) {
        kept.voice("", *voice->voice, *clip->voice);
        break;
      }
  } else if (const auto* lane = call.args_if<cmd::lane::lane_set_mix::LaneSetMix>()) {
    if (!lane->voice || lane->clear_voice) return std::nullopt;
    const auto state = after.timeline.lane_state(lane->track, lane->lane_index);
    if (state.mix.voice) kept.voice("voice.", *lane->voice, *state.mix.voice);
  } else if (const auto* presentation =
                 call.args_if<cmd::project::project_set_presentation::ProjectSetPresentation>()) {
    if (!presentation->mix) return std::nullopt;
    const auto& mix = after.presentation.mix;
    if (presentation->mix->loudness && mix.loudness)
      kept.number("mix.loudness", *presentation->mix->loudness, *mix.loudness);
    kept.number("mix.peak", presentation->mix->peak, mix.peak);
  } else if (const auto* fades = call.args_if<cmd::clip::clip_set_audio::ClipSetFades>()) {
    for (const ClipId& id : fades->clip_ids) {
      const Clip* clip = after.timeline.find_clip(id);
      if (!clip) continue;
      const std::string why = fmt::format("half of clip {}", id.to_string());
      if (fades->fade_in) kept.length("fade_in", *fades->fade_in, clip->fade_in, why);
      if (fades->fade_out) kept.length("fade_out", *fades->fade_out, clip->fade_out, why);
    }
  }
  if (kept.parts.empty()) return std::nullopt;
  std::string out = "Kept in range: ";
  for (std::size_t i = 0; i < kept.parts.size(); ++i) out += (i ? ", " : "") + kept.parts[i];
  return out + ".";
}
}  // namespace

Answer apply_and_report(Document& document, const EditAction& action) {
  const std::size_t steps_before = document.undo_steps().size();

  auto touched = action(document);
  if (!touched) return std::unexpected(touched.error().message());

  // The action made one step: its lists say which clips are new and which groups came in.
  const auto& undo = document.undo_steps();
  std::span<const qm_core::edit::ChangeList> lists;
  if (undo.size() == steps_before + 1) lists = undo.back().changes;
  const std::vector<ClipFate> fates = clip_fates(lists);

  json added = json::array();
  json changed = json::array();
  for (const ClipId& id : touched->clips) {
    const ClipFate* fate = fate_of(fates, id);
    if (fate && !fate->existed) added.push_back(id.to_string());
    changed.push_back(id.to_string());
  }
  // Every clip the step brought in is named with what it is, also those a command adds beside
  // the one asked for (a shade, a backdrop, a recipe's layers), so none comes in unseen.
  json added_clips = json::array();
  for (const ClipFate& f : fates) {
    if (f.existed || !f.after) continue;
    const std::string id = f.id.to_string();
    if (std::find(added.begin(), added.end(), id) == added.end()) added.push_back(id);
    json entry = json::object();
    entry["id"] = id;
    entry["kind"] = qm_core::rec::to_tree(f.after->kind);
    if (f.after->label) entry["label"] = *f.after->label;
    entry["start_us"] = f.after->start.us;
    entry["duration_us"] = f.after->duration.us;
    added_clips.push_back(std::move(entry));
  }

  json out = json::object();
  out["ok"] = true;
  out["added_clip_ids"] = std::move(added);
  out["changed_clip_ids"] = std::move(changed);
  if (!added_clips.empty()) out["added_clips"] = std::move(added_clips);
  out["duration_us"] = document.length().us;
  const bool stepped =
      undo.size() > steps_before || touched->project_changed || touched->stack_changed ||
      touched->play_area_changed || !touched->clips.empty() || !touched->lanes.empty() ||
      !touched->media.empty() || !touched->markers.empty() || !touched->shorts.empty() ||
      !touched->zooms.empty() || !touched->effects.empty();
  if (!stepped) {
    out["unchanged"] = true;
    out["note"] = "Nothing changed: the project already stood so; no undo step was taken.";
    out["undo"] = nullptr;
  } else {
    out["undo"] = undo.empty() ? json(nullptr) : json(undo.back().label);
  }

  const GroupsAround groups = groups_around(document.project().timeline.clips, fates);
  json new_groups = new_group_rows(groups.after, groups.before);
  if (!new_groups.empty()) out["new_groups"] = std::move(new_groups);

  if (!touched->shorts.empty()) {
    json shorts = json::array();
    for (const auto& id : touched->shorts) shorts.push_back(id.to_string());
    out["shorts"] = std::move(shorts);
  }
  return out;
}

Answer run_edit_command(const qm_core::commands::CommandCall& call, Document& document) {
  // The document keeps what it is handed; the caller's command stays as it was read.
  qm_core::commands::CommandCall copy = call;
  // Focus keys asked for without points take them from the recording's pointer.
  using qm_core::commands::clip::clip_set_focus::ClipFocusBakeFollow;
  if (const auto* bake = call.args_if<ClipFocusBakeFollow>(); bake && bake->path.empty()) {
    ClipFocusBakeFollow filled = *bake;
    qm_engine::scene::prefill_focus_bake(filled, document.project());
    copy = qm_core::commands::CommandCall(std::move(filled));
  }
  auto answer = apply_and_report(document, [&](Document& d) { return d.apply(copy); });
  if (answer && answer->is_object())
    if (auto kept = kept_in_range(copy, document.project())) {
      json& note = (*answer)["note"];
      note = note.is_string() ? json(note.get<std::string>() + " " + *kept) : json(*kept);
    }
  return answer;
}

std::string edit_command_error_text(std::string_view name, const json& arguments,
                                    std::string_view reader_message) {
  std::string out(name);
  if (arguments.is_object()) {
    auto it = arguments.find("media_id");
    if (it != arguments.end() && it->is_string() &&
        !qm_core::rec::Uuid::parse(it->get_ref<const std::string&>())) {
      out +=
          ": media_id is a file's id from media_overview, not its name or path. A file not in "
          "the project's Media yet (the library, a path): media_add {path}.";
      return out;
    }
  }
  out += ": ";
  out += reader_message;
  return out;
}

std::span<const std::string_view> command_name_list() { return qm_core::commands::command_names(); }

bool is_edit_command(std::string_view name) {
  static const std::unordered_set<std::string_view> names = [] {
    const auto list = command_name_list();
    return std::unordered_set<std::string_view>(list.begin(), list.end());
  }();
  return names.contains(name);
}

}  // namespace qm_mcp::dispatch
