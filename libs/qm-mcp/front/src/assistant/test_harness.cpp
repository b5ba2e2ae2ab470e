/*
 * Runs the assistant from a command line against a given tool host, with its settings read from
 * environment variables. It makes a project, imports and places the listed files, gathers
 * pictures, and then takes one of two paths: a single hosted turn, or, when QM_ASSISTANT_BASE is
 * set, a portable turn with optional follow-ups that share one history. Replies go to the out
 * stream, progress and errors to the err stream, and the return value is 0 or, after a failed
 * probe, import, placement or turn, 1.
 */
#include "qm/mcp/assistant/test_harness.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/ai/compatible.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/mcp/assistant/turn_setup.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/commands/command_call.hpp"

namespace qm_mcp::assistant {

using nlohmann::json;
namespace utf8 = qm_core::text::utf8;

namespace {

constexpr std::string_view default_title = "Assistant test";
constexpr std::int64_t default_placed = 3'000'000;

// The variable's text; none when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !utf8::valid(v)) return std::nullopt;
  return std::string(v);
}

// The presence of the key decides; its value is not read.
bool is_error(const json& result) { return result.is_object() && result.contains("isError"); }

// Writes raw bytes, so a percent sign in the text has no effect, and flushes so that progress
// shows while a turn is still running.
void line(std::FILE* to, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

// Keeps empty pieces, unlike comma_list: "a||b" gives "a", "" and "b", and empty text gives one
// empty piece. The caller filters them.
std::vector<std::string> split_bars(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const auto bar = text.find('|');
    out.emplace_back(text.substr(0, bar));
    if (bar == std::string_view::npos) return out;
    text.remove_prefix(bar + 1);
  }
}

double number_or_zero(const json& value) { return value.is_number() ? value.get<double>() : 0.0; }
std::string text_or_mark(const json& value) {
  return value.is_string() ? value.get<std::string>() : "?";
}

// Prints one line per clip for the trace. The project_get answer carries its JSON as text inside
// the first content item, so it is parsed a second time here. Anything of another shape ends the
// listing quietly, and missing members print as "?" or 0.
void list_clips(ToolHost& host, std::FILE* err) {
  const json result = dispatch::call_tool(host, tool_names::project_get, json::object());
  const auto at = json::json_pointer("/content/0/text");
  const std::string text =
      result.contains(at) && result.at(at).is_string() ? result.at(at).get<std::string>() : "{}";
  const json project = json::parse(text, nullptr, false);
  if (project.is_discarded() || !project.is_object()) return;
  const auto clips = project.find("clips");
  if (clips == project.end() || !clips->is_array()) return;
  for (const json& clip : *clips) {
    if (!clip.is_object()) continue;
    const auto member = [&](const char* key) { return clip.contains(key) ? clip.at(key) : json(); };
    line(err, fmt::format("= {} {} {:.3f}\u2013{:.3f} s", text_or_mark(member("kind")),
                          text_or_mark(member("track")), number_or_zero(member("start_s")),
                          number_or_zero(member("end_s"))));
  }
}

}  // namespace

