/*
 * Turns a request for a sound into a media entry and puts it on the sound effects track, or swaps
 * it into existing audio clips. sfx_generate chooses between a recorded sound, a synthesized
 * preset and a prompt sent to a cloud service; sfx_compose mixes a design of layers. Both reduce
 * their choice to one path string, probe it, and then share the same ending: settle the media
 * entry, try the replacement, else import and place a clip. Arguments are checked before any sound
 * is made, so a bad volume or length costs no generation.
 */
#include "tools/sound/sfx_tools.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/cloud/sound_generation.hpp"
#include "tools/bounded_args.hpp"
#include "tools/json_access.hpp"
#include "tools/media/media_add.hpp"
#include "tools/music_catalogue/catalogue.hpp"
#include "tools/music/music.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::sound_tools {

using nlohmann::json;
namespace builtin = qm_engine::builtin;
using qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia;
using qm_core::model::media::MediaRef;

namespace {

// Used only in the message for an unknown sound. The same count is written out in the description
// in sfx_generate_entry, so the two have to change together.
constexpr std::size_t kCataloguePresets = 105;

// A negative start is 0.
std::int64_t start_of(const json& args) {
  return std::max<std::int64_t>(media_tools::start_argument(args), 0);
}

// The level and length an agent gave, each refused outside its range (a silent or 20 ms
// sound is never what was meant).
std::expected<void, std::string> check_sound_args(const json& args) {
  // These calls only test; the values are thrown away here and read again where they are used.
  // Volume is tested first, so its message wins when both are out of range.
  if (auto v = tools::bounded_number(args, "volume", 0, 2); !v) return std::unexpected(v.error());
  if (auto d = tools::bounded_micros(args, "duration", 1); !d) return std::unexpected(d.error());
  return {};
}

// Empty means that no level was given and the clip keeps the command's default. A given 0 is a
// real value and is kept.
std::optional<double> volume_of(const json& args) {
  const json* v = tools::member(args, "volume");
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// A prompt of nothing but blanks counts as none, so it cannot start a generation. Any other prompt
// is returned untrimmed.
std::optional<std::string> prompt_of(const json& args) {
  const std::string* p = tools::text_member(args, "prompt");
  if (!p || text::trim(*p).empty()) return std::nullopt;
  return *p;
}

// The media entry of a built-in path or a file, or the probe's text. A recorded sound's entry
// comes from its catalogue row; synthesized and designed sounds are measured by making them.
std::expected<MediaRef, std::string> probed(const std::string& path) {
  // Bundled music shares the `qm:` start but is kept out of this branch. A built-in path that
  // yields no entry here is not refused yet: it goes on to probe_media, whose error is the one
  // reported.
  if (path.starts_with("qm:") && !path.starts_with(music::kMusicPrefix))
    if (auto ref = builtin::builtin_media_ref(path)) return std::move(*ref);
  return music::probe_media(path);
}

// A sound made from the prompt by the chosen service, saved in the library's "Sounds", where it
// stays whatever happens to it next.
std::expected<std::string, std::string> generated(const json& args, const std::string& prompt,
                                                  std::optional<float> duration) {
  const cloud::SoundRequest request{prompt, duration, 0.3f};
  const std::filesystem::path folder = library_root() / "Sounds";
  // Both services take the same request and folder, so only the choice of engine differs.
  // sound_engine also gets a null when no engine was named, and settles the choice itself.
  auto saved =
      cloud::sound_engine(tools::text_member(args, "engine")) == cloud::SoundEngine::stable_audio
          ? cloud::generate_stable_audio(request, folder)
          : cloud::generate_sound(request, folder);
  if (!saved) return std::unexpected(saved.error().text());
  // The path ends up in the JSON answer, and nlohmann's dump throws on text that is not valid
  // UTF-8.
  return qm_core::text::utf8::lossy(saved->string());
}

// The commands go in as one batch under one label, which makes them a single undo step.
// project_changed is called only after with_project has returned, and not at all when the edit
// failed.
Answer apply(ToolHost& host, const std::string& label,
             const std::vector<qm_core::commands::CommandCall>& calls) {
  auto answer = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply_batch(label, calls); });
  });
  if (!answer) return answer;
  host.project_changed();
  return answer;
}

