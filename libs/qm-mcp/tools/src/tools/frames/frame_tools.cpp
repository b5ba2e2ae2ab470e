// The tools that show a moment of the video: `render_frame` (a JPEG of the open project) and
// `playhead_set` (moves the editor's playhead, where there is an editor).
#include "tools/frames/frame_tools.hpp"
#include "tools/text/base64.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/flow/state.hpp"
#include "qm/engine/scene/transition_scene.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/time_args.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::frames {

using nlohmann::json;

namespace {

constexpr std::uint32_t default_width = 960;

std::string base64(const Picture& bytes) { return text::base64_encode(bytes); }

// Puts the picture first and its caption second in one content array. The caption carries the
// notes that render_frame gathers about how the frame was drawn.
json picture_result(const Picture& jpeg, std::string text) {
  json image = json::object();
  image["data"] = base64(jpeg);
  image["mimeType"] = "image/jpeg";
  image["type"] = "image";
  json caption = json::object();
  caption["text"] = std::move(text);
  caption["type"] = "text";
  json out = json::object();
  out["content"] = json::array({std::move(image), std::move(caption)});
  return out;
}

}  // namespace

std::uint32_t frame_width(const json& args) {
  const json* w = tools::member(args, "width");
  if (!w) return default_width;
  // Handled before the signed case so that a value above the int64 maximum is clamped to 3840
  // instead of turning negative.
  if (w->is_number_unsigned())
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(w->get<std::uint64_t>(), 160, 3840));
  if (w->is_number_integer() && w->get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(w->get<std::int64_t>(), 160, 3840));
  return default_width;
}

namespace {

// What the answer says when the width given isn't the width drawn.
std::string width_note(const json& args, std::uint32_t used) {
  const json* w = tools::member(args, "width");
  // No width given means the default was expected, so there is nothing to explain.
  if (!w) return {};
  if (w->is_number_integer() && w->get<std::int64_t>() == static_cast<std::int64_t>(used))
    return {};
  if (w->is_number_unsigned() && w->get<std::uint64_t>() == used) return {};
  // The value is printed as JSON, so a width sent as text shows with its quotes, which makes the
  // wrong type visible.
  return fmt::format(
      " (width {} isn't a whole number of pixels from 160 to 3840, so {} px was used)", w->dump(),
      used);
}

}  // namespace

namespace {

// Works from flow keys alone, not the project, so that render_frame can wait here after it has let
// go of the document. With wait it blocks until the keys are ready or the limit passes; without,
// it only checks whether some are missing. The 45 s in the message is the limit render_frame
// passes, so change the two together.
std::string smooth_note_of(std::span<const qm_engine::flow::FlowKey> keys, bool wait,
                           std::chrono::nanoseconds limit) {
  if (wait)
    return qm_engine::flow::wait_for(keys, limit)
               ? std::string()
               : " (Smooth slow motion still analysing after 45 s; showing Blend)";
  return qm_engine::flow::missing(keys) ? " (Smooth slow motion still analysing; showing "
                                          "Blend — pass wait_for_smooth: true or "
                                          "check slow_motion_status)"
                                        : std::string();
}

}  // namespace

std::string smooth_note(const qm_core::model::project::Project& project, qm_core::Time at,
                        bool wait, std::chrono::nanoseconds limit) {
  return smooth_note_of(qm_engine::flow::keys_at(project, at), wait, limit);
}

// Effects the frame holds but cannot draw yet: their clips show plain, and the answer says so.
std::string effects_note(const qm_core::model::project::Project& project, qm_core::Time at) {
  std::string out;
  // The scene is built only to read its two lists of effect problems. The 640 by 360 size isn't
  // the size of the frame that gets drawn.
  const auto scene = qm_engine::transitions::scene_at(project, at, 640, 360);
  // Falls back to the id when the project holds no effect with it, so the note still points at
  // something.
  auto name_of = [&](const qm_core::EffectId& id) {
    for (const auto& e : project.effects)
      if (e->id == id) return e->name;
    return id.to_string();
  };
  for (const auto& n : scene.effects_not_drawn)
    out += fmt::format(" Effect \"{}\" on clip {} is drawn plain ({}).", name_of(n.effect),
                       n.clip.to_string(), n.reason);
  for (const auto& n : scene.shader_errors)
    out += fmt::format(" Effect \"{}\" on clip {}: {}.", name_of(n.effect), n.clip.to_string(),
                       n.reason);
  return out;
}

