/*
 * Turns a script into an audio file and lists the voices that can speak it, either through the
 * ElevenLabs service or through an espeak program on this computer. The elevenlabs flag picks the
 * path in both voice_over and list_voices. The service path needs a provider key and sends HTTP
 * requests; the local path runs a child process and reads its exit status and output. Failures of
 * either path end up as a SoundError, whose kind selects the sentence shown to the user. No state
 * is kept between calls, so the key and the program are looked up again on each one.
 */
#include "qm/ai/voice.hpp"

#include <fstream>
#include <sstream>

#include "net/child.hpp"
#include "qm/ai/cloud.hpp"
#include "qm/ai/http.hpp"
#include "qm/ai/keys.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::voice {

namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

SoundError failed(std::string text) { return {SoundError::Kind::Failed, std::move(text)}; }
SoundError save(std::string text) { return {SoundError::Kind::Save, std::move(text)}; }

// Percent-encodes a voice id so that it stays one segment of the URL path. Only the unreserved
// characters pass as they are: "a/b" becomes "a%2Fb", where the slash would otherwise begin a new
// segment.
std::string path_segment(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    // The cast comes first because isalnum is undefined for a negative char, and because the shift
    // below needs a value of 0 to 255 to index the hex table.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

// Cuts the four characters of the extension, so that voice_over can put its own prefix and
// extension around the name. The name must be at least four characters long, or the size would
// wrap around.
std::string stem_of(std::string_view script) {
  std::string name = cloud::timestamped_file_name(script);
  name.resize(name.size() - 4);  // ".mp3"
  return name;
}

// An ElevenLabs JSON request whose audio answer goes to `target` through a ".part" file.
std::expected<void, SoundError> post_json_audio(const std::string& url, const std::string& key,
                                                const json& body,
                                                const std::filesystem::path& target,
                                                std::chrono::seconds limit) {
  auto part = target;
  // Gives "voiceover-x.part" for "voiceover-x.mp3", in the same folder, so the later rename stays
  // on one file system.
  part.replace_extension("part");
  std::error_code ec;
  // Clears what an earlier run may have left under this name. A missing file is no error here, and
  // the result is not checked.
  std::filesystem::remove(part, ec);
  http::Request r;
  r.url = url;
  r.headers = {"xi-api-key: " + key, "Content-Type: application/json", "Accept: audio/mpeg"};
  r.body = qm_core::rec::dump_json(body);
  r.output_file = part;
  r.limits.max_time = limit;
  // 256 shifted by 20 bits is 268,435,456 bytes, or 256 MiB.
  r.limits.max_reply_bytes = 256u << 20;
  auto reply = http::send(r);
  if (!reply) return std::unexpected(failed(reply.error().message));
  if (reply->status >= 200 && reply->status < 300) {
    // The target name appears only after a 2xx reply has been received, so a failed request never
    // leaves an error text under an audio name.
    std::filesystem::rename(part, target, ec);
    if (ec) return std::unexpected(save(ec.message()));
    return {};
  }
  // The body of a refused request went to the part file as well, so the service's explanation is
  // read back from there before the file is removed.
  std::ifstream in(part, std::ios::binary);
  std::stringstream taken;
  taken << in.rdbuf();
  in.close();
  std::filesystem::remove(part, ec);
  std::string reason;
  if (auto v = qm_core::rec::parse_json(taken.str());
      v && v->is_object() && v->contains("detail")) {
    // The detail is accepted as an object with a "message" string or as a plain string. Any other
    // shape leaves the reason empty, and the status number is reported instead.
    const json& d = (*v)["detail"];
    if (d.is_object() && d.contains("message") && d["message"].is_string())
      reason = d["message"];
    else if (d.is_string())
      reason = d;
  }
  if (reason.empty()) reason = "request failed (" + std::to_string(reply->status) + ")";
  return std::unexpected(failed(reason));
}

}  // namespace

std::string SoundError::text() const {
  switch (kind) {
    case Kind::NoKey:
      return "add your API key in Settings › AI & Transcription › Providers";
    case Kind::Failed:
      return "sound generation failed: " + reason;
    case Kind::Save:
      return "couldn't save the sound: " + reason;
  }
  // Reached only if kind holds a value outside the cases above.
  return reason;
}

std::string elevenlabs_url() {
  return cloud::service_url("QM_ELEVENLABS_API_URL", "https://api.elevenlabs.io");
}

// Both "voice_id" and "name" must be strings, or the entry gives nothing. The language is left
// unset.
std::optional<Voice> voice_from_json(const json& e) {
  if (!e.is_object()) return std::nullopt;
  const auto id = e.find("voice_id");
  const auto name = e.find("name");
  if (id == e.end() || !id->is_string() || name == e.end() || !name->is_string())
    return std::nullopt;
  return Voice{id->get<std::string>(), name->get<std::string>(), std::nullopt};
}

