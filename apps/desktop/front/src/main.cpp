// quillmont: the desktop program. Checks how the last launch ended, builds the window shell
// with the program's schemes and states, opens the main window on the projects library and runs
// the window system's loop. `--automation` lets WebKitWebDriver drive it.
#include <gtk/gtk.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "agent/link.hpp"
#include "qm/engine/memory/heap.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "agent/permissions.hpp"
#include "app/app.hpp"
#include "window/window_tools.hpp"
#include "assistant/models_refresher.hpp"
#include "app/config.hpp"
#include "base/folders.hpp"
#include "front/startup.hpp"
#include "capture/recording_status.hpp"
#include "commands/capture/capture_commands.hpp"
#include "code/code_worker.hpp"
#include "gtk/code_capture.hpp"
#include "gtk/site_drawing.hpp"
#include "commands/assets/font_commands.hpp"
#include "commands/system/system_commands.hpp"
#include "commands/updates/background.hpp"
#include "commands/updates/registry.hpp"
#include "gtk/agent_dialog.hpp"
#include "gtk/gtk_shell.hpp"
#include "gtk/x11_shortcuts.hpp"
#include "capture/hotkeys.hpp"
#include "launch/launch.hpp"
#include "launch/restart.hpp"
#include "pack/frontend_pack_data.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/version.hpp"
#include "qm/library/assets/locks.hpp"
#include "shell/software_gl.hpp"
#include "web/frontend_table.hpp"

// Leak suppressions of a sanitizer build: what the window system's libraries keep for the life of
// the process (the loader's table of global objects, D-Bus buffers, the script engine's heap).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:add_to_global_resize\n"
         "leak:libdbus-1.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libfontconfig.so\n"
         "leak:libgtk-3.so\n";
}