// Runs in a fixed order: check the arguments, read what is needed from the document, refuse times
// out of range, wait for slow motion if asked, and only then draw. Drawing last lets a frame that
// was waited for show the finished analysis.
Answer render_frame(ToolHost& host, const json& args) {
  const auto asked = dispatch::checked_time_seconds(args);
  if (!asked) return std::unexpected(asked.error());
  const double seconds = *asked;
  const std::uint32_t width = frame_width(args);
  const bool wait = tools::true_member(args, "wait_for_smooth");

  // What the answer says is read from the document as it stands, shared, not copied: a frame
  // of a project of a million clips costs what it draws. The wait for smooth slow motion needs
  // only the chunks it waits for, so it holds nothing of the project's.
  const std::int64_t at_us = dispatch::seconds_to_us(seconds);
  qm_core::Time duration{};
  std::vector<qm_engine::flow::FlowKey> smooth;
  std::string effects;
  // Set only inside the callback. If with_project succeeds without running it, this stays false
  // and the answer is "no project open".
  bool open = false;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    open = true;
    const qm_core::model::project::Project& project = d.project();
    duration = project.timeline.duration();
    // Leaves early so that no keys or effects are worked out for a time that will be refused; the
    // error text is made afterwards from duration. A time exactly at the end is accepted, and an
    // empty timeline with duration 0 has no upper bound.
    if (at_us < 0 || (duration.us > 0 && at_us > duration.us)) return json(nullptr);
    smooth = qm_engine::flow::keys_at(project, qm_core::Time{at_us});
    effects = effects_note(project, qm_core::Time{at_us});
    // The null is only a placeholder. Results leave through the captured variables, and of the
    // return value only an error is looked at.
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!open) return std::unexpected(std::string("no project open"));

  if (at_us < 0)
    return std::unexpected(
        duration.us > 0
            ? fmt::format(
                  "{} s is before the start: the video runs from 0 to {:.1f} s. `time` here "
                  "is in seconds.",
                  seconds, static_cast<double>(duration.us) / 1e6)
            : fmt::format("{} s is before the start: `time` here is in seconds, from 0.", seconds));
  if (duration.us > 0 && at_us > duration.us)
    return std::unexpected(
        fmt::format("{} s is past the end: the video is {:.1f} s long. `time` here is in seconds.",
                    seconds, static_cast<double>(duration.us) / 1e6));

  // This may block for up to 45 s, which is why it happens outside with_project.
  const std::string note =
      width_note(args, width) + smooth_note_of(smooth, wait, std::chrono::seconds(45)) + effects;
  auto jpeg = host.render_frame(qm_core::Time{at_us}, width);
  if (!jpeg) return std::unexpected(std::move(jpeg.error()));
  return picture_result(*jpeg,
                        fmt::format("Frame at {:.2f} s, {} px wide.{}", seconds, width, note));
}

Answer playhead_set(ToolHost& host, const json& args) {
  const auto asked = dispatch::checked_time_seconds(args);
  if (!asked) return std::unexpected(asked.error());
  double seconds = *asked;
  // Written as a negated test so that NaN, for which every comparison is false, becomes 0 along
  // with negative times. Unlike render_frame, a time past the end is not refused here but handed
  // to the host.
  if (!(seconds > 0)) seconds = 0;
  auto answer = host.seek(qm_core::Time{dispatch::seconds_to_us(seconds)});
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

json render_frame_entry() {
  json properties = json::object();
  properties["time"] = json{{"type", "number"}, {"description", "Seconds."}};
  properties["time_us"] = json{{"type", "integer"}};
  // Any number: a width that isn't whole pixels from 160 to 3840 is drawn at the nearest bound or
  // the default, and the answer says so.
  properties["width"] = json{{"type", "number"}, {"description", "Default 960."}};
  properties["wait_for_smooth"] =
      json{{"type", "boolean"}, {"description", "Wait ≤45 s for Smooth."}};
  // The schema marks no property as required, so a call without a time is left for
  // checked_time_seconds to judge.
  return tools::tool_entry(
      "render_frame",
      "Renders a frame image. Smooth slow motion uses Blend until ready; pass wait_for_smooth to "
      "wait.",
      json{{"type", "object"}, {"properties", std::move(properties)}});
}

json playhead_set_entry() {
  json properties = json::object();
  properties["time"] = json{{"type", "number"}, {"description", "Seconds from the start."}};
  // The same moment can be given in seconds or in microseconds: 2.5 as time is 2500000 as time_us.
  properties["time_us"] =
      json{{"type", "integer"}, {"description", "Or the time in µs, like every edit command."}};
  return tools::tool_entry(
      "playhead_set",
      "Moves the editor's playhead (and the live preview) to a time, so the person sees what "
      "you're working on. App only.",
      json{{"type", "object"}, {"properties", std::move(properties)}});
}

}  // namespace qm_mcp::frames
