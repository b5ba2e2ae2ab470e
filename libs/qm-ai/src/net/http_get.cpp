/*
 * Fetches an address with GET through http::send and follows redirects itself. get() fixes one
 * deadline and loops over one_request(), which turns the time left into the limits of a single
 * request, so every hop draws on the same allowance and is sent with the same reach setting.
 * error_of() translates failures; an answer with an error status isn't one of them and comes back
 * as a Response.
 */
#include "qm/ai/http_get.hpp"

#include <fmt/format.h>

#include "qm/ai/address_rules.hpp"  // the served test names
#include "qm/ai/http.hpp"

namespace qm_ai::net {

namespace {

namespace http = qm_ai::http;

struct OneAnswer {
  Response response;
  std::string redirect;
};

// A kind without a case of its own, time-outs included, becomes `failed` with its text unchanged.
HttpError error_of(const http::Error& e, const Request& request) {
  switch (e.kind) {
    case http::ErrorKind::LocalAddress:
      return {HttpError::Kind::refused, k_refused_text};
    case http::ErrorKind::Refused:
      return {HttpError::Kind::bad_address, e.message};
    case http::ErrorKind::Cancelled:
      return {HttpError::Kind::cancelled, "cancelled"};
    case http::ErrorKind::TooLarge:
      return {HttpError::Kind::too_big,
              fmt::format("the answer is larger than {} bytes", request.max_bytes)};
    default:
      return {HttpError::Kind::failed, e.message};
  }
}

std::expected<OneAnswer, HttpError> one_request(const Request& request, const std::string& url,
                                                std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Nothing is sent with no time left: libcurl takes a time limit of zero to mean none at all.
  if (left.count() <= 0)
    return std::unexpected(HttpError{HttpError::Kind::failed, "the request timed out"});
  http::Request r;
  r.method = "GET";
  r.url = url;
  r.headers = request.headers;
  r.reach =
      request.reach == Reach::public_only ? http::Reach::public_only : http::Reach::configured;
  r.user_agent = "Quillmont";
  r.limits.max_reply_bytes = request.max_bytes;
  r.limits.max_time = left;
  r.limits.connect_timeout = left;
  http::Hooks hooks;
  hooks.cancel = request.cancel;
  std::uint64_t shown = 0;
  if (request.progress)
    hooks.on_progress = [&](std::uint64_t now, std::uint64_t total) {
      // libcurl reports progress without new bytes too; only a changed, non-zero count is passed
      // on.
      if (now == 0 || now == shown) return;
      shown = now;
      request.progress(now, total);
    };
  auto reply = http::send(r, hooks);
  if (!reply) return std::unexpected(error_of(reply.error(), request));
  OneAnswer out;
  out.response.status = static_cast<long>(reply->status);
  out.response.body = std::move(reply->body);
  out.response.content_type = std::move(reply->content_type);
  out.response.url = url;
  out.redirect = std::move(reply->redirect);
  return out;
}

}  // namespace

std::expected<Response, HttpError> get(const Request& request) {
  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    auto answer = one_request(request, url, deadline);
    if (!answer) return std::unexpected(answer.error());
    const long status = answer->response.status;
    const bool redirect = status >= 300 && status < 400 && !answer->redirect.empty();
    // When the caller gave headers, a redirect is returned as it is, so those headers never go to
    // an address the caller didn't name.
    if (!redirect || !request.headers.empty()) return std::move(answer->response);
    // With max_redirects at 2, hops 0 and 1 are followed and a redirect at hop 2 fails, so up to
    // three requests are sent.
    if (hop >= request.max_redirects)
      return std::unexpected(HttpError{HttpError::Kind::failed, "too many redirects"});
    url = std::move(answer->redirect);
  }
}

namespace testing {
void serve_name(const std::string& name, const std::string& judged, const std::string& reached) {
  qm_ai::http::testing::serve_names({name}, judged, reached);
}
void clear_served_names() { qm_ai::http::testing::clear_served_names(); }
}  // namespace testing

}  // namespace qm_ai::net
