// The desktop's end of the agent link. The tool server (quillmont-mcp) forwards each agent's
// tool calls over a Unix socket in a folder only this user can enter; one thread serves each
// connection, one request line and one reply line at a time, and runs the calls against the
// project in the person's window (or the session's own project) with the person's permission.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/agent_link_status.hpp"

namespace qm_desktop::app {
struct AgentSessions;
}

namespace qm_desktop::agent {

// Listens at the link's socket for the rest of the run; a second call does nothing. A socket
// left by an earlier run is taken over, and the pid file beside it names this process.
void start_listener(const app::AgentSessions& program);
// The socket file goes at shutdown, after the project was saved, and so does the pid file.
void remove_socket();

// Serves one connection (the stream, which it closes) on the calling thread until it ends. A peer
// that doesn't run as `uid` is refused (its stream closed, the refusal written to standard error)
// and false is answered.
bool serve_connection(const app::AgentSessions& program, int stream, uid_t uid);

// At quit: ends every connection (their streams are shut) and waits up to `limit` for their
// threads to let go of the program; false when some still hadn't.
bool close_connections(std::chrono::milliseconds limit);

// How long a session may go without calls before it lets go of what it holds (180 s); each
// connection looks every 15 s, or every idle time when that is shorter.
void set_session_idle_time(std::chrono::milliseconds idle);

struct ConnectedAgent {
  std::uint64_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> project_title;
  std::optional<std::filesystem::path> project_path;
  bool busy = false;
  std::uint8_t activity = 0;  // 0: editing, 1: looking at frames, 2: exporting
  bool operator==(const ConnectedAgent&) const = default;
};
// In the order of connecting.
std::vector<ConnectedAgent> connected_agents();
// Called (on the window thread) when the list changed in a way the tray shows.
void on_agents_changed(std::function<void()> hook);

// An agent's call changed the window's project: who, with which tool, and the clips it touched.
// The review of agent edits listens here.
struct AgentEdit {
  std::string label;          // the connection's label
  std::uint64_t review_source = 0;
  std::string tool;
  std::vector<std::string> touched;
};
void on_agent_edit(std::function<void(const AgentEdit&)> hook);

// The next number of the sequence that names authors of edits under review: one per agent
// connection, and one per review batch of the in-app assistant.
std::uint64_t next_review_source();

}  // namespace qm_desktop::agent
