// The tool server. Over MCP, stdout carries protocol messages only; everything else goes to
// stderr. All work runs on one big-stacked thread; the first thread only waits for it.

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/ai/site_brand.hpp"
#include "qm/core/version.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/export/drawing_warm_up.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/memory/heap.hpp"
#include "qm/engine/text/measuring.hpp"
#include "qm/engine/thread_name.hpp"
#include "qm/languages/models.hpp"
#include "qm/mcp/assistant/test_harness.hpp"
#include "qm/mcp/server/launch.hpp"
#include "qm/mcp/server/protocol.hpp"
#include "qm/mcp/server/stdout_guard.hpp"
#include "qm/mcp/cli/command_line.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "qm/mcp/server/tool_service.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/tool_service.hpp"
#include "qm/web/page_module.hpp"

namespace {

using qm_mcp::server::Role;

// WebKit's script engine, loaded into this process for code layers, releases its shared
// pointers through the standard library's inline code, which the linker takes from the first
// object that has it. This object is built without dynamic type checks (the engine's objects
// carry none), so it must hold that code itself: a shared pointer's release puts it here.
[[maybe_unused]] const std::shared_ptr<const int> release_code_kept_here;

// Whether a tool call is under way or ended a moment ago: work done ahead of calls (the
// drawing warm-up) goes on only in a pause between them, such as an agent's turn, so that a
// call that follows at once never waits behind it.
class CallPause {
 public:
  struct Running {
    CallPause& pause;
    explicit Running(CallPause& p) : pause(p) {
      const std::scoped_lock lock(pause.mutex_);
      ++pause.running_;
    }
    ~Running() {
      {
        const std::scoped_lock lock(pause.mutex_);
        --pause.running_;
        pause.last_end_ = std::chrono::steady_clock::now();
      }
      pause.changed_.notify_all();
    }
  };