// A non-empty "replace" list: the sound swapped into those clips.
std::optional<Answer> replace_into(ToolHost& host, const json& args, const MediaRef& media) {
  // Empty means that no replacement was asked for and the caller should add a clip. An Answer,
  // even one holding an error, ends the call, so a failed swap does not fall back to adding.
  const json* ids = tools::member(args, "replace");
  if (!ids || !ids->is_array() || ids->empty()) return std::nullopt;
  return music::replace_clips(host, media, *ids);
}

// Adds the sound to the sound effects track as one undo step.
Answer add_clip(ToolHost& host, const MediaRef& media, ClipAddFromMedia place,
                const std::string& label) {
  // The import has to come before the placement, because the clip refers to the media by id.
  const std::vector<qm_core::commands::CommandCall> both = {
      qm_core::commands::media::media_import::MediaImport{media}, std::move(place)};
  return apply(host, label, both);
}

// The media passed in must be the settled entry that will be imported, since its id is what links
// the clip to the sound. Volume is set only when given, which leaves the command's default
// otherwise.
ClipAddFromMedia placement(const json& args, const MediaRef& media) {
  ClipAddFromMedia place;
  place.media_id = media.id;
  place.track = qm_core::model::clip::TrackKind::SoundEffects;
  place.start = qm_core::Time{start_of(args)};
  if (auto v = volume_of(args)) place.volume = static_cast<float>(*v);
  return place;
}

}  // namespace

// The order of the branches decides what wins. A recorded sound's name comes first, then a prompt
// if the name is no synthesized preset, then the preset. A name that matches nothing is an error
// only when there is no prompt to fall back on.
Answer sfx_generate(ToolHost& host, const json& args) {
  if (auto ok = check_sound_args(args); !ok) return std::unexpected(ok.error());
  const json* duration_arg = tools::member(args, "duration");
  std::optional<float> duration;
  // Microseconds become seconds, so 1500000 gives 1.5. A length that is not a whole number leaves
  // `duration` empty.
  if (duration_arg && duration_arg->is_number_integer())
    duration =
        static_cast<float>(static_cast<double>(duration_arg->get<std::int64_t>()) / 1000000.0);
  // nlohmann counts an unsigned number as an integer too, so such a value passes both tests. This
  // second read replaces the first and is right even above the signed range.
  if (duration_arg && duration_arg->is_number_unsigned())
    duration =
        static_cast<float>(static_cast<double>(duration_arg->get<std::uint64_t>()) / 1000000.0);
  const std::optional<std::string> prompt = prompt_of(args);
  const std::string* name = tools::text_member(args, "preset");
  // `kind` is looked at only when `preset` is absent; from here on the two are treated alike.
  if (!name) name = tools::text_member(args, "kind");
  std::uint32_t seed = 0;
  // A missing, negative or fractional seed stays 0. A larger one keeps its low 32 bits, so
  // 4294967297 acts as 1.
  if (const json* s = tools::member(args, "seed")) {
    if (s->is_number_unsigned())
      seed = static_cast<std::uint32_t>(s->get<std::uint64_t>());
    else if (s->is_number_integer() && s->get<std::int64_t>() >= 0)
      seed = static_cast<std::uint32_t>(s->get<std::int64_t>());
  }

  std::optional<builtin::SfxRequest> request;
  // Stays empty for a name the synthesizer does not know, which is what lets a prompt take over
  // below.
  if (name) request = builtin::sfx_request_from_name(*name, seed);

  // The lookup can also find bundled music, so the kind is compared as well; a music name is not
  // accepted as a sound effect.
  const music::MusicItem* recorded = name ? music::builtin_sound_by_name(*name) : nullptr;
  std::string path;
  if (recorded && recorded->kind == "sound") {
    path = music::builtin_music_path(*name);
  } else if (prompt && !request) {
    // Reached with no name, or with one the synthesizer does not know. With an unknown preset and
    // a prompt together, the sound is generated from the prompt and the name is not reported.
    auto saved = generated(args, *prompt, duration);
    if (!saved) return std::unexpected(std::move(saved.error()));
    path = std::move(*saved);
  } else if (request) {
    // A given length takes the place of the preset's own.
    if (duration) request->duration = duration;
    // The argument scales the preset's pitch instead of replacing it: a preset at 0.8 with an
    // argument of 0.5 plays at 0.4. Pitch is read on this branch only.
    if (const json* p = tools::member(args, "pitch"); p && p->is_number())
      request->pitch *= static_cast<float>(p->get<double>());
    path = builtin::sfx_sound_and_length(*request);
  } else if (name) {
    return std::unexpected("unknown sound " + *name + "; see the guide for the " +
                           std::to_string(kCataloguePresets) + " built-in presets");
  } else {
    return std::unexpected(std::string("give `preset` (a built-in sound) or a `prompt`"));
  }

  // From here the source no longer matters: built-in, recorded and generated sounds are all
  // handled by their path.
  auto media = probed(path);
  if (!media) return std::unexpected(std::move(media.error()));
  // Work goes on with the entry this returns and not with the probed one, because its id is what
  // the clip will carry.
  auto entry = media_tools::existing_media_or_new(host, std::move(*media));
  if (!entry) return std::unexpected(std::move(entry.error()));
  // The replacement is tried before placement, so `start` and `volume` have no effect on a call
  // that swaps a sound into clips.
  if (auto replaced = replace_into(host, args, *entry)) return std::move(*replaced);

  auto answer = add_clip(host, *entry, placement(args, *entry), "Add sound effect");
  if (!answer) return answer;
  // Only a path outside the `qm:` scheme names a file on disk, so the answer tells where a
  // generated sound was saved and leaves out built-in ones.
  if (!path.starts_with("qm:") && answer->is_object()) (*answer)["file"] = path;
  return dispatch::json_text_result(*answer);
}

