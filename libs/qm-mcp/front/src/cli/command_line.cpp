/*
 * Turns a command line into one action and an exit status: printing usage, listing or explaining
 * tools, showing the project, running a script or calling a tool. cli_main chooses by the first
 * word, and a word without a branch is looked up as a tool name. read_tool_arguments gathers tool
 * arguments into one JSON object, which goes to run_tool_cli along with the untouched words, since
 * --project and --out are read from those. A script runs through a router made here. Streams and
 * app access are parameters, bound to the process in run_command_line.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "cli/cli_internal.hpp"
#include "offline/result_text.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "qm/mcp/script/run_tool.hpp"
#include "qm/mcp/server/launch.hpp"
#include "qm/mcp/tools/activity.hpp"
#include "qm/mcp/tools/deferred.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/tool_list_entry.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"

namespace qm_mcp::cli {

using nlohmann::json;

namespace {

// Exit statuses: 1 is for an unknown tool or an error result, 2 for words, JSON or a script file
// that couldn't be read.
constexpr int status_ok = 0;
constexpr int status_failed = 1;
constexpr int status_misuse = 2;

json whole_tool_list() {
  json list = dispatch::tools_list();
  auto it = list.find("tools");
  return it != list.end() && it->is_array() ? std::move(*it) : json::array();
}

// The pointer leads into `tools`, so the caller must keep that list alive while using the entry.
const json* find_tool(const json& tools, std::string_view name) {
  for (const json& entry : tools)
    if (entry.is_object() && entry.contains("name") && entry["name"] == name) return &entry;
  return nullptr;
}

// A value that isn't an object, a missing key and a member that isn't a string all give empty
// text, so the printing code needs no checks.
std::string member_text(const json& value, const char* key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

void print_tool_line(std::ostream& out, const json& entry) {
  out << fmt::format("{:<28} {}\n", member_text(entry, "name"),
                     short_description(member_text(entry, "description")));
}

// Without words the whole list is printed; with words they are joined by spaces into one query and
// ten matches are asked for.
int list_tools(std::span<const std::string> words, Streams io) {
  const json tools = whole_tool_list();
  if (words.empty()) {
    for (const json& entry : tools) print_tool_line(io.out, entry);
    return status_ok;
  }
  std::string query;
  for (const auto& w : words) {
    if (!query.empty()) query += ' ';
    query += w;
  }
  json args = json::object();
  args["query"] = query;
  args["limit"] = 10;
  // The search expects the shape tools_list() gives, an object with a "tools" member, so the bare
  // array is wrapped again.
  json catalogue = json::object();
  catalogue["tools"] = tools;
  const json result = deferred::tool_search(catalogue, args);
  // The matches travel as JSON text inside the result's first text block and have to be parsed
  // back out. A result of another shape falls through and is printed as it stands.
  if (const std::string* text = offline::first_block_text(result)) {
    auto found = qm_core::rec::parse_json(*text);
    if (found && found->is_object() && found->contains("tools") && (*found)["tools"].is_array()) {
      for (const json& entry : (*found)["tools"]) print_tool_line(io.out, entry);
      io.out << "\nquillmont help <tool> shows its arguments.\n";
      return status_ok;
    }
  }
  print_result(result, std::nullopt, "tools", io);
  return status_ok;
}

// The label shown for an argument: a plain "type" wins, then the last part of a "$ref", so
// "#/$defs/Clip" gives "Clip". A "type" that is a list of types counts as neither and ends as
// "value".
std::string property_type(const json& property) {
  if (property.is_object()) {
    if (auto t = property.find("type"); t != property.end() && t->is_string())
      return t->get<std::string>();
    if (auto r = property.find("$ref"); r != property.end() && r->is_string()) {
      const auto& ref = r->get_ref<const std::string&>();
      const auto cut = ref.rfind('/');
      return cut == std::string::npos ? ref : ref.substr(cut + 1);
    }
  }
  return "value";
}

// The words still include `help` itself, so the tool name is the second one; with no name the
// general usage is shown.
int help(std::span<const std::string> arguments, Streams io) {
  if (arguments.size() < 2) {
    io.out << usage_text() << '\n';
    return status_ok;
  }
  const std::string& name = arguments[1];
  const json tools = whole_tool_list();
  const json* entry = find_tool(tools, name);
  if (!entry) {
    io.err << "No tool named " << name << ". `quillmont tools " << name << "` finds close ones.\n";
    return status_failed;
  }
  io.out << name << "\n\n" << member_text(*entry, "description") << "\n\n";
  const json schema = entry->contains("inputSchema") ? (*entry)["inputSchema"] : json::object();
  if (schema.is_object() && schema.contains("properties") && schema["properties"].is_object()) {
    io.out << "Arguments:\n";
    std::vector<std::string> names;
    for (const auto& [key, value] : schema["properties"].items()) names.push_back(key);
    std::sort(names.begin(), names.end());
    const json required = schema.contains("required") ? schema["required"] : json::array();
    for (const auto& property : names) {
      const json& p = schema["properties"][property];
      // Names are compared as JSON values, and a "required" that isn't an array marks no argument
      // as required.
      const bool is_required = required.is_array() && std::find(required.begin(), required.end(),
                                                                json(property)) != required.end();
      io.out << "  " << property << " <" << property_type(p) << ">"
             << (is_required ? " (required)" : "") << "  "
             << short_description(member_text(p, "description")) << '\n';
    }
  }
  if (schema.is_object() && schema.contains("$defs"))
    io.out << "\nThe full schema: quillmont help " << name << " --schema\n";
  if (has_argument(arguments, "--schema"))
    io.out << qm_core::rec::dump_json(schema, qm_core::rec::Style::pretty) << '\n';
  return status_ok;
}

// Drops each UTF-8 byte order mark at the start, not just the first: with two marks before `{}`,
// `from` goes 0, 3, 6 and `{}` is left. Comparing at the very end of the text is allowed and
// simply doesn't match, so text made of marks alone becomes empty.
std::string without_byte_order_marks(std::string text) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  std::size_t from = 0;
  while (text.compare(from, bom.size(), bom) == 0) from += bom.size();
  return text.substr(from);
}

// The tool's arguments from key=value pairs and --json; a message and status 2 when misused.
std::expected<json, std::string> read_tool_arguments(std::span<const std::string> rest,
                                                     std::istream& in) {
  json args = json::object();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    // These options belong to the command line, not the tool. Their value is skipped too, or a
    // folder such as /tmp/pics would be refused for not being key=value.
    if (a == "--out" || a == "--project") {
      ++i;
      continue;
    }
    if (a == "--schema") continue;
    if (a == "--json") {
      if (i + 1 >= rest.size())
        return std::unexpected(
            std::string("--json needs a value ('{…}', or - to read it from stdin)\n"));
      std::string text = rest[++i];
      if (text == "-") {
        // Reads until the input ends, so a second `--json -` on the same line would find nothing
        // left and be refused as not being an object.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return std::unexpected(std::string("couldn't read the JSON from stdin\n"));
      }
      auto value = qm_core::rec::parse_json(without_byte_order_marks(std::move(text)));
      if (!value || !value->is_object())
        return std::unexpected(std::string(
            "--json must be a JSON object, like '{\"clip_ids\": [\"…\"]}'. If your shell drops "
            "the quotes (Windows PowerShell does), use key=value pairs, or pipe the JSON in: … | "
            "quillmont <tool> --json -\n"));
      // Members are merged one by one, so pairs given earlier stay, and for a repeated key the
      // last word wins: `a=1 --json '{"a": 2}'` gives a = 2.
      for (auto& [key, v] : value->items()) args[key] = v;
      continue;
    }
    // The first '=' splits the word, so `title=a=b` sets title to `a=b`.
    const auto eq = a.find('=');
    if (eq == std::string::npos)
      return std::unexpected("`" + a + "`: arguments are key=value, or --json '{…}'\n");
    const std::string value_text = a.substr(eq + 1);
    // Text that parses as JSON takes that type, anything else stays a string: `start=1500000`
    // becomes a number, `title=My video` stays text.
    auto parsed = qm_core::rec::parse_json(value_text);
    args[a.substr(0, eq)] = parsed ? std::move(*parsed) : json(value_text);
  }
  return args;
}

// The name is checked before the arguments are read, so a mistyped tool name fails without waiting
// on stdin.
int call_tool_by_name(std::span<const std::string> arguments, offline::FileHost& files, Streams io,
                      const offline::AppAccess& app) {
  const std::string& name = arguments[0];
  const json found = dispatch::tools_list_entry(name);
  const json* entry = found.is_object() ? &found : nullptr;
  if (!entry) {
    const json tools = whole_tool_list();
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const json& tool : tools) {
      std::string other = member_text(tool, "name");
      // std::move is only a cast here. The string is moved inside emplace_back, after the distance
      // has been worked out, so the order of the two arguments doesn't matter.
      ranked.emplace_back(edit_distance(name, other), std::move(other));
    }
    // Pairs sort by distance first and then by name, so equally close names come out in
    // alphabetical order.
    std::sort(ranked.begin(), ranked.end());
    std::string nearest;
    for (std::size_t i = 0; i < ranked.size() && i < 5; ++i) {
      if (i) nearest += ", ";
      nearest += ranked[i].second;
    }
    io.err << "No tool named " << name << ". Nearest: " << nearest
           << ". (quillmont tools <words> searches.)\n";
    return status_failed;
  }
  auto args = read_tool_arguments(arguments.subspan(1), io.in);
  if (!args) {
    io.err << args.error();
    return status_misuse;
  }
  // Needs the tool's schema to know which arguments are lists; a null schema leaves the arguments
  // as they were read.
  coerce_list_arguments(entry->contains("inputSchema") ? (*entry)["inputSchema"] : json(nullptr),
                        *args);
  const int status = run_tool_cli(name, *args, arguments, files, io, app);
  if (status != status_ok) io.err << "(quillmont help " << name << " shows its arguments)\n";
  return status;
}

int run_script(std::span<const std::string> arguments, offline::FileHost& files, Streams io,
               const offline::AppAccess& app) {
  constexpr std::string_view run_usage =
      "quillmont run <script.js | -> [--label <name>] [--dry-run]\n";
  std::optional<std::size_t> script_at;
  // A lone `-` passes this test, as it has one dash, and stands for a script on stdin.
  for (std::size_t i = 1; i < arguments.size(); ++i)
    if (!arguments[i].starts_with("--")) {
      script_at = i;
      break;
    }
  // The word found may be the value of an option rather than a script. `run --label x a.js` stops
  // at `x` and prints the usage, so the script goes before options that take a value, while `run
  // --dry-run a.js` is accepted. The search starts at 1, so `i - 1` is in range.
  const auto follows_option = [&](std::size_t i) {
    const std::string& before = arguments[i - 1];
    return before == "--project" || before == "--label" || before == "--out";
  };
  if (!script_at || follows_option(*script_at)) {
    io.err << run_usage;
    return status_misuse;
  }
  const std::string& path = arguments[*script_at];
  std::string code;
  if (path == "-") {
    code.assign(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
    if (io.in.bad()) {
      io.err << "Couldn't read the script " << path << ": the input couldn't be read\n";
      return status_misuse;
    }
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      io.err << "Couldn't read the script " << path << ": " << std::strerror(errno) << '\n';
      return status_misuse;
    }
    code.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The same run as the tool server's `run`, through a router of its own.
  offline::Router router(files, server::offline_requested(), app);
  // The project and the resume token are set before the script starts, so its first tool call
  // already finds them.
  if (auto project = cli_project(arguments)) router.set_session_project(*project);
  router.set_resume(session_token(arguments));
  // These callbacks hold the router by reference, so the router has to outlive the host; run_tool
  // is called while both are in scope.
  script::ScriptHost host;
  host.begin = [&router] { return router.script_begin(); };
  host.call_tool = [&router](std::string_view name, const json& args) {
    return router.call(name, args);
  };
  host.end = [&router](bool ok, std::string_view step) { return router.script_end(ok, step); };
  host.client_name = [&router] { return router.client_name(); };
  host.record = activity::record_script;
  json args = {{"code", std::move(code)}};
  if (auto label = option_value(arguments, "--label")) args["label"] = *label;
  if (has_argument(arguments, "--dry-run")) args["dry_run"] = true;
  const json result = script::run_tool(host, args);
  print_result(result, std::nullopt, "run", io);
  return offline::is_error_result(result) ? status_failed : status_ok;
}

}  // namespace

// The built-in words are tested before tool names, so a tool called `tools`, `help`, `project` or
// `run` can't be called by name from here.
int cli_main(std::span<const std::string> arguments, offline::FileHost& files, Streams io,
             const offline::AppAccess& app) {
  if (arguments.empty() || arguments[0] == "-h" || arguments[0] == "--help") {
    io.out << usage_text() << '\n';
    return status_ok;
  }
  const std::string& first = arguments[0];
  if (first.starts_with("-")) {
    io.err << usage_text() << '\n';
    return status_misuse;
  }
  if (first == "tools") return list_tools(arguments.subspan(1), io);
  if (first == "help") return help(arguments, io);
  if (first == tool_names::guide) {
    // `guide SOUND` names the topic alone; `topic=SOUND` and `--json '{"topic": …}'` are read
    // as any tool's arguments are.
    json args = json::object();
    // With a bare topic, later words aren't read as tool arguments, though run_tool_cli still
    // looks for --project and --out among them. `guide` on its own isn't bare and ends with an
    // empty object.
    const bool bare = arguments.size() > 1 && !arguments[1].starts_with("--") &&
                      arguments[1].find('=') == std::string::npos;
    if (bare) {
      args["topic"] = arguments[1];
    } else {
      auto given = read_tool_arguments(arguments.subspan(1), io.in);
      if (!given) {
        io.err << given.error();
        return status_misuse;
      }
      args = std::move(*given);
    }
    return run_tool_cli(tool_names::guide, args, arguments, files, io, app);
  }
  if (first == "project") {
    // Uses the same lookup as the tool calls, so it shows the project they would work on; having
    // none is not an error.
    if (auto project = cli_project(arguments))
      io.out << *project << '\n';
    else
      io.out << "(none yet: quillmont project_new title=... or project_open path=...)\n";
    return status_ok;
  }
  if (first == "run") return run_script(arguments, files, io, app);
  return call_tool_by_name(arguments, files, io, app);
}

int run_command_line(std::span<const std::string> arguments, offline::FileHost& files) {
  return cli_main(arguments, files, Streams{std::cin, std::cout, std::cerr},
                  offline::desktop_app_access());
}

// Takes argv from index 0 as the first command word, so the caller must already have stepped past
// the program name.
int run_command_line(int argc, char** argv, offline::FileHost& files) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  return run_command_line(std::span<const std::string>(arguments), files);
}

}  // namespace qm_mcp::cli