  // Returns once no call has run for `quiet`, or when `stop` is asked.
  void wait(std::stop_token stop, std::chrono::milliseconds quiet) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (running_ == 0) {
        if (!last_end_) return;
        const auto until = *last_end_ + quiet;
        if (std::chrono::steady_clock::now() >= until) return;
        changed_.wait_until(lock, stop, until, [] { return false; });
      } else {
        changed_.wait(lock, stop, [this] { return running_ == 0; });
      }
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  int running_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_end_;
};

// Calls an agent makes one after another come within this of each other.
constexpr std::chrono::milliseconds kCallPause{300};

int serve(const qm_mcp::server::Launch& launch, qm_mcp::offline::FileHost& files) {
  auto protocol_out = qm_mcp::server::take_stdout_for_protocol();
  if (!protocol_out) {
    std::fprintf(stderr, "quillmont-mcp: %s\n", protocol_out.error().c_str());
    return 0;
  }
  // Built-in sounds and backdrops whose key can't open them are said at once, not found silent
  // in an export later.
  if (const auto shut = qm_engine::assets::container_key_problem())
    std::fprintf(stderr, "quillmont-mcp: %s\n", shut->c_str());
  // The GPU device starts while the client opens its session and draws a frame of each common
  // kind of layer, so the first call that draws finds the driver loaded and its shaders
  // compiled; joined after the session ends.
  CallPause pause;
  const std::jthread device_ahead = qm_engine::export_::start_drawing_ahead(
      {[&pause](std::size_t, std::stop_token stop) { pause.wait(stop, kCallPause); }});
  qm_mcp::offline::Router router(files, qm_mcp::server::offline_requested());
  auto service = qm_mcp::make_tool_service(
      qm_mcp::tool_mode_from_text(launch.tool_mode), files,
      qm_mcp::ToolRoute{[&router, &pause](std::string_view name, const nlohmann::json& args) {
                          const CallPause::Running running(pause);
                          return router.call(name, args);
                        },
                        [&router](std::string name) { router.set_client_name(std::move(name)); },
                        [&router] { return router.script_begin(); },
                        [&router](bool ok, std::string_view step_name) {
                          return router.script_end(ok, step_name);
                        }});
  const qm_mcp::protocol::ServerInfo info{
      "quillmont", std::string(qm_mcp::server::instructions_for(launch.tool_mode))};
  if (auto served = qm_mcp::protocol::serve(info, STDIN_FILENO, protocol_out->get(), *service);
      !served) {
    std::fprintf(stderr, "quillmont-mcp: %s\n", served.error().c_str());
  }
  return 0;
}

int program(const std::vector<std::string>& arguments) {
  const auto launch = qm_mcp::server::choose_launch(arguments);
  if (launch.role == Role::usage) {
    fmt::print("{}", qm_mcp::server::usage_text());
    return 0;
  }
  if (launch.role == Role::refused) {
    fmt::print(stderr, "quillmont-mcp: {} (quillmont-mcp --help shows how to start it)\n",
               launch.error);
    return 2;
  }
  // Layouts that fit text to a box measure it with the real fonts, on "qm-text-measure".
  qm_engine::text::ensure_text_measurer();
  // The model catalogue the desktop application stored, when it is sound and newer than ours.
  qm_languages::models::load_cached_models_catalog(qm_mcp::data_dir() / "models",
                                                   qm_core::version());
  // Code layers keep their files in the cache (QUILLMONT_CACHE, else "code" in the cache
  // folder) and mirror their pictures where people can see them.
  const char* cache = std::getenv("QUILLMONT_CACHE");
  qm_engine::code::set_code_cache_dir(cache ? std::filesystem::path(cache)
                                            : qm_mcp::cache_dir() / "code");
  qm_engine::code::set_code_gallery_dir(qm_mcp::videos_dir() / "Graphics pictures");
  // Their pages are drawn off screen by the web engine, on a thread of its own, from a module
  // loaded when the first page is drawn.
  qm_web::install_code_page_module();
  // A site's brand is read from its page as that module draws it, where there is a display.
  const qm_web::SiteDrawer sites = qm_web::module_site_drawer(qm_web::page_module_places());
  qm_ai::site::set_page_drawer({sites.unavailable, sites.draw});
  const std::filesystem::path root = qm_mcp::library_root();
  qm_mcp::offline::FileHost files(root / "Projects", root / "Exports");
  files.set_guards_agent_paths(true);
  switch (launch.role) {
    case Role::command_line:
      return qm_mcp::cli::run_command_line(std::span<const std::string>(launch.role_arguments),
                                           files);
    case Role::assistant_test:
      return qm_mcp::assistant::run_assistant_test(launch.role_arguments, files, stdout, stderr);
    case Role::server:
      return serve(launch, files);
    case Role::usage:
    case Role::refused:
      break;
  }
  return 1;
}

struct ServerThread {
  std::vector<std::string> arguments;
  int status = 1;
};

void* server_thread(void* p) {
  auto* job = static_cast<ServerThread*>(p);
  qm_engine::name_this_thread("quillmont-mcp");
  try {
    job->status = program(job->arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmont-mcp: %s\n", e.what());
    job->status = 1;
  } catch (...) {
    job->status = 1;
  }
  return nullptr;
}

// Under an address-space limit (`ulimit -v`) the C library's malloc gives each thread that
// allocates while another does an arena of its own, with 64 MB of the limit set aside for each;
// the GPU driver's worker threads alone would take a dozen of them, most of a 1 GB limit. The
// threads of a limited process share two instead.
void share_malloc_arenas_under_a_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    (void)::mallopt(M_ARENA_MAX, 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    fmt::print("quillmont {}\n", qm_core::version());
    return 0;
  }
  qm_mcp::server::ignore_sigpipe();
  share_malloc_arenas_under_a_limit();
  ServerThread job{std::vector<std::string>(argv, argv + argc)};
  // Before any thread: a session of exports gives its large blocks back. A command of the
  // command line ends its process when it is done, which gives everything back at once: its
  // blocks stay in the heaps for reuse, so an export doesn't map and fault in the pages of
  // each frame's buffers afresh.
  if (qm_mcp::server::choose_launch(job.arguments).role != Role::command_line)
    qm_engine::memory::keep_large_blocks_mapped();
  // The pages this server draws are off screen, so their windows need no accessibility bridge.
  // Without a session bus (a display with no desktop around it) the bridge would look for one
  // by forking a helper from the drawing thread while the other threads run, and that forked
  // copy can wait for ever on a lock another thread held at the fork. Set before any thread.
  ::setenv("NO_AT_BRIDGE", "1", 0);
  // A first run finds the software driver's shaders the build compiled, instead of compiling
  // them on its first drawing call. Sets the driver's variable: before any thread.
  qm_engine::gpu::gpu_use_own_driver_cache(qm_engine::gpu::gpu_driver_cache_seed());

  pthread_attr_t attr;
  pthread_t thread;
  if (::pthread_attr_init(&attr) != 0 ||
      ::pthread_attr_setstacksize(&attr, std::size_t{64} << 20) != 0 ||
      ::pthread_create(&thread, &attr, server_thread, &job) != 0) {
    std::fputs("quillmont-mcp: can't start the server thread\n", stderr);
    return 1;
  }
  ::pthread_attr_destroy(&attr);
  ::pthread_join(thread, nullptr);
  return job.status;
}
