/*
 * Serves four tools that cut people or objects out of a clip's picture, and describes them for the
 * agent. A call reads its arguments, copies the clip's media details out of the document, makes or
 * reuses a matte file, and then records the result through edit commands. The slow matte and face
 * work runs between the two visits to the document, not inside them. The matte folder acts as a
 * cache: a file already at the expected path is used without a new run. find_subjects ends after
 * its lookup with a refusal on this platform.
 */
#include "tools/cutout/cutout_tools.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/ai/vision/matte.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_set_faces.hpp"
#include "qm/core/commands/media/media_set_matte.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/cutout/cutout_lookups.hpp"
#include "tools/json_access.hpp"
#include "tools/speaker/speaker_steps.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::cutout {

using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::commands::media::media_set_matte::MediaSetMatte;
// A command built from its record's fields, or the reader's refusal.
using Built = std::expected<CommandCall, qm_core::rec::ReadError>;
using qm_core::model::media::MediaKind;
namespace fs = std::filesystem;
namespace rec = qm_core::rec;

namespace {

// One lookup step run inside the host; its refusal or the host's own text.
template <class Picture, class Lookup>
std::expected<Picture, std::string> look_up(ToolHost& host, const Lookup& lookup) {
  // The host's callback has to return an Answer, so the lookup's own result is carried out through
  // this variable and the callback answers with a null that nobody reads.
  std::optional<std::expected<Picture, std::string>> found;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    found = lookup(d);
    return json(nullptr);
  });
  // Must come before `found` is opened: if the host refused, the callback may not have run and
  // `found` would be empty. The lookup's own refusal is inside `found` and goes on to the caller.
  if (!read) return std::unexpected(read.error());
  return std::move(*found);
}

// Mattes go into the project's package when it has a path, and otherwise into a shared folder
// under the videos folder.
fs::path matte_folder(ToolHost& host) {
  if (auto package = host.project_path()) return *package / "mattes";
  return qm_core::folders::videos_dir() / "Mattes";
}

// Which subjects of the picture to keep: the moment, in seconds into the source file, and the
// spots of the subjects there as [x, y] shares of the upright frame. Keys it doesn't know are
// passed over; [at, points] reads as well.
struct Keep {
  double at = 0;
  std::vector<std::array<double, 2>> points;
  bool operator==(const Keep&) const = default;
};

// The pointer only selects this overload and is never read. The tables are static because the
// caller gets a reference to them.
const rec::RecordDesc& describe(const Keep*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Keep::at>("at", rec::required, "The moment, in seconds into the source file."),
      rec::field<&Keep::points>("points", rec::required,
                                "The spots of the subjects to keep, [x, y] shares of the upright "
                                "frame from its top left corner."),
  };
  static constexpr rec::RecordDesc desc{"Keep", fields, "Which subjects of a picture to keep.",
                                        "qm_mcp::cutout::Keep"};
  return desc;
}

std::expected<qm_ai::vision::MatteKeep, std::string> read_keep(const json& value) {
  // A copy is handed over because from_tree takes its tree by value to use up, while the arguments
  // belong to the caller.
  auto read = rec::from_tree<Keep>(json(value));
  if (!read) return std::unexpected("keep: " + read.error().message);
  qm_ai::vision::MatteKeep keep{read->at, {}};
  for (const auto& [x, y] : read->points) keep.points.emplace_back(x, y);
  return keep;
}

// Unwraps the built commands first, so one bad record refuses the call before the document is
// touched. The rest run as one batch under one label, and the host is told of a change only if
// that batch succeeded.
Answer apply(ToolHost& host, const std::string& label, std::vector<Built> commands) {
  std::vector<CommandCall> calls;
  for (Built& call : commands) {
    if (!call) return std::unexpected(std::move(call.error().message));
    calls.push_back(std::move(*call));
  }
  auto applied = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply_batch(label, calls); });
  });
  if (!applied) return applied;
  host.project_changed();
  return applied;
}

