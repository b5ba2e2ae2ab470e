/*
 * Asks ElevenLabs or Stability AI for a sound or music and saves the audio in a folder the caller
 * names. The generators look up the key before they touch the disk, make the folder, then have the
 * HTTP client write each reply to a ".part" file that is renamed only after a good status.
 * ElevenLabs answers one request with the audio itself, while Stability AI gives a job id that is
 * polled until the WAV is ready. An error reply lands in the same work file, so the status decides
 * whether its bytes are audio or a message to read.
 */
#include "tools/cloud/sound_generation.hpp"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "qm/ai/cloud.hpp"
#include "qm/ai/http.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::cloud {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

// Request paths are appended with a leading slash, so a host, built in or set through the
// environment, should not end in one.
constexpr std::string_view kElevenLabsHost = "https://api.elevenlabs.io";
constexpr std::string_view kStabilityHost = "https://api.stability.ai";
// The pause comes before every poll, the first included, so a job is asked about at most 90 times
// within the 180 seconds.
constexpr auto kPollEvery = std::chrono::seconds(2);
constexpr auto kPollFor = std::chrono::seconds(180);
// 268,435,456 bytes. The shift is done in 32 bits before the result is widened, so 4096u << 20
// would wrap to 0.
constexpr std::uint64_t kMaxReplyBytes = 256u << 20;

// getenv gives null for an unset variable and a std::string can't be built from null, so unset and
// empty both come back as empty text.
std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string{};
}

// A value of blanks only is trimmed to nothing and counts as unset.
std::string host_from(const char* env, std::string_view fallback) {
  std::string set = text::trim(env_text(env));
  return set.empty() ? std::string(fallback) : set;
}

// A service may echo what it was sent; the key never reaches a message.
std::string without(std::string text, std::string_view secret) {
  // An empty secret is found at every position, so the loop below would insert marks without end.
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "…");
  return text;
}

// The whole file as text; empty when it is missing or unreadable.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  // The reply may hold bytes that are not UTF-8, and its text can end up in an error message, so
  // it is made valid before anyone parses it.
  return utf8::lossy(text.str());
}

// A missing file is no failure here: the error code is dropped and nothing is thrown, so callers
// can clear a work file that may not exist.
void remove_quietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

SoundError failed(std::string reason) {
  return SoundError{SoundError::Kind::failed, std::move(reason)};
}
SoundError save_error(const std::error_code& ec) {
  return SoundError{SoundError::Kind::save, ec.message()};
}

// A NaN counts as the low end.
float clamped(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// A folder that is already there is no error; a file in its place or a refused creation comes back
// as a save error.
SoundResult<void> make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(save_error(ec));
  return {};
}

// A finished work file becomes the target; one that can't be moved is not left behind.
SoundResult<void> move_into_place(const fs::path& work, const fs::path& target) {
  std::error_code ec;
  // The work file sits beside its target, so this is a rename within one folder and no audio is
  // copied. A file already at the target is replaced.
  fs::rename(work, target, ec);
  if (!ec) return {};
  remove_quietly(work);
  return std::unexpected(save_error(ec));
}

// Only the last extension is swapped, and the dot is added when the argument has none: "a.mp3"
// with "part" gives "a.part".
fs::path with_extension(fs::path path, std::string_view extension) {
  return path.replace_extension(std::string(extension));
}

// The words for an error status without a message of the service's own, as the downloads say it.
std::string answer_status_text(unsigned status) {
  return "curl: (22) " + qm_ai::http::status_error_text(status);
}

