/*
 * Transcribes a recording on this machine with whisper.cpp, loaded at run time through dlopen. A
 * request passes a processor check, then the library is opened, the model file is found or
 * downloaded, and the context and state are made. The samples are decoded in windows of 300
 * seconds, each on a worker thread while the caller's thread reports progress, and the segments
 * gathered from all windows become Words at the end. Opened libraries, checked model files and the
 * last logged message are shared by the whole process, each behind its own mutex.
 */
#include "qm/ai/transcribe/whisper.hpp"

#include <dlfcn.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qm/ai/progress.hpp"
#include "qm/ai/vision/models.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "transcribe/whisper_api.hpp"
#include "vision/child_process.hpp"

namespace qm_ai::transcribe {

namespace api = whisper_api;
using qm_core::model::media::Word;

namespace {

TranscribeError error(TranscribeError::Kind kind, std::string reason = {}) {
  return TranscribeError{kind, std::move(reason)};
}

// ---- model files ----

// The files at this revision of the model host's folder are the ones the digests describe.
constexpr std::string_view k_model_folder =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1";

// A file checked once is not hashed again while its size and time stay the same.
struct Checked {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time{};
};
// Guards checked_files. It is held for lookups and updates only, not while a file is hashed, so a
// long hash doesn't hold up other callers.
std::mutex checked_lock;
std::map<std::filesystem::path, Checked> checked_files;

// Size and time are read before hashing, and that earlier reading is what gets stored. If the file
// changes during the hash, the stored pair no longer fits it and the next call hashes again. A
// file that can't be read or doesn't match returns false and leaves no new entry.
bool matches_digest(const std::filesystem::path& path, std::string_view sha256) {
  std::error_code ec;
  Checked now{std::filesystem::file_size(path, ec), {}};
  if (ec) return false;
  now.time = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  {
    std::scoped_lock hold(checked_lock);
    auto known = checked_files.find(path);
    if (known != checked_files.end() && known->second.size == now.size &&
        known->second.time == now.time)
      return true;
  }
  auto digest = file_sha256(path);
  if (!digest || *digest != sha256) return false;
  std::scoped_lock hold(checked_lock);
  checked_files[path] = now;
  return true;
}

// One download at a time, so two transcriptions never write one work file together.
std::mutex download_lock;

}  // namespace

// The turbo quality wins over the language, so an English request with turbo still gets 2.
// Otherwise English gets 0, the English-only model, and a request with another language or none
// gets 1, since detection needs a multilingual model.
int whisper_model_choice(const TranscribeRequest& request) {
  if (request.quality && *request.quality == "turbo") return 2;
  if (request.language && transcription_language_code(*request.language) == "en") return 0;
  return 1;
}

// Any number other than 0 or 2 falls to the small multilingual model. The sizes are rounded and
// serve only the download progress; the digest decides whether a file is accepted, so name and
// digest must change together.
WhisperModelFile whisper_model_file(int choice) {
  switch (choice) {
    case 0:
      return {"ggml-small.en.bin", 487'600'000,
              "c6138d6d58ecc8322097e0f987c32f1be8bb0a18532a3f88f734d1bbf9c41e5d"};
    case 2:
      return {"ggml-large-v3-turbo-q5_0.bin", 574'000'000,
              "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"};
    default:
      return {"ggml-small.bin", 487'600'000,
              "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"};
  }
}

// A non-empty QM_WHISPER_MODEL_URL replaces the folder part only. The file name is still appended,
// and the caller still compares the download with the catalogue's digest.
std::string whisper_model_url(std::string_view file_name) {
  if (const char* set = std::getenv("QM_WHISPER_MODEL_URL"); set && *set)
    return fmt::format("{}/{}", set, file_name);
  return fmt::format("{}/{}", k_model_folder, file_name);
}

std::expected<WhisperModelPath, TranscribeError> ensure_whisper_model(
    const TranscribeRequest& request, const Progress& progress, int choice) {
  return ensure_whisper_model_file(request, progress, whisper_model_file(choice));
}

// Returns the model's path and the point from which later progress should count: 0 when the file
// was already there, 0.4 when it had to be downloaded. The presence check runs once without the
// download lock, so a ready model doesn't wait for someone else's download, and once more under
// it.
std::expected<WhisperModelPath, TranscribeError> ensure_whisper_model_file(
    const TranscribeRequest& request, const Progress& progress, const WhisperModelFile& model) {
  using Kind = TranscribeError::Kind;
  const auto folder = models_dir();
  const auto target = folder / model.file_name;
  std::error_code ec;
  auto present = [&] {
    return std::filesystem::is_regular_file(target, ec) && matches_digest(target, model.sha256);
  };
  if (present()) return WhisperModelPath{target, 0.0f};

  std::scoped_lock one_at_a_time(download_lock);
  if (present())
    return WhisperModelPath{target, 0.0f};  // another transcription fetched it meanwhile
  // A file that isn't the catalogue's (damaged, cut short, replaced) is never used.
  std::filesystem::remove(target, ec);
  if (request.stage) request.stage("model");
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(error(Kind::ReadAudio, ec.message()));
  // The work file sits in the same folder, for example "ggml-small.bin.part", so the final rename
  // stays within one file system and the target name never shows a half-written file.
  auto part = target;
  part += ".part";
  // Uses its own error code so that the cleanup can't overwrite ec, and the partial file is gone
  // before the error is returned.
  auto failed = [&] {
    std::error_code ignore;
    std::filesystem::remove(part, ignore);
    return std::unexpected(error(Kind::WhisperDownload));
  };
  // With --fail an HTTP error gives a non-zero exit instead of saving the error page as the model.
  // The speed options make curl give up after 30 seconds below 10240 bytes per second.
  auto curl = vision::ChildProcess::start(
      vision::find_program("curl"),
      {"--silent", "--show-error", "--fail", "--location", "--retry", "2", "--connect-timeout",
       "20", "--speed-limit", "10240", "--speed-time", "30", "--output", part.string(),
       whisper_model_url(model.file_name)},
      false);
  if (!curl)
    return std::unexpected(error(Kind::Message, "can't start curl: " + curl.error().message()));

  std::uintmax_t last_size = 0;
  auto last_growth = std::chrono::steady_clock::now();
  // curl's own output isn't read for progress; the growth of the work file is watched instead. If
  // its size stays the same for more than 60 seconds, curl is killed and the download counts as
  // failed.
  while (curl->running()) {
    auto size = std::filesystem::file_size(part, ec);
    // The file doesn't exist until curl has begun writing, so an error here means nothing has
    // arrived yet.
    if (ec) size = 0;
    if (size != last_size) {
      last_size = size;
      last_growth = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last_growth > std::chrono::seconds(60)) {
      curl->kill_and_wait();
      return failed();
    }
    // The download fills the first 0.4 of the whole progress. With 243.8 MB of 487.6 MB present
    // the ratio is 0.5 and 0.2 is reported. The 0.99 cap matters because expected_size is only
    // approximate and the digest check still follows.
    if (progress && model.expected_size > 0)
      progress(std::min(static_cast<float>(static_cast<double>(size) /
                                           static_cast<double>(model.expected_size)),
                        0.99f) *
               0.4f);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (curl->wait() != 0) return failed();
  auto size = std::filesystem::file_size(part, ec);
  // A cheap size test first, so a file that is plainly too short is refused without being hashed.
  if (ec || size < k_whisper_smallest_download) return failed();
  if (!matches_digest(part, model.sha256)) return failed();
  std::filesystem::rename(part, target, ec);
  if (ec) return std::unexpected(error(Kind::ReadAudio, ec.message()));
  std::scoped_lock hold(checked_lock);
  // The digest check stored its entry under the work file's path. Renaming keeps size and
  // modification time, so moving the entry to the target spares the next transcription a full
  // hash.
  checked_files[target] = checked_files[part];
  checked_files.erase(part);
  return WhisperModelPath{target, 0.4f};
}

// ---- the library ----

namespace {

// Tried in this order within each folder. The first name is also the one looked up beside the
// program and named in the "isn't installed" message.
constexpr std::string_view library_names_list[] = {"libwhisper.so.1", "libwhisper.so"};

// The function table and version of one opened library. Callers hold plain pointers to it, so an
// instance must not be freed once open_library has returned it.
struct Library {
  api::Functions fn{};
  std::string version;
};

// What the library last logged as a warning or an error: its own words for a failure.
std::mutex log_lock;
std::string last_log;

// Called by the library, possibly from a decoding thread, hence the lock around last_log. Only the
// newest warning or error is kept, and an empty line doesn't replace an earlier message.
void keep_log(int level, const char* text, void*) {
  if (text == nullptr || (level != api::log_warn && level != api::log_error)) return;
  std::string line = qm_core::text::utf8::lossy(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return;
  // "whisper_init: failed to ..." reads better without the function name.
  if (auto colon = line.find(": ");
      colon != std::string::npos && line.compare(0, 7, "whisper") == 0)
    line.erase(0, colon + 2);
  std::scoped_lock hold(log_lock);
  last_log = std::move(line);
}

// Run before a library call whose failure may be reported, so that logged_or can't return a
// message left from an earlier call.
void forget_log() {
  std::scoped_lock hold(log_lock);
  last_log.clear();
}

// Returns a copy of the logged message and leaves it in place; the fallback is used when the
// library said nothing since the last forget_log.
std::string logged_or(std::string fallback) {
  std::scoped_lock hold(log_lock);
  return last_log.empty() ? std::move(fallback) : last_log;
}

// Only the first missing name is recorded, so the caller can bind the whole table and test missing
// once at the end.
template <class F>
bool bind(void* handle, const char* name, F& slot, std::string& missing) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (slot == nullptr && missing.empty()) missing = name;
  return slot != nullptr;
}

// The allocator may round a block up, so up to 15 extra bytes are accepted. For a record of 48
// bytes, a usable size of 56 passes, while 64 means the library's record is larger than ours.
bool within(std::size_t usable, std::size_t ours) { return usable >= ours && usable < ours + 16; }

// Our records against the library's own defaults: its allocation holds exactly our size, and
// values the library sets stand where we expect them.
std::optional<std::string> check_records(const api::Functions& fn) {
  auto* context = fn.context_default_params_by_ref();
  auto* full = fn.full_default_params_by_ref(api::beam_search);
  bool ok = context != nullptr && full != nullptr;
  if (ok) {
    // Each size test stands before the reads of the same record, and && stops at the first
    // failure, so no field is read from a block too small to hold it.
    ok = within(malloc_usable_size(context), sizeof(api::ContextParams)) &&
         context->dtw_top == -1 && context->dtw_mem_size == 128u * 1024u * 1024u &&
         within(malloc_usable_size(full), sizeof(api::FullParams)) &&
         full->strategy == api::beam_search && full->max_text_ctx == 16384 &&
         full->entropy_thold == 2.4f && full->no_speech_thold == 0.6f &&
         full->beam.beam_size == 5 && full->beam.patience == -1.0f &&
         full->grammar_penalty == 100.0f && full->voice.threshold == 0.5f &&
         full->voice.max_speech_s == FLT_MAX && full->voice.samples_overlap == 0.1f;
  }
  // The library allocated both records, so its own functions free them, whether or not the check
  // passed.
  if (context != nullptr) fn.free_context_params(context);
  if (full != nullptr) fn.free_params(full);
  if (ok) return std::nullopt;
  return "its parameter records differ from the ones this program knows";
}

// The first existing file in folder and name order decides the outcome: if it can't be loaded,
// lacks a function or has other records, that error is returned and later candidates aren't tried.
// The lock is held throughout, so two first callers don't load the same library twice.
std::expected<const Library*, TranscribeError> open_library() {
  static std::mutex lock;
  // Libraries are kept per path for the process; a failed try is not, so one installed later is
  // found by the next transcription.
  static auto& opened = *new std::map<std::filesystem::path, Library*>;
  std::scoped_lock hold(lock);
  std::vector<std::string> looked;
  for (const auto& folder : whisper_library_folders()) {
    for (auto name : library_names_list) {
      auto path = folder / name;
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) continue;
      if (auto known = opened.find(path); known != opened.end()) return known->second;
      // Lazy binding: a build made for another host program may name functions of that host
      // which the calls we make never reach.
      void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
      if (handle == nullptr) {
        const char* why = dlerror();
        return std::unexpected(error(TranscribeError::Kind::Message,
                                     fmt::format("the Whisper library {} can't be loaded: {}",
                                                 path.string(), why ? why : "unknown reason")));
      }
      auto library = std::make_unique<Library>();
      auto& fn = library->fn;
      std::string missing;
      bind(handle, "whisper_version", fn.version, missing);
      bind(handle, "whisper_context_default_params_by_ref", fn.context_default_params_by_ref,
           missing);
      bind(handle, "whisper_free_context_params", fn.free_context_params, missing);
      bind(handle, "whisper_full_default_params_by_ref", fn.full_default_params_by_ref, missing);
      bind(handle, "whisper_free_params", fn.free_params, missing);
      bind(handle, "whisper_init_from_file_with_params_no_state",
           fn.init_from_file_with_params_no_state, missing);
      bind(handle, "whisper_init_state", fn.init_state, missing);
      bind(handle, "whisper_free", fn.free, missing);
      bind(handle, "whisper_free_state", fn.free_state, missing);
      bind(handle, "whisper_pcm_to_mel_with_state", fn.pcm_to_mel_with_state, missing);
      bind(handle, "whisper_lang_auto_detect_with_state", fn.lang_auto_detect_with_state, missing);
      bind(handle, "whisper_lang_str", fn.lang_str, missing);
      bind(handle, "whisper_full_with_state", fn.full_with_state, missing);
      bind(handle, "whisper_full_n_segments_from_state", fn.full_n_segments_from_state, missing);
      bind(handle, "whisper_full_get_segment_text_from_state", fn.full_get_segment_text_from_state,
           missing);
      bind(handle, "whisper_full_get_segment_t0_from_state", fn.full_get_segment_t0_from_state,
           missing);
      bind(handle, "whisper_full_get_segment_t1_from_state", fn.full_get_segment_t1_from_state,
           missing);
      bind(handle, "whisper_log_set", fn.log_set, missing);
      if (!missing.empty()) {
        dlclose(handle);
        return std::unexpected(
            error(TranscribeError::Kind::Message,
                  fmt::format("the Whisper library {} has no {}", path.string(), missing)));
      }
      library->version = fn.version() ? fn.version() : "";
      // Later code reads and fills these records by the field offsets compiled in here, so a
      // library with a different layout has to be turned away before any model is loaded.
      if (auto wrong = check_records(fn)) {
        dlclose(handle);
        return std::unexpected(
            error(TranscribeError::Kind::Message,
                  fmt::format("the Whisper library {} (version {}) can't be used: {}",
                              path.string(), library->version, *wrong)));
      }
      // Set only after every check has passed, so a library that is closed again never holds a
      // pointer to keep_log.
      fn.log_set(keep_log, nullptr);
      auto* kept = library.release();  // lives for the process, as the library does
      opened[path] = kept;
      return kept;
    }
    looked.push_back(folder.string());
  }
  return std::unexpected(error(TranscribeError::Kind::Message,
                               fmt::format("Whisper isn't installed: {} was not found in {}",
                                           library_names_list[0], fmt::join(looked, ", "))));
}

}  // namespace

std::span<const std::string_view> whisper_library_names() { return library_names_list; }

// The folder of the library found beside the program comes first, then linux-runtime under the
// models folder. open_library searches in this order, so a bundled copy is preferred to an
// installed one.
std::vector<std::filesystem::path> whisper_library_folders() {
  std::vector<std::filesystem::path> folders;
  if (auto beside = qm_core::folders::program_resource_path(library_names_list[0]))
    folders.push_back(beside->parent_path());
  folders.push_back(models_dir() / "linux-runtime");
  return folders;
}

// Asking for the version opens the library and keeps it loaded, so it can fail with the same
// errors as a transcription.
std::expected<std::string, TranscribeError> whisper_library_version() {
  auto library = open_library();
  if (!library) return std::unexpected(library.error());
  return (*library)->version;
}

CpuFeatures cpu_features() {
  __builtin_cpu_init();
  return {__builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("fma") != 0,
          __builtin_cpu_supports("f16c") != 0};
}

// ---- the engine ----

std::vector<Word> whisper_segment_words(const std::vector<WhisperSegment>& segments) {
  // The limits are tested before rounding because llround has no defined result for values outside
  // the 64-bit range; 9.2e18 lies just inside it. NaN gives a default Time, and 1.25 seconds gives
  // 1,250,000.
  auto micros = [](double seconds) -> qm_core::Time {
    if (std::isnan(seconds)) return {};
    const double us = seconds * 1'000'000.0;
    if (us >= 9.2e18) return qm_core::Time::from_us(std::numeric_limits<std::int64_t>::max());
    if (us <= -9.2e18) return qm_core::Time::from_us(std::numeric_limits<std::int64_t>::min());
    return qm_core::Time::from_us(std::llround(us));  // halves away from zero
  };
  std::vector<Word> words;
  // Holds the bracket being waited for while a note such as "(soft music)" is spread over several
  // segments. For "(soft", "music)", "Hello", the first sets it to ')', the second ends with that
  // and clears it, and only "Hello" becomes a word.
  std::optional<char> closing;
  for (const auto& segment : segments) {
    const auto text = qm_core::text::utf8::trim_white_space(segment.text);
    if (closing) {
      if (!text.empty() && text.back() == *closing) closing.reset();
      continue;
    }
    if (!text.empty() && (text.front() == '(' || text.front() == '[')) {
      const char close = text.front() == '(' ? ')' : ']';
      // A note that opens and closes within one segment is dropped here without affecting the
      // segments after it.
      if (text.back() != close || text.size() == 1) closing = close;
      continue;
    }
    if (text.empty()) continue;
    const double start = std::isnan(segment.start) ? 0.0 : std::max(segment.start, 0.0);
    // An end that is missing or lies before the start falls back to the start, giving a word of
    // zero length.
    const double end =
        std::isnan(segment.end) || segment.end < segment.start ? segment.start : segment.end;
    Word word;
    word.text = std::string(text);
    word.start = micros(start);
    // The start was raised to zero but the end was not, so the order is enforced again. A segment
    // from -0.5 to -0.2 seconds gets start 0, and its end is lifted from -0.2 to 0.
    word.end = std::max(word.start, micros(end));
    word.filler = false;
    words.push_back(std::move(word));
  }
  return words;
}

// Reads little-endian 16-bit samples and ignores an odd last byte. Dividing by 32768 maps the
// lowest value to exactly -1 and the highest, 32767, to just under 1.
std::vector<float> samples_from_pcm16(std::string_view bytes) {
  const std::size_t count = bytes.size() / 2;
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Going through unsigned char prevents sign extension: a low byte of 0xFF would otherwise
    // become -1 and set all the bits of the high byte.
    const auto lo = static_cast<unsigned char>(bytes[2 * i]);
    const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    samples[i] = static_cast<float>(value) / 32768.0f;
  }
  return samples;
}

