/*
 * Picks the media whose speech is wanted, runs them one by one through a speech engine and stores
 * the transcripts in the project. The document is touched only inside with_project: once to copy
 * out ids and paths, and again after the slow work to apply the collected calls as a batch. In
 * between, each sound is extracted to a WAV file in a temporary folder, transcribed, and the file
 * deleted.
 */
#include "tools/transcribe/transcribe_tool.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/ai/transcribe/engine.hpp"
#include "qm/core/commands/captions/transcript_set.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/audio/speech.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::transcribe_tool {

using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::model::clip::TrackKind;
namespace tr = qm_ai::transcribe;

namespace {

bool recording_track(TrackKind t) {
  return t == TrackKind::Screen || t == TrackKind::Camera || t == TrackKind::Microphone ||
         t == TrackKind::SystemAudio;
}

// An argument of nothing but white space counts as absent; other text is returned as given,
// untrimmed.
std::optional<std::string> nonblank(const json& args, std::string_view key) {
  const std::string* s = tools::text_member(args, key);
  if (!s || qm_core::text::utf8::trim_white_space(*s).empty()) return std::nullopt;
  return *s;
}

constexpr std::string_view k_tool = "transcribe";

}  // namespace

// The pointers lead into the project's own clip list, so they hold only while the project lives
// and that list isn't changed.
std::vector<const qm_core::model::clip::Clip*> recording_clips(
    const qm_core::model::project::Project& project) {
  std::vector<const qm_core::model::clip::Clip*> clips;
  for (const auto& c : project.timeline.clips)
    if (recording_track(c.track)) clips.push_back(&c);
  return clips;
}

bool transcribe_target_filter(const qm_core::model::media::MediaRef& media, bool all) {
  return media.has_audio && (all || !media.transcript);
}

Targets transcribe_targets(const qm_core::model::project::Project& project,
                           const std::string* media_id, bool all) {
  std::vector<const qm_core::model::clip::Clip*> clips = recording_clips(project);
  // Stable, so clips that start at the same time keep their project order and the result is the
  // same on each call.
  std::stable_sort(clips.begin(), clips.end(),
                   [](auto* a, auto* b) { return a->start < b->start; });
  std::vector<qm_core::MediaId> listed;
  // A recording cut into several clips is listed once, at the place of its earliest clip; clips
  // without media are passed over.
  for (const auto* c : clips)
    if (c->media_id && std::find(listed.begin(), listed.end(), *c->media_id) == listed.end())
      listed.push_back(*c->media_id);

  Targets out;
  // Counted whether or not a transcript exists, so that the caller can tell "all done" from
  // "nothing with speech".
  for (const auto& id : listed)
    if (const auto* m = qm_core::model::project::find_media(project, id); m && m->has_audio)
      ++out.speech_recordings;
  // A named media skips the track, sound and transcript tests, and `all` has no bearing on it. An
  // unknown id leaves the list empty.
  if (media_id) {
    for (const auto& m : project.media)
      if (m.id.to_string() == *media_id) {
        out.media.emplace_back(m.id, m.path);
        break;
      }
    return out;
  }
  for (const auto& id : listed) {
    const auto* m = qm_core::model::project::find_media(project, id);
    if (m && transcribe_target_filter(*m, all)) out.media.emplace_back(m->id, m->path);
  }
  return out;
}