// One path segment: unreserved characters kept, every other byte as %XX.
std::string path_segment(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned, since a negative char would be an invalid argument to isalnum and a
  // negative index into the digits. "/" is 0x2F, so "a/b" becomes "a%2Fb"; a UTF-8 character of
  // two bytes becomes two %XX groups.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// The "detail" an ElevenLabs error reply gives: its "message", or the detail text itself.
std::optional<std::string> elevenlabs_detail(const std::string& reply) {
  // With exceptions off, text that is not JSON gives a discarded value, which is no object, so an
  // HTML error page simply yields none.
  const json parsed = json::parse(reply, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto detail = parsed.find("detail");
  if (detail == parsed.end()) return std::nullopt;
  if (detail->is_object())
    if (const auto m = detail->find("message"); m != detail->end() && m->is_string())
      return m->get<std::string>();
  // An object without a string "message" also gets here and yields none, as a list does; the
  // caller then words the status instead.
  if (detail->is_string()) return detail->get<std::string>();
  return std::nullopt;
}

}  // namespace

std::string SoundError::text() const {
  switch (kind) {
    case Kind::no_key:
      return "add your API key in Settings › AI & Transcription › Providers";
    case Kind::failed:
      return "sound generation failed: " + reason;
    case Kind::save:
      return "couldn't save the sound: " + reason;
  }
  // Every Kind has returned by now; this line covers a value outside the enum, which would
  // otherwise run off the end of the function.
  return reason;
}

std::optional<std::string> provider_key(std::string_view provider) {
  // Only the exact name "stability" reads the Stability variable; any other name gets the
  // ElevenLabs key. The environment is read anew on each call.
  std::string key =
      text::trim(env_text(provider == "stability" ? "STABILITY_API_KEY" : "ELEVENLABS_API_KEY"));
  if (key.empty()) return std::nullopt;
  return key;
}

bool has_provider_key(std::string_view provider) { return provider_key(provider).has_value(); }

SoundEngine sound_engine(const std::string* asked) {
  if (asked && *asked == "elevenlabs") return SoundEngine::elevenlabs;
  if (asked && *asked == "stable_audio") return SoundEngine::stable_audio;
  // An unknown name is treated like no name. Stable Audio is chosen here only when its key is the
  // sole one set; with both keys or neither, ElevenLabs wins.
  if (!has_provider_key("elevenlabs") && has_provider_key("stability"))
    return SoundEngine::stable_audio;
  return SoundEngine::elevenlabs;
}

std::string elevenlabs_host() { return host_from("QM_ELEVENLABS_API_URL", kElevenLabsHost); }
std::string stability_host() { return host_from("QM_STABILITY_API_URL", kStabilityHost); }

std::string timestamped_file_name(std::string_view text) {
  return qm_ai::cloud::timestamped_file_name(text);
}

std::optional<std::string> stability_error_text(std::string_view reply) {
  const json parsed = json::parse(reply, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  if (const auto errors = parsed.find("errors"); errors != parsed.end() && errors->is_array()) {
    std::string joined;
    // Tracks whether a string was seen, which the joined text can't tell when that string is
    // empty. ["a", 3, "b"] gives "a; b"; an array without strings leaves the choice to "message".
    bool any = false;
    for (const json& e : *errors) {
      if (!e.is_string()) continue;
      if (any) joined += "; ";
      joined += e.get<std::string>();
      any = true;
    }
    if (any) return joined;
  }
  if (const auto m = parsed.find("message"); m != parsed.end() && m->is_string())
    return m->get<std::string>();
  return std::nullopt;
}

SoundResult<void> post_json_audio(const std::string& url, const std::string& key, const json& body,
                                  const fs::path& output, std::uint32_t time_limit_seconds) {
  const fs::path part = with_extension(output, "part");
  remove_quietly(part);
  qm_ai::http::Request request;
  request.url = url;
  request.headers = {"xi-api-key: " + key, "Content-Type: application/json", "Accept: audio/mpeg"};
  // The default dump throws on text that is not valid UTF-8; here the bad bytes are replaced, so
  // an odd prompt still goes out.
  request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  request.output_file = part;
  request.limits.max_time = std::chrono::seconds(time_limit_seconds);
  request.limits.max_reply_bytes = kMaxReplyBytes;
  auto reply = qm_ai::http::send(request);
  if (!reply) return std::unexpected(failed(without(reply.error().message, key)));
  // The client writes the body to the work file whatever the status, so only a 2xx may become the
  // output; otherwise the file holds the service's error text.
  if (reply->status >= 200 && reply->status < 300) return move_into_place(part, output);
  const std::string answer = read_text(part);
  remove_quietly(part);
  std::string reason = elevenlabs_detail(answer).value_or(answer_status_text(reply->status));
  // An empty "detail" string still counts as a value for value_or, so it needs a fallback of its
  // own.
  if (reason.empty()) reason = "request failed";
  return std::unexpected(failed(without(std::move(reason), key)));
}

// An error here means no reply came at all. Any HTTP status, 4xx and 5xx included, is a success
// with the body left in `output`, so the caller must judge the status and clear the file.
SoundResult<ServiceReply> post_stability(
    const std::string& key, const std::string& url, const std::string& accept,
    const std::vector<std::pair<std::string, std::string>>& form, const fs::path& output) {
  remove_quietly(output);
  qm_ai::http::Request request;
  request.method = form.empty() ? "GET" : "POST";
  request.url = url;
  request.headers = {"authorization: Bearer " + key, "stability-client-id: Quillmont",
                     "accept: " + accept};
  // Every field is sent as its text; a value starting "<" or "@" names no file.
  for (const auto& [name, value] : form) request.form.push_back({.name = name, .value = value});
  request.output_file = output;
  request.limits.max_time = std::chrono::seconds(60);
  request.limits.max_reply_bytes = kMaxReplyBytes;
  auto reply = qm_ai::http::send(request);
  if (!reply) return std::unexpected(failed(without(reply.error().message, key)));
  return ServiceReply{static_cast<std::uint16_t>(reply->status), {}};
}

SoundResult<fs::path> generate_sound(const SoundRequest& request, const fs::path& folder) {
  const auto key = provider_key("elevenlabs");
  if (!key) return std::unexpected(SoundError{SoundError::Kind::no_key, {}});
  json body{
      {"text", text::trim(request.prompt)},
      {"model_id", "eleven_text_to_sound_v2"},
      {"prompt_influence", static_cast<double>(clamped(request.prompt_influence, 0.0f, 1.0f))}};
  // Without a length the field is left out of the request altogether. A given one is kept in
  // range: 45 is sent as 30, 0.1 as 0.5.
  if (request.duration_seconds)
    body["duration_seconds"] = static_cast<double>(clamped(*request.duration_seconds, 0.5f, 30.0f));
  if (auto made = make_folder(folder); !made) return std::unexpected(made.error());
  const fs::path target = folder / timestamped_file_name(request.prompt);
  auto posted =
      post_json_audio(elevenlabs_host() + "/v1/sound-generation", *key, body, target, 120);
  if (!posted) return std::unexpected(posted.error());
  return target;
}

SoundResult<fs::path> generate_music(std::string_view prompt, const fs::path& folder,
                                     float seconds) {
  const auto key = provider_key("elevenlabs");
  if (!key) return std::unexpected(SoundError{SoundError::Kind::no_key, {}});
  // Clamping first keeps the result between 3,000 and 300,000, so the cast below can't overflow.
  // Rounding avoids cutting fractions off: 12.3456 seconds becomes 12346 ms.
  const double ms = std::round(static_cast<double>(clamped(seconds, 3.0f, 300.0f)) * 1000.0);
  const json body{{"prompt", text::trim(prompt)},
                  {"music_length_ms", static_cast<std::uint32_t>(ms)},
                  {"model_id", "music_v1"},
                  {"force_instrumental", true}};
  if (auto made = make_folder(folder); !made) return std::unexpected(made.error());
  const fs::path target = folder / ("music-" + timestamped_file_name(prompt));
  auto posted = post_json_audio(elevenlabs_host() + "/v1/music", *key, body, target, 300);
  if (!posted) return std::unexpected(posted.error());
  return target;
}

std::string stable_audio_length(std::optional<float> seconds) {
  float length = seconds.value_or(4.0f);
  // Tested before the clamp, which would let a NaN through because its comparisons are all false.
  // Unlike clamped(), this falls back to the default length, not the low end.
  if (std::isnan(length)) length = 4.0f;
  length = std::clamp(length, 1.0f, 380.0f);
  char buffer[64];
  // to_chars ignores the locale, so the decimal mark is a point everywhere, and the fixed format
  // rules out an exponent. Within 1 to 380 the text is far shorter than the buffer. No terminator
  // is written, hence the end pointer.
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, length, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

// Blocks the calling thread from submission until the sound is saved, refused or timed out,
// sleeping between polls.
SoundResult<fs::path> generate_stable_audio(const SoundRequest& request, const fs::path& folder) {
  const auto key = provider_key("stability");
  if (!key) return std::unexpected(SoundError{SoundError::Kind::no_key, {}});
  if (auto made = make_folder(folder); !made) return std::unexpected(made.error());
  const fs::path target = with_extension(folder / timestamped_file_name(request.prompt), "wav");
  // One work file serves the whole exchange: first the JSON reply to the submission, then each
  // poll's body, in the end the WAV.
  const fs::path work = with_extension(target, "part");
  const std::string host = stability_host();

  auto submitted =
      post_stability(*key, host + "/v2beta/audio/stable-audio/text-to-audio", "application/json",
                     {{"prompt", text::trim(request.prompt)},
                      {"duration", stable_audio_length(request.duration_seconds)},
                      {"output_format", "wav"}},
                     work);
  if (!submitted) return std::unexpected(submitted.error());
  // Must be read before the polling starts, because every later request deletes and rewrites this
  // file.
  const std::string reply = read_text(work);
  remove_quietly(work);
  if (submitted->status != 200 && submitted->status != 202)
    return std::unexpected(
        failed(without(stability_error_text(reply).value_or(submitted->text), *key)));
  const json parsed = json::parse(reply, nullptr, false);
  // Points into `parsed`, which therefore has to outlive every use of the id. It stays null for a
  // reply that is not an object or has no string "id".
  const json* id = nullptr;
  if (parsed.is_object())
    if (const auto it = parsed.find("id"); it != parsed.end() && it->is_string()) id = &*it;
  if (!id) return std::unexpected(failed("no generation id in the reply"));

  // The id comes from the service, so it is escaped to stay one segment; a "/" or "?" in it would
  // otherwise change the address.
  const std::string result_url =
      host + "/v2beta/audio/results/" + path_segment(id->get<std::string>());
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(kPollEvery);
    auto polled = post_stability(*key, result_url, "audio/*", {}, work);
    if (!polled) return std::unexpected(polled.error());
    if (polled->status == 202) {
      // Checked only after a 202, so a sound that is ready late is still taken. One request may
      // itself last up to 60 seconds, so the whole wait can run past the limit.
      if (std::chrono::steady_clock::now() - started >= kPollFor) {
        remove_quietly(work);
        return std::unexpected(failed("timed out waiting for the sound"));
      }
      continue;
    }
    if (polled->status == 200) {
      if (auto moved = move_into_place(work, target); !moved) return std::unexpected(moved.error());
      return target;
    }
    // Any status other than 200 and 202 ends the job at once, with no further poll; the body is
    // read for the reason before the file goes.
    const std::string refusal = read_text(work);
    remove_quietly(work);
    return std::unexpected(
        failed(without(stability_error_text(refusal).value_or(polled->text), *key)));
  }
}

}  // namespace qm_mcp::cloud
