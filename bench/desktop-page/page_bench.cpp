// Round trips page -> program -> page through the real bridge, in the real web view on a
// virtual display: run it as `xvfb-run -a quillmont_page_bench`. The page times batches of
// sequential fetch() calls (its clock is coarsened to a millisecond, so each sample is the
// mean of a batch of ten) and the median and 99th percentile of the samples are printed for
// project_get on 100 and 1,000 clips and for a command_execute of clip_modify.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/config.hpp"
#include "front/dispatch.hpp"
#include "gtk/gtk_shell.hpp"
#include "pack/frontend_pack_data.hpp"
#include "secrets/secret_store.hpp"
#include "settings/settings.hpp"
#include "web/frontend_table.hpp"

using namespace qm_desktop;
using nlohmann::json;

namespace {

// Runs the main loop on this thread while waiting, because the web view and its requests make
// progress only there; a sleep would stall them. The iteration does not block, so done() is polled
// continuously and should be cheap. It is checked before the deadline, and false means the limit
// passed.
template <class Done>
bool spin_until(Done done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Calls the program directly, without the page, for setup work that is not timed. A failed command
// comes back as a null json.
json call(app::App& app, const std::string& name, json args) {
  auto r = front::call_command(app, base::IpcCall{name, std::move(args), "main"});
  return r ? r->json() : json();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkApplication* application =
      gtk_application_new("app.quillmont.bench", G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(application), nullptr, nullptr);
  // mkdtemp writes the chosen name into this array, so it must be writable and not a string
  // literal.
  char pattern[] = "/tmp/qm-page-bench-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  auto table = web::FrontendTable::read(frontend_pack_bytes());
  if (!table) return 1;
  gtk::GtkShell shell(application, *table, {});
  app::AppOptions o = app::options_in(root);
  app::App app(shell, o);
  // The app takes the shell in its constructor, so the link back can only be made here, before a
  // window opens and its page starts calling.
  shell.attach(app);
  shell.open_window(app::main_window_config());
  WebKitWebView* view = shell.view("main");
  spin_until([&] { return !webkit_web_view_is_loading(view); }, std::chrono::seconds(30));

  int run = 0;
  for (int clips : {100, 1000}) {
    call(app, "project_new", {{"title", "Bench"}});
    json calls = json::array();
    // Starts repeat after 200 clips: clip 199 starts at 9950000 and clip 200 at 0 again, so 1,000
    // clips lie five deep at each start.
    for (int i = 0; i < clips; ++i)
      calls.push_back(
          {{"command", "clip_add_text"},
           {"args", {{"text", "Title " + std::to_string(i)}, {"start", (i % 200) * 50000}}}});
    call(app, "command_batch", {{"label", "Clips"}, {"calls", calls}});
    const std::string clip = call(app, "project_get", json::object())["timeline"]["clips"][0]["id"];
    for (const std::string which : {"project_get", "clip_modify"}) {
      // This is a JavaScript expression, not JSON: it is evaluated inside one(i), so the opacity
      // runs through 0 to 0.9 and successive calls always change the clip.
      const std::string body = which == "project_get"
                                   ? std::string("{}")
                                   : "{call: {command: 'clip_modify', args: {clip_ids: ['" + clip +
                                         "'], opacity: (i % 10) / 10}}}";
      const std::string name = which == "project_get" ? "project_get" : "command_execute";
      // A new key for each of the four runs, so the wait below cannot be satisfied by an earlier
      // run's samples.
      const std::string key = "bench.answer." + std::to_string(++run);
      // Twenty untimed calls warm the path up, then 60 batches of ten are timed. Evaluation is
      // given no callback, so the page hands its samples back by storing them through
      // settings_set.
      const std::string script =
          "(async () => { const samples = []; const one = async (i) => { const r = await fetch("
          "'ipc://localhost/" +
          name +
          "', {method: 'POST', headers: {'Content-Type': "
          "'application/json'}, body: JSON.stringify(" +
          body +
          ")}); await r.json(); };"
          "for (let i = 0; i < 20; ++i) await one(i);"
          "for (let s = 0; s < 60; ++s) { const t = performance.now(); for (let i = 0; i < 10; "
          "++i) "
          "await one(s * 10 + i); samples.push((performance.now() - t) / 10); }"
          "await fetch('ipc://localhost/settings_set', {method: 'POST', headers: {'Content-Type': "
          "'application/json'}, body: JSON.stringify({key: '" +
          key + "', value: samples})}); })();";
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
      // If a fetch throws in the page, the script ends without storing anything, and that shows up
      // here as a timeout.
      if (!spin_until([&] { return app.settings().get(key).has_value(); },
                      std::chrono::seconds(300))) {
        std::fprintf(stderr, "no answer for %s\n", which.c_str());
        return 1;
      }
      auto samples = app.settings().get(key)->get<std::vector<double>>();
      std::ranges::sort(samples);
      // With 60 samples the median is element 30 and the 99th percentile element 59, which is the
      // slowest batch. As each sample is a mean of ten calls, a single slow call is flattened.
      std::printf("%-12s %5d clips  median %.3f ms  p99 %.3f ms  (%zu samples of 10 calls)\n",
                  which.c_str(), clips, samples[samples.size() / 2],
                  samples[std::min(samples.size() - 1, samples.size() * 99 / 100)], samples.size());
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
