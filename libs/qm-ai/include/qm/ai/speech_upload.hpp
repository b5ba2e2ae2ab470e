// The upload of the cloud speech-to-text services: one multipart form (model, options, the
// sound file) posted with the service's key in a header line; the answer comes back as text
// for the caller to read.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "qm/ai/http.hpp"

namespace qm_ai::speech_upload {

struct UploadError {
  enum class Kind : unsigned char { Service, Failed, Io };
  Kind kind = Kind::Failed;
  std::string message;
  bool operator==(const UploadError&) const = default;
};

struct UploadOptions {
  std::chrono::seconds time_limit{600};
  const std::atomic<bool>* cancel = nullptr;
  // Bytes sent so far of the whole form, and its size.
  std::function<void(std::uint64_t, std::uint64_t)> on_progress;
};

// `headers` are whole lines ("xi-api-key: ..."); `fields` the form's parts in order, a file
// part naming its path.
std::expected<std::string, UploadError> post_form(const std::string& url,
                                                  const std::vector<std::string>& headers,
                                                  const std::vector<http::FormPart>& fields,
                                                  const UploadOptions& options = {});

}  // namespace qm_ai::speech_upload
