// Lining recordings of the same moment up by their sound: one clip against a reference, or the
// angles of a multicam group against its first.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/engine/audio/listen.hpp"
#include "tools/mixing/mixing.hpp"

namespace qm_mcp::mixing {

using nlohmann::json;
using qm_core::Time;
using qm_core::commands::CommandCall;
using qm_core::model::clip::Clip;
namespace listen = qm_engine::audio::listen;

namespace {

// The clip whose id text the key holds.
std::expected<const Clip*, std::string> clip_arg(const qm_core::model::project::Project& project,
                                                 const json& args, const std::string& key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::unexpected(key + " is required");
  const auto& text = it->get_ref<const std::string&>();
  // Ids are compared as text, so a malformed id simply matches nothing. The pointer returned leads
  // into this project's clip list, so the project must outlive it and its clips must not be added
  // to or removed meanwhile.
  for (const Clip& c : project.timeline.clips)
    if (c.id.to_string() == text) return &c;
  return std::unexpected("no clip with the id in " + key);
}

// `reach_s` in µs: a number held to 0.5..120 s, else the default.
Time reach_of(const json& args, double default_s) {
  double s = default_s;
  if (auto it = args.find("reach_s"); it != args.end() && it->is_number()) {
    const double given = it->get<double>();
    // NaN is caught first because std::clamp would let it through and llround has no meaningful
    // result for it.
    s = std::isnan(given) ? 0.5 : std::clamp(given, 0.5, 120.0);
  }
  // Seconds become whole microseconds, so the default of 10 s gives 10,000,000.
  return Time{static_cast<std::int64_t>(std::llround(s * 1e6))};
}

// Only a real boolean true asks for a dry run; the text "true" or the number 1 counts as false,
// and the edit is applied.
bool dry_run_of(const json& args) {
  const auto it = args.find("dry_run");
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

double seconds(std::int64_t us) { return rounded(static_cast<double>(us) / 1e6, 3); }

// The delta is relative and signed: a negative one moves the clip earlier.
CommandCall move_call(const qm_core::ClipId& id, std::int64_t delta) {
  qm_core::commands::clip::clip_move::ClipMove move;
  move.clip_ids = {id};
  move.delta = Time{delta};
  return CommandCall(std::move(move));
}

}  // namespace

// Moves only the first clip named; the reference stays put. Both clip pointers lead into `copy`,
// which therefore has to live until the answer is built.
Answer audio_sync(ToolHost& host, const json& args) {
  auto copy = project_copy(host);
  if (!copy) return std::unexpected(std::move(copy.error()));
  auto clip = clip_arg(*copy, args, "clip_id");
  if (!clip) return std::unexpected(std::move(clip.error()));
  auto reference = clip_arg(*copy, args, "reference_id");
  if (!reference) return std::unexpected(std::move(reference.error()));
  if ((*clip)->id == (*reference)->id)
    return std::unexpected(std::string("a clip can't be lined up with itself"));
  const Time reach = reach_of(args, 10.0);
  const auto found = listen::line_up(*copy, (*clip)->id, (*reference)->id, reach);
  if (!found)
    return std::unexpected(
        std::string("the two don't line up: no matching sound was found within reach"));
  const bool dry_run = dry_run_of(args);
  // Never further left than the timeline's start.
  const std::int64_t earliest = -(*clip)->start.us;
  // True when the matching place lies before the timeline's start, so the caller learns that the
  // clip was stopped short of it.
  const bool held = found->shift.us < earliest;
  // With a clip at 2 s and a shift of −3 s, `earliest` is −2 s, so the clip moves by −2 s to the
  // start and `held` is true. A shift of −1 s would be used as it is.
  const std::int64_t move = std::max(found->shift.us, earliest);
  // A move of zero is not sent, so an already aligned clip adds no undo step.
  const bool applies = !dry_run && move != 0;
  if (applies) {
    if (auto applied = apply_step(host, std::nullopt, {move_call((*clip)->id, move)}); !applied)
      return std::unexpected(std::move(applied.error()));
  }
  // `moved_s` is filled in on a dry run too, where it is the move that would be made; `applied`
  // tells the two apart.
  return answer_of(json{{"applied", applies},
                        {"confidence", rounded(found->confidence, 2)},
                        {"held_at_start", held},
                        {"moved_s", seconds(move)}});
}

// Measures one shift for each later angle, from that angle's first clip, and gives it to all of
// the angle's clips so they keep their spacing. The edits are collected first and applied together
// at the end.
Answer multicam_sync(ToolHost& host, const json& args) {
  auto copy = project_copy(host);
  if (!copy) return std::unexpected(std::move(copy.error()));
  const auto id_it = args.find("group_id");
  if (id_it == args.end() || !id_it->is_string())
    return std::unexpected(std::string("group_id is required"));
  const auto& id_text = id_it->get_ref<const std::string&>();
  const qm_core::model::clip::GroupMulticam* multicam = nullptr;
  // The group's multicam data is held on clips, so the search stops at the first clip that carries
  // it.
  for (const Clip& c : copy->timeline.clips) {
    for (const auto& m : c.group_multicams)
      if (m.group.to_string() == id_text) {
        multicam = &m;
        break;
      }
    if (multicam) break;
  }
  if (!multicam) return std::unexpected(std::string("that group isn't multicam"));
  const Time reach = reach_of(args, 30.0);

  // An angle's clips: in the group (or a part of it) and showing that angle's recording.
  const auto angle_clips = [&](std::size_t angle) {
    // The clips keep the order of the timeline's list, so front() is the first one stored, not
    // necessarily the earliest in time.
    std::vector<const Clip*> out;
    for (const Clip& c : copy->timeline.clips)
      if (c.group && c.group->contains(multicam->group) && c.media_id == multicam->angles[angle])
        out.push_back(&c);
    return out;
  };
  // The empty check has to come first, because angle_clips(0) reads angles[0].
  if (multicam->angles.empty() || angle_clips(0).empty())
    return std::unexpected(std::string("the first angle has no clip"));
  const Clip* reference = angle_clips(0).front();

  std::vector<CommandCall> calls;
  json angles = json::array();
  // Starts at 1 because angle 0 is what the others are measured against.
  for (std::size_t i = 1; i < multicam->angles.size(); ++i) {
    const auto clips = angle_clips(i);
    // An angle without clips gets no row in the answer, so the `angle` numbers returned can have
    // gaps.
    if (clips.empty()) continue;
    const auto found = listen::line_up(*copy, clips.front()->id, reference->id, reach);
    if (found && found->shift.us != 0) {
      const std::int64_t offset = found->shift.us;
      for (const Clip* c : clips) {
        // How far the clip would reach past the timeline's start. A clip at 1 s with an offset of
        // −3 s gives 2 s; a clip that stays at or after zero gives zero or less.
        const std::int64_t overshoot = -(c->start.us + offset);
        // A clip that would land wholly before the start gets no edit: at 1 s with an offset of −3
        // s, one lasting 2 s is passed over, while one lasting 5 s is trimmed.
        if (overshoot >= c->duration.us && overshoot > 0) continue;
        if (overshoot > 0) {
          // The part that would go before the timeline's start is cut off.
          qm_core::commands::clip::clip_trim::ClipTrim trim;
          trim.clip_id = c->id;
          trim.edge = qm_core::commands::clip::clip_trim::TrimEdge::start;
          // The trim point is a timeline position, the one that the move brings to zero. A 5 s
          // clip at 1 s with an offset of −3 s is cut at 3 s and then moved to 0 with 3 s left.
          // The trim must come before the move for this to hold.
          trim.to = Time{-offset};
          calls.emplace_back(std::move(trim));
        }
        calls.push_back(move_call(c->id, offset));
      }
    }
    // A null confidence marks an angle that found no match, which a `moved_s` of 0 alone would not
    // tell from one already in sync.
    angles.push_back(
        json{{"angle", i},
             {"confidence", found ? json(rounded(found->confidence, 2)) : json(nullptr)},
             {"moved_s", found ? seconds(found->shift.us) : 0.0}});
  }
  // With nothing to move, the project is left untouched and no undo step is made.
  if (!calls.empty()) {
    if (auto applied = apply_step(host, "Sync angles", calls); !applied)
      return std::unexpected(std::move(applied.error()));
  }
  return answer_of(json{{"angles", std::move(angles)}});
}

}  // namespace qm_mcp::mixing
