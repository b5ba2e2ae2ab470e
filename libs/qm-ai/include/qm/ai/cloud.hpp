// The request runner of the cloud clients (generated pictures and clips, stock search, video
// jobs) and the small routines they share: the error record, a service's error reply as one
// sentence, base64, inline pictures in JSON replies, and result files that never replace an
// older one. Requests go through the one HTTP client; keys travel only in header lines.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/ai/http.hpp"

namespace qm_ai::cloud {

struct CloudError {
  enum class Kind : unsigned char { NoKey, Failed, Save };
  Kind kind = Kind::Failed;
  std::string detail;  // NoKey: the provider's display name; Failed: the text; Save: the reason
  std::string text() const;
  bool operator==(const CloudError&) const = default;
};

struct Reply {
  std::uint16_t status = 0;
  std::string text;  // the body, invalid UTF-8 replaced
};

struct RunOptions {
  const std::atomic<bool>* cancel = nullptr;
  http::Limits limits{.max_reply_bytes = 64u << 20,
                      .max_time = std::chrono::milliseconds(300'000),
                      .connect_timeout = std::chrono::milliseconds(10'000)};
};

// One request; an HTTP error status is a reply, not an error.
std::expected<Reply, CloudError> run(const http::Request& request, const RunOptions& options = {});
std::expected<Reply, CloudError> get(const std::string& url, std::vector<std::string> headers,
                                     const RunOptions& options = {});
std::expected<Reply, CloudError> post_json(const std::string& url, std::vector<std::string> headers,
                                           const nlohmann::json& body,
                                           const RunOptions& options = {});
// An https address fetched to `destination` through a ".part" file moved into place.
std::expected<std::filesystem::path, CloudError> download_file(
    const std::string& url, const std::filesystem::path& destination,
    const RunOptions& options = {});

std::string reply_error_text(const nlohmann::json& reply, unsigned status);
std::optional<std::string> stability_error_text(std::string_view reply);
// The text as JSON, or a JSON string holding it when it is no JSON.
nlohmann::json parse_reply(std::string_view text);
std::optional<std::string> find_inline_image(const nlohmann::json& value);
std::expected<std::string, CloudError> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);
// The text's first `pieces` runs of ASCII letters and digits, lower-cased, joined by "-"; empty
// when there are none. The file names of generated and downloaded media are made of it.
std::string ascii_slug(std::string_view text, int pieces);
// "{slug}-{ms}.mp3" from the first six words of the text.
std::string timestamped_file_name(std::string_view text);
std::filesystem::path unique_path(const std::filesystem::path& path);
std::expected<std::filesystem::path, CloudError> write_picture(const std::filesystem::path& path,
                                                               std::string_view bytes);

// A request whose answer goes to `final_path` through a ".part" file: moved into place on a 200,
// else removed and its content read with `reply_error_text`.
std::expected<std::filesystem::path, CloudError> post_to_file(
    http::Request request, const std::filesystem::path& final_path, const RunOptions& options = {});
// Base64 picture data decoded and written with `write_picture`.
std::expected<std::filesystem::path, CloudError> save_base64_picture(
    std::string_view data, const std::filesystem::path& path);

// A service's address: the environment variable when set and not blank, else the default;
// trailing "/" removed.
std::string service_url(const char* env, std::string_view fallback);
// The picture services shared by B-roll and outpainting.
std::string stability_api();  // QM_STABILITY_API_URL
std::string gemini_api();     // QM_GEMINI_API_URL

}  // namespace qm_ai::cloud
