/*
 * Puts one file or link on the timeline, or into clips already there. media_add first turns the
 * path or link into a file on disk, and hands .json and .riv files to code_layer, which runs
 * another tool. Other files are converted if need be, probed, matched against the project's media
 * and given a track. An import command and a place or replace command are then applied as one
 * batch, so a refusal before that point leaves the project unchanged. place_rive_player stands
 * apart: it fills in a missing rect in another call's arguments.
 */
#include "tools/media/media_add.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "project_tools/arms.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_replace_media.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/export/sizing.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/host/animation_video.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/host/project_steps.hpp"
#include "tools/json_access.hpp"
#include "tools/media/fetch_download.hpp"
#include "tools/rive/rive_reader.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"
#include "qm/core/commands/clip/code_layer.hpp"

namespace qm_mcp::media_tools {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;

namespace {

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The path as given (or "~" expanded) when it exists, else a relative path under the library;
// made absolute once, so the import opens and the project stores exactly this file.
std::string resolved_path(ToolHost& host, const std::string& given) {
  std::string chosen = project_tools::located_path(given);
  const fs::path relative(given);
  // When the library doesn't have the file either, `chosen` stays as it was and media_add's own
  // check reports the missing file.
  if (!file_exists(chosen) && relative.is_relative() && !host.library_folder().empty()) {
    const fs::path under = host.library_folder() / relative;
    if (file_exists(under)) chosen = under.string();
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(chosen, ec);
  return ec ? chosen : absolute.lexically_normal().string();
}

// A large animation is read through a video made of it. Making it is this call's long work:
// its progress is told frame by frame, the client may cancel it (the unfinished video is
// removed), and reads are served meanwhile, as during an export. Any other failure leaves the
// import to go on: the decoder asks again and falls back to the picture itself.
std::expected<void, std::string> convert_animation(const std::string& path) {
  // Lives until the function returns, which keeps the tool layer released through the whole
  // conversion.
  const ToolLayerReleased released;
  if (!animation_video::make_for_call(path))
    return std::unexpected(
        std::string("media_add cancelled while the animation was being turned into a video; "
                    "nothing was added"));
  return {};
}

// Tracks that carry only sound: a file without any sound there would be a silent clip.
bool sound_only(TrackKind track) {
  return track == TrackKind::Microphone || track == TrackKind::Music ||
         track == TrackKind::SoundEffects || track == TrackKind::SystemAudio;
}

// Why a file can't go on a sound track: it has no sound, or no length of sound to hear.
std::optional<std::string> soundless_refusal(const MediaRef& media, TrackKind track,
                                             const std::string& given) {
  // An empty result means the file may go on the track; a text is the reason it may not.
  if (!sound_only(track)) return std::nullopt;
  // Written by the counterpart of the reader track_for uses, so the message spells the track as
  // the `track` argument does.
  const std::string where = qm_core::rec::to_tree(track).get<std::string>();
  // An audio file passes here even if no sound was found in it; the length check below then judges
  // it, with a message about a damaged file in place of advice to use a picture track.
  if (!media.has_audio && media.kind != MediaKind::audio)
    return given + " has no sound, so it can't go on the " + where +
           " track: put a video on broll or screen, or pick a file with sound.";
  if (!media.duration || media.duration->us <= 0)
    return "no sound could be read from " + given +
           ": the file is empty or damaged. Record or export it again.";
  return std::nullopt;
}

// A track named in the arguments wins, whatever the file is, and a name that can't be read is an
// error, not a reason to fall back. Otherwise the probed kind decides, and the extension is
// consulted only for what is neither picture nor audio.
std::expected<TrackKind, std::string> track_for(const json& args, const MediaRef& media) {
  if (const std::string* text = tools::text_member(args, "track")) {
    auto kind = qm_core::rec::from_tree<TrackKind>(json(*text));
    if (!kind) return std::unexpected("track: " + kind.error().message);
    return *kind;
  }
  if (media.kind == MediaKind::image) return TrackKind::Images;
  if (media.kind == MediaKind::audio) return TrackKind::SoundEffects;
  std::string name = media.path;
  // Cuts at either kind of slash, so a path written with backslashes gives the right name on any
  // platform.
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
    name = name.substr(slash + 1);
  const std::string ext = text::lower(fs::path(name).extension().string());
  // An animated picture can probe as a video, so its extension brings it back to the images track:
  // "cat.gif" goes on Images and "walk.mp4" on Broll.
  if (ext == ".gif" || ext == ".png" || ext == ".webp" || ext == ".apng") return TrackKind::Images;
  return TrackKind::Broll;
}

// The lane a clip placed on `track` at `start` takes when the call names its track. The edit
// command puts the first picture or video of a project on the main track unless it is given a
// lane; a track asked for by name is kept, so the lane is the one the command would choose there:
// above what the clip covers, its time taken as long as it may last (a duration given, the
// file's length, a picture's five seconds, a looping picture's three).
std::expected<std::uint16_t, std::string> lane_on_named_track(ToolHost& host, TrackKind track,
                                                              std::int64_t start, const json& args,
                                                              const MediaRef& media) {
  // The longest candidate wins, so a shorter `duration` doesn't shrink the span: a 12 s video
  // asked for 2 s at start 1'000'000 is checked up to 13'000'000. A picture with no length or
  // duration given is checked over 5 s.
  std::int64_t length = 5'000'000;
  if (media.duration) length = std::max(length, media.duration->us);
  if (const json* d = tools::member(args, "duration"); d && d->is_number_integer())
    length = std::max(length, d->get<std::int64_t>());
  // Stops at the largest time instead of overflowing when the start is very late; length is at
  // least 5'000'000 here, so the subtraction can't overflow.
  const std::int64_t end = start > std::numeric_limits<std::int64_t>::max() - length
                               ? std::numeric_limits<std::int64_t>::max()
                               : start + length;
  // The callback has to return an Answer, so the lane travels out through this variable. A failure
  // of with_project itself is reported separately, from `read`.
  std::expected<std::uint16_t, std::string> lane = std::unexpected(std::string("no project open"));
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    auto found = d.project().timeline.lane_above_overlaps(
        track, qm_core::Range{qm_core::Time{start}, qm_core::Time{end}});
    if (found) {
      lane = *found;
    } else {
      lane = std::unexpected(found.error().message());
    }
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return lane;
}

// Only start, duration and rect are carried over; other arguments, such as track or fit, have no
// effect on these layers. A missing start is sent as 0, while a missing duration or rect is left
// out.
Answer code_layer(ToolHost& host, const json& args, const std::string& preset, json vars) {
  json inner = json::object();
  inner["preset"] = preset;
  inner["vars"] = std::move(vars);
  inner["start"] = start_argument(args);
  for (const char* key : {"duration", "rect"})
    if (const json* v = tools::member(args, key)) inner[key] = *v;
  return dispatch::run_tool(
      host,
      qm_core::commands::CommandCall::name_of<qm_core::commands::clip::code_layer::ClipAddCode>(),
      std::move(inner));
}

}  // namespace

// The project's own entry for the same file, so a file already imported keeps its id.
std::expected<MediaRef, std::string> existing_media_or_new(ToolHost& host, MediaRef candidate) {
  // find_same_media gets this variable to fill in; if it is still empty after the lookup, the
  // candidate is used as probed.
  std::optional<MediaRef> found;
  auto looked = host.with_project(steps::find_same_media(candidate, found));
  if (!looked) return std::unexpected(std::move(looked.error()));
  return found ? std::move(*found) : std::move(candidate);
}

// Anything that isn't a whole number within the signed 64-bit range gives 0 and no error: a
// missing start, a text, 2.5 or a value that is too large.
std::int64_t start_argument(const json& args) {
  const json* s = tools::member(args, "start");
  if (!s) return 0;
  // Tested first because the JSON library also calls unsigned numbers integers, and reading one
  // above the signed maximum as signed would turn it into a wrong time.
  if (s->is_number_unsigned()) {
    const auto u = s->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(u)
               : 0;
  }
  if (s->is_number_integer()) return s->get<std::int64_t>();
  return 0;
}

// Takes the canvas size and then the artboard size in pixels, and gives x, y, width and height as
// fractions of the canvas, centred. The artboard is shrunk to fit but not enlarged. On a 1920x1080
// canvas a 960x540 artboard keeps scale 1 and gives 0.25, 0.25, 0.5, 0.5; a 3840x1080 one gets
// scale 0.5 and gives 0, 0.25, 1, 0.5.
std::array<float, 4> fit_artboard(float cw, float ch, float aw, float ah) {
  // Written as a negated test so that NaN sizes also end in the full canvas; it keeps the
  // divisions below away from zero as well.
  if (!(cw > 1 && ch > 1 && aw > 1 && ah > 1)) return {0.0f, 0.0f, 1.0f, 1.0f};
  const float s = std::min({cw / aw, ch / ah, 1.0f});
  const float w = s * aw / cw;
  const float h = s * ah / ch;
  return {(1.0f - w) / 2.0f, (1.0f - h) / 2.0f, w, h};
}

// Works on the arguments in place and is a best effort: if the file can't be read, its artboard
// size can't be found or no project answers, it returns with the arguments untouched and no error.
void place_rive_player(ToolHost& host, json& args) {
  const std::string* preset = tools::text_member(args, "preset");
  // A rect the caller gave is kept, whatever its value.
  if (!preset || *preset != "rive-player" || args.contains("rect")) return;
  const json* vars = tools::member(args, "vars");
  const std::string* file = vars ? tools::text_member(*vars, "file") : nullptr;
  if (!file) return;
  const std::string* artboard = tools::text_member(*vars, "artboard");
  auto bytes = rive::read_whole_file(rive::strip_file_url(*file));
  if (!bytes) return;
  const auto size = rive::rive_artboard_size(*bytes, artboard ? *artboard : std::string());
  if (!size) return;
  // Copied out of the project so that the sizes are worked out after with_project has returned.
  std::optional<qm_core::model::project::Aspect> aspect;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    aspect = d.project().aspect;
    return json(nullptr);
  });
  if (!read || !aspect) return;
  const auto canvas = qm_engine::export_::canvas_size(*aspect);
  const auto [x, y, w, h] =
      fit_artboard(static_cast<float>(canvas.width), static_cast<float>(canvas.height), size->first,
                   size->second);
  args["rect"] = json{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

// The steps run from the cheapest refusal to the edit itself: path, file, conversion, probe,
// track, then the commands. The project is changed only by the batch near the end, though a
// downloaded link or a converted video made on the way is not undone by a later refusal.
Answer media_add(ToolHost& host, const json& args) {
  const std::string* given = tools::text_member(args, "path");
  if (!given) return std::unexpected(std::string("path is required"));
  // The trimmed text serves only to spot an empty path or a link; the path is passed on as typed.
  const std::string bare = text::trim(*given);
  if (bare.empty())
    return std::unexpected(std::string(
        "path is empty: give the path of the picture, video or sound file to add (or a link)"));
  std::string path;
  if (bare.starts_with("https://") || bare.starts_with("http://")) {
    // A link goes into the project's media folder (or the downloads folder) first; nothing
    // here waits on progress or cancels.
    const std::atomic<bool> never{false};
    auto saved = fetch::download_media_link(
        *given, fetch::link_download_folder(host.project_path()), never, [](float) {});
    if (!saved) return std::unexpected(fetch::link_error_text(saved.error()));
    path = saved->string();
  } else {
    path = resolved_path(host, *given);
  }
  if (!file_exists(path))
    return std::unexpected("no file at " + *given +
                           ". Use the path exactly as library_assets gave it; a file already in "
                           "Media goes on by id with clip_add_from_media");
  // Decided by the ending alone, in any letter case, and before the probe, since these files go on
  // as code layers and don't become media entries of this call.
  const std::string lowered = text::lower(path);
  if (lowered.ends_with(".json"))
    return code_layer(host, args, "lottie-player", json{{"animation", path}});
  if (lowered.ends_with(".riv")) return code_layer(host, args, "rive-player", json{{"file", path}});

  // Comes before the probe so that the long work happens here, where it can report progress and be
  // cancelled.
  if (auto converted = convert_animation(path); !converted)
    return std::unexpected(std::move(converted.error()));
  auto probed = qm_engine::probe::probe_media(path);
  if (!probed) return std::unexpected(probed.error().text());
  // Read before the next line moves the probed media away, and kept for the warnings of the final
  // answer.
  const std::optional<std::string> log_note = qm_engine::probe::unread_input_log(*probed);
  auto entry = existing_media_or_new(host, std::move(*probed));
  if (!entry) return std::unexpected(std::move(entry.error()));
  // Worked out even when `into` is given, so a bad track name or a silent file on a sound track is
  // refused in that case too.
  auto track = track_for(args, *entry);
  if (!track) return std::unexpected(std::move(track.error()));
  if (auto refused = soundless_refusal(*entry, *track, *given)) return std::unexpected(*refused);

  namespace cmd = qm_core::commands;
  using cmd::CommandCall;
  // The import stands first because the second command refers to the media by its id. It is listed
  // even when the entry is the project's own.
  std::vector<CommandCall> calls = {cmd::media::media_import::MediaImport{*entry}};
  // The agent's own values go into the record as its reader takes them.
  const auto add = [&](std::expected<CommandCall, qm_core::rec::ReadError> call)
      -> std::expected<void, std::string> {
    // A value the command's reader rejects ends the call here, before anything has been applied.
    if (!call) return std::unexpected("media_add: " + call.error().message);
    calls.push_back(std::move(*call));
    return {};
  };
  std::string label;
  const json* into = tools::member(args, "into");
  // An empty list, or an `into` that isn't a list, falls through to adding a new clip. When clips
  // are replaced, the placing arguments such as start and rect aren't used.
  if (into && into->is_array() && !into->empty()) {
    if (auto added = add(CommandCall::from_args<cmd::clip::clip_replace_media::ClipReplaceMedia>(
            json{{"clip_ids", *into}, {"media_id", entry->id.to_string()}}));
        !added)
      return std::unexpected(std::move(added.error()));
    label = "Replace with media";
  } else {
    json place = json::object();
    place["media_id"] = entry->id.to_string();
    place["track"] = qm_core::rec::to_tree(*track);
    place["start"] = start_argument(args);
    // Copied unchecked, since from_args reads them below. Absent ones are left out rather than
    // sent as null, which leaves their defaults to the command.
    for (const char* key : {"duration", "source_in", "rect", "corner_radius", "fit", "shadow"})
      if (const json* v = tools::member(args, key)) place[key] = *v;
    // Without a named track no lane is sent and the command makes its own choice, main track
    // included. A given rect also leaves the lane to the command.
    if (tools::text_member(args, "track") && !tools::member(args, "rect") &&
        (*track == TrackKind::Broll || *track == TrackKind::Images)) {
      auto lane = lane_on_named_track(host, *track, start_argument(args), args, *entry);
      if (!lane) return std::unexpected(std::move(lane.error()));
      place["lane_index"] = *lane;
    }
    if (auto added =
            add(CommandCall::from_args<cmd::clip::clip_add_from_media::ClipAddFromMedia>(place));
        !added)
      return std::unexpected(std::move(added.error()));
    label = "Add media";
  }

  // Both commands go into one apply_batch, so importing and placing share a single label.
  auto answer = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply_batch(label, calls); });
  });
  if (!answer) return answer;
  host.project_changed();
  // Has to happen while the answer is still an object, before json_text_result turns it into the
  // tool's result.
  if (log_note && answer->is_object()) (*answer)["warnings"] = json::array({*log_note});
  return dispatch::json_text_result(*answer);
}

