#include "qm/mcp/server/protocol.hpp"

#include <fcntl.h>
#include <array>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/version.hpp"
#include "qm/engine/thread_name.hpp"
#include "qm/engine/thread_slice.hpp"
#include "server/cancel_state.hpp"
#include "server/io.hpp"
#include "server/json_line.hpp"
#include "server/message_queue.hpp"
#include "server/stdin_reader.hpp"

namespace qm_mcp::protocol {

namespace {

using nlohmann::json;
using server::CancelState;
using server::Incoming;
using server::MessageQueue;

constexpr std::array spoken_versions{std::string_view("2024-11-05"), std::string_view("2025-03-26"),
                                     protocol_version};

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

json answer(const json& id, json result) {
  json a = json::object();
  a["id"] = id;
  a["jsonrpc"] = "2.0";
  a["result"] = std::move(result);
  return a;
}

json error_answer(const json& id, int code, std::string message) {
  json error = json::object();
  error["code"] = code;
  error["message"] = std::move(message);
  json a = json::object();
  a["error"] = std::move(error);
  a["id"] = id;
  a["jsonrpc"] = "2.0";
  return a;
}

// JSON-RPC's ids: a string, a number or null. A number past what an integer holds is kept as
// its own text, in a binary value (keep_number_id_text).
bool id_allowed(const json& id) {
  return id.is_string() || id.is_number() || id.is_null() || id.is_binary();
}

// The answer to a request whose id is of another kind: it can't be answered under that id.
json refused_id(const json& id) {
  const char* kind = id.is_boolean() ? "true or false" : id.is_array() ? "an array" : "an object";
  return error_answer(
      nullptr, -32600,
      std::string("Invalid Request: an id is a string, a number or null, not ") + kind);
}

// A progress token is a string or an integer (JSON-RPC ids' kinds, less null).
const json* progress_token(const json& params) {
  const json* meta = member(params, "_meta");
  const json* token = meta ? member(*meta, "progressToken") : nullptr;
  if (!token || !(token->is_string() || token->is_number_integer())) return nullptr;
  return token;
}

json progress_notice(const json& token, std::uint64_t done, std::uint64_t total) {
  json params = json::object();
  params["progress"] = done;
  params["progressToken"] = token;
  params["total"] = total;
  json notice = json::object();
  notice["jsonrpc"] = "2.0";
  notice["method"] = "notifications/progress";
  notice["params"] = std::move(params);
  return notice;
}

// What a call answers in place of a result too long for the client to read.
json too_large_result(std::size_t bytes) {
  constexpr double mib = 1 << 20;
  return server::error_tool_result(fmt::format(
      "The answer to this call came to {:.1f} MiB, more than the {:.1f} MiB a client reads in one "
      "message, so it wasn't sent: ask for less at a time (a narrower range, fewer clips, or a "
      "brief form).",
      static_cast<double>(bytes) / mib, static_cast<double>(answer_limit()) / mib));
}

// A call's arguments are an object, or left out ({}; null counts as left out): a string, a
// number or an array would otherwise run the tool as though nothing were given.
std::optional<std::string> refused_params(const json* params) {
  const json* arguments = params ? member(*params, "arguments") : nullptr;
  if (arguments == nullptr || arguments->is_null() || arguments->is_object()) return std::nullopt;
  return std::string(
             "Invalid params: \"arguments\" must be an object of the tool's arguments, not ") +
         arguments->type_name();
}

json arguments_of(const json& params) {
  const json* given = member(params, "arguments");
  return given && !given->is_null() ? *given : json::object();
}

// MCP took JSON-RPC batches out in 2025-06-18; the versions before it serve them.
bool batches_spoken(std::string_view version) {
  return version == "2024-11-05" || version == "2025-03-26";
}

// The threads that answer (the stdin reader, the loop, the call threads) ask for short slices
// of processor time, so that each, woken by a message, runs before the export's threads and
// other programs have used up their longer ones.
constexpr std::uint64_t answer_slice_ns = 300'000;

// The call thread a running call is on (0 on any other thread).
thread_local std::uint64_t this_call_thread = 0;

class Loop {
 public:
  Loop(const ServerInfo& info, server::ToolService& tools, CancelState& cancels, int output_fd)
      : info_(info), tools_(tools), cancels_(cancels), output_fd_(output_fd) {
    tools_.set_let_go_hook([this] { let_go(); });
  }

  ~Loop() { finish_calls(); }

  // One whole line at a time, from the loop, the call threads and an export's (progress)
  // alike; 0 or the errno. The line is made before the lock, which is held for the write alone:
  // a lowered export thread put off while holding it would hold up the answers behind it.
  int write(const json& message) {
    std::string line = server::json_line(message);
    if (line.size() >= answer_limit() && message.is_object() && message.contains("result"))
      line = server::json_line(answer(message["id"], too_large_result(line.size())));
    std::lock_guard lock(output_mutex_);
    if (write_error_ != 0) return write_error_;
    write_error_ = server::write_all(output_fd_, line);
    return write_error_;
  }
  int write_error() {
    std::lock_guard lock(output_mutex_);
    return write_error_;
  }

