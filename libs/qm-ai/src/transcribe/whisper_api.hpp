// Our own minimal declarations of the Whisper library's C interface: the opaque handles, the two
// parameter records it takes by value (laid out field for field as the library lays them out, on
// x86-64), and the signature of each function we look up at run time. Nothing here is linked:
// the library is opened with dlopen where the person or the program's model folder has it.
// Before any record goes to the library by value, `check_records` compares our layout with the
// library's own defaults, so a library whose records differ is refused instead of misread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm_ai::transcribe::whisper_api {

struct Context;
struct State;

using Token = std::int32_t;

enum Strategy : int { greedy = 0, beam_search = 1 };
enum LogLevel : int {
  log_none = 0,
  log_debug = 1,
  log_info = 2,
  log_warn = 3,
  log_error = 4,
  log_cont = 5
};

struct Heads {
  std::size_t count;
  const void* heads;
};

struct ContextParams {
  bool use_gpu;
  bool flash_attn;
  int gpu_device;
  bool dtw_token_timestamps;
  int dtw_heads_preset;
  int dtw_top;
  Heads dtw_heads;
  std::size_t dtw_mem_size;
};

using SegmentCallback = void (*)(Context*, State*, int new_segments, void* user);
using ProgressCallback = void (*)(Context*, State*, int percent, void* user);
using EncoderBeginCallback = bool (*)(Context*, State*, void* user);
using AbortCallback = bool (*)(void* user);
using LogitsCallback = void (*)(Context*, State*, const void* tokens, int count, float* logits,
                                void* user);
using LogCallback = void (*)(int level, const char* text, void* user);

struct VoiceParams {
  float threshold;
  int min_speech_ms;
  int min_silence_ms;
  float max_speech_s;
  int speech_pad_ms;
  float samples_overlap;
};

struct FullParams {
  int strategy;
  int threads;
  int max_text_ctx;
  int offset_ms;
  int duration_ms;

  bool translate;
  bool no_context;
  bool no_timestamps;
  bool single_segment;
  bool print_special;
  bool print_progress;
  bool print_realtime;
  bool print_timestamps;

  bool token_timestamps;
  float thold_pt;
  float thold_ptsum;
  int max_len;
  bool split_on_word;
  int max_tokens;

  bool debug_mode;
  int audio_ctx;
  bool tdrz_enable;
  const char* suppress_regex;
  const char* initial_prompt;
  bool carry_initial_prompt;
  const Token* prompt_tokens;
  int prompt_token_count;

  const char* language;
  bool detect_language;
  bool suppress_blank;
  bool suppress_non_speech;

  float temperature;
  float max_initial_ts;
  float length_penalty;
  float temperature_inc;
  float entropy_thold;
  float logprob_thold;
  float no_speech_thold;

  struct {
    int best_of;
  } greedy;
  struct {
    int beam_size;
    float patience;
  } beam;

  SegmentCallback new_segment;
  void* new_segment_user;
  ProgressCallback progress;
  void* progress_user;
  EncoderBeginCallback encoder_begin;
  void* encoder_begin_user;
  AbortCallback abort;
  void* abort_user;
  LogitsCallback logits_filter;
  void* logits_filter_user;

  const void* const* grammar_rules;
  std::size_t grammar_rule_count;
  std::size_t grammar_start_rule;
  float grammar_penalty;

  bool voice_detection;
  const char* voice_model_path;
  VoiceParams voice;
};

static_assert(sizeof(ContextParams) == 48);
static_assert(sizeof(FullParams) == 304);
static_assert(offsetof(FullParams, language) == 104);
static_assert(offsetof(FullParams, new_segment) == 160);
static_assert(offsetof(FullParams, progress) == 176);
static_assert(offsetof(FullParams, grammar_penalty) == 264);
static_assert(offsetof(FullParams, voice) == 280);

// The functions we call, looked up by name.
struct Functions {
  const char* (*version)();
  ContextParams* (*context_default_params_by_ref)();
  void (*free_context_params)(ContextParams*);
  FullParams* (*full_default_params_by_ref)(int strategy);
  void (*free_params)(FullParams*);
  Context* (*init_from_file_with_params_no_state)(const char* path, ContextParams params);
  State* (*init_state)(Context*);
  void (*free)(Context*);
  void (*free_state)(State*);
  int (*pcm_to_mel_with_state)(Context*, State*, const float* samples, int count, int threads);
  int (*lang_auto_detect_with_state)(Context*, State*, int offset_ms, int threads, float* probs);
  const char* (*lang_str)(int id);
  int (*full_with_state)(Context*, State*, FullParams params, const float* samples, int count);
  int (*full_n_segments_from_state)(State*);
  const char* (*full_get_segment_text_from_state)(State*, int segment);
  std::int64_t (*full_get_segment_t0_from_state)(State*, int segment);
  std::int64_t (*full_get_segment_t1_from_state)(State*, int segment);
  void (*log_set)(LogCallback, void* user);
};

}  // namespace qm_ai::transcribe::whisper_api
