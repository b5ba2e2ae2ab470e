/*
 * Answers the voices of one engine as a JSON array of id, name and locale records. The "system"
 * engine is read from the local speech program, while "elevenlabs" looks up the stored key, asks
 * the service over HTTP and filters its answer through account_voices_from. Failures of either
 * source become rejections, but a missing key gives an empty list.
 */
#include "commands/tools/voice_list.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <sstream>

#include "net/http_client.hpp"
#include "qm/ai/voice.hpp"
#include "secrets/providers.hpp"

namespace qm_desktop::commands {

namespace {

using nlohmann::json;

// Fetches the account's voices; a failed transfer, a status outside 200 to 299 and a body that
// isn't JSON each come back as error text.
std::expected<json, std::string> account_voices(const std::string& key) {
  net::Request request;
  request.url = qm_ai::voice::elevenlabs_url() + "/v1/voices";
  request.timeout = std::chrono::seconds(30);
  // 16 << 20 is 16,777,216 bytes, the limit set for the answer's body.
  request.max_bytes = 16ull << 20;
  request.headers = {"xi-api-key: " + key, "Accept: application/json"};
  auto got = net::get(request);
  if (!got) return std::unexpected(got.error().message);
  if (got->status < 200 || got->status >= 300) {
    // Parsing without exceptions yields a discarded value for a body that isn't JSON; it is no
    // object, so the plain status message below is used.
    auto said = json::parse(got->body, nullptr, false);
    if (said.is_object() && said.contains("detail")) {
      const auto& d = said["detail"];
      if (d.is_string()) return std::unexpected(d.get<std::string>());
      // A missing "message" falls back to null, which isn't a string, so the lookup on the next
      // line runs only when the text is there.
      if (d.is_object() && d.value("message", json()).is_string())
        return std::unexpected(d["message"].get<std::string>());
    }
    return std::unexpected("The voice service answered " + std::to_string(got->status) + ".");
  }
  auto answer = json::parse(got->body, nullptr, false);
  if (answer.is_discarded())
    return std::unexpected(std::string("The voice service's answer isn't JSON."));
  return account_voices_from(answer);
}

json voice_record(const qm_ai::voice::system_voice::SystemVoice& v) {
  return {{"id", v.id}, {"name", v.name}, {"locale", v.language}};
}

}  // namespace

json system_voices_from(std::string_view listing) {
  json out = json::array();
  std::istringstream lines{std::string(listing)};
  std::string line;
  std::getline(lines, line);  // the heading
  // Lines the parser gives no voice for are skipped without failing the whole listing.
  while (std::getline(lines, line))
    if (auto v = qm_ai::voice::system_voice::parse_voice_line(line))
      out.push_back(voice_record(*v));
  return out;
}

json account_voices_from(const json& answer) {
  json out = json::array();
  // JSON of another shape counts as no voices, not as an error.
  if (!answer.is_object() || !answer.contains("voices") || !answer["voices"].is_array()) return out;
  for (const auto& v : answer["voices"]) {
    // The type checks keep one malformed item from spoiling the list: only that item is dropped.
    if (!v.is_object() || !v.contains("voice_id") || !v["voice_id"].is_string() ||
        !v.contains("name") || !v["name"].is_string())
      continue;
    out.push_back({{"id", v["voice_id"]}, {"name", v["name"]}, {"locale", nullptr}});
  }
  return out;
}

Result voice_list(VoiceListContext& c) {
  const auto& engine = c.args.at<std::string>("engine");
  if (engine == "system") {
    auto voices = qm_ai::voice::system_voice::list_voices();
    if (!voices) return reject(base::app_error_internal(voices.error()));
    json out = json::array();
    for (const auto& v : *voices) out.push_back(voice_record(v));
    return out;
  }
  if (engine == "elevenlabs") {
    const auto* provider = secrets::provider_from_id("elevenlabs");
    const auto key = provider ? secrets::provider_key(*provider, c.secrets) : std::nullopt;
    if (!key) return json::array();
    auto voices = account_voices(*key);
    if (!voices) return reject(base::app_error_internal(voices.error()));
    return *voices;
  }
  return reject(base::app_error_internal("unknown engine"));
}

}  // namespace qm_desktop::commands