  // A "tools/call" goes to the call thread, in arrival order; a read that may run alongside
  // a running call, with nothing else waiting, is answered at once on the loop. A call the
  // thread hasn't picked up yet counts as running: which of the two threads is first is luck.
  void take_call(json message) {
    const json* params = member(message, "params");
    if (auto refusal = refused_params(params)) {
      (void)write(error_answer(message["id"], -32602, std::move(*refusal)));
      return;
    }
    const json* name = params ? member(*params, "name") : nullptr;
    {
      std::lock_guard lock(calls_mutex_);
      const bool one_call = calling_ ? waiting_.empty() : waiting_.size() == 1;
      const bool alongside = one_call && name && name->is_string() &&
                             tools_.served_alongside(name->get_ref<const std::string&>());
      if (!alongside) {
        waiting_.push_back(std::move(message));
        if (taker_ == 0) start_taker();
        calls_ready_.notify_all();
        return;
      }
    }
    static const std::atomic<bool> never{false};
    std::string tool = name->get<std::string>();
    (void)write(answer(message["id"], tools_.call_tool(tool, arguments_of(*params), never)));
  }

  // Waits for every queued call to be answered.
  void finish_calls() {
    {
      std::lock_guard lock(calls_mutex_);
      ending_ = true;
      calls_ready_.notify_all();
    }
    // A call that lets go meanwhile starts a thread more: taken out one at a time.
    for (;;) {
      std::jthread thread;
      {
        std::lock_guard lock(calls_mutex_);
        if (call_threads_.empty()) break;
        thread = std::move(call_threads_.front().thread);
        call_threads_.pop_front();
      }
      if (thread.joinable()) thread.join();
    }
  }

  // On a running call's thread, as the call lets go of the tool layer for calls of every kind:
  // the calls queued behind it go on, in their order, on a new call thread, and this one ends
  // with its call.
  void let_go() {
    std::lock_guard lock(calls_mutex_);
    if (this_call_thread == 0 || this_call_thread != taker_) return;
    start_taker();
    calls_ready_.notify_all();
  }

  json initialize(const json& params) {
    if (const json* client = member(params, "clientInfo")) {
      if (const json* name = member(*client, "name"); name && name->is_string())
        tools_.set_client_name(name->get_ref<const std::string&>());
    }
    std::string version(protocol_version);
    if (const json* asked = member(params, "protocolVersion"); asked && asked->is_string()) {
      if (spoken_protocol_version(asked->get_ref<const std::string&>()))
        version = asked->get_ref<const std::string&>();
    }
    {
      std::lock_guard lock(calls_mutex_);
      session_version_ = version;
    }
    json tools = json::object();
    tools["listChanged"] = false;
    json capabilities = json::object();
    capabilities["tools"] = std::move(tools);
    json server_info = json::object();
    server_info["name"] = info_.name;
    server_info["version"] = std::string(server_version());
    json result = json::object();
    result["capabilities"] = std::move(capabilities);
    result["instructions"] = info_.instructions;
    result["protocolVersion"] = std::move(version);
    result["serverInfo"] = std::move(server_info);
    return result;
  }

  json list_tools() {
    json result = json::object();
    result["tools"] = tools_.list_tools();
    return result;
  }

  // Every call has a cancel flag of its own, whatever runs beside it: a call that starts while
  // an earlier one (an export) runs on its own thread is cancelled like any other.
  json call_tool(const json& id, const json& params) {
    std::string name;
    if (const json* n = member(params, "name"); n && n->is_string())
      name = n->get_ref<const std::string&>();
    const json arguments = arguments_of(params);
    if (cancels_.take_pending(id))
      return server::error_tool_result("Cancelled before it started: nothing was done.");
    const CancelState::Flag cancelled = cancels_.begin(id);
    json result;
    if (const json* token = progress_token(params)) {
      result =
          tools_.call_tool_reporting(name, arguments, *cancelled, progress_sink(*token, cancelled));
    } else {
      result = tools_.call_tool(name, arguments, *cancelled);
    }
    cancels_.end(cancelled);
    return result;
  }

