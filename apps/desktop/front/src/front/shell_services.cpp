/*
 * Answers the page's calls for things only the desktop can do: opening addresses and files,
 * showing windows and asking for paths. handle_shell_service first matches the name, then checks
 * the calling window, and only then reads the arguments, so a name it knows gets an answer even
 * when the window is refused. Openings are checked against the window's scope and answered at
 * once. Windows and dialogs are handed to the window thread and answered from there.
 */
#include "front/shell_services.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "app/config.hpp"
#include "lists/command_list.hpp"
#include "qm/core/folders.hpp"
#include "web/opener_scope.hpp"
#include "web/program_windows.hpp"

namespace qm_desktop::front {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

base::IpcReply refusal(std::string text) { return base::IpcReply{false, json(std::move(text))}; }

// A missing key, a value of another type and arguments that aren't an object all give nullopt, so
// callers pick a default without catching anything.
std::optional<std::string> text(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a JSON true counts: 1 and "true" both read as false.
bool flag(const json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

// Builds the dialog from whatever arguments are usable. An extension "png" becomes the pattern
// "*.png"; entries that aren't text are left out, and a filter with no extensions stays in the
// list without patterns.
shell::FileDialog dialog_of(const json& args, shell::FileDialog::Kind kind) {
  shell::FileDialog d;
  d.kind = kind;
  d.title =
      text(args, "title").value_or(kind == shell::FileDialog::Kind::save_file ? "Save" : "Open");
  d.folder = text(args, "folder");
  d.name = text(args, "name");
  if (args.is_object() && args.contains("filters") && args["filters"].is_array())
    for (const auto& f : args["filters"]) {
      if (!f.is_object()) continue;
      shell::FileFilter filter{f.value("name", ""), {}};
      if (f.contains("extensions") && f["extensions"].is_array())
        for (const auto& e : f["extensions"])
          if (e.is_string()) filter.patterns.push_back("*." + e.get<std::string>());
      d.filters.push_back(std::move(filter));
    }
  return d;
}

}  // namespace

bool handle_shell_service(app::App& app, const base::IpcCall& call, front::Responder respond) {
  const auto names = lists::shell_service_names();
  // A binary search, so the list of names has to be kept sorted or a listed service would be
  // missed.
  if (!std::ranges::binary_search(names, call.name)) return false;
  if (!web::in_shared_window_group(call.window)) {
    respond(refusal(call.name + " isn't allowed from the window \"" + call.window +
                    "\" by the access table"));
    return true;
  }
  // A call with raw bytes has no JSON arguments: it becomes null here, and each option then reads
  // as missing.
  const json args =
      std::holds_alternative<json>(call.payload) ? std::get<json>(call.payload) : json();
  auto& shell = app.shell();
  // Captures `respond` by reference, so it may be used only before this function returns; the work
  // sent to the window thread copies `respond` instead.
  const auto done = [&](std::expected<void, std::string> r) {
    respond(r ? base::IpcReply{true, nullptr} : refusal(r.error()));
  };
  if (call.name == "shell_app_info") {
    respond(base::IpcReply{true, json{{"name", app::product_name},
                                      {"version", app::product_version},
                                      {"identifier", app::identifier}}});
  } else if (call.name == "shell_open_url") {
    const auto url = text(args, "url").value_or("");
    auto allowed = web::check_open_url(call.window, url);
    done(allowed ? shell.open_uri(url) : allowed);
  } else if (call.name == "shell_open_path") {
    const fs::path path = text(args, "path").value_or("");
    auto allowed = web::check_open_path(call.window, path, qm_core::folders::home_dir());
    done(allowed ? shell.open_uri("file://" + path.string()) : allowed);
  } else if (call.name == "shell_reveal") {
    done(shell.reveal(text(args, "path").value_or("")));
  } else if (call.name == "shell_window_open") {
    // An open window of that label is left as it is; the answer comes once the window is made.
    const std::string label = text(args, "label").value_or("");
    // The page names only a label; the window's size and address come from the program's own
    // table.
    auto config = web::program_window(label);
    if (!config) {
      respond(refusal("there is no window \"" + label + "\" to open"));
      return true;
    }
    shell.run_on_main([&shell, window = std::move(*config), respond] {
      respond(shell.open_window(window)
                  ? base::IpcReply{true, nullptr}
                  : refusal("the window \"" + window.label + "\" couldn't be opened"));
    });
  } else {
    // Each listed name not handled above lands here as a dialog, so a new service needs its own
    // branch before this one.
    const bool save = call.name == "shell_dialog_save";
    const bool multiple = flag(args, "multiple");
    // Save wins over folder and folder over several files. With "directory" and "multiple" both
    // true a folder dialog opens, and the answer is still a list because `multiple` shapes it
    // below.
    const auto kind = save                      ? shell::FileDialog::Kind::save_file
                      : flag(args, "directory") ? shell::FileDialog::Kind::open_folder
                      : multiple                ? shell::FileDialog::Kind::open_files
                                                : shell::FileDialog::Kind::open_file;
    shell.run_on_main([&shell, dialog = dialog_of(args, kind), multiple, respond] {
      shell.file_dialog(dialog, [multiple, respond](std::optional<std::vector<std::string>> paths) {
        // Cancelling is a success with null, not a refusal, so the page can tell it from an error.
        if (!paths || paths->empty()) return respond(base::IpcReply{true, nullptr});
        // With `multiple` one chosen file still gives a list of one; without it the answer is the
        // bare path.
        respond(base::IpcReply{true, multiple ? json(*paths) : json(paths->front())});
      });
    });
  }
  return true;
}

}  // namespace qm_desktop::front
