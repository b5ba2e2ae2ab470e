/*
 * Works out from the program's arguments which role it is to play, and holds the texts a user or
 * an agent is shown. `choose_launch` starts nothing itself: it returns a Launch with the role, the
 * arguments left for that role, and either the chosen tool list or an error to print. The same
 * tool list name is what `instructions_for` takes to pick the text that matches the listed tools.
 * Its four names are therefore spelled out in more than one place and have to stay in step.
 */
#include "qm/mcp/server/launch.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace qm_mcp::server {

namespace {

// Tells the agent that every tool is listed, so it must go only with the "all" list. The pieces
// are joined by the compiler with nothing between them, which is why each one but the last ends in
// a space. Tool and argument names are plain text here: renaming a tool doesn't change them, and
// the agent would be sent to a name that is gone.
constexpr std::string_view all_tools_text =
    "Quillmont is a motion-design video editor. Before building or changing anything, call "
    "`guide` and follow it: it is the creative direction (find one idea, make the material "
    "better, design the rhythm and sound, then look hard and go round again) and how every "
    "tool works. Then `project_get {brief: true}` (one line per clip), and the full view only "
    "for the clips you change (`clip_ids`). Every tool is listed. Use the person's brand kit "
    "when they have one. Never settle for a basic layout (a title on a "
    "gradient, a fade to a screenshot): direct it like a senior motion designer.";

// For the list where work is done through scripts: it explains `run` and the `qm` object in place
// of single calls, and points to `tool_search` for signatures. The 50 s limit is only words here,
// not taken from a constant, so a change of the real limit has to be repeated by hand.
constexpr std::string_view code_mode_text =
    "Quillmont is a motion-design video editor. Before building or changing anything, call "
    "`guide` and follow it (read its CODE section first): it is the creative direction (find "
    "one idea, make the material better, design the rhythm and sound, then look hard and go "
    "round again) and how every tool works. You work by writing short JavaScript scripts for "
    "`run`: every Quillmont tool is a function on `qm` (`await qm.project_get({brief: "
    "true})`, `await qm.clip_modify({clip_ids, opacity: 0.8})`), the script returns what you "
    "need to see, and it is one undo step. Do the reading, choosing and editing of one step "
    "in one script instead of one call at a time. Find a tool and its TypeScript signature "
    "with `tool_search`. A script ends within 50 s: keep each one to one step of the work. "
    "Use the person's brand kit when they have one. Never settle for a "
    "basic layout (a title on a gradient, a fade to a screenshot): direct it like a senior "
    "motion designer.";

// Besides "common" this is what `instructions_for` gives for names it doesn't know. Since the list
// is partial, the text has to explain the way to the other tools: find one with `tool_search`,
// then call it with `tool_run`.
constexpr std::string_view common_tools_text =
    "Quillmont is a motion-design video editor. Before building or changing anything, call "
    "`guide` and follow it: it is the creative direction (find one idea, make the material "
    "better, design the rhythm and sound, then look hard and go round again) and how every "
    "tool works. Then `project_get {brief: true}` (one line per clip), and the full view only "
    "for the clips you change (`clip_ids`). Only the common tools are listed: when the guide "
    "names one you don't have (clip_modify, caption styles, masks, grading…), find it and its "
    "arguments with `tool_search` and call it with `tool_run`. Use the person's brand kit "
    "when they have one. Never settle for a basic layout (a title on a "
    "gradient, a fade to a screenshot): direct it like a senior motion designer.";

// The lite list holds a few tools only, so its text names no other tool.
constexpr std::string_view lite_tools_text =
    "Quillmont is a motion-design video editor. Only a few tools are listed: start with "
    "`project_new` (or `project_list` and `project_open`), place the person's "
    "pictures, videos and sounds with `media_add`, look at the result with `render_frame`, "
    "check it with `design_review` and fix what it finds, and take back a step with "
    "`history_undo`. Never settle for a basic layout (a title on a gradient, a fade to a "
    "screenshot): direct it like a senior motion designer.";

}  // namespace

