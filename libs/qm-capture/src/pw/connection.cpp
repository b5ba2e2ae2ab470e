/*
 * Owns a PipeWire loop thread with its context and core, and offers a way to wait for the server.
 * `open` builds the parts in order and leaves the cleanup of a half-built connection to the
 * destructor. The loop's lock guards what the loop thread and the callers share, so users hold a
 * Lock around their calls. `sync` sends a marker and sleeps on the loop until a core callback
 * reports its answer or an error.
 */
#include "pw/connection.hpp"

#include <pipewire/pipewire.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace qm_capture::pw {

namespace {

// Initialises the library once per process, even when several threads open connections at the same
// time.
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Lives on the stack of `sync`. The callbacks write it on the loop thread with the lock held, and
// the waiter reads it under the same lock.
struct SyncWait {
  pw_thread_loop* loop = nullptr;
  int seq = -1;
  bool done = false;
  bool failed = false;
};

void on_core_done(void* data, std::uint32_t id, int seq) {
  auto* w = static_cast<SyncWait*>(data);
  // The number is compared so that the answer to another sync on this core doesn't end this wait.
  if (id == PW_ID_CORE && seq == w->seq) {
    w->done = true;
    pw_thread_loop_signal(w->loop, false);
  }
}

void on_core_error(void* data, std::uint32_t id, int, int, const char*) {
  auto* w = static_cast<SyncWait*>(data);
  // Only an error on the core itself ends the wait; errors on other objects are passed over.
  if (id == PW_ID_CORE) {
    w->failed = true;
    pw_thread_loop_signal(w->loop, false);
  }
}

// Whether the server's default socket is in one of the folders the client looks in, or the
// remote is named otherwise (then the connection finds it). A context made and destroyed at once
// can leave the library waiting for ever on its data loop's thread, so none is made for nothing.
bool server_may_be_there() {
  if (const char* remote = std::getenv("PIPEWIRE_REMOTE"); remote && *remote) return true;
  for (const char* folder : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
    const char* dir = std::getenv(folder);
    std::error_code ec;
    // With the error code a folder that can't be looked into counts as having no socket, where the
    // other overload would throw.
    if (dir && *dir && std::filesystem::exists(std::filesystem::path(dir) / "pipewire-0", ec))
      return true;
  }
  return false;
}

}  // namespace

// A descriptor is taken over even on failure. The steps before the connect close it themselves;
// pw_context_connect_fd does so from then on, which is why the last error path has no close.
std::expected<std::unique_ptr<Connection>, std::string> Connection::open(int fd, const char* name) {
  if (fd < 0 && !server_may_be_there())
    return std::unexpected(std::string("PipeWire isn't running"));
  init_once();
  std::unique_ptr<Connection> c(new Connection());
  c->loop_ = pw_thread_loop_new(name, nullptr);
  if (!c->loop_) {
    if (fd >= 0) ::close(fd);
    return std::unexpected(std::string("the PipeWire loop could not be made"));
  }
  c->context_ = pw_context_new(pw_thread_loop_get_loop(c->loop_), nullptr, 0);
  if (!c->context_) {
    if (fd >= 0) ::close(fd);
    return std::unexpected(std::string("the PipeWire context could not be made"));
  }
  if (pw_thread_loop_start(c->loop_) < 0) {
    if (fd >= 0) ::close(fd);
    return std::unexpected(std::string("the PipeWire loop did not start"));
  }
  // The loop thread is running now, so the connect needs the lock. Declared after `c`, the lock is
  // released before a failed `c` is destroyed, as stopping the loop while holding it could
  // deadlock.
  Lock lock(*c);
  c->core_ = fd >= 0 ? pw_context_connect_fd(c->context_, fd, nullptr, 0)
                     : pw_context_connect(c->context_, nullptr, 0);
  if (!c->core_) return std::unexpected(std::string("PipeWire isn't running"));
  return c;
}

Connection::~Connection() {
  // Stopping joins the loop thread, so the rest can be torn down without the lock. The caller must
  // not hold the lock here, nor be on the loop thread.
  if (loop_) pw_thread_loop_stop(loop_);
  if (core_) pw_core_disconnect(core_);
  if (context_) pw_context_destroy(context_);
  if (loop_) pw_thread_loop_destroy(loop_);
}

bool Connection::sync(int timeout_ms) {
  SyncWait wait{loop_};
  static const pw_core_events events = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.done = on_core_done;
    e.error = on_core_error;
    return e;
  }();
  spa_hook listener{};
  pw_core_add_listener(core_, &listener, &events, &wait);
  // As the caller holds the lock, the answer can't be handled before `seq` is stored.
  wait.seq = pw_core_sync(core_, PW_ID_CORE, 0);
  timespec deadline{};
  // The deadline is a fixed point in time, so being woken by unrelated signals doesn't lengthen
  // the wait.
  pw_thread_loop_get_time(loop_, &deadline,
                          static_cast<std::int64_t>(timeout_ms) * SPA_NSEC_PER_MSEC);
  while (!wait.done && !wait.failed)
    if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) break;
  // The hook and its data are on this stack frame and must be detached before it ends.
  spa_hook_remove(&listener);
  return wait.done;
}

Connection::Lock::Lock(const Connection& c) : loop_(c.loop_) { pw_thread_loop_lock(loop_); }
Connection::Lock::~Lock() { pw_thread_loop_unlock(loop_); }

}  // namespace qm_capture::pw