Answer transcribe(ToolHost& host, const json& args) {
  const std::string* engine_text = tools::text_member(args, "engine");
  const auto engine = tr::engine_named(engine_text ? *engine_text : "whisper");
  if (!engine)
    return std::unexpected(std::string("engine must be on_device, whisper, elevenlabs or groq"));
  const auto language = nonblank(args, "language");
  const auto model = nonblank(args, "model");
  const std::string* media_id = tools::text_member(args, "media_id");
  const bool all = tools::true_member(args, "all");

  Targets targets;
  // Ids and paths are copied into targets, so nothing refers to the document once with_project
  // returns. The null JSON only satisfies the callback's return type.
  if (auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
        targets = transcribe_targets(d.project(), media_id, all);
        return json(nullptr);
      });
      !read)
    return std::unexpected(std::move(read.error()));
  if (targets.media.empty()) {
    // Asked before the count, because speech_recordings can be above zero even when the named id
    // is unknown.
    if (media_id)
      return std::unexpected(
          std::string("no recording with speech on the timeline (or no such media)"));
    if (targets.speech_recordings > 0)
      return dispatch::json_text_result(json{
          {"media", 0},
          {"note",
           "every speech recording already has a transcript; pass media_id to re-transcribe one"}});
    return std::unexpected(std::string("no recording with speech on the timeline"));
  }

  const auto n = static_cast<std::uint32_t>(targets.media.size());
  const float count = static_cast<float>(n);
  std::vector<CommandCall> calls;
  std::size_t words = 0;
  std::optional<std::string> reported;
  // Reads calls by reference, so it applies whatever has been collected at the moment it runs:
  // everything at the end, or the finished part when an engine fails.
  auto apply = [&]() -> Answer {
    auto applied = host.with_project([&](qm_core::edit::Document& d) {
      return dispatch::apply_and_report(
          d, [&](qm_core::edit::Document& doc) { return doc.apply_batch("Transcribe", calls); });
    });
    host.project_changed();
    return applied;
  };
  // The sound goes to a folder of this call's own, never a fixed name in the shared one.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quillmont-transcribe-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so pattern may be copied into folder only
  // after this call.
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  const std::filesystem::path folder = pattern;
  // Its destructor clears the folder on each way out, including the returns inside the loop. The
  // error_code form of remove_all reports failure without throwing, which a destructor must not
  // do.
  struct RemoveFolder {
    std::filesystem::path path;
    ~RemoveFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } remove_folder{folder};
  for (std::uint32_t i = 1; i <= n; ++i) {
    const auto& [id, path] = targets.media[i - 1];
    const float before = static_cast<float>(i - 1);
    host.task_note(k_tool, "extract", i, n);
    host.task_progress(k_tool, before / count);
    auto samples = qm_engine::audio::speech_samples(path, [&](double p) {
      // Each recording owns 1/n of the bar, a tenth of it for extraction and the rest for the
      // engine. With n = 4, the second recording half transcribed shows (1 + 0.1 + 0.45) / 4 =
      // 0.3875.
      host.task_progress(k_tool, (before + 0.1f * static_cast<float>(p)) / count);
    });
    if (!samples || samples->empty()) continue;  // no sound: nothing to transcribe
    std::error_code ec;
    const auto wav = folder / (id.to_string() + ".wav");
    if (auto written =
            qm_engine::audio::write_wav_mono16(wav, *samples, qm_engine::audio::kSpeechRate);
        !written)
      return std::unexpected(written.error().message());
    // The samples are in the WAV file now; dropping them frees their memory before the long engine
    // run.
    samples.reset();

    tr::TranscribeRequest request;
    request.audio = wav;
    request.language = language;
    if (auto helper = tr::speech_helper_path()) request.helper = *helper;
    // Only "turbo" is passed on; "auto", "small" and an absent model leave the request's default
    // quality.
    if (model && *model == "turbo") request.quality = "turbo";
    request.stage = [&](std::string_view stage) { host.task_note(k_tool, stage, i, n); };
    auto transcript = tr::transcribe_with_engine(*engine, request, [&](float p) {
      host.task_progress(k_tool, (before + 0.1f + 0.9f * p) / count);
    });
    // Deleted straight away so that the WAV files of many long recordings don't pile up on the
    // disk. A failure here is ignored, as the folder is cleared at the end anyway.
    std::filesystem::remove(wav, ec);
    if (!transcript) {
      // Keeps the work already done: if the third recording fails, the transcripts of the first
      // two are still stored. The result of apply is dropped because the engine's error is the one
      // to report.
      if (!calls.empty()) (void)apply();
      return std::unexpected(transcript.error().text());
    }
    words += transcript->words.size();
    // Overwritten on each round, so the answer names the language of the last recording
    // transcribed.
    reported = transcript->language;
    calls.push_back(qm_core::commands::captions::transcript_set::TranscriptSet{id, *transcript});
  }
  // Reached when each target was skipped for want of samples.
  if (calls.empty()) return std::unexpected(std::string("those media have no audio"));
  host.task_progress(k_tool, 1.0f);
  auto applied = apply();
  if (!applied) return applied;
  // The batch's own report is kept and these keys are added to it.
  json answer = std::move(*applied);
  answer["words"] = words;
  // Counts stored transcripts, which is fewer than n when some recordings gave no samples.
  answer["media"] = calls.size();
  answer["language"] = reported ? json(*reported) : json(nullptr);
  answer["engine"] = std::string(tr::engine_name(*engine));
  return dispatch::json_text_result(answer);
}

// Nothing is marked as required, so transcribe must supply each default itself. The engine names
// listed here have to agree with engine_named and with the error text in transcribe.
json transcribe_entry() {
  json p = json::object();
  p["media_id"] =
      json{{"type", "string"}, {"description", "Default: every untranscribed speech recording."}};
  p["all"] = json{{"type", "boolean"}, {"description", "Redo transcribed ones too."}};
  p["engine"] = json{{"type", "string"},
                     {"enum", json::array({"on_device", "whisper", "elevenlabs", "groq"})}};
  p["language"] = json{{"type", "string"}, {"description", "ISO 639-1; omit to detect."}};
  p["model"] = json{{"type", "string"},
                    {"enum", json::array({"auto", "small", "turbo"})},
                    {"description", "whisper only; turbo outside English."}};
  return tools::tool_entry("transcribe",
                           "Transcribes speech to word timings on the media (then "
                           "captions_generate, fillers_remove). Engines: "
                           "on_device (Mac only; fastest; needs language), whisper (this computer; "
                           "free, private), elevenlabs or "
                           "groq (user's key). ~100 languages. Slow for long recordings.",
                           json{{"type", "object"}, {"properties", std::move(p)}});
}

}  // namespace qm_mcp::transcribe_tool