// The tests run from the most specific to the most general and the first match returns, so their
// order is part of the behaviour. The first argument is expected to be the program's own name. An
// empty list is allowed: each test checks the size first, and the Launch comes back as it was
// constructed.
Launch choose_launch(std::span<const std::string> arguments) {
  Launch launch;
  // A copy named quillmont (quillmont.sh too) is the command line, whatever it is given.
  if (!arguments.empty() && std::filesystem::path(arguments[0]).stem() == "quillmont") {
    launch.role = Role::command_line;
    // Only the program's name is dropped here, while the form with `cli` below drops two words.
    // `quillmont help` and `quillmont-mcp cli help` therefore both pass on just `help`.
    launch.role_arguments.assign(arguments.begin() + 1, arguments.end());
    return launch;
  }
  // Looked for in the first place after the name only. In `quillmont-mcp --tools all cli` the last
  // word is not a role, and the program goes on to read the tool list. Everything after the role
  // word is handed over unread, so a `--tools` in there belongs to that role.
  if (arguments.size() >= 2 && (arguments[1] == "cli" || arguments[1] == "--assistant")) {
    launch.role = arguments[1] == "cli" ? Role::command_line : Role::assistant_test;
    launch.role_arguments.assign(arguments.begin() + 2, arguments.end());
    return launch;
  }
  // Help counts only when it is the sole argument. With `--help --tools lite` the size is 4, so
  // this is passed over and the lite list is chosen below.
  if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
    launch.role = Role::usage;
    return launch;
  }
  // Other arguments, unknown options included, are ignored; a tool list it doesn't have is
  // refused rather than served as another one.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Kept optional so that an absent option differs from an empty one: `--tools=` gives an empty
    // name, which is refused, while no option at all leaves the default alone.
    std::optional<std::string> mode;
    if (arguments[i] == "--tools") {
      // Must come before the next argument is read, as there is none after the last.
      if (i + 1 == arguments.size()) {
        launch.role = Role::refused;
        launch.error = "--tools needs a tool list: all, lite, code or common";
        return launch;
      }
      // Taken as the name whatever it looks like: `--tools --help` is refused with "--help" quoted
      // in the error.
      mode = arguments[i + 1];
    } else if (arguments[i].starts_with("--tools=")) {
      // 8 is the length of "--tools=", so "--tools=lite" leaves "lite".
      mode = arguments[i].substr(8);
    }
    if (!mode) continue;
    // The match is exact, capitals included, so "Lite" is refused. A new list needs its name here,
    // in both error texts and in `instructions_for`, which would otherwise answer with the common
    // text.
    if (*mode != "all" && *mode != "lite" && *mode != "code" && *mode != "common") {
      launch.role = Role::refused;
      launch.error = "--tools takes all, lite, code or common, not \"" + *mode + "\"";
      return launch;
    }
    launch.tool_mode = *mode;
    // The first `--tools` decides. In `--tools lite --tools other` the second one is never looked
    // at, so its unknown name isn't refused either.
    break;
  }
  return launch;
}

