// `audio_analyze`, the real mix of a range measured with its mixing problems, and
// `audio_audition`, a sound written to a WAV file and measured before it is added.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/audio/decoded_file.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/music_catalogue/catalogue.hpp"
#include "tools/text/unbuilt_tools.hpp"
#include "tools/watch/watch.hpp"

namespace qm_mcp::watch {

using nlohmann::json;

namespace {

// JSON has no infinity or NaN, so a level such as minus infinity is reported as null.
json single(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr); }
json optional_number(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? json(*v) : json(nullptr);
}

json silences_json(const MixMeasurement& m) {
  json out = json::array();
  for (const auto& [a, b] : m.silences) out.push_back(json::array({a, b}));
  return out;
}

json envelope_json(const MixMeasurement& m) {
  json out = json::array();
  for (float v : m.envelope) out.push_back(single(v));
  return out;
}

json problem(const char* kind, const char* severity, std::string detail) {
  return json{{"kind", kind}, {"severity", severity}, {"detail", std::move(detail)}};
}

// The mixing problems of the measured range, in the order they are checked.
json mix_problems(const MixMeasurement& m, std::span<const TrackEntry> speech,
                  std::span<const TrackEntry> music, std::span<const TrackEntry> effects,
                  std::optional<float> target) {
  json out = json::array();
  if (m.clipped_samples != 0)
    out.push_back(problem("clipping", "high",
                          fmt::format("{} samples hit full scale: lower the loudest clips "
                                      "(clip_set_volume) or set a loudness target.",
                                      m.clipped_samples)));
  if (m.true_peak_db > -1.0f)
    out.push_back(problem("true_peak", "medium",
                          fmt::format("True peak {:.1f} dBTP is over −1: platforms' encoders can "
                                      "distort it.",
                                      static_cast<double>(m.true_peak_db))));
  for (const TrackEntry& bed : music) {
    std::vector<std::pair<std::int64_t, std::int64_t>> overlaps;
    for (const TrackEntry& voice : speech) {
      // The shared part runs from the later start to the earlier end: music at 0 to 10 s and a
      // voice at 8 to 12 s share 8 to 10 s. Clips that merely touch share nothing.
      const std::int64_t a = std::max(bed.start, voice.start), b = std::min(bed.end, voice.end);
      if (b > a) overlaps.emplace_back(a, b);
    }
    // Puts the spans in time order for the report, whatever order the speech clips came in.
    std::ranges::sort(overlaps);
    std::int64_t total = 0;
    for (const auto& [a, b] : overlaps) total += b - a;
    const Clip& clip = *bed.clip;
    // All three conditions must hold, and the time is in microseconds. Music at volume 0.5 with no
    // ducking under 1.5 s of speech is reported; at volume 0.3, or with one second or less of
    // speech, it isn't.
    if (total > 1'000'000 && clip.duck < 0.2f && clip.volume > 0.35f) {
      json p = problem("music_under_voice", "medium",
                       fmt::format("Music \"{}\" plays at volume {:.2f} under {:.1f} s of speech "
                                   "without ducking: clip_set_duck or lower it.",
                                   clip_display_name(clip), static_cast<double>(clip.volume),
                                   static_cast<double>(total) / 1e6));
      p["clip_ids"] = json::array({clip.id.to_string()});
      json spans = json::array();
      for (const auto& [a, b] : overlaps) spans.push_back(json::array({a, b}));
      p["spans_us"] = std::move(spans);
      out.push_back(std::move(p));
    }
  }
  for (std::size_t i = 0; i < effects.size(); ++i) {
    // Each effect is compared only with those after it in the list. For the last one subspan(i +
    // 1) is empty, which is allowed.
    const auto piled = stacked_effect_ids(effects.subspan(i + 1), effects[i].start);
    // Two others plus this one make three, the smallest pile that is reported; a mere pair passes.
    if (piled.size() < 2) continue;
    json p = problem("stacked_effects", "low",
                     fmt::format("{} sound effects start within 150 ms of each other: they blur "
                                 "into one; keep the strongest.",
                                 piled.size() + 1));
    p["clip_ids"] = json::array({effects[i].clip->id.to_string()});
    p["at_us"] = effects[i].start;
    out.push_back(std::move(p));
  }
  if (m.integrated_lufs) {
    // With a target set the finding is only information, because export does the levelling.
    // Without one, a mix from −20 to −10 LUFS passes without remark.
    const double measured = *m.integrated_lufs;
    if (target) {
      double d = std::round((measured - static_cast<double>(*target)) * 10.0) / 10.0;
      // Negative zero compares equal to 0, so the assignment drops its sign: −14.04 against a
      // target of −14 rounds to −0.0 and is printed as "+0.0".
      if (d == 0) d = 0;  // no "-0.0"
      out.push_back(problem("loudness_target", "info",
                            fmt::format("The raw mix is {:.1f} LUFS; export levels it to the "
                                        "project's {:.0f} LUFS target ({:+.1f} dB of correction).",
                                        measured, static_cast<double>(*target), d)));
    } else if (measured < -20.0 || measured > -10.0) {
      out.push_back(problem("loudness", "medium",
                            fmt::format("The mix is {:.1f} LUFS and no loudness target is set: "
                                        "most platforms play around −14. Set one in the project "
                                        "mix settings.",
                                        measured)));
    }
  }
  return out;
}

// A WAV file of 16-bit stereo at 48 kHz; the system's text when it can't be written whole.
std::expected<void, std::string> write_wav(const std::filesystem::path& path,
                                           std::span<const float> samples) {
  // The pointer closes the file on each early return; the success path releases it and closes by
  // hand, so that the result of fclose can be checked.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  // The text is built before the return destroys file, so the closing of the file can't change
  // errno first.
  const auto failed = [] { return std::unexpected(std::string(std::strerror(errno))); };
  if (!file) return failed();
  // Must come before any other operation on the stream. The buffer keeps the two-byte writes below
  // from each going to the system.
  if (std::setvbuf(file.get(), nullptr, _IOFBF, 8192) != 0) return failed();
  // Two bytes for each sample of either channel: one second is 96,000 samples, or 192,000 bytes.
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> header;
  const auto text = [&](const char* s) { header.insert(header.end(), s, s + 4); };
  // Lowest byte first, as RIFF demands, whatever the byte order of the machine.
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&](std::uint16_t v) {
    header.push_back(static_cast<std::uint8_t>(v));
    header.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  text("RIFF");
  // The RIFF size leaves out the eight bytes of the tag and the size itself, so 36 of the 44
  // header bytes count.
  u32(36 + data_bytes);
  text("WAVE");
  text("fmt ");
  // The format block: 16 bytes long, 1 for PCM, 2 channels, 48,000 frames a second, 192,000 bytes
  // a second, 4 bytes a frame, 16 bits a sample. The rates depend on one another: 48,000 × 4 =
  // 192,000.
  u32(16);
  u16(1);
  u16(2);
  u32(48000);
  u32(192000);
  u16(4);
  u16(16);
  text("data");
  u32(data_bytes);
  if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) return failed();
  for (const float s : samples) {
    // NaN becomes silence, since clamp would let it through and converting it to an integer is
    // undefined. Full scale maps to ±32767, and the cast cuts towards zero: 0.5 gives 16383.5 and
    // is stored as 16383.
    float v = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f) * 32767.0f;
    v = std::clamp(v, -32768.0f, 32767.0f);
    const auto q = static_cast<std::int16_t>(v);
    // Low byte first again: −2 is 0xFFFE and is written as FE FF.
    const std::uint8_t bytes[2] = {
        static_cast<std::uint8_t>(q & 0xff),
        static_cast<std::uint8_t>((static_cast<std::uint16_t>(q) >> 8) & 0xff)};
    if (std::fwrite(bytes, 1, 2, file.get()) != 2) return failed();
  }
  // Buffered bytes may fail only now, for instance on a full disk, so both the flush and the close
  // are checked before success is reported.
  if (std::fflush(file.get()) != 0) return failed();
  // release gives up ownership first, otherwise the file would be closed twice.
  if (std::fclose(file.release()) != 0) return failed();
  return {};
}