// Skips a fixed header of 44 bytes without parsing it. The file must therefore be 16-bit PCM whose
// data begins right there, and the later arithmetic counts on mono sound at 16,000 samples per
// second. A file with nothing after the header gives no samples.
std::vector<float> wav_samples(std::string_view bytes) {
  if (bytes.size() <= 44) return {};
  return samples_from_pcm16(bytes.substr(44));
}

// Finds the first one-second block whose root mean square exceeds 0.01 and returns where that
// block begins, not the exact onset of sound. With silence up to 2.5 seconds and loud speech after
// it, the result is 32,000. A recording quiet throughout gives 0.
std::size_t speech_span_start(std::span<const float> samples) {
  constexpr std::size_t block = 16'000;
  for (std::size_t at = 0; at < samples.size(); at += block) {
    // The last block may be shorter, and its mean is taken over the samples it really has.
    const std::size_t n = std::min(block, samples.size() - at);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
      sum += static_cast<double>(samples[at + i]) * samples[at + i];
    if (std::sqrt(sum / static_cast<double>(n)) > 0.01) return at;
  }
  return 0;
}

// hardware_concurrency returns 0 when the count is unknown, and 4 is used then. Larger machines
// are held to 8 threads.
int whisper_thread_count() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 4;
  return static_cast<int>(std::min(n, 8u));
}