namespace {

using namespace qm_desktop;

struct Program {
  bool automation = false;
  bool safe_start = false;
  std::optional<web::FrontendTable> frontend;
  std::unique_ptr<gtk::GtkShell> shell;
  std::unique_ptr<app::App> app;
  // The recording hotkeys' key grabs; they go before the program.
  std::unique_ptr<gtk::X11Shortcuts> shortcuts;
  // Before the program goes: its threads are stopped and joined first.
  std::unique_ptr<commands::BackgroundChecks> checks;
};

// The compiled-in context (configuration and the front end's files) is put together on a thread
// with an 8 MiB stack, and start-up waits for it.
std::optional<web::FrontendTable> build_context() {
  struct Job {
    std::optional<web::FrontendTable> table;
    std::string error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  const int made = pthread_create(
      &thread, &attr,
      +[](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        auto table = web::FrontendTable::read(frontend_pack_bytes());
        if (table)
          j->table = std::move(*table);
        else
          j->error = table.error();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (made != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  pthread_join(thread, nullptr);
  if (!job.table) {
    std::fprintf(stderr, "building the generated context failed: %s\n", job.error.c_str());
    std::exit(101);
  }
  return std::move(job.table);
}

void activate(GtkApplication* application, gpointer data) {
  auto* program = static_cast<Program*>(data);
  if (program->app) return;
  program->shell = std::make_unique<gtk::GtkShell>(
      application, *program->frontend,
      gtk::GtkShellOptions{program->automation,
                           shell::software_gl_only("/dev/dri", shell::variable_says_yes(std::getenv(
                                                                   "LIBGL_ALWAYS_SOFTWARE")))});
  app::AppOptions options;
  options.config_dir = qm_core::folders::config_dir();
  options.projects_folder = base::default_projects_folder();
  options.locks_dir = qm_library::assets::locks_dir();
  program->app = std::make_unique<app::App>(*program->shell, options);
  program->shell->attach(*program->app);
  program->shortcuts =
      std::make_unique<gtk::X11Shortcuts>([program](const capture::Shortcut& s, bool pressed) {
        capture::shortcut_pressed(*program->app, s, pressed);
      });
  capture::set_shortcut_service(program->shortcuts.get());
  const auto logs = base::logs_dir();
  program->shell->on_close_requested([program, logs](const std::string& label) {
    app::on_window_close(*program->app, label, logs);
  });
  // The tray's "quit" closes the main window the usual way (it saves and remembers the project);
  // its other items are the page's to carry out.
  program->shell->on_tray_item([program](const std::string& id) {
    if (id == "quit") {
      program->shell->close_window("main");
      program->shell->quit();
      return;
    }
    commands::tray_clicked(*program->app, id, [program] { program->shell->present("main"); });
  });
  program->app->code().set_capture(gtk::page_capture(), gtk::page_preparation());
  gtk::install_site_drawer();
  front::setup_app(*program->app, program->safe_start);
  commands::font_packs_start_worker(*program->app);
  assistant::start_models_refresher(*program->app);
  // Agents reach the open project through the link; their permission questions are the window
  // system's own dialogs.
  agent::set_question_dialog(gtk::question_dialog(*program->shell));
  agent::start_listener(app::agent_sessions(*program->app));
  // The tray lists the connected agents: drawn again whenever the list changes.
  agent::on_agents_changed([app = program->app.get()] {
    std::vector<commands::TrayAgent> listed;
    for (const auto& a : agent::connected_agents())
      listed.push_back({a.id, a.name.value_or(""), a.project_title.value_or(""), a.busy, a.activity,
                        a.project_path ? a.project_path->string() : std::string()});
    commands::tray_rebuild(*app, std::move(listed));
  });
  // The tray shows the recording: its state as it changes, and its time at every second.
  commands::tray_read_recording_with([] {
    const auto s = capture::recording_status();
    return commands::TrayRecording{s.recording, s.paused, static_cast<std::int64_t>(s.elapsed_us)};
  });
  capture::on_recording_changed([app = program->app.get()](const capture::RecordingStatus& s) {
    commands::tray_set_capture_state(*app,
                                     !s.recording ? commands::TrayCapture::idle
                                     : s.paused   ? commands::TrayCapture::paused
                                                  : commands::TrayCapture::recording,
                                     static_cast<std::int64_t>(s.elapsed_us));
  });
  commands::zoom_after_recordings(true);
  program->checks =
      std::make_unique<commands::BackgroundChecks>(front::update_owner(*program->app));
  program->shell->set_automation_window(app::main_window_config());
  // Until the WebDriver session makes its window there is none, and the loop would end.
  if (program->automation) program->shell->hold_until_automation_window_closes();
  front::open_start_windows(*program->app, program->automation);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    fmt::print("quillmont {}\n", qm_core::version());
    return 0;
  }
  // Before any thread: a session of exports and previews gives its large blocks back.
  qm_engine::memory::keep_large_blocks_mapped();
  qm_engine::memory::share_heaps(qm_engine::memory::kWindowHeaps);
  // Built-in sounds and backdrops whose key can't open them are said at once, not found silent
  // in an export later.
  if (const auto shut = qm_engine::assets::container_key_problem())
    std::fprintf(stderr, "quillmont: %s\n", shut->c_str());
  Program program;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation")
      program.automation = true;
    else
      rest.push_back(argv[i]);
  }
  program.safe_start = launch::start_launch(base::logs_dir()).safe;
  program.frontend = build_context();

  GtkApplication* application =
      gtk_application_new(std::string(app::identifier).c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(&activate), &program);
  // Closing the last window ends the loop (the application holds no other reference).
  const int status =
      g_application_run(G_APPLICATION(application), static_cast<int>(rest.size()), rest.data());
  // A downloaded update goes in as the program leaves, unless the person said not to.
  if (status == 0 && program.app)
    commands::install_update_at_exit(front::update_owner(*program.app));
  commands::font_packs_stop_worker();
  assistant::stop_models_refresher();
  agent::remove_socket();
  // A call an agent has under way finishes before the program it works on goes.
  if (!agent::close_connections(std::chrono::seconds(10)))
    std::fprintf(stderr, "an agent's call was still running as Quillmont quit\n");
  agent::set_question_dialog(nullptr);
  agent::on_agents_changed({});
  capture::on_recording_changed({});
  commands::zoom_after_recordings(false);
  commands::tray_read_recording_with({});
  capture::set_shortcut_service(nullptr);
  program.shortcuts.reset();
  program.app.reset();
  program.shell.reset();
  g_object_unref(application);
  if (status != 0) std::fprintf(stderr, "Quillmont failed to start: status %d\n", status);
  if (status == 0 && launch::restart_asked()) launch::restart_program(argv);
  return status;
}
