/*
 * Fetches an address by sending one request per hop and following redirects in its own loop, which
 * ends when a reply is accepted or an error text is returned. The caller's headers, size limit and
 * https rule are put on each hop's request anew, while the time limit is shared by the whole
 * chain. Failures come back as text: transfer_text words the ones from the HTTP client, and the
 * loop words too many redirects and error statuses.
 */
#include "tools/cloud/web_get.hpp"

#include <system_error>

#include <fmt/format.h>

#include "qm/ai/http.hpp"

namespace qm_mcp::web {

namespace fs = std::filesystem;

namespace {

std::string transfer_text(const qm_ai::http::Error& e, const Get& request) {
  using qm_ai::http::ErrorKind;
  switch (e.kind) {
    case ErrorKind::TooLarge:
      return "curl: (63) Exceeded the maximum allowed file size (" +
             std::to_string(request.max_bytes) + ")";
    case ErrorKind::TimedOut:
      return fmt::format("curl: (28) Operation timed out after {} seconds",
                         request.max_time.count());
    default:
      break;
  }
  // A zero transfer code means there is no number to show, so the message stands alone.
  if (e.transfer_code != 0) return fmt::format("curl: ({}) {}", e.transfer_code, e.message);
  return e.message;
}

}  // namespace

std::expected<Got, std::string> get(const Get& request) {
  // Fixed once before the loop, so redirects can't stretch the limit: after a first hop of 45 s, a
  // 60 s limit leaves the next one 15 s.
  const auto deadline = std::chrono::steady_clock::now() + request.max_time;
  std::string address = request.address;
  for (unsigned hop = 0;; ++hop) {
    qm_ai::http::Request r;
    r.method = "GET";
    r.url = address;
    r.headers = request.headers;
    r.https_only = request.https_only;
    r.output_file = request.output;
    r.limits.max_reply_bytes = request.max_bytes;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // When the deadline has passed, `left` is zero or negative; 1 ms keeps the limit positive.
    r.limits.max_time = std::max(left, std::chrono::milliseconds(1));
    r.limits.connect_timeout = std::min(r.limits.max_time, std::chrono::milliseconds(30'000));
    qm_ai::http::Hooks hooks;
    if (request.on_bytes)
      hooks.on_progress = [&](std::uint64_t now, std::uint64_t) { request.on_bytes(now); };
    if (request.output) {
      std::error_code ec;
      fs::remove(*request.output, ec);  // a hop before made it; each hop writes it anew
    }
    auto reply = qm_ai::http::send(r, hooks);
    if (!reply) return std::unexpected(transfer_text(reply.error(), request));
    if (reply->status >= 300 && reply->status < 400 && !reply->redirect.empty()) {
      // `hop` is the number of redirects already followed: with a maximum of 2, hops 0 and 1 may
      // redirect and a redirect on hop 2 fails.
      if (hop >= request.max_redirects) {
        // With no redirects allowed and error statuses accepted, the redirect reply is itself the
        // answer.
        if (request.max_redirects == 0 && !request.fail_on_error_status)
          return Got{reply->status, std::move(reply->body)};
        return std::unexpected(
            fmt::format("curl: (47) Maximum ({}) redirects followed", request.max_redirects));
      }
      address = reply->redirect;
      continue;
    }
    if (request.fail_on_error_status && reply->status >= 400) {
      // Removes the error page's body so it isn't left at `output` as if it were the file.
      if (request.output) {
        std::error_code ec;
        fs::remove(*request.output, ec);
      }
      return std::unexpected("curl: (22) " + qm_ai::http::status_error_text(reply->status));
    }
    return Got{reply->status, std::move(reply->body)};
  }
}

}  // namespace qm_mcp::web
