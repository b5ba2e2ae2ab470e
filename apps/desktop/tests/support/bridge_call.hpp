// A call from the program's own page through the bridge, built and handed over as the shell
// does (JSON body, the app origin, from our web view), and its answer waited for.
#pragma once

#include <future>
#include <string>

#include "app/app.hpp"
#include "front/bridge.hpp"

namespace qm_desktop::testing {

inline front::BridgeRequest own_call(std::string name, std::string body,
                                     std::string page = "quillmont://app/index.html#/library") {
  front::BridgeRequest r;
  r.url = "ipc://localhost/" + name;
  r.method = "POST";
  r.headers = {{"content-type", "application/json"}, {"origin", "quillmont://app"}};
  r.body = std::move(body);
  r.from_our_view = true;
  r.page_url = std::move(page);
  r.window = "main";
  return r;
}

inline web::WebResponse bridge_answer(app::App& app, front::BridgeRequest r) {
  std::promise<web::WebResponse> p;
  front::handle_bridge_request(app, std::move(r),
                               [&](web::WebResponse w) { p.set_value(std::move(w)); });
  return p.get_future().get();
}

}  // namespace qm_desktop::testing