// One literal, so the view stays valid for the whole run. The defaults and variable names in it
// are only described, not read from the code that uses them, and need changing along with it.
// Lines are broken and indented by hand to keep the columns straight.
std::string_view usage_text() {
  return "quillmont-mcp: the Quillmont tool server. An MCP client (an AI agent's host) starts it\n"
         "and speaks the Model Context Protocol (JSON-RPC, one message per line) on its standard\n"
         "input and output.\n"
         "\n"
         "Usage:\n"
         "  quillmont-mcp [--tools all|lite|code]  serve MCP on stdin/stdout; --tools picks the\n"
         "                                         tool list (the common tools by default)\n"
         "  quillmont-mcp cli COMMAND [ARGS...]    the command line over the same tools (the\n"
         "                                         program started under the name `quillmont` is\n"
         "                                         the command line too); `cli help` lists it\n"
         "  quillmont-mcp --assistant [PROMPT [TITLE]]\n"
         "                                         run the in-app assistant once on a new\n"
         "                                         project (QM_ASSISTANT_* below) and print\n"
         "                                         its answer\n"
         "  quillmont-mcp --version                print the version\n"
         "  quillmont-mcp --help                   print this text\n"
         "\n"
         "Environment:\n"
         "  QM_MCP_LIBRARY        the library folder, holding Projects/ and Exports/\n"
         "                        (default: the Videos folder's Quillmont folder)\n"
         "  QM_MCP_OFFLINE        set (to anything): never use the desktop program's agent link,\n"
         "                        work on the files directly\n"
         "  QUILLMONT_CACHE       the code layers' cache folder itself (default: \"code\" in the\n"
         "                        cache folder)\n"
         "  QM_BRAND_KITS_DIR     the brand kits folder (default: Brands/ in the library)\n"
         "  QM_TASTE_FILE         the taste notes file (default: taste-notes.json in the data\n"
         "                        folder)\n"
         "  QM_CAPTION_STYLES     the saved caption styles folder (default: caption-styles in\n"
         "                        the data folder)\n"
         "  FIGMA_TOKEN           the person's Figma personal access token, for the design\n"
         "                        import\n"
         "  QM_FIGMA_API_URL      the Figma API's address (default: https://api.figma.com)\n"
         "  ELEVENLABS_API_KEY    the person's ElevenLabs key, for generated sounds and music\n"
         "  STABILITY_API_KEY     the person's Stability AI key, for generated sounds and music\n"
         "  QM_ELEVENLABS_API_URL the ElevenLabs API's address (default:\n"
         "                        https://api.elevenlabs.io)\n"
         "  QM_STABILITY_API_URL  the Stability AI API's address (default:\n"
         "                        https://api.stability.ai)\n"
         "  QM_MUSIC_DIR          the folder of the built-in music and sound files (default:\n"
         "                        Resources/music beside the program's folder)\n"
         "  QM_PRESETS_DIR        the saved presets folder\n"
         "  QM_LOOKS              the saved colour looks folder (default: looks in the data\n"
         "                        folder)\n"
         "  QUILLMONT_FONTS       the installed fonts folder (default: fonts in the data folder)\n"
         "  QM_EMOJI_DIR          the emoji pictures folder\n"
         "  QM_CACHE_DIR          the cache folder\n"
         "  QM_SETTINGS_FILE      the settings file (default: settings.json in the config folder)\n"
         "  QM_AGENT_FOLDERS_FILE the folders shared with agents (default: agent-folders.json in\n"
         "                        the data folder)\n"
         "  QM_ACTIVITY_FILE      the agents' activity log (default: agent-activity.jsonl in the\n"
         "                        data folder)\n"
         "  QM_ASSISTANT_MODEL, QM_ASSISTANT_EFFORT   the assistant's model and effort\n"
         "  QM_ASSISTANT_MEDIA, QM_ASSISTANT_PLACED   files (comma-separated) imported, or placed\n"
         "                        one after another (QM_ASSISTANT_PLACED_SECONDS each, default 3)\n"
         "  QM_ASSISTANT_IMAGES   pictures (comma-separated) attached to the prompt\n"
         "  QM_ASSISTANT_BASE     a compatible chat service's address, used in place of the\n"
         "                        hosted assistant; QM_ASSISTANT_THEN holds follow-up prompts\n"
         "                        joined by |, QM_ASSISTANT_TRACE echoes tool calls and clips\n"
         "  QM_ANTHROPIC_API_URL  the hosted assistant's address (default:\n"
         "                        https://api.anthropic.com)\n"
         "  QUILLMONT_PROJECT     the command line's project (else its saved state)\n"
         "  QUILLMONT_SESSION     the command line's session name\n"
         "  QUILLMONT_CLI_STATE   where the command line keeps its state\n"
         "  XDG_CONFIG_HOME, XDG_RUNTIME_DIR, HOME   the usual folders\n";
}

// An unknown name isn't reported here but gets the common text, so refusing wrong names is left to
// `choose_launch`. "common" has no test of its own because it takes that same last line.
std::string_view instructions_for(std::string_view tool_mode) {
  if (tool_mode == "all") return all_tools_text;
  if (tool_mode == "code") return code_mode_text;
  if (tool_mode == "lite") return lite_tools_text;
  return common_tools_text;
}

// Only the variable's presence counts: QM_MCP_OFFLINE=0 and an empty value ask for offline work
// too.
bool offline_requested() { return std::getenv("QM_MCP_OFFLINE") != nullptr; }

}  // namespace qm_mcp::server
