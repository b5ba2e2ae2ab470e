// A stand-in for the Whisper library with the same functions, for the tests of the road through
// it (no speech model can be had for them). Its "model" is a text file:
//   whisper stand-in
//   language <code>      the language it "detects"
//   fail <text>          every decode fails, logging the text
//   throw                every decode throws, as the library's C++ inside may
//   <word>               the words, one a line, given out in order
// A decode hears every burst of sound louder than a root mean square of 0.02 over 10 ms (gaps
// under 150 ms close up) and gives it the next word, as a segment timed by the burst. It checks
// the settings it is given and refuses the ones the engine must never send.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "transcribe/whisper_api.hpp"

namespace api = qm_ai::transcribe::whisper_api;

// What the model file said. The decode overwrites language with the one it was told to use, so a
// later detection on the same context answers with that.
struct qm_ai::transcribe::whisper_api::Context {
  std::string language = "en";
  std::string fail;
  bool throws = false;
  std::vector<std::string> words;
};

// The results of one decode, plus the place in the word list. Segments are cleared by each decode
// but next_word is not, so a second decode on the same state carries on with the following word.
struct qm_ai::transcribe::whisper_api::State {
  struct Segment {
    std::string text;
    // Counted in 10 ms steps, with t1 just past the last loud step: 10 and 20 mean 100 ms to 200
    // ms.
    std::int64_t t0, t1;
  };
  std::vector<Segment> segments;
  std::size_t next_word = 0;
};

