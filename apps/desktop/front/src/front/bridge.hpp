// The command bridge: the page POSTs one command to ipc://localhost/<name> with its JSON
// arguments (or raw bytes and "x-" headers) and gets one answer: 200 with the JSON value, 400
// with the rejection, 404 for an unknown name. Calls from a web view that isn't the program's,
// or from a page of another origin, never reach a command; nor does a body over the limit, which
// is left unread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "web/web_response.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::front {

// The largest body a call may carry (the largest the page sends is an edited screenshot's
// picture at full size).
inline constexpr std::size_t most_body_bytes = std::size_t{128} << 20;

struct BridgeRequest {
  std::string url;
  std::string method;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool body_over_limit = false;  // the body held more than the limit and was left unread
  bool from_our_view = false;  // the request came from a web view the program made
  std::string page_url;        // the address the calling view shows
  std::string window;          // its window's label
};

// `done` is called once, maybe later and from another thread.
void handle_bridge_request(app::App& app, BridgeRequest request,
                           std::function<void(web::WebResponse)> done);

// Whether the request may reach the program's commands; the reason when not.
std::optional<std::string> bridge_refusal(const BridgeRequest& request);

}  // namespace qm_desktop::front