// With `on`, finds or makes a matte, records it on the media entry and switches the clip to show
// the subject. Without it, only the clip is changed: the media keeps its matte, so switching on
// again can reuse it.
Answer remove_background(ToolHost& host, const json& args) {
  const std::string* clip_id = tools::text_member(args, "clip_id");
  if (!clip_id) return std::unexpected(std::string("give the clip_id"));
  const json* on_value = tools::member(args, "on");
  // Only a real boolean counts. A missing value, or text such as "false", means true.
  const bool on = on_value && on_value->is_boolean() ? on_value->get<bool>() : true;
  // Separates three requests: no `keep` or null stays with the recorded matte, "all" asks for
  // everyone even if a choice was recorded, and anything else must read as a moment with points.
  enum class Choice { current, everyone, chosen } choice = Choice::current;
  std::optional<qm_ai::vision::MatteKeep> keep;
  // `keep` stays empty for both the current choice and "all", so `choice` has to carry the
  // difference between them.
  if (const json* k = tools::member(args, "keep"); k && !k->is_null()) {
    if (k->is_string() && k->get<std::string>() == "all") {
      choice = Choice::everyone;
    } else {
      auto read = read_keep(*k);
      if (!read) return std::unexpected(read.error());
      keep = std::move(*read);
      choice = Choice::chosen;
    }
  }
  // The details are copied out and the document is let go before the matte is made, which can take
  // as long as the video itself.
  auto clip = look_up<CutOutPicture>(
      host, [&](const qm_core::edit::Document& d) { return cutout_picture_lookup(d, *clip_id); });
  if (!clip) return std::unexpected(clip.error());
  if (clip->kind == MediaKind::audio) return std::unexpected(std::string("audio has no picture"));
  const bool still = clip->kind == MediaKind::image;

  std::vector<Built> commands;
  std::string matte;
  if (on) {
    fs::path path;
    // The recorded matte is used only when no choice was given. A clip that has none yet falls to
    // the cache path with an empty `keep`, the same path that "all" leads to.
    if (choice == Choice::current && clip->matte)
      path = *clip->matte;
    else
      path = qm_ai::vision::matte_cache_path(matte_folder(host), clip->path, still, keep);
    std::error_code ec;
    // Tested for the recorded matte too, so if its file has been deleted a new one is made with
    // that path as the place asked for.
    if (!fs::exists(path, ec)) {
      auto made = qm_ai::vision::make_matte(clip->path, still, path, keep,
                                            progress_forwarder(host, "remove_background"));
      if (!made) return std::unexpected(made.error());
      // The run's own answer decides where the matte is, and that path is the one recorded.
      path = *made;
    }
    // JSON text must be valid UTF-8 while a file path may hold any bytes, so bytes that don't fit
    // are replaced here.
    matte = qm_core::text::utf8::lossy(path.native());
    commands.push_back(CommandCall::from_args<MediaSetMatte>(
        json{{"media_id", clip->media_id}, {"matte", matte}}));
  }
  // Goes into the same batch as the matte command, after it, so the media entry already has its
  // matte when the clip is switched over.
  json modify = {{"clip_ids", json::array({*clip_id})}, {"remove_background", on}};
  // Left out when switching off, so the clip isn't given another kind of removal along the way.
  if (on) modify["remove_kind"] = "subject";
  commands.push_back(
      CommandCall::from_args<qm_core::commands::clip::clip_modify::ClipModify>(std::move(modify)));
  auto applied = apply(host, on ? "Remove background" : "Show background", commands);
  if (!applied) return applied;
  if (on) (*applied)["matte"] = matte;
  return dispatch::json_text_result(*applied);
}

// A path as a JSON text; null when it isn't valid UTF-8.
json path_text(const fs::path& path) {
  // Writing out JSON throws on invalid UTF-8, so such a path becomes null here instead of breaking
  // the reply later.
  return qm_core::text::utf8::valid(path.native()) ? json(path.native()) : json(nullptr);
}

// Twelve stills spread over the video, 432 pixels wide, kept in the matte folder; a frame that
// can't be taken or written is left out.
json person_stills(const fs::path& folder, const PersonPicture& clip) {
  // The error is not looked at. If the folder can't be made, the writes below fail and those
  // stills are left out one by one.
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::int64_t duration = std::max<std::int64_t>(clip.duration_us, 1);
  // The height follows from the picture's shape at 432 wide: 1080 × 1920 gives 768, and 1920 ×
  // 1080 gives 243. A width of 0 is raised to 1 to avoid dividing by zero.
  const double height = 432.0 * clip.height / std::max<std::uint32_t>(clip.width, 1);
  // Held to the 32-bit range before the conversion, since converting a larger double to an integer
  // is undefined. The fraction is dropped, not rounded.
  const auto still_height = static_cast<std::uint32_t>(std::clamp(height, 0.0, 4294967295.0));
  json stills = json::array();
  for (int k = 0; k < 12; ++k) {
    // Takes the middle of twelve equal parts, so neither the very start nor the very end is used:
    // a 24-second video gives seconds 1, 3, 5 and so on up to 23.
    auto jpeg = qm_engine::thumbnail::media_jpeg_at(clip.path, (2 * k + 1) * duration / 24, 432);
    if (!jpeg) continue;
    // Named by media id and position, so a repeated run writes over the earlier stills. A skipped
    // still leaves a gap in the numbers and doesn't shift the later ones.
    const fs::path file = folder / fmt::format("{} still {}.jpg", clip.media_id, k);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(jpeg->data()),
              static_cast<std::streamsize>(jpeg->size()));
    out.close();
    // Covers a failed open as well, because a stream that didn't open stays in its failed state
    // through the write and the close.
    if (!out) continue;
    stills.push_back({{"path", path_text(file)}, {"width", 432}, {"height", still_height}});
  }
  return stills;
}