// Pieces are trimmed and empty ones dropped, so " a.mp4, ,b.png" gives "a.mp4" and "b.png". There
// is no escape, so a path containing a comma cannot be listed.
std::vector<std::string> comma_list(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const auto comma = text.find(',');
    const auto piece = utf8::trim_white_space(text.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

// Turns "2.5" into 2500000 and drops any fraction of a microsecond. Empty text, or text with
// anything left over after the number such as "3s", gives none, which the caller turns into the
// default.
std::optional<std::int64_t> placed_microseconds(std::string_view seconds) {
  const std::string text(utf8::trim_ascii_space(seconds));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  const double us = std::trunc(value * 1'000'000.0);
  if (std::isnan(us)) return 0;
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  constexpr auto least = std::numeric_limits<std::int64_t>::min();
  // Converting a double outside the 64-bit range is undefined in C++, so both ends are clamped
  // first. The upper literal rounds to 2^63 as a double, one more than the largest value, hence >=
  // and not >.
  if (us >= 9.223372036854775807e18) return most;
  if (us <= -9.223372036854775808e18) return least;
  return static_cast<std::int64_t>(us);
}

std::string usage_debug_text(const qm_ai::assistant::Usage& u) {
  return fmt::format(
      "Usage {{ unpriced: {}, input: {}, cache_write_5m: {}, cache_write_1h: {}, cache_read: {}, "
      "output: {}, cost_usd: {} }}",
      u.unpriced, u.input, u.cache_write_5m, u.cache_write_1h, u.cache_read, u.output, u.cost_usd);
}

int run_assistant_test(std::span<const std::string> arguments, ToolHost& host, std::FILE* out,
                       std::FILE* err) {
  const std::string prompt = arguments.empty() ? std::string() : arguments[0];
  const std::string title = arguments.size() > 1 ? arguments[1] : std::string(default_title);
  const std::string model =
      env_text("QM_ASSISTANT_MODEL").value_or(qm_ai::assistant::default_assistant_model());

  dispatch::call_tool(host, tool_names::project_new, json{{"title", title}});

  for (const std::string& piece : comma_list(env_text("QM_ASSISTANT_MEDIA").value_or(""))) {
    auto media = qm_engine::probe::probe_media(piece);
    if (!media) {
      line(err, piece + ": " + media.error().text());
      return 1;
    }
    const json result =
        dispatch::call_tool(host,
                            qm_core::commands::CommandCall::name_of<
                                qm_core::commands::media::media_import::MediaImport>(),
                            json{{"media", qm_core::rec::to_tree(*media)}});
    if (is_error(result)) {
      line(err, piece + ": " + result.dump());
      return 1;
    }
  }

  // An unset variable and an unreadable number both fall back to 3 seconds a file.
  const std::int64_t placed =
      placed_microseconds(env_text("QM_ASSISTANT_PLACED_SECONDS").value_or(""))
          .value_or(default_placed);
  std::int64_t start = 0;
  // Files are laid end to end, each with the same length: at the default, three of them start at
  // 0, 3000000 and 6000000 microseconds.
  for (const std::string& piece : comma_list(env_text("QM_ASSISTANT_PLACED").value_or(""))) {
    const json result = dispatch::call_tool(
        host, tool_names::media_add, json{{"duration", placed}, {"path", piece}, {"start", start}});
    if (is_error(result)) {
      line(err, piece + ": " + result.dump());
      return 1;
    }
    start += placed;
  }

  json pictures = json::array();
  // A picture that attach_picture gives nothing for is skipped and the run goes on, whereas a
  // media file that fails ends it.
  for (const std::string& piece : comma_list(env_text("QM_ASSISTANT_IMAGES").value_or("")))
    if (auto block = qm_ai::assistant::attach_picture(piece)) pictures.push_back(std::move(*block));

  const std::string effort = env_text("QM_ASSISTANT_EFFORT").value_or("medium");
  const auto base = env_text("QM_ASSISTANT_BASE");
  const bool compatible = base.has_value();

  TurnCallbacks callbacks;
  // Holds the host by reference and the stream by pointer, so both must outlive the turns. Tool
  // calls are traced on the portable path only.
  callbacks.run_tool = [&host, err, compatible](std::string_view name, const json& args) {
    if (compatible && std::getenv("QM_ASSISTANT_TRACE") != nullptr)
      line(err, fmt::format("> {} {}", name, args.dump()));
    return dispatch::call_tool(host, name, args);
  };
  callbacks.on_step = [err](const std::string& note) { line(err, "\u00b7 " + note); };
  callbacks.is_stopped = [] { return false; };

  json history = json::array();
  if (!compatible) {
    auto run =
        prepare_hosted_turn({model, effort, nullptr}, history, prompt, pictures, true, callbacks);
    if (!run) {
      line(err, run.error());
      return 1;
    }
    line(out, fmt::format("{}\n\n({} changes, about ${:.2f}, {})", run->reply, run->changes,
                          run->usage.cost_usd, usage_debug_text(run->usage)));
    return 0;
  }

  // Empty follow-ups are dropped, as the lists' empty pieces are.
  std::vector<std::string> prompts = {prompt};
  // Read after the hosted path has returned, so follow-ups apply to portable runs only. The first
  // prompt is kept even when empty.
  if (const auto then = env_text("QM_ASSISTANT_THEN"))
    for (std::string& p : split_bars(*then))
      if (!p.empty()) prompts.push_back(std::move(p));

  PortableConnection connection;
  connection.settings.base_url = *base;
  connection.settings.model = model;
  auto run = prepare_portable_turn(connection, history, prompts[0], pictures, true, callbacks);
  // Each pass prints the reply of the turn before and then runs the next, which leaves the last
  // reply for the end, where the change count is added. A failed turn stops the loop and is
  // reported below. The pictures go with the first prompt alone.
  for (std::size_t next = 1; run && next < prompts.size(); ++next) {
    fmt::print(out, "{}\n\n", run->reply);
    std::fflush(out);
    line(err, "## then: " + prompts[next]);
    run = prepare_portable_turn(connection, history, prompts[next], json::array(), true, callbacks);
  }
  // Comes before the error check, so a traced run that failed still shows the clips it left
  // behind.
  if (std::getenv("QM_ASSISTANT_TRACE") != nullptr) list_clips(host, err);
  if (!run) {
    line(err, run.error());
    return 1;
  }
  line(out, fmt::format("{}\n\n({} changes)", run->reply, run->changes));
  return 0;
}

}  // namespace qm_mcp::assistant
