/*
 * Turns a recording into timed words through two hosted services, ElevenLabs and Groq, and puts
 * failures into sentences for the user. Both engines look up the provider key first, build a form,
 * send it through one shared post step and hand the answer to that provider's reply reader.
 * ElevenLabs takes the whole file and may be asked again with a second model name; Groq gets long
 * recordings in parts, whose words are gathered in order. The part arithmetic relies on a 44-byte
 * WAV header followed by 16-bit samples.
 */
#include "qm/ai/transcribe.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "qm/ai/cloud.hpp"
#include "qm/ai/keys.hpp"
#include "qm/ai/reply_records.hpp"
#include "qm/ai/speech_upload.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::transcribe {

namespace fs = std::filesystem;
using Kind = TranscribeError::Kind;

// transcribe_error_key in engine.cpp maps these sentences back to message keys by comparing text.
// Several fixed sentences are compared through this method, but the wording around `reason` is
// spelled out again there, so a change to it has to be made in both places.
std::string TranscribeError::text() const {
  switch (kind) {
    case Kind::NoKey:
      return "add your API key in Settings › AI & Transcription › Providers";
    case Kind::NoHelper:
      return "on-device transcription isn't installed here; pick Whisper, ElevenLabs or Groq";
    case Kind::WhisperDownload:
      return "couldn't download the Whisper model; check the connection and try again";
    case Kind::WhisperUnsupportedCpu:
      return "this computer's processor can't run Whisper. Choose Groq or ElevenLabs (with your "
             "key) to transcribe";
    case Kind::WhisperUnavailable:
      return "Whisper on this computer isn't available here";
    case Kind::WhisperLanguage:
      return "Whisper couldn't tell the language (" + reason + "); pick one";
    case Kind::WhisperLoadModel:
      return "Whisper couldn't load its model: " + reason;
    case Kind::WhisperStopped:
      return "Whisper stopped unexpectedly";
    case Kind::WhisperFailed:
      return "Whisper failed: " + reason;
    case Kind::OnDeviceFailed:
      return "on-device transcription failed: " + reason;
    case Kind::RequestFailed:
      return "transcription request failed: " + reason;
    case Kind::Message:
      return reason;
    case Kind::ReadAudio:
      return "couldn't read the audio: " + reason;
  }
  return reason;
}

// Cuts at the first '-' or '_' and lowers ASCII letters without consulting the locale: "pt_BR"
// gives "pt". With no separator the whole code is kept, since substr accepts npos as a length.
// "FIL-PH" becomes "fil" and then "tl", which works in any case because the comparison follows the
// lowering.
std::string transcription_language_code(std::string_view language) {
  std::string code(language.substr(0, language.find_first_of("-_")));
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (code == "fil") return "tl";
  return code;
}

std::string elevenlabs_api() {
  return cloud::service_url("QM_ELEVENLABS_API_URL", "https://api.elevenlabs.io");
}
std::string groq_api() { return cloud::service_url("QM_GROQ_API_URL", "https://api.groq.com"); }

namespace {

constexpr std::uint64_t k_header_bytes = 44;

TranscribeError read_audio(const std::error_code& ec) { return {Kind::ReadAudio, ec.message()}; }

http::FormPart text_field(std::string name, std::string value) {
  return {.name = std::move(name), .value = std::move(value)};
}
http::FormPart file_field(const fs::path& file) {
  return {.name = "file", .file = file, .file_name = file.filename().string()};
}

// The form request and its failures as the engines report them.
std::expected<std::string, TranscribeError> post(const std::string& url, const std::string& header,
                                                 const std::vector<http::FormPart>& fields,
                                                 std::chrono::seconds limit) {
  speech_upload::UploadOptions options;
  options.time_limit = limit;
  auto answer = speech_upload::post_form(url, {header}, fields, options);
  if (answer) return std::move(*answer);
  const auto& e = answer.error();
  // Io keeps a kind of its own, so names_model doesn't take it for a model problem. A Service
  // failure with an empty message leaves the switch and gets the generic sentence, which avoids
  // showing "transcription request failed: " with nothing after it.
  switch (e.kind) {
    case speech_upload::UploadError::Kind::Io:
      return std::unexpected(TranscribeError{Kind::ReadAudio, e.message});
    case speech_upload::UploadError::Kind::Service:
      if (!e.message.empty())
        return std::unexpected(TranscribeError{Kind::RequestFailed, e.message});
      break;
    case speech_upload::UploadError::Kind::Failed:
      break;
  }
  return std::unexpected(TranscribeError{
      Kind::Message, e.message.empty() ? "transcription request failed" : e.message});
}

// Decides whether transcribe_elevenlabs goes on to its next model. The search ignores ASCII case,
// so "Unknown Model" counts; kinds such as ReadAudio are ruled out first, whatever their text
// says.
bool names_model(const TranscribeError& e) {
  if (e.kind != Kind::RequestFailed && e.kind != Kind::Message) return false;
  std::string lower = e.reason;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("model") != std::string::npos;
}

// Least significant byte first, as WAV stores its sizes, whatever the byte order of the machine:
// 0x01020304 is written as 04 03 02 01.
void put_u32(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Part `index` of the recording as a WAV file of its own beside it ("speech.part0.wav", ...).
std::expected<fs::path, TranscribeError> write_part(const fs::path& audio, std::uint64_t index,
                                                    std::uint64_t samples) {
  fs::path part = audio;
  part.replace_extension("part" + std::to_string(index) + ".wav");
  // `first` must lie below `samples`, or the unsigned subtraction wraps; the rounded-up part count
  // in transcribe_groq ensures it. The last part takes what remains.
  const std::uint64_t first = index * k_groq_part_samples;
  const std::uint64_t count = std::min<std::uint64_t>(samples - first, k_groq_part_samples);
  const std::uint64_t bytes = count * 2;
  std::ifstream in(audio, std::ios::binary);
  char header[k_header_bytes];
  if (!in.read(header, sizeof header))
    return std::unexpected(read_audio(std::make_error_code(std::errc::io_error)));
  // The header is copied from the recording, so its two sizes must be rewritten for the part. The
  // RIFF size leaves out the first 8 of the 44 header bytes, hence 36: 1000 samples give 2000 at
  // offset 40 and 2036 at offset 4.
  put_u32(header + 4, static_cast<std::uint32_t>(bytes + 36));
  put_u32(header + 40, static_cast<std::uint32_t>(bytes));
  in.seekg(static_cast<std::streamoff>(k_header_bytes + first * 2));
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(read_audio(std::error_code(errno, std::generic_category())));
  out.write(header, sizeof header);
  char buffer[8192];
  for (std::uint64_t left = bytes; left > 0;) {
    const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, sizeof buffer));
    if (!in.read(buffer, n))
      return std::unexpected(read_audio(std::make_error_code(std::errc::io_error)));
    out.write(buffer, n);
    left -= static_cast<std::uint64_t>(n);
  }
  // Flushing pushes out buffered bytes, so that a write failing late, on a full disk for example,
  // shows in the stream state tested next.
  out.flush();
  if (!out) return std::unexpected(read_audio(std::make_error_code(std::errc::io_error)));
  return part;
}

}  // namespace

