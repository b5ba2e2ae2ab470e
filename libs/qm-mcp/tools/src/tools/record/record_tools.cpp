/*
 * Describes the screen recording tools to an MCP client and passes their calls on to the host. A
 * tool name is matched against a fixed list, its prefix is cut off, and the rest goes to the host
 * as the action. The host's JSON answer then comes back wrapped as a text result. The argument
 * schemas are only published: nothing here checks arguments against them, and no state is kept
 * between calls.
 */
#include "tools/record/record_tools.hpp"

#include <array>
#include <string>

#include "qm/mcp/tools/results.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::record_tools {

using nlohmann::json;

namespace {

constexpr std::string_view prefix = "record_";

// Matched exactly, case included. A tool added to definitions() must be added here too, or
// is_record_tool won't recognise its name.
constexpr std::array<std::string_view, 6> names = {"record_sources", "record_start",
                                                   "record_pause",   "record_resume",
                                                   "record_stop",    "record_status"};

json described(std::string_view type, std::string_view description) {
  return json{{"type", type}, {"description", description}};
}

// The schema has no "required" list, so an empty object is a valid set of arguments and each
// default is left to the host.
json start_schema() {
  json area_properties = json::object();
  for (const char* side : {"x", "y", "width", "height"})
    area_properties[side] = {{"type", "number"}};
  json properties = json::object();
  properties["source"] = {{"type", "string"}};
  properties["area"] = {{"type", "object"}, {"properties", std::move(area_properties)}};
  properties["microphone"] = described("boolean", "Record the microphone (default off).");
  properties["camera"] = described(
      "boolean",
      "Record the webcam too (the camera picked in Settings; default off) \u2014 it becomes the "
      "bubble.");
  properties["system_audio"] = described("boolean", "Record what the computer plays (default on).");
  properties["fps"] = described("integer", "30 or 60.");
  properties["broll"] = described(
      "string",
      "A second display or window (source id from record_sources) recorded alongside as B-roll, "
      "on its own hidden layer, lined up with the screen.");
  return json{{"type", "object"}, {"properties", std::move(properties)}};
}

}  // namespace

bool is_record_tool(std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Call this only with a name that is_record_tool accepts: substr drops the first seven characters
// without looking at them, so "record_pause" becomes "pause", and a name shorter than the prefix
// would throw. An error from the host is returned as it came, without the text wrapping.
Answer call(ToolHost& host, std::string_view name, const json& args) {
  auto answer = host.record(name.substr(prefix.size()), args);
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

json definitions() {
  // An object schema with no properties, shared by the five tools that take no arguments.
  const json no_arguments = json{{"type", "object"}, {"properties", json::object()}};
  json out = json::array();
  out.push_back(tools::tool_entry(
      "record_sources",
      "Screens and windows that can be recorded (id, kind, name, app, size in points). App only.",
      no_arguments));
  out.push_back(tools::tool_entry(
      "record_start",
      "Starts recording the screen into a new project (the person sees it; macOS shows its "
      "recording indicator). `source`: a source id from record_sources, or part of a display, "
      "window or app name (default: the main display). `area` {x, y, width, height} in points "
      "records part of a display. Uses the person's recording settings. App only.",
      start_schema()));
  out.push_back(tools::tool_entry(
      "record_pause", "Pauses the recording (resume with record_resume); pauses become cuts.",
      no_arguments));
  out.push_back(tools::tool_entry("record_resume", "Resumes a paused recording.", no_arguments));
  out.push_back(tools::tool_entry(
      "record_stop",
      "Stops recording, turns it into a project and opens it in the editor (then edit it with "
      "the other tools). Returns the project path and length.",
      no_arguments));
  out.push_back(tools::tool_entry("record_status",
                                  "Whether it's recording, paused, and for how long (\u00b5s).",
                                  no_arguments));
  return out;
}

}  // namespace qm_mcp::record_tools