// Listing a property here isn't enough for it to take effect: media_add copies duration,
// source_in, rect, corner_radius, fit and shadow by name, so a new one must be added in both
// places.
json media_add_entry() {
  json number = json{{"type", "number"}};
  json p = json::object();
  p["into"] = json{{"type", "array"},
                   {"items", {{"type", "string"}}},
                   {"description",
                    "Shape or picture layers to show this picture or video in (e.g. a recipe's "
                    "cards) instead of adding a new layer. Videos loop."}};
  p["path"] = json{{"type", "string"}, {"description", "Absolute path of the file."}};
  p["track"] = json{{"type", "string"},
                    {"description",
                     "images | broll | screen | camera | music | sound_effects | microphone "
                     "(default by file kind)."}};
  p["start"] = json{{"type", "integer"}, {"description", "Microseconds."}};
  p["duration"] =
      json{{"type", "integer"},
           {"description", "Microseconds (default: the file's length; 5 s for images)."}};
  p["source_in"] = json{{"type", "integer"},
                        {"description",
                         "Microseconds into the file where the clip starts (one effect out of a "
                         "pack, a moment of a long video)."}};
  p["rect"] =
      json{{"type", "object"},
           {"properties", {{"x", number}, {"y", number}, {"width", number}, {"height", number}}}};
  p["corner_radius"] = number;
  p["fit"] = json{{"type", "string"}, {"description", "cover | contain | fill"}};
  p["shadow"] = json{{"type", "object"},
                     {"properties",
                      {{"color", {{"type", "string"}}},
                       {"opacity", number},
                       {"blur", number},
                       {"x", number},
                       {"y", number}}}};
  return tools::tool_entry(
      "media_add",
      "Imports a file (image, video or audio) and places it on the timeline in one step. Lottie "
      "(.json) and Rive (.riv) files go on as their own layers; see guide topic CHARACTERS. "
      "Images go on the images track (rounded corners, shadow, fit), videos on b-roll, audio on "
      "sound effects unless you pick a track. Animated GIF/WebP/APNG: a looping clip "
      "(clip_modify loop, play_once); a large one is first turned into a video, which reports "
      "progress and can be cancelled. `path` may be an https link to a .gif/.webp/.mp4 the "
      "person gave; only GIFs they have rights to. Returns the new clip id.",
      json{{"type", "object"}, {"properties", std::move(p)}, {"required", json::array({"path"})}});
}

}  // namespace qm_mcp::media_tools