  // Notices are written whole, as answers are, so they never interleave with one. They are spaced
  // at least 100 ms apart, the first and the last always sent; a failed write is left for the
  // answer's write to report. Once the call is cancelled none goes out: the client has stopped
  // listening for it, whatever the tool does before it stops.
  server::ToolService::ProgressSink progress_sink(const json& token,
                                                  const CancelState::Flag& cancelled) {
    using Clock = std::chrono::steady_clock;
    return
        [this, token, cancelled, last = std::optional<Clock::time_point>{},
         sent = std::optional<std::uint64_t>{}](std::uint64_t done, std::uint64_t total) mutable {
          if (cancelled->load()) return;
          const auto now = Clock::now();
          if (sent && done <= *sent) return;
          if (last && done < total && now - *last < std::chrono::milliseconds(100)) return;
          last = now;
          sent = done;
          (void)write(progress_notice(token, done, total));
        };
  }

  // A JSON-RPC batch: refused as the protocol version in use says, else each member answered
  // in turn and the answers sent as one array (none when all were notices).
  json respond_batch(const json& batch) {
    std::string version;
    {
      std::lock_guard lock(calls_mutex_);
      version = session_version_;
    }
    if (!batches_spoken(version))
      return error_answer(nullptr, -32600,
                          "Invalid Request: MCP " + version +
                              " has no JSON-RPC batches; send each request on its own line");
    if (batch.empty()) return error_answer(nullptr, -32600, "Invalid Request: an empty batch");
    json answers = json::array();
    for (const json& message : batch) {
      json reply =
          message.is_object() ? respond(message) : error_answer(nullptr, -32600, "Invalid Request");
      if (!reply.is_null()) answers.push_back(std::move(reply));
    }
    return answers.empty() ? json(nullptr) : answers;
  }

  // The answer to one message, or null for a notice (and for anything that is not an object).
  json respond(const json& message) {
    if (message.is_array()) return respond_batch(message);
    const json* id = member(message, "id");
    if (id == nullptr) return nullptr;
    // A response (to nothing we asked, as the server asks the client nothing) is never answered.
    if (!member(message, "method") && (member(message, "result") || member(message, "error")))
      return nullptr;
    if (!id_allowed(*id)) return refused_id(*id);
    std::string method;
    if (const json* m = member(message, "method"); m && m->is_string())
      method = m->get_ref<const std::string&>();
    static const json no_params;
    const json* given = member(message, "params");
    const json& params = given ? *given : no_params;
    if (method == "initialize") return answer(*id, initialize(params));
    if (method == "ping") return answer(*id, json::object());
    if (method == "tools/list") return answer(*id, list_tools());
    if (method == "tools/call") {
      if (auto refusal = refused_params(&params)) return error_answer(*id, -32602, *refusal);
      return answer(*id, call_tool(*id, params));
    }
    return error_answer(*id, -32601, "unknown method " + method);
  }

 private:
  // The next call thread, which takes the queued calls from now on (under the calls lock). The
  // threads that ended before are joined first.
  void start_taker() {
    for (auto it = call_threads_.begin(); it != call_threads_.end();) {
      if (!*it->ended) {
        ++it;
        continue;
      }
      if (it->thread.joinable()) it->thread.join();
      it = call_threads_.erase(it);
    }
    const std::uint64_t taker_before = taker_;
    const bool calling_before = calling_;
    taker_ = ++call_threads_made_;
    calling_ = false;
    CallThread& made = call_threads_.emplace_back();
    made.ended = std::make_shared<bool>(false);
    try {
      made.thread =
          std::jthread([this, me = taker_, ended = made.ended] { run_calls(me, *ended); });
    } catch (const std::system_error&) {
      // No thread could start (the memory is short): the thread that takes the calls stays the
      // one it was, so a call that let go keeps its place and the calls behind it wait for it.
      call_threads_.pop_back();
      taker_ = taker_before;
      calling_ = calling_before;
    }
  }

  // A call thread: the queued calls one after the other, each answered when it ends, while it
  // is the one that takes them; once a call of its own let go, it ends with that call.
  void run_calls(std::uint64_t me, bool& ended) {
    qm_engine::name_this_thread("mcp-call");
    qm_engine::set_this_thread_slice(answer_slice_ns);
    this_call_thread = me;
    for (;;) {
      json message;
      {
        std::unique_lock lock(calls_mutex_);
        if (me != taker_) {
          ended = true;
          return;
        }
        calling_ = false;
        calls_ready_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
        if (waiting_.empty()) {
          ended = true;
          return;
        }
        message = std::move(waiting_.front());
        waiting_.pop_front();
        calling_ = true;
      }
      const json& id = message["id"];
      static const json no_params;
      const json* given = member(message, "params");
      (void)write(answer(id, call_tool(id, given ? *given : no_params)));
    }
  }

  struct CallThread {
    std::jthread thread;
    // Under the calls lock: it has nothing left to do. Apart from the entry, which may go first.
    std::shared_ptr<bool> ended;
  };

