#include "qm/mcp/tools/tool_service.hpp"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/engine/memory/shortage.hpp"
#include "qm/engine/thread_name.hpp"
#include "qm/mcp/script/run_tool.hpp"
#include "qm/mcp/tools/activity.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/tools/deferred.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/signatures.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/dispatch/unknown_args.hpp"
#include "tools/json_access.hpp"

namespace qm_mcp {

using nlohmann::json;

namespace {

// A lite session's tools are those whose rows say so.
json keep_lite_tools(json list) {
  json kept = json::array();
  for (json& entry : list) {
    const std::string* name = tools::text_member(entry, "name");
    const dispatch::ToolRow* row = name ? dispatch::tool_row(*name) : nullptr;
    if (row && row->lite) kept.push_back(std::move(entry));
  }
  return kept;
}

json tools_of(json list) {
  auto it = list.find("tools");
  return it != list.end() ? std::move(*it) : json::array();
}

class Service final : public server::ToolService {
 public:
  Service(ToolMode mode, ToolHost& host, ToolRoute route)
      : mode_(mode), host_(host), route_(std::move(route)) {
    // Every tool's argument names, which each call checks its arguments against, are learnt
    // beside the first calls, so no tool's first call reads its whole entry for them. Without
    // room for the thread, or for the list, each call reads its own tool's names as before.
    try {
      learning_ = std::jthread([](std::stop_token stop) {
        qm_engine::name_this_thread("qm-tool-names");
        try {
          dispatch::learn_argument_names(stop);
        } catch (const std::exception&) {
        }
      });
    } catch (const std::system_error&) {
    }
  }

  void set_client_name(std::string_view name) override {
    std::lock_guard lock(mutex_);
    client_name_ = std::string(name);
    if (route_.client_name) route_.client_name(std::string(name));
  }

  void set_let_go_hook(std::function<void()> hook) override {
    std::lock_guard lock(mutex_);
    let_go_ = std::move(hook);
  }

  bool served_alongside(std::string_view name) override {
    const dispatch::ToolRow* row = dispatch::tool_row(name);
    return row != nullptr && row->served_alongside;
  }

  json list_tools() override {
    std::lock_guard lock(mutex_);
    try {
      return listed();
    } catch (const std::exception& e) {
      fmt::print(stderr, "[tools] tools/list failed: {}\n", e.what());
      return json::array();
    }
  }

  json call_tool(std::string_view name, const json& arguments,
                 const std::atomic<bool>& cancelled) override {
    return call_tool_reporting(name, arguments, cancelled, {});
  }

  json call_tool_reporting(std::string_view name, const json& arguments,
                           const std::atomic<bool>& cancelled,
                           const ProgressSink& progress) override {
    std::unique_lock lock(mutex_);
    try {
      CallControlScope control(CallControl{&cancelled, progress, &lock, &let_go_});
      return called(name, arguments, cancelled);
    } catch (const std::exception& e) {
      // A thread that couldn't start counts when there is still no room for one: what the host
      // keeps between calls (its renderer) holds its room past the call.
      if (qm_engine::ran_out_of_memory(e)) {
        // What the call held is let go on the way out, so the next call has it back.
        fmt::print(stderr, "[tools] {} ran out of memory: {}\n", name, e.what());
        return dispatch::error_result(
            std::string(name) +
            " ran out of memory: the computer had no more memory to give the tool "
            "server. Close other programs or ask for less at once (a smaller frame "
            "or a shorter range), then try again.");
      }
      fmt::print(stderr, "[tools] {} failed: {}\n", name, e.what());
      return dispatch::error_result(std::string(name) +
                                    " failed inside the tool server: " + e.what());
    }
  }

 private:
  json listed() {
    json catalogue = dispatch::tools_list();
    switch (mode_) {
      case ToolMode::all:
        return tools_of(std::move(catalogue));
      case ToolMode::lite:
        return keep_lite_tools(tools_of(std::move(catalogue)));
      case ToolMode::code:
        return tools_of(signatures::script_tools_list(catalogue));
      case ToolMode::common:
        return tools_of(deferred::list_tools(std::move(catalogue)));
    }
    return json::array();
  }

  json called(std::string_view name, const json& arguments, const std::atomic<bool>& cancel) {
    if (name == "run") return script_run(arguments, cancel);
    if (name == "tool_search" && mode_ == ToolMode::code)
      return signatures::script_tool_search(dispatch::tools_list(), arguments);
    auto resolved = deferred::resolve_meta_call(name, arguments);
    if (auto* direct = std::get_if<deferred::Direct>(&resolved)) return std::move(direct->result);
    auto& call = std::get<deferred::Call>(resolved);
    if (call.name == "run") return script_run(call.arguments, cancel);
    return routed(call.name, std::move(call.arguments));
  }

  json routed(std::string_view name, json arguments) {
    if (route_.call) return route_.call(name, arguments);
    return dispatch::call_tool(host_, name, std::move(arguments));
  }

  // A script's tool calls take the same road as the agent's own calls.
  json script_run(const json& arguments, const std::atomic<bool>& cancel) {
    script::ScriptHost host;
    if (route_.script_begin) host.begin = route_.script_begin;
    if (route_.script_end) host.end = route_.script_end;
    host.call_tool = [this](std::string_view name, const json& args) { return routed(name, args); };
    host.client_name = [this] { return client_name_; };
    host.cancelled = [&cancel] { return cancel.load(); };
    host.record = activity::record_script;
    return script::run_tool(host, arguments);
  }

  // Calls come from the protocol's call thread and, for reads served while a long call runs,
  // from its loop: one at a time, but for the stretches a long call lets go.
  std::mutex mutex_;
  ToolMode mode_;
  ToolHost& host_;
  ToolRoute route_;
  std::string client_name_;
  std::function<void()> let_go_;
  std::jthread learning_;  // last: stopped and joined before the rest goes
};

}  // namespace

ToolMode tool_mode_from_text(std::string_view text) {
  if (text == "all") return ToolMode::all;
  if (text == "lite") return ToolMode::lite;
  if (text == "code") return ToolMode::code;
  return ToolMode::common;
}

std::unique_ptr<server::ToolService> make_tool_service(ToolMode mode, ToolHost& host,
                                                       ToolRoute route) {
  return std::make_unique<Service>(mode, host, std::move(route));
}

}  // namespace qm_mcp
