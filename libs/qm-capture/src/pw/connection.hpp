// One connection to the sound and video server: its own loop thread, context and core. Every
// PipeWire call of the library goes through one of these, with the loop locked.
#pragma once

#include <expected>
#include <memory>
#include <string>

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace qm_capture::pw {

class Connection {
 public:
  // `fd` >= 0: a connection handed out by the desktop portal (taken over, closed with this);
  // -1: the server of this session.
  static std::expected<std::unique_ptr<Connection>, std::string> open(int fd, const char* name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pw_thread_loop* loop() const { return loop_; }
  pw_core* core() const { return core_; }

  // Waits until the server has handled everything sent so far (or `timeout_ms` passes).
  // Call with the loop locked.
  bool sync(int timeout_ms);

  // Holds the loop's lock for a scope.
  class Lock {
   public:
    explicit Lock(const Connection& c);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pw_thread_loop* loop_;
  };

 private:
  Connection() = default;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
};

}  // namespace qm_capture::pw
