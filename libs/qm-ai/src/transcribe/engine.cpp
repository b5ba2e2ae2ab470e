/*
 * Runs the chosen transcription engine and turns its output into a transcript; the on-device
 * engine, which works through a separate helper program, is driven from here too. The helper gets
 * the audio path and perhaps a locale as arguments, sends a JSON reply on standard output, and
 * progress or error lines on standard error. Both streams are read before the exit status is
 * collected, and the reply is parsed only after a zero exit. Whatever the engine, its words go
 * through phrase grouping. Error sentences can also be mapped back to message keys.
 */
#include "qm/ai/transcribe/engine.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "qm/ai/transcribe/phrases.hpp"
#include "qm/core/text/utf8.hpp"

// POSIX has programs declare this themselves; passing it on gives the helper the same environment
// as this process.
extern char** environ;

namespace qm_ai::transcribe {

using Kind = TranscribeError::Kind;
using qm_core::model::media::Word;

namespace {
// The order must follow the enumerators of TranscribeEngine, since engine_name uses the enumerator
// as an index and engine_named casts an index back. A mismatch would swap engines silently.
constexpr std::array<std::string_view, 4> names = {"on_device", "elevenlabs", "groq", "whisper"};
}

std::string_view engine_name(TranscribeEngine engine) {
  return names[static_cast<std::size_t>(engine)];
}

std::optional<TranscribeEngine> engine_named(std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<TranscribeEngine>(i);
  return std::nullopt;
}

std::expected<qm_core::model::media::Transcript, TranscribeError> transcribe_with_engine(
    TranscribeEngine engine, const TranscribeRequest& request, const Progress& progress) {
  std::expected<EngineOutput, TranscribeError> output;
  switch (engine) {
    case TranscribeEngine::OnDevice:
      output = run_speech_helper(request, progress);
      break;
    case TranscribeEngine::ElevenLabs:
      output = transcribe_elevenlabs(request, progress);
      break;
    case TranscribeEngine::Groq:
      output = transcribe_groq(request, progress);
      break;
    case TranscribeEngine::Whisper:
      output = transcribe_whisper(request, progress);
      break;
  }
  if (!output) return std::unexpected(output.error());
  qm_core::model::media::Transcript transcript;
  transcript.words = phrases::group_phrases(std::move(output->words));
  transcript.language = std::move(output->language);
  transcript.engine = std::string(engine_name(engine));
  return transcript;
}

// The environment variable wins and isn't checked here; set to nothing it gives an empty path,
// which run_speech_helper answers with NoHelper. Otherwise the helper is looked for beside the
// running executable, found through Linux's /proc/self/exe, and an empty file counts as absent.
std::optional<std::filesystem::path> speech_helper_path() {
  if (const char* set = std::getenv("QM_SPEECH_HELPER")) return std::filesystem::path(set);
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !program.has_parent_path()) return std::nullopt;
  const auto candidate = program.parent_path() / "quillmont-speech";
  const auto size = std::filesystem::file_size(candidate, ec);  // follows links
  if (ec || size == 0) return std::nullopt;
  return candidate;
}

// Matches the whole code, so "pt" gives "pt-BR", while "pt-PT" isn't in the table and passes
// through as given. Both "tl" and "fil" lead to "fil-PH", which covers the form that
// transcription_language_code produces.
std::string helper_locale(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"en", "en-US"}, {"es", "es-ES"},  {"fr", "fr-FR"},   {"de", "de-DE"},
      {"it", "it-IT"}, {"pt", "pt-BR"},  {"ja", "ja-JP"},   {"ko", "ko-KR"},
      {"zh", "zh-CN"}, {"tl", "fil-PH"}, {"fil", "fil-PH"}, {"yue", "yue-CN"},
  };
  for (const auto& [from, to] : table)
    if (from == code) return std::string(to);
  return std::string(code);
}

