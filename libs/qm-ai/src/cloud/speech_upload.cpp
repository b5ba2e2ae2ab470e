/*
 * Posts a form, such as a recording to be transcribed, and returns the reply's text on any 2xx
 * status. Everything else becomes an UploadError: a failed send keeps the HTTP layer's message,
 * and a refusal is searched for the service's own words before falling back to the raw body or the
 * bare status.
 */
#include "qm/ai/speech_upload.hpp"

#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

#include <nlohmann/json.hpp>

namespace qm_ai::speech_upload {

namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

// The service's own message in an error answer: "detail" (its "message", or itself), else
// "error" the same way.
std::string service_message(const std::string& body) {
  auto v = qm_core::rec::parse_json(body);
  if (!v || !v->is_object()) return {};
  for (const char* member : {"detail", "error"}) {
    const auto m = v->find(member);
    if (m == v->end()) continue;
    if (m->is_object()) {
      const auto msg = m->find("message");
      if (msg != m->end() && msg->is_string()) return msg->get<std::string>();
    }
    if (m->is_string()) return m->get<std::string>();
    // The first member present settles it: "error" is looked at only when "detail" is absent.
    return {};
  }
  return {};
}

}  // namespace

std::expected<std::string, UploadError> post_form(const std::string& url,
                                                  const std::vector<std::string>& headers,
                                                  const std::vector<http::FormPart>& fields,
                                                  const UploadOptions& options) {
  http::Request r;
  r.url = url;
  r.headers = headers;
  r.form = fields;
  r.limits.max_time = options.time_limit;
  // 16 shifted by 20 is 16 MiB.
  r.limits.max_reply_bytes = 16u << 20;
  http::Hooks hooks;
  hooks.cancel = options.cancel;
  auto reply = http::send(r, hooks);
  if (!reply) {
    // Only the start of the message tells an unreadable file from other failures, so new wording
    // in the HTTP layer would turn Io into Service here.
    const auto kind = reply.error().kind == http::ErrorKind::Failed &&
                              reply.error().message.starts_with("couldn't read")
                          ? UploadError::Kind::Io
                          : UploadError::Kind::Service;
    return std::unexpected(UploadError{kind, reply.error().message});
  }
  if (reply->status >= 200 && reply->status < 300) return utf8::lossy(reply->body);
  std::string message = service_message(reply->body);
  if (message.empty()) message = std::string(utf8::trim_white_space(utf8::lossy(reply->body)));
  // A body over 500 bytes, such as an HTML page, is replaced by the status alone.
  if (message.empty() || message.size() > 500) {
    return std::unexpected(
        UploadError{UploadError::Kind::Failed,
                    "transcription request failed (" + std::to_string(reply->status) + ")"});
  }
  return std::unexpected(UploadError{UploadError::Kind::Service, message});
}

}  // namespace qm_ai::speech_upload