// Works in the same order as sfx_generate from the probe onwards. What differs is that the sound
// is described by layers and that the clip can be given a name.
Answer sfx_compose(ToolHost& host, const json& args) {
  if (auto ok = check_sound_args(args); !ok) return std::unexpected(ok.error());
  const json* layers = tools::member(args, "layers");
  // Read as the record it is, so that missing layers answer the reader's own text.
  auto design =
      qm_core::rec::from_tree<builtin::Design>(layers ? json{{"layers", *layers}} : json::object());
  if (!design) return std::unexpected("sfx_compose: " + design.error().message);
  // An empty list reads without error as a design, so it needs a refusal of its own.
  if (design->layers.empty()) return std::unexpected(std::string("give at least one layer"));

  // The path carries the whole design: the check below and the probe are given nothing else to
  // make the sound from.
  const std::string path = builtin::mix_path(*design);
  // Asked before probing, so that a design without a usable sound gets a message about its layers
  // and not the probe's general text.
  if (!builtin::builtin_audio(path))
    return std::unexpected(std::string(
        "none of the layers' sounds could be found (preset ids are in the guide's SOUND list)"));
  auto media = probed(path);
  if (!media) return std::unexpected(std::move(media.error()));
  auto entry = media_tools::existing_media_or_new(host, std::move(*media));
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (auto replaced = replace_into(host, args, *entry)) return std::move(*replaced);

  ClipAddFromMedia place = placement(args, *entry);
  // The name becomes the clip's label; the undo step keeps its fixed name.
  if (const std::string* label = tools::text_member(args, "name")) place.label = *label;
  auto answer = add_clip(host, *entry, std::move(place), "Design sound");
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

// Nothing is marked as required, since a preset, a kind or a prompt will each do. The handler
// refuses a call that has none of them.
json sfx_generate_entry() {
  json p = json::object();
  p["preset"] = json{{"type", "string"},
                     {"description",
                      "Built-in sound (see the guide's SOUND list), e.g. cinematic_whoosh, "
                      "mouse_click, success_chime, sub_drop, coin."}};
  p["kind"] =
      json{{"type", "string"},
           {"description", "A bare synth voice (whoosh, pop, click…), when no preset fits."}};
  p["prompt"] = json{
      {"type", "string"},
      {"description", "Describe the sound (AI), e.g. \"deep cinematic boom with a long tail\"."}};
  p["engine"] =
      json{{"type", "string"},
           {"description",
            "For prompts: elevenlabs or stable_audio (default: whichever key is saved)."}};
  p["start"] = json{{"type", "integer"},
                    {"description",
                     "Microseconds. Put whooshes slightly before the motion they go with "
                     "(~100–200 ms)."}};
  // The minimum repeats the bound in check_sound_args, which still tests the value when the call
  // arrives.
  p["duration"] = json{{"type", "integer"},
                       {"minimum", 1},
                       {"description", "Microseconds (default: the sound's natural length)."}};
  p["pitch"] = json{{"type", "number"},
                    {"description", "Built-in only: 1 = normal, 0.5 = lower, 2 = higher."}};
  p["seed"] = json{{"type", "integer"},
                   {"description", "Built-in only: another number gives a variation."}};
  p["replace"] =
      json{{"type", "array"},
           {"items", {{"type", "string"}}},
           {"description", "Audio clip ids to swap this sound into instead of adding a clip."}};
  // The range of 0 to 2 is the one check_sound_args enforces; change both together.
  p["volume"] =
      json{{"type", "number"}, {"minimum", 0}, {"maximum", 2}, {"description", "0–2 (default 1)."}};
  return tools::tool_entry(
      "sfx_generate",
      "Makes a sound effect and puts it on the sound effects track at `start`. Built in (no key, "
      "instant, free for commercial use): 105 synthesized presets across UI, motion (whooshes, "
      "reveals, pops, flips, spins, slides), impacts, game and film texture (film scratch, "
      "projector; list in the guide), plus 68 recorded sounds (ids `fx-…`: UI pings and "
      "confirms, paper, pen and tape, glitch and film, impacts, ambience beds like room tone and "
      "rain); sfx_list lists them all. With `prompt` (and an ElevenLabs or Stable Audio key "
      "saved in Settings) it generates any sound from a description. Returns the new clip id.",
      json{{"type", "object"}, {"properties", std::move(p)}});
}

json sfx_compose_entry() {
  // Kept as one text, as the catalogue stores it.
  static constexpr const char* text =
      R"({"name":"sfx_compose","description":"Designs a sound from existing ones, like a sound designer: layers of built-in presets (or synth voices, the bundled music `qm:music/…`, or the person's own audio files), each placed (`at` s), trimmed (`from`/`to` s), re-pitched (`pitch`, 0.5 = an octave down and longer), filtered (`lowpass`/`highpass` Hz), faded, reversed and levelled (`gain` dB), summed into one sound on the sound effects track at `start`. E.g. a branded hit: sub_thump pitch 0.8 + cinematic_impact gain −4 + a reversed soft_whoosh ending on the hit (at 0, reverse, then the hit at its length). Made in memory when played. Returns the clip id.","inputSchema":{"type":"object","required":["layers"],"properties":{"layers":{"type":"array","items":{"type":"object","required":["sound"],"properties":{"sound":{"type":"string"},"at":{"type":"number"},"gain":{"type":"number"},"pitch":{"type":"number"},"from":{"type":"number"},"to":{"type":"number"},"fade_in":{"type":"number"},"fade_out":{"type":"number"},"lowpass":{"type":"number"},"highpass":{"type":"number"},"reverse":{"type":"boolean"},"seed":{"type":"integer"}}}},"start":{"type":"integer","description":"µs"},"volume":{"type":"number"},"name":{"type":"string","description":"What to call it on the timeline."},"replace":{"type":"array","items":{"type":"string"},"description":"Audio clip ids to swap this sound into."}}}})";
  // Parsing runs with exceptions off, so a mistake in the text above would give a discarded JSON
  // value instead of a throw. After editing the text, check that it still parses.
  return json::parse(text, nullptr, false);
}

}  // namespace qm_mcp::sound_tools
