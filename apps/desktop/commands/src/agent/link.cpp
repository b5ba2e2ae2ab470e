/*
 * Serves agents over a Unix socket: one detached thread accepts streams, and each stream gets its
 * own thread running serve_connection. There a LineReader yields request lines, a Connection
 * answers them through its SessionHost, and the reply is written before the next line is read.
 * Around each forwarded call the shared agent list, the window's feed, the activity log and the
 * edit hook are told. The list and the set of open streams are shared between threads, each behind
 * its own mutex. Quitting shuts the streams and waits for the connection count to reach zero.
 */
#include "agent/link.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "agent/activity.hpp"
#include "agent/permissions.hpp"
#include "agent/session_host.hpp"
#include "qm/mcp/server/link_listener.hpp"
#include "qm/mcp/server/link_paths.hpp"
#include "qm/mcp/tools/activity.hpp"
#include "qm/mcp/tools/call_labels.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/engine/thread_name.hpp"
#include "window/window_tools.hpp"

namespace qm_desktop::agent {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp::server::Fd;
using Clock = std::chrono::steady_clock;

namespace {

// Governs only the busy mark in the agent list; letting go of projects follows session_idle_ms,
// which can be changed separately.
constexpr auto idle_after = std::chrono::seconds(180);

std::atomic<bool>& listening_flag = services::listening_state();
std::atomic<std::size_t>& connections = services::connection_counter();
std::atomic<std::uint64_t> next_connection_id{1};
std::atomic<std::uint64_t> next_session_number{1};
// Starts at 1, which leaves 0 free to mean that an edit has no author.
std::atomic<std::uint64_t> review_sources{1};

// The connected agents the tray shows, and when each was last at work.
struct Agents {
  // Guards every other member here. It isn't recursive, so nothing that takes it again may be
  // called while it is held.
  std::mutex mutex;
  std::vector<ConnectedAgent> list;
  std::map<std::uint64_t, Clock::time_point> last_activity;
  bool watching = false;
  std::function<void()> changed;
};
Agents& agents() {
  static Agents a;
  return a;
}

// The streams being served, so quitting can end them.
std::mutex streams_mutex;
// Holds a descriptor only while its serving thread still owns it; both the removal and the close
// happen under streams_mutex.
std::set<int> open_streams;

std::mutex edit_hook_mutex;
std::function<void(const AgentEdit&)> edit_hook;

// Must be called without the agents' mutex. The hook is copied under the lock and run after it is
// released, so it can call connected_agents(), which takes the same mutex.
void tell_changed() {
  std::function<void()> hook;
  {
    std::lock_guard lock(agents().mutex);
    hook = agents().changed;
  }
  if (hook) hook();
}

void name_thread(const char* name) { qm_engine::name_this_thread(name); }

// The caller holds a.mutex, and the pointer is good only until the list changes or the lock is
// released. Null when the connection isn't listed.
ConnectedAgent* entry_of(Agents& a, std::uint64_t id) {
  for (auto& e : a.list)
    if (e.id == id) return &e;
  return nullptr;
}

// Turns agents idle 180 s after their last call; ends when none is busy.
void watch_idle() {
  name_thread("qm-tray-agents");
  auto& a = agents();
  for (;;) {
    bool changed = false;
    std::optional<Clock::time_point> earliest;
    {
      std::lock_guard lock(a.mutex);
      const auto now = Clock::now();
      for (auto& e : a.list) {
        if (!e.busy) continue;
        auto at = a.last_activity.find(e.id);
        // Each call moves the deadline. With a last call at 0 s the watcher sleeps until 180 s; if
        // another came at 100 s, it wakes, finds the deadline at 280 s and sleeps again. An agent
        // without a recorded time gets the full span from now.
        const auto deadline = (at == a.last_activity.end() ? now : at->second) + idle_after;
        if (deadline <= now) {
          e.busy = false;
          changed = true;
        } else if (!earliest || deadline < *earliest) {
          earliest = deadline;
        }
      }
      // Cleared under the same lock that found nobody busy. A call starting right after sees false
      // and starts a new watcher; clearing it later could leave that agent marked busy with no one
      // watching.
      if (!earliest) a.watching = false;
    }
    if (changed) tell_changed();
    if (!earliest) return;
    std::this_thread::sleep_until(*earliest);
  }
}

void call_started(std::uint64_t id, std::string_view tool) {
  auto& a = agents();
  bool changed = false;
  bool start_watcher = false;
  {
    std::lock_guard lock(a.mutex);
    a.last_activity[id] = Clock::now();
    if (auto* e = entry_of(a, id)) {
      // The entry is compared with its earlier copy, so a run of similar calls by an already busy
      // agent doesn't call the hook each time.
      const ConnectedAgent before = *e;
      e->busy = true;
      e->activity = activity_code(tool);
      changed = !(before == *e);
    }
    // The flag is claimed under the lock, so two calls starting together can't both launch a
    // watcher.
    if (!a.watching) start_watcher = a.watching = true;
  }
  if (changed) tell_changed();
  if (start_watcher) {
    try {
      std::thread(watch_idle).detach();
    } catch (const std::exception&) {
      // No watcher runs after all, so the claim is given back and the next call tries again.
      std::lock_guard lock(a.mutex);
      a.watching = false;
    }
  }
}

void call_ended(std::uint64_t id, const std::string& title, const std::optional<fs::path>& path,
                bool done) {
  auto& a = agents();
  bool changed = false;
  {
    std::lock_guard lock(a.mutex);
    a.last_activity[id] = Clock::now();
    if (auto* e = entry_of(a, id)) {
      const ConnectedAgent before = *e;
      e->activity = 0;
      e->project_title = title;
      e->project_path = path;
      if (done) e->busy = false;
      // A new title or path matters only if the agent was busy before or is now. When `done`
      // clears the mark, before.busy still makes the change count.
      changed = !(before == *e) && (before.busy || e->busy);
    }
  }
  if (changed) tell_changed();
}

// A reply whose content is one text block.
// A note for the agent in a tool's answer whose text is a JSON object; other answers are left
// as they are.
void add_note(json& result, const std::string& note) {
  const auto at = json::json_pointer("/content/0/text");
  if (!result.contains(at) || !result.at(at).is_string()) return;
  // Parsing without exceptions gives a discarded value for plain text, which isn't an object
  // either, so such an answer leaves by the next line unchanged.
  json answer = json::parse(result.at(at).get<std::string>(), nullptr, false);
  if (!answer.is_object()) return;
  answer["note"] = note;
  result.at(at) = answer.dump();
}

json text_reply(std::string text, bool error = false) {
  json out = json::object();
  out["content"] = json::array({json{{"type", "text"}, {"text", std::move(text)}}});
  if (error) out["isError"] = true;
  return out;
}

bool write_line(int fd, const json& reply) {
  // Without indentation, and with line breaks inside strings escaped, the reply holds no raw
  // newline, so the one added below marks its end. Invalid UTF-8 is replaced instead of making
  // dump() throw.
  std::string line = reply.dump(-1, ' ', false, json::error_handler_t::replace);
  line += '\n';
  std::size_t sent = 0;
  while (sent < line.size()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; otherwise SIGPIPE could end
    // the whole program. send() may take only part of the line, hence the loop.
    const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::atomic<std::int64_t> session_idle_ms{180'000};

std::chrono::milliseconds idle_check_every() {
  // At the default 180,000 ms the check comes every 15,000 ms; with an idle time of 2,000 ms it
  // comes every 2,000 ms.
  return std::min(std::chrono::milliseconds(15'000),
                  std::chrono::milliseconds(session_idle_ms.load()));
}

// Reads the stream one line at a time through an 8 KiB buffer; `quiet` is called whenever no
// line came for a while.
class LineReader {
 public:
  explicit LineReader(int fd, std::function<void()> quiet = {})
      : fd_(fd), quiet_(std::move(quiet)) {}
  // None at the end of the stream or on a read error.
  std::optional<std::string> next() {
    for (;;) {
      // Lines already held go first. One read can bring several requests, and poll() knows nothing
      // of bytes that have left the socket, so waiting first could stall them.
      if (auto at = held_.find('\n'); at != std::string::npos) {
        std::string line = held_.substr(0, at);
        held_.erase(0, at + 1);
        return line;
      }
      if (quiet_) {
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(idle_check_every().count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
          // Runs on the reading thread, between requests, so it can't overlap a call of the same
          // connection.
          quiet_();
          continue;
        }
      }
      char buffer[8192];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // Bytes left without a closing newline are dropped here, so a request cut off halfway is
      // never run.
      if (n <= 0) return std::nullopt;
      held_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::function<void()> quiet_;
  std::string held_;
};

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  // The kernel supplies these credentials, as they stood when the connection was made; nothing the
  // peer writes on the stream enters into them.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
    return std::nullopt;
  return cred.uid;
}

// One agent's stay on the link: its entry in the agent list lives exactly as long as this object,
// matched by id_. Copying is ruled out because a second destructor would end the same stay twice.
class Connection {
 public:
  explicit Connection(const app::AgentSessions& program)
      : host_(program.window.host),
        program_(program),
        id_(next_connection_id.fetch_add(1)),
        session_(program, next_session_number.fetch_add(1), next_review_source()) {
    // A new entry is nameless and not busy, so the change hook isn't called; the first call does
    // that.
    std::lock_guard lock(agents().mutex);
    agents().list.push_back(
        ConnectedAgent{id_, std::nullopt, std::nullopt, std::nullopt, false, 0});
  }
  ~Connection() {
    session_.leave();
    bool was_busy = false;
    {
      auto& a = agents();
      std::lock_guard lock(a.mutex);
      a.last_activity.erase(id_);
      auto it =
          std::find_if(a.list.begin(), a.list.end(), [&](const auto& e) { return e.id == id_; });
      if (it != a.list.end()) {
        was_busy = it->busy;
        a.list.erase(it);
      }
    }
    if (was_busy) tell_changed();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // An agent quiet for the idle time lets go of its own project (saved, its lock released) and
  // of the window's; its next call starts afresh.
  void end_if_idle() {
    const std::chrono::milliseconds idle(session_idle_ms.load());
    if (session_.end_if_idle(idle))
      std::fprintf(stderr, "[agent link] %s was idle; its project was saved and let go\n",
                   session_.label().c_str());
    // This sweep covers the program's sessions, not just this connection's, so any quiet
    // connection can trigger it.
    if (const auto ended = SessionHost::end_idle_sessions(program_, idle))
      std::fprintf(stderr,
                   "[agent link] %zu session(s) went idle; their projects were saved and let go\n",
                   ended);
  }

  json answer(const json& request) {
    std::string tool;
    json args = json::object();
    if (request.is_object()) {
      if (auto t = request.find("tool"); t != request.end() && t->is_string())
        tool = t->get<std::string>();
      // The arguments are taken whatever their JSON type, which is why the handlers check for an
      // object before looking inside.
      if (auto a = request.find("args"); a != request.end()) args = *a;
    }
    // The three bridge requests are handled here and don't pass through forward(), so they get no
    // entry in the log or the feed from it.
    if (tool == "bridge_hello") return hello(args);
    if (tool == "bridge_script_begin") return script_begin();
    if (tool == "bridge_script_end") return script_end(args);
    return forward(tool, args);
  }

 private:
  std::string name() const { return agent_base_name(session_.label()); }

  json hello(const json& args) {
    bool resumed = false;
    if (args.is_object()) {
      if (auto r = args.find("resume"); r != args.end() && r->is_string())
        resumed = session_.resume(r->get<std::string>());
      if (auto c = args.find("client"); c != args.end() && c->is_string()) {
        session_.set_client(c->get<std::string>());
        bool changed = false;
        {
          std::lock_guard lock(agents().mutex);
          if (auto* e = entry_of(agents(), id_)) {
            const std::string named = name();
            // A name that was never set differs from any text, so the first hello counts as a
            // change, but it is told only when the agent is busy.
            changed = e->name != named && e->busy;
            e->name = named;
          }
        }
        if (changed) tell_changed();
      }
    }
    // Read after both the resume and the client name were applied, so the agent gets the label
    // that holds from now on.
    json reply = text_reply(session_.label());
    reply["resumed"] = resumed;
    return reply;
  }

  json script_begin() {
    if (auto refused = check_agent_permission(host_, "run")) return text_reply(*refused, true);
    if (auto refused = session_.prepare_call("run")) return text_reply(*refused, true);
    auto begun = session_.script_begin();
    // Pairs with the prepare_call() above, and comes before the result is looked at so that a
    // failed begin also ends its call.
    session_.end_call();
    if (!begun) return text_reply(begun.error(), true);
    return text_reply("{\"ok\":true}");
  }

  json script_end(const json& args) {
    // Stays false when the member is missing or isn't a boolean, so a script counts as successful
    // only if the agent says so.
    bool ok = false;
    std::string label = "Agent: script";
    if (args.is_object()) {
      if (auto o = args.find("ok"); o != args.end() && o->is_boolean()) ok = o->get<bool>();
      if (auto l = args.find("label"); l != args.end() && l->is_string())
        label = l->get<std::string>();
    }
    auto ended = session_.script_end(ok, label);
    if (!ended) return text_reply(ended.error(), true);
    return text_reply(script_end_json(*ended).dump());
  }

  // A call that never ran: the window's feed shows it refused, and the log keeps it as failed.
  json refuse(const std::string& tool, const json& args, const std::string& why) {
    // Refused calls draw from the same counter as those that run, so no number appears twice on a
    // connection.
    const std::uint64_t call = ++calls_;
    const std::string step = qm_mcp::activity::describe_tool_call(tool, args);
    if (session_.works_in_window())
      emit_agent_activity(host_, {"outside", step, "refused", {}, name(), tool, call});
    log_call(tool, args, 0, false);
    return text_reply(why, true);
  }

  // The call in the activity log, as made in the window's program.
  void log_call(const std::string& tool, const json& args, std::uint64_t ms, bool ok) {
    const std::string agent = qm_mcp::activity::client_label(name());
    qm_mcp::activity::ActivityCall entry;
    entry.agent = agent;
    entry.tool = tool;
    entry.args = &args;
    entry.place = "app";
    entry.ms = ms;
    entry.ok = ok;
    qm_mcp::activity::record_call(entry);
  }

  json forward(const std::string& tool, const json& args) {
    // Arguments that can't run are refused before the person is asked to allow the call.
    if (auto wrong = qm_mcp::dispatch::arguments_refusal(tool, args))
      return refuse(tool, args, *wrong);
    // Asked before prepare_call(), so a call the person turns down never gets as far as the
    // session.
    if (auto refused = check_agent_permission(host_, tool)) return refuse(tool, args, *refused);
    if (auto refused = session_.prepare_call(tool)) return refuse(tool, args, *refused);
    // Remembered from before the call, since the call itself may take the session out of the
    // window; the end of this method needs both states.
    const bool in_window = session_.works_in_window();
    const std::string step = qm_mcp::activity::describe_tool_call(tool, args);
    const std::uint64_t call = ++calls_;
    if (in_window) emit_agent_activity(host_, {"outside", step, "start", {}, name(), tool, call});
    call_started(id_, tool);

    const auto started = Clock::now();
    json result = qm_mcp::dispatch::call_tool(session_, tool, args);
    session_.end_call();
    if (auto note = session_.take_reread_note()) add_note(result, *note);
    // text_reply() and the tools' results mark only failure, so a missing isError reads as
    // success.
    const bool ok = !(result.is_object() && result.value("isError", false) == true);

    log_call(tool, args, qm_mcp::activity::whole_ms(Clock::now() - started), ok);

    auto [title, path] = session_.current_project();
    // The closing tool clears the busy mark at once; after other tools the agent stays busy until
    // the watcher's deadline.
    call_ended(id_, title, path, tool == qm_mcp::tool_names::agent_done);

    // The state after the call picks the event. Still in the window: done, failed or finished,
    // with the clips. Left it during the call: a bare "finished", so the start already shown gets
    // its end. Outside before and after: nothing is sent.
    if (session_.works_in_window()) {
      std::vector<std::string> touched = touched_clip_ids(result);
      const char* phase = tool == qm_mcp::tool_names::agent_done ? "finished"
                          : ok                                   ? "done"
                                                                 : "failed";
      emit_agent_activity(host_, {"outside", step, phase, touched, name(), tool, call});
      if (ok && !touched.empty()) tell_edit(tool, std::move(touched));
    } else if (in_window) {
      emit_agent_activity(host_, {"outside", step, "finished", {}, name(), tool, call});
    }
    return result;
  }

  void tell_edit(const std::string& tool, std::vector<std::string> touched) {
    std::function<void(const AgentEdit&)> hook;
    {
      std::lock_guard lock(edit_hook_mutex);
      // Copied so that the hook runs without the lock, on this connection's thread; the reply to
      // the agent waits until it returns.
      hook = edit_hook;
    }
    if (!hook) return;
    const auto author = session_.edit_author();
    hook(AgentEdit{session_.label(), author ? author->id : 0, tool, std::move(touched)});
  }

  services::Host& host_;
  // Own copy, used by the idle sweep for as long as the connection lives.
  app::AgentSessions program_;
  std::uint64_t id_;
  SessionHost session_;
  // The connection's calls, counted: the window's feed pairs a call's start and end by it.
  std::uint64_t calls_ = 0;
};

void accept_loop(qm_mcp::bridge::LinkListener listener, app::AgentSessions program) {
  name_thread("qm-mcp-bridge");
  for (;;) {
    auto stream = listener.accept();
    if (!stream) {
      // Another user's process, or a failed accept: written down, and the loop goes on.
      std::fprintf(stderr, "[agent link] %s\n", stream.error().c_str());
      // Keeps a failure that repeats at once from spinning the loop and flooding standard error.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    try {
      // The stream moves into the thread, and release() hands its descriptor to
      // serve_connection(), which closes it.
      std::thread([program, s = std::move(*stream)]() mutable {
        name_thread("qm-mcp-client");
        serve_connection(program, s.release(), ::geteuid());
      }).detach();
    } catch (
        const std::exception&) {  // NOLINT(bugprone-empty-catch): the stream went with the thread
    }
  }
}

}  // namespace

std::uint64_t next_review_source() { return review_sources.fetch_add(1); }

std::vector<ConnectedAgent> connected_agents() {
  std::lock_guard lock(agents().mutex);
  return agents().list;
}

void on_agents_changed(std::function<void()> hook) {
  std::lock_guard lock(agents().mutex);
  agents().changed = std::move(hook);
}

// Replaces the earlier hook. A thread that has already copied the old one may still call it after
// this returns.
void on_agent_edit(std::function<void(const AgentEdit&)> hook) {
  std::lock_guard lock(edit_hook_mutex);
  edit_hook = std::move(hook);
}

bool serve_connection(const app::AgentSessions& program, int fd, uid_t uid) {
  // Ownership is taken first, so the refusal below closes the stream as well.
  Fd stream(fd);
  const auto peer = peer_uid(stream.get());
  if (!peer || *peer != uid) {
    std::fprintf(
        stderr, "[agent link] refused a connection from %s\n",
        peer ? fmt::format("user {}", *peer).c_str() : "a process whose user can't be told");
    return false;
  }
  connections.fetch_add(1);
  {
    std::lock_guard lock(streams_mutex);
    open_streams.insert(stream.get());
  }
  {
    // This inner scope ends the Connection, and with it the session's stay, before the stream is
    // closed and the count lowered. close_connections() relies on that order when it takes zero to
    // mean that the program is no longer in use.
    Connection connection(program);
    LineReader reader(stream.get(), [&connection] { connection.end_if_idle(); });
    while (auto line = reader.next()) {
      json request = json::parse(*line, nullptr, false);
      // A line that isn't JSON gets no reply, and the connection stays open.
      if (request.is_discarded()) continue;
      if (!write_line(stream.get(), connection.answer(request))) break;
    }
    emit_agent_activity(program.window.host, {"outside", "", "finished", {}, "", ""});
  }
  {
    std::lock_guard lock(streams_mutex);
    // Removal and close share one lock with close_connections(). Otherwise the system could give
    // the freed number to another file, and quitting would shut down the wrong one.
    open_streams.erase(stream.get());
    stream.reset();
  }
  connections.fetch_sub(1);
  return true;
}

void set_session_idle_time(std::chrono::milliseconds idle) {
  // At least 1 ms: a zero would make poll() return at once, and each waiting connection would loop
  // without pause.
  session_idle_ms.store(std::max<std::int64_t>(idle.count(), 1));
}

bool close_connections(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(streams_mutex);
    // Shutting, unlike closing, leaves the descriptor with its thread and wakes a waiting read
    // with the end of the stream. A call already running finishes first, which is what `limit` is
    // for.
    for (int fd : open_streams) ::shutdown(fd, SHUT_RDWR);
  }
  const auto end = Clock::now() + limit;
  while (connections.load() != 0) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void start_listener(const app::AgentSessions& program) {
  // Setting and testing in one step lets only one of two simultaneous callers go on.
  if (listening_flag.exchange(true)) return;
  const fs::path socket = qm_mcp::bridge::socket_path();
  auto listener = qm_mcp::bridge::LinkListener::open(socket);
  if (!listener) {
    std::fprintf(stderr, "MCP bridge unavailable: %s\n", listener.error().c_str());
    // Lets a later call try again, and tells remove_socket() that there is nothing of ours to
    // remove.
    listening_flag = false;
    return;
  }
  (void)qm_mcp::bridge::write_pid_file(qm_mcp::bridge::pid_file_path(),
                                       static_cast<std::uint32_t>(::getpid()));
  try {
    std::thread(accept_loop, std::move(*listener), program).detach();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MCP bridge thread didn't start: %s\n", e.what());
  }
}

void remove_socket() {
  if (!listening_flag.load()) return;
  // A newer instance may have taken the path over: its socket and pid file stay.
  const fs::path pid_file = qm_mcp::bridge::pid_file_path();
  std::ifstream in(pid_file);
  std::string text;
  std::getline(in, text);
  // If the file names 4242 and this process is 4100, both files stay. A missing file gives an
  // empty text, which matches no process either.
  if (text != std::to_string(::getpid())) return;
  std::error_code ec;
  fs::remove(qm_mcp::bridge::socket_path(), ec);
  (void)qm_mcp::bridge::remove_pid_file(pid_file);
}

}  // namespace qm_desktop::agent
