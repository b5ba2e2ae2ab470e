// What the protocol loop needs of the tool layer: the tool list of the server's mode and one tool
// call. The loop owns the JSON-RPC framing and the cancellation bookkeeping; everything about
// tools (modes, deferred tools, script runs, the router) lives behind this.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::server {

class ToolService {
 public:
  virtual ~ToolService() = default;

  // The "tools" array of a "tools/list" answer, already shaped by the tool mode.
  virtual nlohmann::json list_tools() = 0;

  // The result object of a "tools/call" answer ("content", "isError", ...), passed on unchanged.
  // `name` is empty when the request named none; `arguments` is whatever the request held ({}
  // when it held nothing). `cancelled` turns true when the client cancels this request, also
  // before the call starts; only calls that can stop early (script runs) need to look at it.
  // Called by the loop one call at a time, but for the stretches a running call lets go of the
  // tool layer (reads beside a render or an export, any call beside an export); must not throw.
  virtual nlohmann::json call_tool(std::string_view name, const nlohmann::json& arguments,
                                   const std::atomic<bool>& cancelled) = 0;

  // (done, total) of a call's work, told on the calling thread while the call runs.
  using ProgressSink = std::function<void(std::uint64_t, std::uint64_t)>;
  // The same call for a client that asked to hear its progress; services whose tools report
  // none need not override it.
  virtual nlohmann::json call_tool_reporting(std::string_view name, const nlohmann::json& arguments,
                                             const std::atomic<bool>& cancelled,
                                             const ProgressSink& progress);

  // The client's name from "initialize" (params.clientInfo.name), each time a client names one;
  // the router greets the desktop application and labels the agent's work with it.
  virtual void set_client_name(std::string_view /*name*/) {}

  // Told, on a running call's own thread, when that call lets go of the tool layer for calls of
  // every kind (an export of its own copy of the project): the calls queued behind it may then
  // start beside it. Set by the loop before its first call.
  virtual void set_let_go_hook(std::function<void()> /*hook*/) {}

  // Whether a call of `name` may be answered at once, on the loop, while another call runs: a
  // read that sees the project as the running call left it. None by default.
  virtual bool served_alongside(std::string_view /*name*/) { return false; }
};

}  // namespace qm_mcp::server