std::expected<std::filesystem::path, SoundError> voice_over(bool elevenlabs,
                                                            std::string_view script,
                                                            const std::optional<std::string>& voice,
                                                            const std::optional<std::string>& model,
                                                            const std::filesystem::path& folder) {
  // A script of white space alone is refused before a folder is made or a request is sent.
  const std::string text(utf8::trim_white_space(script));
  if (text.empty()) return std::unexpected(failed("the script is empty"));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(save(ec.message()));
  const std::string stem = stem_of(text);
  if (elevenlabs) {
    const auto key = keys::provider_key(keys::ProviderId::ElevenLabs);
    if (!key) return std::unexpected(SoundError{SoundError::Kind::NoKey, {}});
    // The key becomes part of a header line, so it is checked before the request is built.
    if (!http::header_value_is_safe(*key)) return std::unexpected(failed("invalid API key"));
    const std::string id = voice && !voice->empty() ? *voice : std::string(default_voice_id);
    const auto target = folder / ("voiceover-" + stem + ".mp3");
    // A model that is missing, empty or only white space falls back to the default. An empty voice
    // id is treated the same way above, but a blank one is not trimmed.
    std::string m = model ? std::string(utf8::trim_white_space(*model)) : std::string();
    if (m.empty()) m = default_model;
    json body = json::object();
    body["model_id"] = m;
    body["text"] = text;
    auto done = post_json_audio(elevenlabs_url() + "/v1/text-to-speech/" + path_segment(id), *key,
                                body, target, std::chrono::seconds(120));
    if (!done) return std::unexpected(done.error());
    return target;
  }
  const auto target = folder / ("voiceover-" + stem + ".wav");
  auto spoken = system_voice::speak_to_file(text, voice, target);
  if (!spoken) return std::unexpected(failed(spoken.error()));
  return target;
}

// Having no key or no installed program gives an empty list and not an error, unlike voice_over,
// which fails in both cases. A reply without a "voices" array also counts as empty, and unusable
// entries are passed over one by one.
std::expected<std::vector<Voice>, SoundError> list_voices(bool elevenlabs) {
  std::vector<Voice> out;
  if (!elevenlabs) {
    auto voices = system_voice::list_voices();
    if (!voices) return std::unexpected(failed(voices.error()));
    for (auto& v : *voices) {
      std::string lang = v.language;
      // Language tags are handed out with underscores: "en-gb" becomes "en_gb". The voice's id
      // keeps its hyphen, since speak_to_file passes it to the program.
      for (char& c : lang)
        if (c == '-') c = '_';
      out.push_back({v.id, v.name, lang});
    }
    return out;
  }
  const auto key = keys::provider_key(keys::ProviderId::ElevenLabs);
  if (!key) return out;
  http::Request r;
  r.method = "GET";
  r.url = elevenlabs_url() + "/v1/voices";
  r.headers = {"xi-api-key: " + *key};
  r.limits.max_time = std::chrono::seconds(30);
  auto reply = http::send(r);
  if (!reply) return std::unexpected(failed(reply.error().message));
  if (reply->status >= 400) return std::unexpected(failed(http::status_error_text(reply->status)));
  auto parsed = qm_core::rec::parse_json(utf8::lossy(reply->body));
  if (!parsed || !parsed->is_object()) return out;
  const auto voices = parsed->find("voices");
  if (voices == parsed->end() || !voices->is_array()) return out;
  for (const auto& e : *voices)
    if (auto v = voice_from_json(e)) out.push_back(std::move(*v));
  return out;
}

namespace system_voice {

// Tries each program by running it with "--version", and the first one that exits with 0 wins, so
// espeak-ng is preferred when both are installed.
std::optional<std::string> find_program() {
  for (const char* name : {"espeak-ng", "espeak"}) {
    auto r = net::run_child({name, "--version"});
    if (r && r->status == 0) return std::string(name);
  }
  return std::nullopt;
}

// Reads one row of the "--voices" table by its columns. From "5 en-gb M English_(Great_Britain) x"
// the second word gives both the id and the language, and the fourth gives the name "English
// (Great Britain)". A row of fewer than four words is dropped.
std::optional<SystemVoice> parse_voice_line(std::string_view line) {
  const auto words = utf8::split_white_space(line);
  if (words.size() < 4) return std::nullopt;
  std::string name(words[3]);
  for (char& c : name)
    if (c == '_') c = ' ';
  return SystemVoice{std::string(words[1]), name, std::string(words[1])};
}

std::expected<std::vector<SystemVoice>, std::string> list_voices() {
  std::vector<SystemVoice> out;
  const auto program = find_program();
  if (!program) return out;
  auto r = net::run_child({*program, "--voices"});
  if (!r) return std::unexpected(r.error());
  const std::string text = utf8::lossy(r->out);
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    std::string_view line(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line holds the column headings, which would otherwise parse as a voice.
    if (!first)
      if (auto v = parse_voice_line(line)) out.push_back(std::move(*v));
    first = false;
    // The last line may lack its line feed; end is npos then, and adding 1 to it would wrap to 0
    // and start over.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

std::expected<void, std::string> speak_to_file(std::string_view text,
                                               const std::optional<std::string>& voice,
                                               const std::filesystem::path& output) {
  const auto program = find_program();
  if (!program)
    return std::unexpected(
        std::string("no system voice is installed: install espeak-ng from your distro's software, "
                    "or use ElevenLabs voices"));
  // The script goes through a file of a private folder (mode 0700, made anew), so two
  // voice-overs never share it and no other user can swap it.
  auto folder = http::PrivateFolder::make("qm-voiceover");
  if (!folder) return std::unexpected(folder.error());
  auto file = folder->create_file("script.txt", text);
  if (!file) return std::unexpected(file.error());
  std::vector<std::string> args = {*program};
  if (voice && !voice->empty()) {
    args.push_back("-v");
    args.push_back(*voice);
  }
  // "-w" names the sound file to write and "-f" the file to read the text from. An argument list
  // needs no quoting of the paths.
  args.insert(args.end(), {"-w", output.string(), "-f", file->string()});
  auto r = net::run_child(args);
  if (!r) return std::unexpected(r.error());
  std::error_code ec;
  // An exit status of 0 is not enough: the output must also exist as a regular file. Otherwise the
  // program's own error output becomes the message.
  if (r->status == 0 && std::filesystem::is_regular_file(output, ec)) return {};
  return std::unexpected(std::string(utf8::trim_white_space(utf8::lossy(r->err))));
}

}  // namespace system_voice

}  // namespace qm_ai::voice
