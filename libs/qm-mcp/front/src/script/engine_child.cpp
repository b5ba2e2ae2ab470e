/*
 * Runs one script in a JavaScriptCore context and talks to the parent in frames over one
 * descriptor. The prelude turns qm.name(args) into __qm_call, which sends a call frame and blocks
 * for the reply, while console lines gather in Child. The script runs inside an async function
 * whose outcome reaches __qm_finish, and engine_child_main() makes the done frame from what Child
 * then holds. The native functions must be defined before the script uses them, and the prelude
 * evaluated before the script.
 */
#include "script/engine_child.hpp"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/mcp/script/engine.hpp"
#include "script/frames.hpp"

namespace qm_mcp::script {

namespace {

using nlohmann::json;

// Run on its own before the script, so it is in place even when the script doesn't parse. It
// builds `qm` (every property but "then" is a tool), `console`, and the error text the run
// cleans: the message and the stack, one "at name (place)" line per frame of the script.
constexpr std::string_view prelude =
    R"js("use strict"; globalThis.__qm_error_text = (e) => { let m; try { m = String(e); } catch (_) { m = "Error"; } const s = (e !== null && typeof e === "object" && typeof e.stack === "string") ? e.stack : ""; const lines = s.split("\n").filter((l) => l.length > 0 && !l.startsWith("global code@") && !l.endsWith("@")).map((l) => { const at = l.indexOf("@"); const name = at > 0 ? l.slice(0, at) : "<anonymous>"; return "    at " + name + " (" + (at >= 0 ? l.slice(at + 1) : l) + ")"; }); if (!lines.some((l) => l.includes("eval_script:")) && e !== null && typeof e === "object" && typeof e.line === "number") lines.unshift("    at <anonymous> (eval_script:" + e.line + ")"); return [m, ...lines].join("\n"); }; globalThis.qm = new Proxy({}, { get(_, key) { if (typeof key !== "string" || key === "then") return undefined; return async (args) => { if (args === undefined) args = {}; const r = __qm_call(key, JSON.stringify(args)); const payload = r.slice(1); if (r[0] !== "1") throw new Error(payload); try { return JSON.parse(payload); } catch (_) { return payload; } }; } }); const __qm_console_log = (...parts) => { __qm_log(parts.map((p) => typeof p === "string" ? p : JSON.stringify(p)).join(" ")); }; globalThis.console = { log: __qm_console_log, error: __qm_console_log, warn: __qm_console_log, info: __qm_console_log };)js";

// Closes the wrapper that engine_child_main() opens. The newline at the start ends a // comment on
// the script's last line, which would otherwise swallow the closing brackets. An answer that
// JSON.stringify can't write, such as a cyclic object, becomes an error.
constexpr std::string_view finish =
    "\n})().then((v) => { let t; try { t = JSON.stringify(v); } catch (e) { "
    "__qm_finish(false, \"The script's answer isn't JSON: \" + __qm_error_text(e)); return; } "
    "__qm_finish(true, t); }, (e) => __qm_finish(false, __qm_error_text(e)));";

// Filled by the native callbacks while the script runs, and read once evaluation has returned.
struct Child {
  int fd = -1;
  std::vector<std::string> log;
  std::size_t log_bytes = 0;
  bool log_cut = false;
  bool finished = false;
  bool ok = false;
  std::optional<std::string> text;  // the answer, or the error
};

// The child process serves one script, so its state can be process-wide.
Child* child = nullptr;

std::string to_text(JSContextRef ctx, JSValueRef value, JSValueRef* exception) {
  JSStringRef s = JSValueToStringCopy(ctx, value, exception);
  if (!s) return {};
  const std::size_t most = JSStringGetMaximumUTF8CStringSize(s);
  std::string out(most, '\0');
  // The count includes the terminating null: "abc" writes 4 bytes and is cut to 3. A count of 0
  // gives an empty string.
  const std::size_t written = JSStringGetUTF8CString(s, out.data(), most);
  JSStringRelease(s);
  out.resize(written > 0 ? written - 1 : 0);
  return out;
}

JSValueRef make_text(JSContextRef ctx, const std::string& text) {
  JSStringRef s = JSStringCreateWithUTF8CString(text.c_str());
  JSValueRef v = JSValueMakeString(ctx, s);
  JSStringRelease(s);
  return v;
}

// Setting *exception is how a native callback throws into the script; the returned value then
// doesn't matter.
JSValueRef missing_arguments(JSContextRef ctx, JSValueRef* exception, const char* name) {
  *exception = make_text(ctx, std::string(name) + " needs more arguments");
  return JSValueMakeUndefined(ctx);
}

// Blocks until the parent replies, so tools started together, as in Promise.all, still run one
// after another. The first character of the result is the status and the rest is the text: "1[2]"
// makes the prelude return the array [2], and "0no such layer" makes it throw an Error with that
// message.
JSValueRef qm_call(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                   JSValueRef* exception) {
  if (argc < 2) return missing_arguments(ctx, exception, "__qm_call");
  json request = json::object();
  request["t"] = "call";
  request["name"] = to_text(ctx, argv[0], exception);
  request["args"] = to_text(ctx, argv[1], exception);
  if (*exception) return JSValueMakeUndefined(ctx);
  std::optional<std::string> reply;
  if (send_frame(child->fd, request.dump(-1, ' ', false, json::error_handler_t::replace)))
    reply = read_frame(child->fd);
  // Sent as an ordinary failed call, so the script sees an Error it can catch like that of a tool.
  if (!reply) return make_text(ctx, "0the script was stopped");
  const json answer = json::parse(*reply, nullptr, false);
  if (!answer.is_object()) return make_text(ctx, "0the script was stopped");
  const bool ok = answer.value("ok", false);
  return make_text(ctx, (ok ? "1" : "0") + answer.value("text", std::string()));
}

JSValueRef qm_log(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                  JSValueRef* exception) {
  if (argc < 1) return missing_arguments(ctx, exception, "__qm_log");
  std::string line = to_text(ctx, argv[0], exception);
  if (*exception) return JSValueMakeUndefined(ctx);
  // Lines are kept whole or dropped whole, and a dropped one uses no budget. With a budget of 100
  // and 90 used, a line of 20 bytes is dropped and marks the log as cut, yet a later one of 10
  // still fits.
  if (child->log_bytes + line.size() > log_budget) {
    child->log_cut = true;
  } else {
    child->log_bytes += line.size();
    child->log.push_back(std::move(line));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef qm_finish(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                     const JSValueRef argv[], JSValueRef* exception) {
  if (argc < 2) return missing_arguments(ctx, exception, "__qm_finish");
  child->finished = true;
  child->ok = JSValueToBoolean(ctx, argv[0]);
  // A script that returns nothing passes undefined, which leaves text unset and the done frame
  // without an answer; a returned null arrives as the text "null".
  if (!JSValueIsUndefined(ctx, argv[1])) child->text = to_text(ctx, argv[1], exception);
  return JSValueMakeUndefined(ctx);
}

void define(JSGlobalContextRef ctx, const char* name, JSObjectCallAsFunctionCallback fn) {
  JSStringRef s = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), s,
                      JSObjectMakeFunctionWithCallback(ctx, s, fn), kJSPropertyAttributeDontEnum,
                      nullptr);
  JSStringRelease(s);
}

// The error a failed evaluation threw (a syntax error, say), in the same form as the rejection
// handler writes.
std::string thrown_text(JSGlobalContextRef ctx, JSValueRef thrown) {
  JSStringRef name = JSStringCreateWithUTF8CString("__qm_error_text");
  JSValueRef fn = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), name, nullptr);
  JSStringRelease(name);
  JSValueRef ignored = nullptr;
  // The helper is absent if the prelude itself failed, and it may throw as well. Both cases fall
  // through to the plain string form of the error.
  if (fn && JSValueIsObject(ctx, fn)) {
    JSObjectRef callable = JSValueToObject(ctx, fn, nullptr);
    if (callable && JSObjectIsFunction(ctx, callable)) {
      JSValueRef text = JSObjectCallAsFunction(ctx, callable, nullptr, 1, &thrown, &ignored);
      if (text && !ignored) return to_text(ctx, text, &ignored);
    }
  }
  return to_text(ctx, thrown, &ignored);
}

}  // namespace