namespace {
// Raises the counter without ever lowering it. A failed exchange reloads seen, so the loop ends
// either when this value is stored or when another thread has already stored one as high.
void raise_to(std::atomic<int>& counter, int value) {
  int seen = counter.load();
  while (seen < value && !counter.compare_exchange_weak(seen, value)) {
  }
}
}  // namespace

void percent_progress(std::atomic<int>& counter, int percent) {
  raise_to(counter, std::clamp(percent, 0, 100));
}

// Turns a segment's end into a percentage of the window, both in the same unit. With a length of
// 3000 and an end of 1500 the counter is raised to 50; an end beyond the window counts as 100. The
// minimum length of 1 prevents a division by zero.
void segment_progress(std::atomic<int>& counter, std::int64_t piece_length,
                      std::int64_t segment_end) {
  piece_length = std::max<std::int64_t>(piece_length, 1);
  raise_to(counter, static_cast<int>(std::clamp<std::int64_t>(segment_end, 0, piece_length) * 100 /
                                     piece_length));
}

namespace {

// Owns the context and state, so each early return in the transcription frees them. The state goes
// first because it was made from the context, and either may still be null when loading failed
// halfway.
struct Loaded {
  const api::Functions* fn = nullptr;
  api::Context* context = nullptr;
  api::State* state = nullptr;
  ~Loaded() {
    if (state != nullptr) fn->free_state(state);
    if (context != nullptr) fn->free(context);
  }
};

// What the library's two callbacks share with the polling thread for one window.
struct WindowShare {
  // The callbacks run while the worker decodes and the calling thread polls, hence the atomic
  // percent. The other two fields are set before the worker starts and not changed afterwards.
  const api::Functions* fn = nullptr;
  std::atomic<int> percent{0};
  std::int64_t length = 1;  // centiseconds
};

// One window decoded on a worker thread while the calling thread keeps the progress moving: the
// share of the window shown (0..1) is reported about every 200 ms. whisper.cpp's result, and
// whether the library threw, ending the window without one.
struct WindowRun {
  // A thrown failure leaves this at 0, the same value as success, so stopped has to be tested
  // first.
  int result = 0;
  bool stopped = false;
};
std::expected<WindowRun, TranscribeError> run_whisper_worker(
    const Loaded& model, const api::FullParams& params, std::span<const float> window,
    WindowShare& shared, const std::function<void(float)>& shown) {
  // done and run are declared before the worker, so the jthread is destroyed first and joins while
  // both still exist. The same join protects params, window and shared, which belong to the
  // caller.
  std::atomic<bool> done{false};
  WindowRun run;
  forget_log();
  // Counts the 30-second stretches in the window, rounded up: 4,800,000 samples at 16,000 a second
  // are 300 seconds, which gives 10.
  const float steps =
      std::max(1.0f, std::ceil(static_cast<float>(window.size()) / 16000.0f / 30.0f));
  ProgressEstimate estimate(steps, 8.0f);
  std::jthread worker;
  try {
    worker = std::jthread([&] {
      // The library is C++ inside: a failure it throws ends the window without a result.
      try {
        run.result = model.fn->full_with_state(model.context, model.state, params, window.data(),
                                               static_cast<int>(window.size()));
      } catch (...) {
        // An exception leaving a thread's function would end the whole program, so it is turned
        // into a flag here.
        run.stopped = true;
      }
      done.store(true);
    });
  } catch (const std::system_error& e) {
    return std::unexpected(error(TranscribeError::Kind::WhisperFailed,
                                 fmt::format("couldn't start its worker: {}", e.what())));
  }
  // done is set after run has been written, so run can be read once the loop ends. The pause is
  // cut into 10 ms steps, which lets a finished window be noticed quickly instead of after a full
  // 200 ms.
  while (!done.load()) {
    shown(estimate.update(static_cast<float>(shared.percent.load()) / 100.0f));
    for (int i = 0; i < 20 && !done.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return run;
}

// Looks at no more than 30 seconds, 480,000 samples, beginning at the first block with sound, so a
// silent opening isn't what the language is judged by.
std::expected<std::string, TranscribeError> detect_whisper_language(const Loaded& model,
                                                                    std::span<const float> samples,
                                                                    int threads) {
  using Kind = TranscribeError::Kind;
  const std::size_t start = speech_span_start(samples);
  const std::size_t count =
      std::min<std::size_t>(480'000, samples.size() - std::min(start, samples.size()));
  forget_log();
  // This stores the spectrogram in the state, and the detection below reads it from there, so the
  // two calls must stay in this order and use the same state.
  if (model.fn->pcm_to_mel_with_state(model.context, model.state, samples.data() + start,
                                      static_cast<int>(count), threads) != 0)
    return std::unexpected(
        error(Kind::WhisperLanguage, logged_or("the sound couldn't be analysed")));
  const int id =
      model.fn->lang_auto_detect_with_state(model.context, model.state, 0, threads, nullptr);
  if (id < 0)
    return std::unexpected(error(Kind::WhisperLanguage, logged_or("no language was detected")));
  const char* code = model.fn->lang_str(id);
  return std::string(code != nullptr ? code : "en");
}

}  // namespace

std::expected<EngineOutput, TranscribeError> transcribe_whisper(const TranscribeRequest& request,
                                                                const Progress& progress) {
  return transcribe_whisper(request, progress, cpu_features());
}

std::expected<EngineOutput, TranscribeError> transcribe_whisper(const TranscribeRequest& request,
                                                                const Progress& progress,
                                                                CpuFeatures cpu) {
  return transcribe_whisper_using(request, progress, cpu,
                                  whisper_model_file(whisper_model_choice(request)));
}

// Segment times are shifted to the whole recording as each window ends, while bracketed notes are
// removed only after the last one, so a note may cross a window boundary. An error in any window
// ends the call without partial words.
std::expected<EngineOutput, TranscribeError> transcribe_whisper_using(
    const TranscribeRequest& request, const Progress& progress, CpuFeatures cpu,
    const WhisperModelFile& model_file) {
  using Kind = TranscribeError::Kind;
  auto report = [&](float f) {
    if (progress) progress(f);
  };
  // Tested before the library is opened, so a processor without these instructions gets a clear
  // error and no library or model is loaded for it.
  if (!cpu.avx2 || !cpu.fma || !cpu.f16c)
    return std::unexpected(error(Kind::WhisperUnsupportedCpu));
  // The library first: a missing library is said before a model is fetched for it.
  auto library = open_library();
  if (!library) return std::unexpected(library.error());
  const api::Functions& fn = (*library)->fn;

  auto model_path = ensure_whisper_model_file(request, progress, model_file);
  if (!model_path) return std::unexpected(model_path.error());
  const float base = model_path->progress_base;

  if (request.stage) request.stage("load");
  Loaded model{&fn};
  {
    auto* defaults = fn.context_default_params_by_ref();
    // The defaults are copied and the library's block is released at once; only the copy is
    // changed, which keeps fields not set here at the library's values.
    api::ContextParams params = *defaults;
    fn.free_context_params(defaults);
    params.use_gpu = false;
    forget_log();
    model.context = fn.init_from_file_with_params_no_state(model_path->path.c_str(), params);
    if (model.context == nullptr)
      return std::unexpected(
          error(Kind::WhisperLoadModel, logged_or("the file isn't a Whisper model")));
    model.state = fn.init_state(model.context);
    if (model.state == nullptr)
      return std::unexpected(
          error(Kind::Message, logged_or("Whisper couldn't make its working state")));
  }

  std::string bytes;
  {
    std::ifstream in(request.audio, std::ios::binary);
    if (!in) {
      // A failed open may leave errno at 0, which would read as success, so ENOENT stands in for
      // it.
      std::error_code ec(errno != 0 ? errno : ENOENT, std::generic_category());
      return std::unexpected(error(Kind::ReadAudio, ec.message()));
    }
    std::ostringstream all;
    all << in.rdbuf();
    bytes = std::move(all).str();
  }
  const std::vector<float> samples = wav_samples(bytes);
  bytes = {};
  const int threads = whisper_thread_count();

  std::string language;
  if (request.language) {
    language = transcription_language_code(*request.language);
    // whisper.cpp lists Javanese under "jw", not the usual code "jv".
    if (language == "jv") language = "jw";
  } else {
    auto detected = detect_whisper_language(model, samples, threads);
    if (!detected) return std::unexpected(detected.error());
    language = *detected;
  }

  // Rounded up so that a short remainder gets its own window: 12 minutes make 3 windows, of 300,
  // 300 and 120 seconds.
  const std::size_t windows = std::max<std::size_t>(
      1, (samples.size() + k_whisper_window_samples - 1) / k_whisper_window_samples);
  if (request.stage) request.stage("transcribe");

  std::vector<WhisperSegment> segments;
  std::size_t index = 0;
  for (std::size_t at = 0; at < samples.size(); at += k_whisper_window_samples, ++index) {
    const std::size_t count = std::min(k_whisper_window_samples, samples.size() - at);
    const float share = static_cast<float>(index) / static_cast<float>(windows);
    // Windows share what the download left over. With a base of 0.4, the second of three windows
    // starts at 0.4 + 0.6 / 3 = 0.6.
    report(base + (1.0f - base) * share);

    auto* defaults = fn.full_default_params_by_ref(api::beam_search);
    api::FullParams params = *defaults;
    fn.free_params(defaults);
    params.beam.beam_size = 5;
    params.beam.patience = -1.0f;
    params.threads = threads;
    // The record only borrows this pointer, so language must outlive every window and stay
    // unchanged during the loop.
    params.language = language.c_str();
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    // These three settings work together: with token times, a length limit of 1 and splitting at
    // words, each segment holds about one word. whisper_segment_words depends on that, as it makes
    // one Word of each segment it keeps.
    params.token_timestamps = true;
    params.max_len = 1;
    params.split_on_word = true;

    WindowShare shared;
    shared.fn = &fn;
    // At 16,000 samples a second, 160 samples are one centisecond, the unit of the library's
    // segment times. A full window of 300 seconds gives 30,000.
    shared.length = std::max<std::int64_t>(1, static_cast<std::int64_t>(count / 160));
    // The library takes plain function pointers, so the lambdas capture nothing and reach shared
    // through the user pointer. It may live on this loop's stack because the worker is joined
    // before run_whisper_worker returns.
    params.progress = [](api::Context*, api::State*, int percent, void* user) {
      percent_progress(static_cast<WindowShare*>(user)->percent, percent);
    };
    params.progress_user = &shared;
    params.new_segment = [](api::Context*, api::State* state, int fresh, void* user) {
      auto* share = static_cast<WindowShare*>(user);
      const int total = share->fn->full_n_segments_from_state(state);
      // The fresh segments are the last ones in the state: with 7 in total and 2 fresh, segments 5
      // and 6 are read. Both callbacks feed the same counter, which keeps the highest value.
      for (int k = std::max(0, total - fresh); k < total; ++k)
        segment_progress(share->percent, share->length,
                         share->fn->full_get_segment_t1_from_state(state, k));
    };
    params.new_segment_user = &shared;

    const auto ran = run_whisper_worker(
        model, params, std::span(samples).subspan(at, count), shared, [&](float shown) {
          report(base +
                 (1.0f - base) * (static_cast<float>(index) + shown) / static_cast<float>(windows));
        });
    if (!ran) return std::unexpected(ran.error());
    const auto [result, stopped] = *ran;
    // Has to come before the result test, since a window ended by an exception still carries
    // result 0.
    if (stopped) return std::unexpected(error(Kind::WhisperStopped));
    if (result != 0)
      return std::unexpected(
          error(Kind::WhisperFailed, logged_or(fmt::format("error {}", result))));

    // The segments are read out now because the next window decodes into the same state.
    const int n = fn.full_n_segments_from_state(model.state);
    // Must agree with k_whisper_window_samples, since each window's times begin at zero. In the
    // third window the shift is 600, so a time of 1234 centiseconds becomes 612.34 seconds.
    const double shift = static_cast<double>(index) * 300.0;
    for (int k = 0; k < n; ++k) {
      const char* text = fn.full_get_segment_text_from_state(model.state, k);
      if (text == nullptr) continue;
      segments.push_back(
          {qm_core::text::utf8::lossy(text),
           static_cast<double>(fn.full_get_segment_t0_from_state(model.state, k)) / 100.0 + shift,
           static_cast<double>(fn.full_get_segment_t1_from_state(model.state, k)) / 100.0 + shift});
    }
  }
  report(1.0f);
  return EngineOutput{language, whisper_segment_words(segments)};
}

}  // namespace qm_ai::transcribe