// Gets two things ready, a matte and the face positions, and does only what is missing. A failed
// matte is remembered and the face is still read, but a failed face search ends the call.
Answer person_prepare(ToolHost& host, const json& args) {
  const std::string* clip_id = tools::text_member(args, "clip_id");
  if (!clip_id) return std::unexpected(std::string("give the clip_id"));
  auto clip = look_up<PersonPicture>(
      host, [&](const qm_core::edit::Document& d) { return person_picture_lookup(d, *clip_id); });
  if (!clip) return std::unexpected(clip.error());
  if (clip->kind == MediaKind::audio) return std::unexpected(std::string("audio has no picture"));
  const bool still = clip->kind == MediaKind::image;
  const fs::path folder = matte_folder(host);

  std::vector<Built> commands;
  std::optional<std::string> cut_out_failed;
  std::error_code ec;
  // A recorded matte counts only while its file is still there; otherwise the cache path is tried
  // and then a new run.
  if (!(clip->matte && path_exists_consuming(*clip->matte))) {
    fs::path path = qm_ai::vision::matte_cache_path(folder, clip->path, still, std::nullopt);
    // Finds a matte left by an earlier call that never got as far as recording it, so the long run
    // isn't repeated.
    bool have = fs::exists(path, ec);
    if (!have) {
      auto made = qm_ai::vision::make_matte(clip->path, still, path, std::nullopt,
                                            progress_forwarder(host, "person_prepare"));
      if (made) {
        path = *made;
        have = true;
      } else {
        cut_out_failed = made.error();
      }
    }
    // Needed for a file found in the cache as well as a new one, since in both cases the media
    // entry doesn't point at it yet.
    if (have)
      commands.push_back(CommandCall::from_args<MediaSetMatte>(
          json{{"media_id", clip->media_id}, {"matte", path_text(path)}}));
  }
  // A still image has no movement to follow, so it needs the matte alone. Faces already stored on
  // the media are not searched for again.
  if (!still && !clip->has_faces) {
    auto faces = speaker::find_faces(clip->path);
    // Returns before any command is applied, so a matte made above isn't recorded. Its file stays
    // in the folder, and the next call finds it there.
    if (!faces) return std::unexpected(faces.error());
    commands.push_back(
        CommandCall::from_args<qm_core::commands::media::media_set_faces::MediaSetFaces>(
            json{{"media_id", clip->media_id},
                 {"faces", speaker::face_box_rows(*faces)},
                 {"stills", person_stills(folder, *clip)}}));
  }
  // The matte's progress stops at 0.9 to leave room for the face search, so the task is closed
  // here, including when there was nothing to do.
  host.task_progress("person_prepare", 1.0f);
  // No commands means either that everything was in place already or that the matte failed and no
  // face had to be read. The second case has to be told as an error and not as ready.
  if (commands.empty()) {
    if (cut_out_failed) return std::unexpected("the cut-out failed: " + *cut_out_failed);
    return dispatch::json_text_result(json{{"ok", true}, {"ready", true}});
  }
  auto applied = apply(host, "Get person ready", commands);
  if (!applied) return applied;
  // A failed matte adds no command, so getting here with one means that the face command was
  // applied. The call therefore succeeds in part, and the reply says which half can be used.
  if (cut_out_failed) {
    (*applied)["ready"] = false;
    (*applied)["faces_ready"] = true;
    (*applied)["cut_out_failed"] =
        *cut_out_failed +
        ". The face is read, so captions_clear_face works; effects that need the person "
        "cut out (needs: person) won't.";
  } else {
    (*applied)["ready"] = true;
  }
  return dispatch::json_text_result(*applied);
}

