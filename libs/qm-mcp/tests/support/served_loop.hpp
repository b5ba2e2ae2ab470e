// A protocol loop on its own thread, fed and read through pipes, with a scriptable tool layer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/server/protocol.hpp"
#include "qm/mcp/server/tool_service.hpp"

namespace qm_mcp_test {

using nlohmann::json;

// Runs serve() on its own thread between two pipes, so a test can write request lines at one end
// and read answer lines at the other. FakeTools stands in for the tool layer: it records under a
// mutex what the loop asks of it and leaves the result to a replaceable function, which can wait
// on a Gate to keep a call running. A test sets `tools` and `behaviour` before the loop starts, as
// both are read without the lock. The tool layer must outlive the ServedLoop, whose thread holds a
// reference to it. Closing the input and then reading the output to its end is the usual way to
// finish.
struct ToolCall {
  std::string name;
  json arguments;
};

class FakeTools final : public qm_mcp::server::ToolService {
 public:
  using Behaviour = std::function<json(std::string_view, const json&, const std::atomic<bool>&)>;

  json tools = json::array();
  Behaviour behaviour = [](std::string_view, const json&, const std::atomic<bool>&) {
    return json{{"content", json::array()}};
  };

  json list_tools() override { return tools; }
  json call_tool(std::string_view name, const json& arguments,
                 const std::atomic<bool>& cancelled) override {
    {
      // The lock covers the record alone. It is released before `behaviour` runs, so a call that
      // blocks there doesn't hold up calls() or wait_for_calls() on the test's thread.
      std::lock_guard lock(mutex_);
      calls_.push_back({std::string(name), arguments});
    }
    changed_.notify_all();
    return behaviour(name, arguments, cancelled);
  }
  void set_client_name(std::string_view name) override {
    std::lock_guard lock(mutex_);
    client_names_.emplace_back(name);
  }
  // The reads the tool server answers beside a running call.
  bool served_alongside(std::string_view name) override {
    return name == "project_get" || name == "project_list" || name == "guide";
  }
  void set_let_go_hook(std::function<void()> hook) override {
    std::lock_guard lock(mutex_);
    let_go_ = std::move(hook);
  }
  // As a call on its copy of the project lets go of the tool layer: on that call's thread.
  void let_go() {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock and run outside it: a hook that calls back into this object would
      // otherwise lock the same non-recursive mutex twice.
      hook = let_go_;
    }
    if (hook) hook();
  }

  std::vector<ToolCall> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> client_names() {
    std::lock_guard lock(mutex_);
    return client_names_;
  }
  // Waits until `n` calls have started.
  bool wait_for_calls(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so calls that started earlier count too.
    // False means 10 s passed with fewer than `n`.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ToolCall> calls_;
  std::vector<std::string> client_names_;
  std::function<void()> let_go_;
};

// A one-shot gate a blocking fake tool waits on.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    // Once open, the gate stays open: a wait that begins after open() returns true at once. After
    // 10 s unopened it gives false, so a forgotten open() can't hang the run.
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class ServedLoop {
 public:
  explicit ServedLoop(qm_mcp::server::ToolService& tools, std::string instructions = "hi") {
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    in_read_ = in[0];
    in_write_ = in[1];
    out_read_ = out[0];
    // Kept out of the members because the thread owns this end. It closes it after serve()
    // returns, and that gives next_line() its end of output.
    const int out_write = out[1];
    info_ = {"quillmont", std::move(instructions)};
    // Started last, since the thread reads `info_` and `in_read_` as soon as it runs.
    thread_ = std::thread([this, &tools, out_write] {
      result_ = qm_mcp::protocol::serve(info_, in_read_, out_write, tools);
      ::close(out_write);
    });
  }
  ServedLoop(const ServedLoop&) = delete;
  ServedLoop& operator=(const ServedLoop&) = delete;
  ~ServedLoop() {
    // Comes before the join: a read on the pipe can't reach the end of the input while this write
    // end is open.
    close_input();
    if (thread_.joinable()) thread_.join();
    ::close(in_read_);
    if (out_read_ >= 0) ::close(out_read_);
  }

  void send(std::string_view bytes) {
    // A pipe may take fewer bytes than offered, so the rest is offered again until nothing is
    // left.
    while (!bytes.empty()) {
      const ssize_t n = ::write(in_write_, bytes.data(), bytes.size());
      ASSERT_GT(n, 0);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void send_line(std::string_view line) {
    send(line);
    send("\n");
  }
  void close_input() {
    if (in_write_ >= 0) ::close(in_write_);
    // Marks the end as closed, so the destructor's second call doesn't close a descriptor number
    // that may have been reused.
    in_write_ = -1;
  }
  void close_output() {
    ::close(out_read_);
    out_read_ = -1;
  }

  // The next answer line without its "\n"; none at the end of the output or after 10 s.
  std::optional<std::string> next_line() {
    for (;;) {
      // One read can bring several lines. With "a\nb\nc" pending, this call returns "a", the next
      // returns "b" without reading, and "c" waits for its newline.
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      pollfd p{out_read_, POLLIN, 0};
      if (::poll(&p, 1, 10'000) <= 0) {
        ADD_FAILURE() << "no answer within 10 s";
        return std::nullopt;
      }
      char buf[4096];
      const ssize_t n = ::read(out_read_, buf, sizeof buf);
      if (n <= 0) {
        // Bytes still pending here are a line that never got its newline, which is a test failure
        // and isn't returned as an answer.
        EXPECT_EQ(pending_, "") << "output ended inside a line";
        return std::nullopt;
      }
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }
  json next_answer() {
    auto line = next_line();
    // Becomes a JSON null, which a test can tell from an answer object.
    if (!line) return nullptr;
    return json::parse(*line);
  }
  // Every answer line up to the end of the output.
  std::vector<std::string> all_lines() {
    std::vector<std::string> lines;
    while (auto line = next_line()) lines.push_back(std::move(*line));
    return lines;
  }

  // Waits for serve() to return.
  std::expected<void, std::string> finish() {
    // The join also makes `result_` ready to read without a lock, as the thread writes it before
    // it ends. A second finish() skips the join and returns the same result.
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  qm_mcp::protocol::ServerInfo info_;
  int in_read_ = -1;
  int in_write_ = -1;
  int out_read_ = -1;
  std::string pending_;
  std::thread thread_;
  std::expected<void, std::string> result_;
};

// Sends `input` whole, closes the input and answers every line written back.
inline std::vector<std::string> serve_lines(qm_mcp::server::ToolService& tools,
                                            std::string_view input) {
  ServedLoop loop(tools);
  loop.send(input);
  // Without this the output wouldn't end, and all_lines() would run into the 10 s limit.
  loop.close_input();
  auto lines = loop.all_lines();
  EXPECT_TRUE(loop.finish().has_value());
  return lines;
}

}  // namespace qm_mcp_test
