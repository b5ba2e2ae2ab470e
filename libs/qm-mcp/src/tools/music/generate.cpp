// New music from an outside service with the person's own key (ElevenLabs' Eleven Music or
// Stable Audio), saved in the videos folder's "Music" and placed like built-in music. The key
// travels to curl on its standard input, never on a command line, and never shows in a message.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "qm/core/edit/document.hpp"
#include "qm/core/rec/uuid.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/host/child_run.hpp"
#include "tools/json_access.hpp"
#include "tools/music/catalogue.hpp"
#include "tools/music/music.hpp"
#include "tools/music/music_steps.hpp"
#include "tools/sound/sfx_tools.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::music {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One music service as ask() needs it: where the key comes from, the address and the header that
// carries the key. The views in both constants point at string literals, so they stay valid for
// the whole run.
struct Service {
  std::string_view name;      // as messages show it
  std::string_view key_env;   // the person's key
  std::string_view base_env;  // a stand-in address for the service (tests)
  std::string_view base;
  std::string_view path;
  std::string_view key_header;
  std::string_view extension;
};

constexpr Service kElevenLabs{"ElevenLabs", "ELEVENLABS_API_KEY", "QM_ELEVENLABS_API_URL",
                              "https://api.elevenlabs.io", "/v1/music", "xi-api-key: ", "mp3"};
constexpr Service kStableAudio{"Stable Audio", "STABILITY_API_KEY", "QM_STABILITY_API_URL",
                               "https://api.stability.ai",
                               "/v2beta/audio/stable-audio-2/text-to-audio",
                               "authorization: Bearer ", "wav"};

// An unset variable and an empty one both read as empty text.
std::string env_text(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string{};
}

// Replaces each occurrence of the key with an ellipsis. An empty key returns early because find()
// matches empty text at every position and the loop wouldn't end.
std::string without(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "…");
  return text;
}

// A file that can't be opened gives an empty string, which reason_of() then handles as a reply
// that isn't JSON.
std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The service's own reason, when its reply is JSON that gives one.
std::string reason_of(const std::string& body) {
  try {
    const json reply = json::parse(body);
    // The keys are tried in this order and the first usable value wins. For example
    // {"errors":["too long"]} gives "too long"; a value of another shape moves on to the next key.
    for (const char* key : {"message", "detail", "errors", "name"}) {
      const json* v = tools::member(reply, key);
      if (!v) continue;
      if (v->is_string()) return v->get<std::string>();
      if (v->is_object())
        if (const std::string* m = tools::text_member(*v, "message")) return *m;
      if (v->is_array() && !v->empty() && v->front().is_string()) return v->front().get<std::string>();
    }
  } catch (const json::exception&) {
  }
  // Otherwise the first 200 bytes of the reply stand in. The cut may split a UTF-8 character, so
  // lossy() runs after it.
  return std::string(
      qm_core::text::utf8::trim_white_space(qm_core::text::utf8::lossy(body.substr(0, 200))));
}

// Asks the service and saves its audio in the folder; the saved file or a message.
std::expected<fs::path, std::string> ask(const Service& service, const std::string& key,
                                         const std::vector<std::string>& form, const json* body,
                                         const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Eight characters of a random UUID make it unlikely that a new piece overwrites an earlier one.
  const std::string stem = std::string(service.name == kElevenLabs.name ? "elevenlabs" : "stable-audio") +
                           "-" + qm_core::rec::Uuid::random().to_string().substr(0, 8);
  const fs::path file = folder / (stem + "." + std::string(service.extension));
  std::string base = env_text(service.base_env);
  if (text::trim(base).empty()) base = std::string(service.base);
  // The reply body goes to the file and the status code to standard output, so run->out holds the
  // code alone. "-H @-" makes curl read headers from standard input. Without --fail, curl exits
  // with 0 even for a refusal such as 401, so exit status and HTTP status are checked separately.
  std::vector<std::string> args{"curl",   "--silent", "--show-error", "--max-time", "300",
                                "--proto", "=http,https", "-H", "@-", "--output", file.string(),
                                "--write-out", "%{http_code}"};
  if (body) {
    // Invalid UTF-8 in the prompt is replaced instead of making dump() throw. The text starts with
    // "{", so --data-binary doesn't take it for a file name.
    args.insert(args.end(), {"-H", "content-type: application/json", "--data-binary",
                             body->dump(-1, ' ', false, json::error_handler_t::replace)});
  }
  // Literal form fields: curl's -F would read a value starting "<" or "@" as a file to send.
  for (const std::string& field : form) args.insert(args.end(), {"--form-string", field});
  args.push_back(base + std::string(service.path));
  std::string headers = std::string(service.key_header) + key + "\n";
  if (service.name == kStableAudio.name) headers += "accept: audio/*\n";
  auto run = child::run_with_pipes(std::move(args), headers);
  if (!run) return std::unexpected(without(std::move(run.error()), key));
  // curl itself failed, so its error text is the reason; a partly written file is removed.
  if (run->status != 0) {
    fs::remove(file, ec);
    return std::unexpected(without(std::string("couldn't reach ") + std::string(service.name) + ": " +
                                       std::string(qm_core::text::utf8::trim_white_space(
                                           qm_core::text::utf8::lossy(run->err))),
                                   key));
  }
  const std::string code(qm_core::text::utf8::trim_white_space(run->out));
  if (code.empty() || code[0] != '2') {
    // The refusal was saved in the audio file, so it has to be read before the file is removed.
    const std::string reason = reason_of(read_whole(file));
    fs::remove(file, ec);
    return std::unexpected(without(std::string(service.name) + " refused (" + code + "): " + reason, key));
  }
  // A missing file sets ec and returns a non-zero size, which is why both are tested.
  if (fs::file_size(file, ec) == 0 || ec) {
    fs::remove(file, ec);
    return std::unexpected(std::string(service.name) + " sent no audio");
  }
  return file;
}

}  // namespace