// Makes a matte of chosen subjects and stores it on the media under its own id and label. No
// clip_modify command is sent, so the clip's background setting stays as it was.
Answer subject_prepare(ToolHost& host, const json& args) {
  const std::string* clip_id = tools::text_member(args, "clip_id");
  if (!clip_id) return std::unexpected(std::string("give the clip_id"));
  const json* k = tools::member(args, "keep");
  // Required here and passed straight to read_keep, without the "all" shortcut that
  // remove_background has.
  if (!k) return std::unexpected(std::string("give keep: {at, points} from find_subjects"));
  auto keep = read_keep(*k);
  if (!keep) return std::unexpected(keep.error());
  const std::string* label_text = tools::text_member(args, "label");
  const std::string label = label_text ? *label_text : default_subject_label();
  auto clip = look_up<SubjectPicture>(
      host, [&](const qm_core::edit::Document& d) { return subject_picture_lookup(d, *clip_id); });
  if (!clip) return std::unexpected(clip.error());
  if (clip->kind == MediaKind::audio) return std::unexpected(std::string("audio has no picture"));
  const bool still = clip->kind == MediaKind::image;
  // The same `keep` must go to the path and to the run below. If they differed, a file found at
  // the path could show other subjects than those asked for.
  fs::path path = qm_ai::vision::matte_cache_path(matte_folder(host), clip->path, still, *keep);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    auto made = qm_ai::vision::make_matte(clip->path, still, path, *keep,
                                          progress_forwarder(host, "subject_prepare"));
    if (!made) return std::unexpected(made.error());
    path = *made;
  }
  std::string id;
  if (const std::string* given = tools::text_member(args, "subject")) {
    // A given id is used as it stands, without a look at the ids already in use, so a caller can
    // name an existing cut-out again.
    id = *given;
  } else {
    const std::set<std::string> taken(clip->subjects.begin(), clip->subjects.end());
    // Counts up from one past the number of cut-outs, because ids can have gaps or be chosen by
    // callers. With subject-1 and subject-3 stored, it starts at 3, finds that taken and settles
    // on subject-4.
    for (std::size_t n = clip->subjects.size() + 1;; ++n)
      if (id = fmt::format("subject-{}", n); !taken.contains(id)) break;
  }
  const json matte = path_text(path);
  // One command, under its own label.
  auto call = CommandCall::from_args<MediaSetMatte>(
      json{{"media_id", clip->media_id}, {"matte", matte}, {"subject", id}, {"label", label}});
  // A refused record ends the call here, before the document is opened, though the matte file is
  // already on disk by then.
  if (!call) return std::unexpected(call.error().message);
  auto applied = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply(*call); });
  });
  if (!applied) return applied;
  // Reached only after the command went through, so a refused edit isn't announced as a change.
  host.project_changed();
  (*applied)["subject"] = id;
  return dispatch::json_text_result(*applied);
}

// Checks the clip id and looks up the frame first, so a missing argument or an unknown clip gets
// its own error. When those pass, the answer on this platform is still a refusal.
Answer find_subjects(ToolHost& host, const json& args) {
  const std::string* clip_id = tools::text_member(args, "clip_id");
  if (!clip_id) return std::unexpected(std::string("give the clip_id"));
  std::optional<std::int64_t> at;
  // Only a whole number is taken. Any other value leaves `at` empty, and the lookup then uses the
  // clip's start.
  if (const json* t = tools::member(args, "time"); t && t->is_number_integer())
    at = t->get<std::int64_t>();
  auto frame = look_up<SubjectFrame>(host, [&](const qm_core::edit::Document& d) {
    return subject_frame_lookup(d, *clip_id, at);
  });
  if (!frame) return std::unexpected(frame.error());
  // No subject finder runs on this platform.
  return std::unexpected(
      std::string("picking subjects is on the Mac for now; remove the background of everyone"));
}

}  // namespace

// An empty result means that the name isn't one of these tools, which the caller can tell apart
// from a tool that ran and failed.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "remove_background") return remove_background(host, args);
  if (name == "person_prepare") return person_prepare(host, args);
  if (name == "subject_prepare") return subject_prepare(host, args);
  if (name == "find_subjects") return find_subjects(host, args);
  return std::nullopt;
}