namespace {

// Keys seen twice in one object make the reply unreadable, as the helper's contract says.
struct DuplicateKeys : nlohmann::json_sax<nlohmann::json> {
  // One set of key names for each object still open, innermost last. A name may thus recur at
  // another depth: {"a":{"a":1}} passes, {"a":1,"a":2} sets `twice` and stops the parse.
  std::vector<std::set<std::string>> open;
  bool twice = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    open.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    if (!open.empty() && !open.back().insert(name).second) twice = true;
    return !twice;
  }
  bool end_object() override {
    if (!open.empty()) open.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

// Needed because the parsed document can't show a repeat: it holds a single value for each name.
// The parse result is ignored, as read_reply has already found the text readable.
bool has_duplicate_keys(const std::string& text) {
  DuplicateKeys keys;
  (void)nlohmann::json::sax_parse(text, &keys);
  return keys.twice;
}

// Accepts an object with `words` and an optional `language`, or a two-element array holding them
// in that order; a word may likewise be an object or a three-element array. The error is a bare
// description, which run_speech_helper prefixes with "unexpected reply: ".
std::expected<EngineOutput, std::string> read_reply(const std::string& text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    // The first parse gives no reason for its failure, so a second one runs with exceptions on to
    // get the parser's message.
    try {
      const auto strict = nlohmann::json::parse(text);
      return std::unexpected("unreadable: " + std::string(strict.type_name()));
    } catch (const nlohmann::json::exception& e) {
      return std::unexpected(std::string(e.what()));
    }
  }
  if (has_duplicate_keys(text)) return std::unexpected("a key is given twice");
  nlohmann::json words, language;
  if (doc.is_object()) {
    if (!doc.contains("words")) return std::unexpected("missing field `words`");
    words = doc["words"];
    if (doc.contains("language")) language = doc["language"];
  } else if (doc.is_array()) {
    if (doc.size() != 2)
      return std::unexpected("invalid length " + std::to_string(doc.size()) +
                             ", expected struct Reply with 2 elements");
    words = doc[0];
    language = doc[1];
  } else {
    return std::unexpected("invalid type: " + std::string(doc.type_name()) +
                           ", expected struct Reply");
  }
  if (!words.is_array())
    return std::unexpected("invalid type: " + std::string(words.type_name()) +
                           ", expected a sequence");
  if (!language.is_null() && !language.is_string())
    return std::unexpected("invalid type: " + std::string(language.type_name()) +
                           ", expected a string");
  auto micros = [](double s) {
    if (std::isnan(s)) return 0.0;
    return std::round(s * 1'000'000.0);
  };
  EngineOutput out;
  if (language.is_string()) out.language = language.get<std::string>();
  for (const auto& w : words) {
    nlohmann::json t, s, e;
    if (w.is_object()) {
      for (const char* key : {"text", "start", "end"})
        if (!w.contains(key)) return std::unexpected(std::string("missing field `") + key + "`");
      t = w["text"], s = w["start"], e = w["end"];
    } else if (w.is_array() && w.size() == 3) {
      t = w[0], s = w[1], e = w[2];
    } else {
      return std::unexpected("invalid type: " + std::string(w.type_name()) +
                             ", expected struct ReplyWord");
    }
    if (!t.is_string())
      return std::unexpected("invalid type: " + std::string(t.type_name()) + ", expected a string");
    if (!s.is_number() || !e.is_number())
      return std::unexpected("invalid type: expected a number, in struct ReplyWord");
    const auto text = qm_core::text::utf8::trim_white_space(t.get_ref<const std::string&>());
    // Blank words are dropped, but after the type checks, so a malformed blank entry still fails
    // the whole reply.
    if (text.empty()) continue;
    // Negative starts become 0, and an end before its start is raised to it: 1.5 and 1.2 seconds
    // both give 1,500,000 microseconds. Words that are kept thus satisfy 0 <= start <= end.
    const double start = std::max(0.0, micros(s.get<double>()));
    const double end = std::max(start, micros(e.get<double>()));
    // 9.2e18 lies just under the int64_t maximum of about 9.223e18; converting a double beyond
    // that maximum would be undefined behaviour.
    auto clamp = [](double v) { return static_cast<std::int64_t>(std::min(v, 9.2e18)); };
    out.words.push_back(Word{std::string(text), qm_core::Time::from_us(clamp(start)),
                             qm_core::Time::from_us(clamp(end)), false});
  }
  return out;
}

}  // namespace