// Points at the catalogue listings once the server offers them.
std::string unknown_sound_hint() {
  // The hint names both tools, so both have to be offered.
  if (text::catalogue_offers(tool_names::sfx_list) &&
      text::catalogue_offers(tool_names::music_list))
    return ": sfx_list and music_list have the ids";
  return ": give one of sfx_generate's preset or synth voice names, or a media_id";
}

// A missing, negative, fractional or non-numeric seed gives 0. The second integer test is for JSON
// built in code from signed values, since parsed non-negative integers are already unsigned. Only
// the low 32 bits are kept.
std::uint32_t seed_of(const json& args) {
  auto it = args.find("seed");
  if (it == args.end()) return 0;
  if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(it->get<std::int64_t>());
  return 0;
}

}  // namespace

// Measures a copy of the project, so the open document isn't tied up meanwhile. The range is
// settled first, then the mix is measured, and last the clips in the range are gathered to explain
// what the numbers show.
Answer audio_analyze(ToolHost& host, const json& args) {
  auto copy = open_project_copy(host);
  if (!copy) return std::unexpected(std::move(copy.error()));
  const Project& project = *copy;
  const std::int64_t timeline_end = project.timeline.duration().us;
  if (timeline_end == 0) return std::unexpected(std::string("The timeline is empty."));
  std::int64_t default_start = 0, default_end = timeline_end;
  // The play area, where one is set, takes the place of the whole timeline as the default range.
  if (const auto& area = project.timeline.play_area) {
    default_start = area->start.us;
    default_end = area->end.us;
  }
  auto range = read_time_range(args, timeline_end, default_start, default_end, 600'000'000);
  if (!range) return std::unexpected(std::move(range.error()));
  // Aims at about 300 envelope steps but none shorter than 0.1 s: a 60 s range gives 200,000 µs,
  // while 10 s would give 33,333 and is raised to 100,000.
  const std::int64_t step = std::max<std::int64_t>((range->end - range->start) / 300, 100'000);
  // No measurement is a normal answer in plain text, not an error.
  const auto m = measure_mix(project, range->start, range->end, step);
  if (!m) return dispatch::text_result("Silent: nothing in this range makes a sound.");

  // The entries hold pointers to clips, so keep the project copy and this list alive until the
  // problems have been written.
  const auto heard = qm_engine::audio::audible_clips(project);
  const auto speech = track_clips_in_range(heard, TrackKind::Microphone, range->start, range->end);
  const auto music = track_clips_in_range(heard, TrackKind::Music, range->start, range->end);
  const auto effects =
      track_clips_in_range(heard, TrackKind::SoundEffects, range->start, range->end);
  const auto target = project.presentation.mix.loudness;

  json report = json::object();
  report["start_us"] = range->start;
  // Taken from the measurement, not from the range that was asked for.
  report["end_us"] = m->end;
  report["note"] = range->note ? json(*range->note) : json(nullptr);
  report["integrated_lufs"] = optional_number(m->integrated_lufs);
  report["max_short_term_lufs"] = optional_number(m->max_short_term_lufs);
  report["sample_peak_db"] = single(m->sample_peak_db);
  report["true_peak_db"] = single(m->true_peak_db);
  report["clipped_samples"] = m->clipped_samples;
  report["loudness_target"] = target ? single(*target) : json(nullptr);
  report["silences_us"] = silences_json(*m);
  report["onsets_us"] = m->onsets;
  report["envelope_db"] = envelope_json(*m);
  report["envelope_step_us"] = m->envelope_step;
  json spans = json::array();
  for (const TrackEntry& e : speech) spans.push_back(json::array({e.start, e.end}));
  report["speech_us"] = std::move(spans);
  report["problems"] = mix_problems(*m, speech, music, effects, target);
  return dispatch::json_text_result(report);
}

// Resolves the arguments to a path, loads its samples, cuts out the range, writes that to a WAV
// file and measures the same samples. When both arguments are strings, media_id wins over sound.
Answer audio_audition(ToolHost& host, const json& given) {
  // Static, so the reference below stays valid; arguments that aren't an object are read as if
  // none were given.
  static const json empty = json::object();
  const json& args = given.is_object() ? given : empty;
  const std::uint32_t seed = seed_of(args);

  std::string label;
  std::string path;
  // Decoded files belong to this call, built-in sounds are shared. Both holders are declared out
  // here because samples and part point into one of them until the end.
  std::optional<std::vector<float>> owned;
  std::shared_ptr<const std::vector<float>> shared;
  // A built-in track or loop goes in with music_add, which sfx_generate refuses.
  bool music = false;
  const auto media_arg = args.find("media_id");
  const auto sound_arg = args.find("sound");
  if (media_arg != args.end() && media_arg->is_string()) {
    // The copy ends with this block, so path and label are taken as strings of their own.
    auto copy = open_project_copy(host);
    if (!copy) return std::unexpected(std::move(copy.error()));
    const std::string id = media_arg->get<std::string>();
    const qm_core::model::media::MediaRef* media = nullptr;
    for (const auto& m : copy->media)
      if (m.id.to_string() == id) {
        media = &m;
        break;
      }
    if (!media) return std::unexpected(media_not_found(id));
    // Refused only when both tests fail: a media of the audio kind goes on to the decoder even if
    // has_audio is false.
    if (!media->has_audio && media->kind != qm_core::model::media::MediaKind::audio)
      return std::unexpected(std::string("That file has no sound."));
    path = media->path;
    label = id;
  } else if (sound_arg != args.end() && sound_arg->is_string()) {
    const std::string sound = sound_arg->get<std::string>();
    // A built-in music track or loop (its id, or its path as music_add takes it) is heard as it
    // is; everything else is a preset or synth voice.
    const music::MusicItem* row = music::builtin_sound_by_name(sound);
    if (!row) row = music::builtin_row_of_path(sound);
    if (row) {
      path = music::builtin_music_path(row->id);
      // A built-in row of kind "sound" leaves this false and is suggested for sfx_generate.
      music = row->kind != "sound";
    } else {
      auto request = qm_engine::builtin::sfx_request_from_name(sound, seed);
      if (!request) return std::unexpected("unknown sound " + sound + unknown_sound_hint());
      // Scales the pitch the name already set instead of replacing it: 2 doubles it. Built-in rows
      // and media ignore the argument.
      if (auto pitch = args.find("pitch"); pitch != args.end() && pitch->is_number())
        request->pitch *= pitch->get<float>();
      path = qm_engine::builtin::sfx_sound_and_length(*request);
    }
    label = sound;
  } else {
    return std::unexpected(
        std::string("give `sound` (a preset, synth voice, fx-… or music id) or `media_id`"));
  }

  // The "qm:" prefix marks sounds held by the engine; other paths are files to decode.
  if (path.starts_with("qm:")) {
    shared = qm_engine::builtin::builtin_audio_shared(path);
  } else {
    owned = qm_engine::audio::decode_audio_file(path);
  }
  const std::vector<float>* samples = shared ? shared.get() : owned ? &*owned : nullptr;
  if (!samples) return std::unexpected(std::string("Couldn't read that sound."));

  // Samples are interleaved stereo at 48 kHz, two floats a frame: 144,000 floats are 72,000 frames
  // or 1,500,000 µs.
  const std::size_t frames = samples->size() / 2;
  const auto length =
      static_cast<std::int64_t>(std::floor(static_cast<double>(frames) / 48000.0 * 1e6));
  auto range = read_time_range(args, length, 0, length, 30'000'000);
  if (!range) return std::unexpected(std::move(range.error()));
  // Rounds down to a whole frame before doubling, so the index stays on a left sample and the
  // channels can't swap: 500,000 µs is frame 24,000, index 48,000. The min keeps it inside the
  // buffer.
  const auto index = [&](std::int64_t us) {
    const auto frame =
        static_cast<std::size_t>(std::floor(static_cast<double>(us) / 1e6 * 48000.0));
    return std::min(2 * frame, samples->size());
  };
  // The end is held at or after the start, because last - first is unsigned and would wrap round.
  const std::size_t first = index(range->start), last = std::max(first, index(range->end));
  const std::span<const float> part(samples->data() + first, last - first);

  // Label and range are in the name, so another range of a sound gets its own file and a repeat
  // overwrites the earlier one.
  const std::filesystem::path file =
      agent_previews_dir() / fmt::format("audition-{}-{}-{}.wav", audition_name_chars(label, 48),
                                         range->start, range->end);
  // Checked before writing, so no file is left behind whose path can't be reported.
  const auto file_text = path_text(file);
  if (!file_text)
    return std::unexpected(std::string(
        "the preview folder's path isn't valid UTF-8, so it can't be reported: set QM_CACHE_DIR "
        "to a folder with a UTF-8 name"));
  if (auto written = write_wav(file, part); !written)
    return std::unexpected(std::move(written.error()));
  MixMeasurement m = measure_samples(part, 50'000);
  // A one-channel file is heard on both sides 3 dB under what it holds: its peaks are given as
  // the file holds them (a take cut off at full scale reads 0 dBFS); loudness is as heard.
  if (!path.starts_with("qm:")) {
    // Only files are probed, since a built-in sound has no streams on disk; if the probe fails,
    // the peaks stay as measured.
    const auto streams = qm_engine::probe::probe_media_streams(path);
    if (streams && streams->audio_channels == 1) {
      const auto lifted = [](float db) {
        // The lift is about 3.01 dB: a peak measured at −3.0 comes out as 0.0 after rounding to a
        // tenth. Readings of −90 or less are left alone.
        const double lift = 20.0 * std::log10(std::numbers::sqrt2);
        return db > -90.0f ? static_cast<float>(std::round((db + lift) * 10.0) / 10.0) : db;
      };
      m.sample_peak_db = lifted(m.sample_peak_db);
      m.true_peak_db = lifted(m.true_peak_db);
    }
  }

  json out = json::object();
  out["sound"] = label;
  out["audio"] = *file_text;
  out["length_us"] = range->end - range->start;
  out["source_start_us"] = range->start;
  out["note"] = range->note ? json(*range->note) : json(nullptr);
  out["integrated_lufs"] = optional_number(m.integrated_lufs);
  out["sample_peak_db"] = single(m.sample_peak_db);
  out["true_peak_db"] = single(m.true_peak_db);
  out["onsets_us"] = m.onsets;
  out["silences_us"] = silences_json(m);
  out["envelope_db"] = envelope_json(m);
  out["envelope_step_us"] = m.envelope_step;
  // Tells the caller how to add what was just heard; for media the start of the range goes along
  // as source_in, so the clip begins at the same place.
  if (media_arg != args.end())
    out["add_with"] =
        json{{"tool", "media_add / clip_add_from_media"}, {"source_in", range->start}};
  else if (music)
    out["add_with"] = json{{"tool", tool_names::music_add}, {"id", label}};
  else
    out["add_with"] = json{{"tool", tool_names::sfx_generate}, {"preset", label}};
  return dispatch::json_text_result(out);
}

}  // namespace qm_mcp::watch