std::optional<std::string> provider_key(std::string_view provider) {
  // Names other than "stability" select ElevenLabs. A key that is only white space counts as
  // absent.
  const Service& s = provider == "stability" ? kStableAudio : kElevenLabs;
  std::string key = text::trim(env_text(s.key_env));
  if (key.empty()) return std::nullopt;
  return key;
}

bool has_provider_key(std::string_view provider) { return provider_key(provider).has_value(); }

float generate_seconds(const json& args, std::int64_t project_us) {
  // An explicit number wins, then the length of a project longer than 3 seconds, else 20. A
  // 45,000,000 µs project gives 45; one of 600 seconds is cut to 300, and a request for 1 is
  // raised to 3.
  double seconds = 20;
  if (const json* s = tools::member(args, "seconds"); s && s->is_number())
    seconds = s->get<double>();
  else if (project_us > 3'000'000)
    seconds = static_cast<double>(project_us) / 1'000'000.0;
  // clamp() would pass NaN through, since its comparisons are false.
  if (std::isnan(seconds)) seconds = 3;
  return static_cast<float>(std::clamp(seconds, 3.0, 300.0));
}

Answer music_generate(ToolHost& host, const json& args) {
  const std::string* prompt = tools::text_member(args, "prompt");
  if (!prompt || text::trim(*prompt).empty())
    return std::unexpected(std::string("describe the music in `prompt`"));
  auto length = host.with_project(
      [](qm_core::edit::Document& d) -> Answer { return json(d.project().timeline.duration().us); });
  if (!length) return std::unexpected(std::move(length.error()));
  const float seconds = generate_seconds(args, length->is_number_integer() ? length->get<std::int64_t>() : 0);

  const std::string* engine = tools::text_member(args, "engine");
  // A named engine is used even without its key, which then ends in the no-key message. Otherwise
  // Stable Audio is chosen only when its key is the sole one set.
  bool stable = false;
  if (engine && *engine == "elevenlabs")
    stable = false;
  else if (engine && *engine == "stable_audio")
    stable = true;
  else
    stable = !has_provider_key("elevenlabs") && has_provider_key("stability");

  const fs::path folder = videos_dir() / "Music";
  std::expected<fs::path, std::string> saved;
  if (!stable) {
    auto key = provider_key("elevenlabs");
    if (!key) return std::unexpected(std::string(sound_tools::kNoSoundKey));
    const json body{{"prompt", *prompt},
                    {"music_length_ms", static_cast<std::int64_t>(std::lround(seconds * 1000.0))},
                    {"force_instrumental", true}};
    saved = ask(kElevenLabs, *key, {}, &body, folder);
  } else {
    auto key = provider_key("stability");
    if (!key) return std::unexpected(std::string(sound_tools::kNoSoundKey));
    const std::vector<std::string> form{
        "prompt=" + *prompt + ", instrumental music", "duration=" + json(seconds).dump(),
        "strength=0.5", "output_format=wav"};
    saved = ask(kStableAudio, *key, form, nullptr, folder);
  }
  if (!saved) return std::unexpected(std::move(saved.error()));

  const std::string path = qm_core::text::utf8::lossy(saved->string());
  auto media = probe_media(path);
  if (!media) return std::unexpected(std::move(media.error()));
  // The caller's arguments carry over to placing, but duration is set to the probed file's own
  // length in microseconds, not the length that was asked for.
  json placed_args = args;
  if (!placed_args.is_object()) placed_args = json::object();
  placed_args["duration"] = media->duration.value_or(qm_core::Time{}).us;
  auto answer = add_music(host, *media, placed_args, *prompt);
  if (!answer) return answer;
  // The placing reply's first text is kept and the saved path added under it.
  std::string text;
  if (const json* content = tools::member(*answer, "content");
      content && content->is_array() && !content->empty())
    text = tools::text_or_empty(content->front(), "text");
  return dispatch::text_result(text + "\n\nSaved to " + path);
}

}  // namespace qm_mcp::music