  const ServerInfo& info_;
  server::ToolService& tools_;
  CancelState& cancels_;
  int output_fd_;
  std::mutex output_mutex_;
  int write_error_ = 0;
  std::mutex calls_mutex_;
  std::condition_variable calls_ready_;
  std::deque<json> waiting_;
  bool calling_ = false, ending_ = false;
  std::string session_version_{protocol_version};
  std::uint64_t taker_ = 0;  // the call thread that takes the queued calls; 0 before the first
  std::uint64_t call_threads_made_ = 0;
  std::list<CallThread> call_threads_;  // last: joined before the members they use go
};

// The stdin reader's thread. It is joined once the input has ended (its last step is closing
// the queue, so it is about to return), which is how every session that runs to its end stops;
// only when the loop stops early (standard output failed) may it still sit in a read, and it
// is then left to end with the process, owning what it touches.
class ReaderThread {
 public:
  explicit ReaderThread(std::thread thread) : thread_(std::move(thread)) {}
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;
  ~ReaderThread() {
    if (!thread_.joinable()) return;
    if (input_ended_)
      thread_.join();
    else
      thread_.detach();
  }
  void input_ended() { input_ended_ = true; }

 private:
  std::thread thread_;
  bool input_ended_ = false;
};

std::expected<std::thread, std::string> start_reader(int input_fd,
                                                     std::shared_ptr<MessageQueue> queue,
                                                     std::shared_ptr<CancelState> cancels) {
  server::Fd input(::fcntl(input_fd, F_DUPFD_CLOEXEC, 0));
  if (!input) return std::unexpected("reading standard input: " + server::system_error_text(errno));
  try {
    return std::thread([input = std::move(input), queue, cancels]() mutable {
      qm_engine::name_this_thread("mcp-stdin");
      qm_engine::set_this_thread_slice(answer_slice_ns);
      server::read_stdin(std::move(input), std::move(queue), std::move(cancels));
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("starting the stdin reader: ") + e.what());
  }
}

}  // namespace

std::string_view server_version() noexcept { return qm_core::version(); }

std::size_t answer_limit() {
  static const std::size_t limit = [] {
    const char* given = std::getenv("QM_MCP_TEST_ANSWER_BYTES");
    if (given == nullptr || *given == '\0') return max_answer_bytes;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(given, &end, 10);
    if (end == given || *end != '\0' || n == 0 || n > max_answer_bytes) return max_answer_bytes;
    return static_cast<std::size_t>(n);
  }();
  return limit;
}

bool text_answer_fits(std::size_t text_json_bytes, std::size_t limit) {
  // {"id":ID,"jsonrpc":"2.0","result":{"content":[{"text":TEXT,"type":"text"}]}} and "\n", with
  // room for the longest id a request may name.
  constexpr std::size_t framing =
      std::string_view(R"({"id":,"jsonrpc":"2.0","result":{"content":[{"text":,"type":"text"}]}})")
          .size() +
      1;
  constexpr std::size_t longest_id = 1024;
  return text_json_bytes < limit && limit - text_json_bytes > framing + longest_id;
}

bool spoken_protocol_version(std::string_view version) {
  for (auto v : spoken_versions)
    if (v == version) return true;
  return false;
}

std::expected<void, std::string> serve(const ServerInfo& info, int input_fd, int output_fd,
                                       server::ToolService& tools) {
  qm_engine::set_this_thread_slice(answer_slice_ns);
  auto queue = std::make_shared<MessageQueue>();
  auto cancels = std::make_shared<CancelState>();
  auto started = start_reader(input_fd, queue, cancels);
  if (!started) return std::unexpected(std::move(started.error()));
  ReaderThread reader(std::move(*started));

  Loop loop(info, tools, *cancels, output_fd);
  const auto write_failed = [&](int err) {
    queue->abandon();
    return std::unexpected("writing standard output: " + server::system_error_text(err));
  };
  while (auto item = queue->pop()) {
    json reply;
    switch (item->kind) {
      case Incoming::Kind::read_error:
        // The reader's last push: it stops reading after it.
        reader.input_ended();
        loop.finish_calls();
        queue->abandon();
        return std::unexpected(item->error);
      case Incoming::Kind::not_json:
        // The id the line's readable part names, so the client isn't left waiting.
        reply = error_answer(item->message, -32700,
                             item->error.empty() ? std::string("parse error") : item->error);
        break;
      case Incoming::Kind::message: {
        const json* method = member(item->message, "method");
        const json* id = member(item->message, "id");
        if (id && id_allowed(*id) && method && *method == "tools/call") {
          loop.take_call(std::move(item->message));
          continue;
        }
        reply = loop.respond(item->message);
        break;
      }
    }
    if (int err = loop.write_error(); err != 0) return write_failed(err);
    if (reply.is_null()) continue;
    if (int err = loop.write(reply); err != 0) return write_failed(err);
  }
  reader.input_ended();
  loop.finish_calls();
  if (int err = loop.write_error(); err != 0) return write_failed(err);
  return {};
}

}  // namespace qm_mcp::protocol