namespace {

api::LogCallback log_to = nullptr;
void* log_user = nullptr;

void say(int level, const std::string& text) {
  if (log_to) log_to(level, (text + "\n").c_str(), log_user);
}

// The place in this list is the language's id, which detection returns and whisper_lang_str turns
// back into the code.
constexpr const char* languages[] = {"en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "jw"};

}  // namespace

extern "C" {

// The C linkage keeps the plain name and the visibility attribute keeps it exported, so the
// function can be found by name in a shared library built with hidden symbols.
__attribute__((visibility("default"))) const char* whisper_version() { return "stand-in"; }

__attribute__((visibility("default"))) api::ContextParams* whisper_context_default_params_by_ref() {
  return new api::ContextParams{true, true, 0, false, 0, -1, {0, nullptr}, 128u * 1024u * 1024u};
}
__attribute__((visibility("default"))) void whisper_free_context_params(api::ContextParams* p) {
  delete p;
}

__attribute__((visibility("default"))) api::FullParams* whisper_full_default_params_by_ref(
    int strategy) {
  // The braces zero every field not set below. The defaults therefore don't pass the decode's
  // check as they are: the caller still has to ask for token timestamps, a max_len of 1 and
  // splitting on words.
  auto* p = new api::FullParams{};
  p->strategy = strategy;
  p->threads = 4;
  p->max_text_ctx = 16384;
  p->thold_pt = 0.01f;
  p->thold_ptsum = 0.01f;
  p->language = "en";
  p->temperature_inc = 0.2f;
  p->entropy_thold = 2.4f;
  p->logprob_thold = -1.0f;
  p->no_speech_thold = 0.6f;
  p->greedy.best_of = strategy == api::greedy ? 5 : -1;
  p->beam.beam_size = strategy == api::beam_search ? 5 : -1;
  p->beam.patience = -1.0f;
  p->grammar_penalty = 100.0f;
  p->voice = {0.5f, 250, 100, FLT_MAX, 30, 0.1f};
  return p;
}
__attribute__((visibility("default"))) void whisper_free_params(api::FullParams* p) { delete p; }

__attribute__((visibility("default"))) api::Context* whisper_init_from_file_with_params_no_state(
    const char* path, api::ContextParams params) {
  if (params.use_gpu) {
    say(api::log_error, "whisper_init: this stand-in runs on the processor only");
    return nullptr;
  }
  std::ifstream in(path);
  std::string line;
  // Reading also fails when the file can't be opened, so a missing model and a wrong first line
  // give the same message and a null context.
  if (!std::getline(in, line) || line != "whisper stand-in") {
    say(api::log_error, "whisper_model_load: invalid model data (bad magic)");
    return nullptr;
  }
  auto* context = new api::Context;
  // Lines are told apart by their start, and whatever fits no keyword is a word: "language de"
  // sets "de", while "fail" without a space and text is just a word to hear.
  while (std::getline(in, line)) {
    if (line.rfind("language ", 0) == 0)
      context->language = line.substr(9);
    else if (line.rfind("fail ", 0) == 0)
      context->fail = line.substr(5);
    else if (line == "throw")
      context->throws = true;
    else if (!line.empty())
      context->words.push_back(line);
  }
  return context;
}

__attribute__((visibility("default"))) api::State* whisper_init_state(api::Context*) {
  return new api::State;
}
__attribute__((visibility("default"))) void whisper_free(api::Context* c) { delete c; }
__attribute__((visibility("default"))) void whisper_free_state(api::State* s) { delete s; }

// Only the count is checked and nothing is kept, because the decode is handed the samples again.
__attribute__((visibility("default"))) int whisper_pcm_to_mel_with_state(api::Context*, api::State*,
                                                                         const float*, int count,
                                                                         int) {
  if (count <= 0) {
    say(api::log_error, "whisper_pcm_to_mel: no samples");
    return -1;
  }
  return 0;
}

__attribute__((visibility("default"))) int whisper_lang_auto_detect_with_state(api::Context* c,
                                                                               api::State*, int,
                                                                               int, float*) {
  for (int i = 0; i < static_cast<int>(std::size(languages)); ++i)
    if (c->language == languages[i]) return i;
  say(api::log_error, "whisper_lang_auto_detect: unknown language");
  return -1;
}

__attribute__((visibility("default"))) const char* whisper_lang_str(int id) {
  return id >= 0 && id < static_cast<int>(std::size(languages)) ? languages[id] : nullptr;
}

__attribute__((visibility("default"))) int whisper_full_with_state(api::Context* c, api::State* s,
                                                                   api::FullParams p,
                                                                   const float* samples,
                                                                   int count) {
  // Cleared before anything can go wrong, so a decode that throws or fails leaves no segments from
  // the one before.
  s->segments.clear();
  if (c->throws) throw std::runtime_error("the stand-in throws");
  if (!c->fail.empty()) {
    say(api::log_error, "whisper_full_with_state: " + c->fail);
    return -7;
  }
  if (p.strategy != api::beam_search || p.beam.beam_size != 5 || !p.token_timestamps ||
      p.max_len != 1 || !p.split_on_word || p.language == nullptr || p.print_progress ||
      p.print_realtime) {
    say(api::log_error, "whisper_full_with_state: settings the engine never sends");
    return -8;
  }
  c->language = p.language;
  // 160 samples are 10 ms at 16,000 a second. A remainder is not heard: 16,100 samples make 100
  // frames and the last 100 samples are ignored.
  const int frames = count / 160;
  std::vector<bool> loud(static_cast<std::size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    double sum = 0;
    for (int i = 0; i < 160; ++i)
      sum += static_cast<double>(samples[f * 160 + i]) * samples[f * 160 + i];
    loud[static_cast<std::size_t>(f)] = std::sqrt(sum / 160) > 0.02;
  }
  int f = 0;
  while (f < frames) {
    if (!loud[static_cast<std::size_t>(f)]) {
      ++f;
      continue;
    }
    const int start = f;
    int end = f;
    // Quiet frames are walked over until one lies 15 past end. Sound in frames 10 to 19 sets end
    // to 20; frames 20 to 34 may be quiet, and a quiet frame 35 closes the burst as 10 to 20.
    // Sound before that moves end on and joins the same burst.
    while (f < frames) {
      if (loud[static_cast<std::size_t>(f)])
        end = f + 1;
      else if (f - end >= 15)
        break;
      ++f;
    }
    // Once the words run out each further burst is "[noise]", so extra sound shows up in the
    // result instead of vanishing.
    const std::string word = s->next_word < c->words.size() ? c->words[s->next_word++] : "[noise]";
    s->segments.push_back({" " + word, start, end});
    // Called after the segment is stored, so the callback can already read it from the state. The
    // 1 is the number of new segments.
    if (p.new_segment) p.new_segment(c, s, 1, p.new_segment_user);
    if (p.progress) p.progress(c, s, end * 100 / std::max(frames, 1), p.progress_user);
  }
  return 0;
}

__attribute__((visibility("default"))) int whisper_full_n_segments_from_state(api::State* s) {
  return static_cast<int>(s->segments.size());
}
// The pointer belongs to the stored segment, so it must be copied before the next decode on this
// state or before the state is freed. An index out of range throws from at().
__attribute__((visibility("default"))) const char* whisper_full_get_segment_text_from_state(
    api::State* s, int i) {
  return s->segments.at(static_cast<std::size_t>(i)).text.c_str();
}
__attribute__((visibility("default"))) std::int64_t whisper_full_get_segment_t0_from_state(
    api::State* s, int i) {
  return s->segments.at(static_cast<std::size_t>(i)).t0;
}
__attribute__((visibility("default"))) std::int64_t whisper_full_get_segment_t1_from_state(
    api::State* s, int i) {
  return s->segments.at(static_cast<std::size_t>(i)).t1;
}

// One callback serves the whole library, not a single context, and a null one silences it.
__attribute__((visibility("default"))) void whisper_log_set(api::LogCallback callback, void* user) {
  log_to = callback;
  log_user = user;
}

}  // extern "C"