std::expected<CloudTranscript, TranscribeError> transcribe_elevenlabs(
    const TranscribeRequest& request, const Progress& progress) {
  const auto key = keys::provider_key(keys::ProviderId::ElevenLabs);
  if (!key) return std::unexpected(TranscribeError{Kind::NoKey});
  if (progress) progress(0.1f);
  std::expected<std::string, TranscribeError> body = std::unexpected(TranscribeError{});
  // The second model is tried only when the first failure mentions a model; success or another
  // failure ends the loop. If both fail, the second error is reported.
  for (const char* model : {"scribe_v2", "scribe_v1"}) {
    std::vector<http::FormPart> fields = {
        text_field("model_id", model), text_field("timestamps_granularity", "word"),
        text_field("tag_audio_events", "false"), file_field(request.audio)};
    if (request.language)
      fields.push_back(text_field("language_code", transcription_language_code(*request.language)));
    body = post(elevenlabs_api() + "/v1/speech-to-text", "xi-api-key: " + *key, fields,
                std::chrono::seconds(1800));
    if (body || !names_model(body.error())) break;
  }
  if (!body) return std::unexpected(body.error());
  if (progress) progress(1.0f);
  auto reply = elevenlabs::read_reply(*body);
  if (!reply)
    return std::unexpected(
        TranscribeError{Kind::Message, "unexpected reply: " + reply.error().message});
  return CloudTranscript{reply->language_code, elevenlabs_reply_words(reply->words)};
}

std::expected<CloudTranscript, TranscribeError> transcribe_groq(const TranscribeRequest& request,
                                                                const Progress& progress) {
  const auto key = keys::provider_key(keys::ProviderId::Groq);
  if (!key) return std::unexpected(TranscribeError{Kind::NoKey});
  std::error_code ec;
  const std::uint64_t size = fs::file_size(request.audio, ec);
  if (ec) return std::unexpected(read_audio(ec));
  const std::uint64_t samples = (size > k_header_bytes ? size - k_header_bytes : 0) / 2;
  // Rounds up, so one sample more than a full part makes two parts. The floor of 1 means a
  // recording without samples is still sent once.
  const std::uint64_t parts =
      std::max<std::uint64_t>((samples + k_groq_part_samples - 1) / k_groq_part_samples, 1);
  CloudTranscript out;
  for (std::uint64_t i = 0; i < parts; ++i) {
    if (progress) progress(static_cast<float>(static_cast<double>(i) / static_cast<double>(parts)));
    fs::path upload = request.audio;
    if (parts > 1) {
      auto written = write_part(request.audio, i, samples);
      if (!written) return std::unexpected(written.error());
      upload = *written;
    }
    std::vector<http::FormPart> fields = {text_field("model", "whisper-large-v3-turbo"),
                                          text_field("response_format", "verbose_json"),
                                          text_field("timestamp_granularities[]", "word"),
                                          file_field(upload)};
    if (request.language)
      fields.push_back(text_field("language", transcription_language_code(*request.language)));
    auto body = post(groq_api() + "/openai/v1/audio/transcriptions",
                     "Authorization: Bearer " + *key, fields, std::chrono::seconds(900));
    // Removed before the outcome is checked, so a failed request doesn't leave the part behind.
    // With a single part `upload` is the caller's own recording, which must stay.
    if (parts > 1) fs::remove(upload, ec);
    if (!body) return std::unexpected(body.error());
    auto reply = groq::read_reply(*body);
    if (!reply)
      return std::unexpected(
          TranscribeError{Kind::Message, "unexpected reply: " + reply.error().message});
    // Where this part starts in the recording, in seconds at 16000 samples a second: a part that
    // begins at sample 8,000,000 has the offset 500.0.
    const double offset = static_cast<double>(i * k_groq_part_samples) / 16000.0;
    auto words = groq_reply_words(reply->words, offset);
    out.words.insert(out.words.end(), words.begin(), words.end());
    if (!out.language && reply->language) out.language = reply->language;
  }
  if (progress) progress(1.0f);
  return out;
}

}  // namespace qm_ai::transcribe