// Returns 0 when the done frame was sent, even if the script failed, and 1 when the context
// couldn't be made or a frame couldn't be sent.
int engine_child_main(std::string_view code, int fd) {
  Child state;
  state.fd = fd;
  child = &state;

  JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
  if (!ctx) {
    send_frame(fd, R"({"t":"done","ok":false,"error":"The script engine couldn't start."})");
    return 1;
  }
  define(ctx, "__qm_call", qm_call);
  define(ctx, "__qm_log", qm_log);
  define(ctx, "__qm_finish", qm_finish);
  // The parent measures memory when this arrives, so the context made above is part of its
  // baseline, while the prelude and the script count towards the limit.
  if (!send_frame(fd, R"({"t":"ready"})")) return 1;

  JSValueRef thrown = nullptr;
  {
    JSStringRef source = JSStringCreateWithUTF8CString(std::string(prelude).c_str());
    JSEvaluateScript(ctx, source, nullptr, nullptr, 1, &thrown);
    JSStringRelease(source);
  }
  // The script's first line is line 3 of the evaluated text, after the strict-mode line and the
  // wrapper's opening.
  std::string text;
  // The wrapper's opening is 29 characters, so 32 spare ones cover it without growing the string.
  text.reserve(code.size() + finish.size() + 32);
  text.append("\"use strict\";\n(async () => {\n").append(code).append(finish);
  JSStringRef source = JSStringCreateWithUTF8CString(text.c_str());
  // The prelude looks for this name and a colon in the stack. When no line has them, it adds a
  // line made from the error's own line number.
  JSStringRef url = JSStringCreateWithUTF8CString("eval_script");
  if (!thrown) JSEvaluateScript(ctx, source, nullptr, url, 1, &thrown);
  JSStringRelease(source);
  JSStringRelease(url);

  json done = json::object();
  done["t"] = "done";
  // An error thrown while the script runs rejects the wrapper's promise and ends in __qm_finish,
  // so it doesn't show up here.
  if (thrown) {
    done["ok"] = false;
    done["error"] = clean_error(thrown_text(ctx, thrown));
  } else if (!state.finished) {
    // The promise was still pending when evaluation returned, as with `await new Promise(() =>
    // {})`. Pending continuations have run by then, and nothing here would settle it later.
    done["ok"] = false;
    done["error"] = clean_error("would block");
  } else if (state.ok) {
    done["ok"] = true;
    // Already JSON text, so it travels as a string inside the frame and isn't parsed here.
    if (state.text) done["answer"] = *state.text;
  } else {
    done["ok"] = false;
    done["error"] = clean_error(state.text.value_or(""));
  }
  done["log"] = state.log;
  done["cut"] = state.log_cut;
  const bool sent = send_frame(fd, done.dump(-1, ' ', false, json::error_handler_t::replace));
  JSGlobalContextRelease(ctx);
  child = nullptr;
  return sent ? 0 : 1;
}

}  // namespace qm_mcp::script