std::expected<EngineOutput, TranscribeError> run_speech_helper(const TranscribeRequest& request,
                                                               const Progress& progress) {
  if (request.helper.empty()) return std::unexpected(TranscribeError{Kind::NoHelper, {}});
  std::vector<std::string> args{request.helper.string(), request.audio.string()};
  if (request.language) args.push_back(helper_locale(*request.language));
  // The pointers refer to the strings in `args`, so `args` must not change from here until the
  // spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps the original pipe descriptors out of the helper; the copies that dup2
  // makes on 1 and 2 don't carry the flag and stay open there.
  if (pipe2(out, O_CLOEXEC) != 0) return std::unexpected(TranscribeError{Kind::NoHelper, {}});
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]), close(out[1]);
    return std::unexpected(TranscribeError{Kind::NoHelper, {}});
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must go, or the pipes would never reach end of file and the loop below
  // would wait forever.
  close(out[1]), close(err[1]);
  if (started != 0) {
    close(out[0]), close(err[0]);
    return std::unexpected(TranscribeError{Kind::NoHelper, {}});
  }

  std::string reply, line;
  std::optional<std::string> last_error;
  bool err_open = true, out_open = true, lines_ok = true;
  // Handles one line without its newline. "progress 0.5" reports 0.5, provided the whole rest of
  // the line is a number; a later "error " line replaces an earlier one; other lines are ignored.
  // After a line that fails the UTF-8 check, `lines_ok` stops line handling while the loop goes on
  // emptying the pipe.
  auto take_line = [&](std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!qm_core::text::utf8::valid(text)) {
      lines_ok = false;  // reading the lines ends here, silently
      return;
    }
    if (text.size() >= 9 && text.starts_with("progress ")) {
      const auto rest = qm_core::text::utf8::trim_white_space(std::string_view(text).substr(9));
      float value = 0;
      auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      if (ec == std::errc() && end == rest.data() + rest.size() && progress) progress(value);
    } else if (text.size() >= 6 && text.starts_with("error ")) {
      last_error = text.substr(6);
    }
  };
  char buffer[8192];
  // Both pipes are served in one loop because a helper blocked on a full error pipe would never
  // finish its reply, and the other way round. A finished stream is entered as -1, which poll
  // skips.
  while (err_open || out_open) {
    pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0)
        reply.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        out_open = false;
    }
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = read(err[0], buffer, sizeof buffer);
      if (n > 0) {
        if (lines_ok) {
          line.append(buffer, static_cast<std::size_t>(n));
          // A read may end in the middle of a line, so the unfinished tail stays in `line` until
          // more bytes come or the stream ends.
          for (auto nl = line.find('\n'); nl != std::string::npos && lines_ok;
               nl = line.find('\n')) {
            take_line(line.substr(0, nl));
            line.erase(0, nl + 1);
          }
        }
      } else if (n == 0 || errno != EINTR) {
        if (lines_ok && !line.empty()) take_line(line);
        err_open = false;
      }
    }
  }
  close(out[0]), close(err[0]);
  int status = 0;
  // Collects the helper's exit status, which also frees its process entry; an interrupting signal
  // merely repeats the wait.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    return std::unexpected(
        TranscribeError{Kind::Message, std::error_code(errno, std::generic_category()).message()});
  }
  // The exit status decides: an "error " line counts only when the helper fails, and a helper
  // killed by a signal has failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (last_error) return std::unexpected(TranscribeError{Kind::OnDeviceFailed, *last_error});
    return std::unexpected(TranscribeError{Kind::Message, "on-device transcription failed"});
  }
  auto read = read_reply(qm_core::text::utf8::lossy(reply));
  if (!read)
    return std::unexpected(TranscribeError{Kind::Message, "unexpected reply: " + read.error()});
  return *read;
}

// Works backwards from the sentences that TranscribeError::text makes and returns the variable
// part as the `error` argument: "Whisper failed: no memory" gives transcribe.whisperFailed with
// "no memory". A sentence that matches nothing gives no key.
std::optional<ErrorKey> transcribe_error_key(std::string_view text) {
  static constexpr std::pair<Kind, std::string_view> fixed[] = {
      {Kind::NoKey, "transcribe.noKey"},
      {Kind::NoHelper, "transcribe.noHelper"},
      {Kind::WhisperDownload, "transcribe.whisperDownload"},
      {Kind::WhisperUnsupportedCpu, "transcribe.whisperUnsupportedCpu"},
      {Kind::WhisperUnavailable, "transcribe.whisperUnavailable"},
      {Kind::WhisperStopped, "transcribe.whisperStopped"},
  };
  for (const auto& [kind, key] : fixed)
    if (TranscribeError{kind, {}}.text() == text) return ErrorKey{key, {}};
  if (text == "on-device transcription failed")
    return ErrorKey{"transcribe.onDeviceFailedSimple", {}};
  if (text == "transcription request failed") return ErrorKey{"transcribe.requestFailedSimple", {}};
  constexpr std::string_view open = "Whisper couldn't tell the language (", close = "); pick one";
  // The length check guarantees room for both pieces, so the subtraction below can't wrap. With
  // "de or nl" between the brackets, that is what `error` receives.
  if (text.size() >= open.size() + close.size() && text.starts_with(open) && text.ends_with(close))
    return ErrorKey{"transcribe.whisperDetectLanguage",
                    {{"error", std::string(text.substr(
                                   open.size(), text.size() - open.size() - close.size()))}}};
  static constexpr std::pair<std::string_view, std::string_view> prefixed[] = {
      {"Whisper couldn't load its model: ", "transcribe.whisperLoadModel"},
      {"Whisper failed: ", "transcribe.whisperFailed"},
      {"on-device transcription failed: ", "transcribe.onDeviceFailed"},
      {"transcription request failed: ", "transcribe.requestFailed"},
      {"couldn't read the audio: ", "transcribe.readAudio"},
  };
  for (const auto& [start, key] : prefixed)
    if (text.starts_with(start))
      return ErrorKey{key, {{"error", std::string(text.substr(start.size()))}}};
  return std::nullopt;
}

}  // namespace qm_ai::transcribe
