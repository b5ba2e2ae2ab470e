/*
 * Turns a page's web request into a command call and the command's reply back into a web response.
 * A request passes the origin check, the size limit, the preflight answer, and the address and
 * method checks before its body is read as JSON or raw bytes. Shell services are offered the call
 * first, then the command dispatcher; both answer through the same callback, possibly after this
 * function has returned.
 */
#include "front/bridge.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "front/dispatch.hpp"
#include "qm/core/rec/api.hpp"
#include "web/origins.hpp"
#include "front/shell_services.hpp"

namespace qm_desktop::front {

namespace {

web::WebResponse reply(int status, const nlohmann::json& value) {
  web::WebResponse r{status, "application/json", qm_core::rec::dump_json(value), {}, {}};
  r.headers.emplace_back("Content-Type", r.content_type);
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(web::app_origin));
  return r;
}

web::WebResponse bytes_reply(base::RawBody bytes) {
  web::WebResponse r{200, "application/octet-stream", std::move(bytes.bytes), {}, {}};
  r.headers.emplace_back("Content-Type", r.content_type);
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(web::app_origin));
  std::string exposed;
  for (auto& [name, value] : bytes.headers) {
    // A page reading across origins sees custom headers only if they are exposed, so the names are
    // collected as well: "x-a" and "x-b" give "x-a, x-b".
    r.headers.emplace_back(name, value);
    exposed += (exposed.empty() ? "" : ", ") + name;
  }
  if (!exposed.empty()) r.headers.emplace_back("Access-Control-Expose-Headers", exposed);
  return r;
}

}  // namespace

// Returns the reason for a refusal, or nothing when the call may go on. A request without an
// origin header is refused too.
std::optional<std::string> bridge_refusal(const BridgeRequest& request) {
  if (auto refusal = web::page_refusal(request.from_our_view, request.page_url)) return refusal;
  auto origin = request.headers.find("origin");
  if (origin == request.headers.end() || origin->second != web::app_origin)
    return "the call's origin (" +
           (origin == request.headers.end() ? std::string("none") : origin->second) +
           ") isn't the program's";
  return std::nullopt;
}

void handle_bridge_request(app::App& app, BridgeRequest request,
                           std::function<void(web::WebResponse)> done) {
  // Comes first, so a foreign page can't even get a preflight answer. The reason goes to the log;
  // the page gets a general message.
  if (auto refusal = bridge_refusal(request)) {
    std::fprintf(stderr, "[bridge] refused a call to %s: %s\n", request.url.c_str(),
                 refusal->c_str());
    done(reply(403, nlohmann::json("calls are only taken from the program's own pages")));
    return;
  }
  if (request.body_over_limit) {
    done(reply(413, nlohmann::json("the call's body is larger than " +
                                   std::to_string(most_body_bytes >> 20) + " MB")));
    return;
  }
  if (request.method == "OPTIONS") {
    web::WebResponse r = reply(204, nullptr);
    // The null value was written as the text "null", and a 204 response carries no body.
    r.body.clear();
    r.headers.emplace_back("Access-Control-Allow-Methods", "POST");
    r.headers.emplace_back("Access-Control-Allow-Headers", "*");
    done(std::move(r));
    return;
  }
  auto parts = web::split_url(request.url);
  // A path needs the slash and at least one more character: "/update_check" calls "update_check",
  // while "/" alone is turned away.
  if (!parts || parts->scheme != web::bridge_scheme || parts->host != "localhost" ||
      parts->path.size() < 2) {
    done(reply(404, nlohmann::json("no such command address")));
    return;
  }
  if (request.method != "POST") {
    done(reply(405, nlohmann::json("commands are called with POST")));
    return;
  }
  base::IpcCall call;
  call.name = parts->path.substr(1);
  call.window = request.window;
  const auto type = request.headers.find("content-type");
  if (type != request.headers.end() && type->second.starts_with("application/json")) {
    if (request.body.empty()) {
      // An empty JSON body counts as a call without arguments, not as a parse error.
      call.payload = nlohmann::json::object();
    } else {
      auto parsed = qm_core::rec::parse_json(request.body);
      if (!parsed) {
        done(reply(400, nlohmann::json("the call's JSON doesn't read: " + parsed.error().message)));
        return;
      }
      call.payload = std::move(*parsed);
    }
  } else {
    base::RawBody raw{std::move(request.body), {}};
    // Of the headers, only those starting with lower-case "x-" travel with raw bytes.
    for (const auto& [name, value] : request.headers)
      if (name.starts_with("x-")) raw.headers[name] = value;
    call.payload = std::move(raw);
  }
  // Copied because the call is moved into the dispatcher before the not-found message may need its
  // name.
  const std::string name = call.name;
  // Holds its own copy of the callback, so it can be used after this function ends.
  const auto respond = [done](base::IpcReply r) {
    if (r.ok && r.bytes) {
      done(bytes_reply(std::move(*r.bytes)));
      return;
    }
    if (r.ok && r.text) {
      web::WebResponse written = reply(200, nullptr);
      // The text goes out unchanged as the body, under the JSON headers of the reply it replaces.
      written.body = std::move(*r.text);
      done(std::move(written));
      return;
    }
    done(reply(r.ok ? 200 : 400, r.value));
  };
  if (handle_shell_service(app, call, respond)) return;
  const bool handled = front::dispatch_command(app, std::move(call), respond);
  // Answers only when the dispatcher didn't take the call, which keeps it to one reply per
  // request.
  if (!handled) done(reply(404, nlohmann::json("Command " + name + " not found")));
}

}  // namespace qm_desktop::front