// Describes the tools with their arguments as JSON schemas. The names must match those tested in
// `call`, and the properties must match what the functions above read, as nothing ties the two
// together.
json definitions() {
  json out = json::array();
  {
    json keep = json::object();
    keep["description"] =
        "Which subjects to keep. Leave out to keep the current choice (everyone the first time). "
        "\"all\": every "
        "person or subject. Or {at, points}: only the subjects at those spots (from find_subjects; "
        "fractions of "
        "the upright frame from the top left) at `at` seconds into the source; in a video they're "
        "followed "
        "through every frame.";
    // Mirrors the two forms that remove_background reads: the text "all", or an object with both
    // `at` and `points`. Each point has exactly two numbers because Keep stores it as a pair.
    keep["oneOf"] = json::array(
        {json{{"type", "string"}, {"enum", json::array({"all"})}},
         json{{"type", "object"},
              {"properties",
               {{"at", {{"type", "number"}, {"description", "Seconds into the source file."}}},
                {"points",
                 {{"type", "array"},
                  {"items",
                   {{"type", "array"},
                    {"items", {{"type", "number"}}},
                    {"minItems", 2},
                    {"maxItems", 2}}}}}}},
              {"required", json::array({"at", "points"})}}});
    json p = json::object();
    p["clip_id"] = json{{"type", "string"}, {"description", "A video, camera or image clip."}};
    p["on"] = json{{"type", "boolean"}, {"description", "Default true."}};
    p["keep"] = std::move(keep);
    // Only `clip_id` is required, since a missing `on` counts as true and a missing `keep` means
    // the current choice.
    out.push_back(tools::tool_entry("remove_background",
                                    "Cuts out the subject of a clip's picture on this computer "
                                    "(people in video or webcam footage, or the "
                                    "subject of a photo). Makes the matte once per media file (it "
                                    "can take about real time for video), then "
                                    "the clip shows only the subject. `on: true` sets remove_kind "
                                    "to subject. `on: false` shows the whole "
                                    "picture again. Choosing which subjects to keep is Mac only. A "
                                    "colour key (any key colour, video only, "
                                    "live in preview and export) is not this tool: clip_modify "
                                    "{remove_background: true, remove_kind: "
                                    "\"backdrop\", backdrop: {color: \"#00C853\", similarity: 0.4, "
                                    "softness: 0.15, spill: 0.25}}. Stills stay "
                                    "on the subject matte.",
                                    json{{"type", "object"},
                                         {"properties", std::move(p)},
                                         {"required", json::array({"clip_id"})}}));
  }
  out.push_back(tools::tool_entry(
      "person_prepare",
      "Gets a video ready for presenter effects: cuts out the person (a matte made once on this "
      "computer) and "
      "follows their face. It doesn't change how the clip looks. Takes a while the first time, "
      "then it's instant. "
      "Effects with `needs: person` or `needs: face` in presets_list need it first.",
      json{{"type", "object"},
           {"properties", {{"clip_id", {{"type", "string"}}}}},
           {"required", json::array({"clip_id"})}}));
  {
    json p = json::object();
    p["clip_id"] = json{{"type", "string"}};
    // Has just the object form, as this tool knows no "all", and it stands in the required list
    // because the call is refused without it.
    p["keep"] = json{
        {"type", "object"},
        {"description", "{at, points}: the spots of the subjects to keep, from find_subjects."}};
    p["label"] = json{{"type", "string"}, {"description", "Its name, e.g. \"The cup\"."}};
    p["subject"] = json{{"type", "string"}, {"description", "Its id (default subject-N)."}};
    out.push_back(tools::tool_entry("subject_prepare",
                                    "Makes a named cut-out of chosen subjects in a clip's picture "
                                    "(a person among several, or an object), "
                                    "once on this computer, for clip effects that target it: "
                                    "effect_layer_set {subject: {matte: <id>}}. "
                                    "`keep` is {at, points} from find_subjects (Mac only). Remove "
                                    "background's own cut-out is left as it is. "
                                    "Returns the cut-out's `subject` id.",
                                    json{{"type", "object"},
                                         {"properties", std::move(p)},
                                         {"required", json::array({"clip_id", "keep"})}}));
  }
  {
    json p = json::object();
    p["clip_id"] = json{{"type", "string"}, {"description", "A video, camera or image clip."}};
    // Declared as an integer to match the reader, which passes over fractions. The unit is
    // timeline microseconds, unlike the `at` inside `keep`, which is in seconds of the source
    // file.
    p["time"] = json{{"type", "integer"},
                     {"description", "Timeline microseconds (default: the clip's start)."}};
    out.push_back(tools::tool_entry("find_subjects",
                                    "The separate subjects (people, objects) in a clip's picture "
                                    "at a moment, to choose which to keep with "
                                    "remove_background. Returns the frame (JPEG), a label map PNG "
                                    "the same shape (each pixel's gray value is "
                                    "the number of the subject there, 0 = background), how many "
                                    "subjects, and `at` (seconds into the source) "
                                    "to pass back with the chosen spots.",
                                    json{{"type", "object"},
                                         {"properties", std::move(p)},
                                         {"required", json::array({"clip_id"})}}));
  }
  return out;
}

}  // namespace qm_mcp::cutout
