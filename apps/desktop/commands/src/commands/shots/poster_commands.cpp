/*
 * Builds a throwaway project for each picture asked for, has the poster worker draw one moment of
 * it, and answers the JPEG. Bodies that need the open project copy it under its lock and work on
 * the copy, so their edits never reach the document. Recipe and preset posters are looked up in
 * the disk cache first and saved there once drawn, while frames of a chosen moment or of the open
 * project are drawn anew. Shot files go another way: the last one built stays in memory behind a
 * mutex, so another moment of it needs only the drawing.
 */
#include "commands/shots/poster_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "web/asset_scope.hpp"
#include "commands/shots/poster_worker.hpp"
#include "commands/shots/shot_values.hpp"
#include "commands/shots/shots_library.hpp"
#include "qm/core/commands/clip/clip_group_insert.hpp"
#include "qm/core/commands/recipe.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::project::Project;

// The closing byte can't occur in valid UTF-8, so it marks where a text ends: "ab" then "c" and
// "a" then "bc" give different bytes and so different input to the hash.
PosterHash& PosterHash::text(std::string_view t) {
  bytes_.append(t);
  bytes_.push_back('\xff');
  return *this;
}
// The lowest byte goes first whatever the machine's own order: 258 is added as 2, 1 and six zeros.
PosterHash& PosterHash::number(std::uint64_t n) {
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  return *this;
}
PosterHash& PosterHash::byte(std::uint8_t b) {
  bytes_.push_back(static_cast<char>(b));
  return *this;
}
// The parts are only gathered until here and are hashed in one go, so their order matters. The
// result is padded to 16 digits, which keeps the cached names the same length.
std::string PosterHash::hex() {
  qm_core::text::SipHash13 h;
  h.write(bytes_);
  return fmt::format("{:016x}", h.finish());
}

namespace {

Answer jpeg_answer(std::vector<std::uint8_t> bytes) {
  Answer a;
  a.bytes =
      base::RawBody{std::string(bytes.begin(), bytes.end()), {{"content-type", "image/jpeg"}}};
  return a;
}

// The brand as text for the hash, so that a changed brand leads to another cached file. A project
// without a brand gives the text "null".
std::string brand_item(const Project& p) {
  return p.presentation.brand ? qm_core::rec::to_text(*p.presentation.brand) : std::string("null");
}

// An empty file counts as missing, so a cached poster with nothing in it is drawn again instead of
// being answered as a picture.
std::optional<std::vector<std::uint8_t>> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// A cached poster's file; none for an identifier that isn't one plain file-name component.
std::optional<fs::path> cached_path(const char* folder, const std::string& id,
                                    const std::string& key) {
  // The identifier comes from the call and becomes part of a file name: a slash could lead out of
  // the cache folder, and a zero byte would cut the name short. Without a path the poster is still
  // drawn, but neither read from the cache nor kept.
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos ||
      id.find('\0') != std::string::npos)
    return std::nullopt;
  return qm_core::folders::cache_dir() / folder / (id + "-" + key + ".jpg");
}

// Saving is best effort: a failure leaves no cached file and the caller still answers its poster.
// The bytes go to a ".part" file that is renamed only once written, so a reader never finds a
// half-written file under the final name.
void keep(const std::optional<fs::path>& path, const std::vector<std::uint8_t>& bytes) {
  if (!path) return;
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  const fs::path part = path->string() + ".part";
  {
    // The inner block closes the file before the rename below.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      fs::remove(part, ec);
      return;
    }
  }
  fs::rename(part, *path, ec);
  if (ec) fs::remove(part, ec);
}

// The document is locked only while the project is copied. Drawing can take long, and it then
// works on the copy without holding up edits.
Project open_copy(state::AppState& state) {
  auto doc = state.lock_document();
  return doc->project();
}

// An empty project with a fixed dark background, taking from the open one only its brand, with
// that brand's background and text colours replaced. A poster thus looks the same whatever
// background the open project has.
Project neutral(std::string name, const Project& open) {
  Project p = qm_core::model::project::new_project(std::move(name));
  p.background = "#1B1B1E";
  p.presentation.brand = shots::neutral_poster_brand(open.presentation.brand);
  return p;
}

// The shared ending of the bodies: a drawing error becomes a rejection and is never cached. The
// bytes must be kept before they are moved into the answer.
Result rendered(std::expected<std::vector<std::uint8_t>, std::string> jpeg,
                const std::optional<fs::path>& cache) {
  if (!jpeg) return reject(base::app_error_internal(jpeg.error()));
  keep(cache, *jpeg);
  return jpeg_answer(std::move(*jpeg));
}

}  // namespace

// On a cache miss the recipe is added at time 0 to an empty neutral project through the ordinary
// edit command.
Result shot_poster(ProjectFilesContext& c) {
  const auto& recipe = c.args.at<std::string>("recipe");
  const Project open = open_copy(c.state);
  // The last byte is part of the hash, so changing it renames every recipe poster and the files
  // drawn before are no longer read.
  const auto cache = cached_path("shot-posters", recipe,
                                 PosterHash().text(recipe).text(brand_item(open)).byte(3).hex());
  if (cache)
    if (auto hit = read_file(*cache)) return jpeg_answer(std::move(*hit));
  qm_core::edit::Document doc(neutral("Shot preview", open));
  auto call = qm_core::commands::CommandCall::from_args<qm_core::commands::recipe::RecipeAdd>(
      json{{"recipe", recipe}, {"start", 0}, {"words", json::array()}, {"values", json::array()}});
  if (!call) return reject(base::app_error_internal(call.error().message));
  if (auto applied = doc.apply_single(*call); !applied)
    return reject(base::app_error_internal(applied.error().message()));
  std::int64_t end = 0;
  for (const auto& clip : doc.project().timeline.clips)
    end = std::max(end, clip.start.us + clip.duration.us);
  // The moment lies 70% of the way to the end of the last clip: clips ending at 4 s are drawn at
  // 2.8 s. A recipe that adds no clips is drawn at 1.4 s.
  const std::int64_t at = doc.project().timeline.clips.empty() ? 1'400'000 : end * 7 / 10;
  return rendered(shots::render_poster(doc.project(), at, false), cache);
}

Result preset_poster(ProjectFilesContext& c) {
  const auto& id = c.args.at<std::string>("presetId");
  const Project open = open_copy(c.state);
  // A preset's look also depends on the program's version and on the catalogue, so both are hashed
  // and a change in either has the poster drawn again.
  const auto cache = cached_path("preset-posters", id,
                                 PosterHash()
                                     .text(id)
                                     .text(brand_item(open))
                                     .text(QM_DESKTOP_VERSION)
                                     .number(qm_core::catalog::presets::catalogue_fingerprint())
                                     .byte(3)
                                     .hex());
  if (cache)
    if (auto hit = read_file(*cache)) return jpeg_answer(std::move(*hit));
  auto preview = shots::preset_preview(neutral("Preset poster", open), id, json::object(),
                                       std::nullopt, std::nullopt);
  if (!preview) return reject(preview.error());
  return rendered(shots::render_poster(std::move(preview->project), preview->time_us, false),
                  cache);
}

// The moment is free to vary from call to call, so nothing is cached. preset_preview keeps it
// within the item's length.
Result preset_tile_frame(ProjectFilesContext& c) {
  const Project open = open_copy(c.state);
  auto preview =
      shots::preset_preview(neutral("Preset tile", open), c.args.at<std::string>("presetId"),
                            json::object(), std::nullopt, c.args.at<std::int64_t>("at"));
  if (!preview) return reject(preview.error());
  return rendered(shots::render_poster(std::move(preview->project), preview->time_us, false),
                  std::nullopt);
}

// Unlike the posters this starts from the open project itself, so the target can be found among
// its clips and its brand and background can be used. The values and the project change from call
// to call, so nothing is cached.
Result preset_frame(ProjectFilesContext& c) {
  const Project open = open_copy(c.state);
  const auto* target = c.args.get<std::string>("target");
  auto preview = shots::preset_preview(
      open, c.args.at<std::string>("presetId"), c.args.at<qm_core::rec::JsonValue>("values").get(),
      target ? std::optional<std::string>(*target) : std::nullopt, c.args.at<std::int64_t>("at"));
  if (!preview) return reject(preview.error());
  return rendered(shots::render_poster(std::move(preview->project), preview->time_us, false),
                  std::nullopt);
}

// Draws the clips of one group on their own, cropped to where they stand. The id may name the
// group or one of its parts; a part's id brings in every clip whose group lists that part.
Result group_poster(ProjectFilesContext& c) {
  const auto& group = c.args.at<std::string>("groupId");
  const Project open = open_copy(c.state);
  std::vector<qm_core::model::clip::Clip> clips;
  for (const auto& clip : open.timeline.clips)
    if (clip.group && (clip.group->id.to_string() == group ||
                       std::ranges::any_of(clip.group->parts, [&](const auto& part) {
                         return part.id.to_string() == group;
                       })))
      clips.push_back(clip);
  // When no group matches, the id may be that of a single clip, which is then drawn alone.
  if (clips.empty())
    for (const auto& clip : open.timeline.clips)
      if (clip.id.to_string() == group) {
        clips.push_back(clip);
        break;
      }
  if (clips.empty()) {
    shots::poster_log("group_poster: no match for " + group);
    return reject(
        base::app_error_coded("shots.groupMissing", {}, "That group isn't in the project."));
  }
  // The clips are moved so that the earliest starts at 0, keeping their distances. Clips of 2 s
  // and 3 s starting at 5 s and 7 s move to 0 and 2 s, and the end is 5 s.
  std::int64_t first = clips.front().start.us, end = 0;
  for (const auto& clip : clips) first = std::min(first, clip.start.us);
  for (auto& clip : clips) {
    clip.start.us -= first;
    end = std::max(end, clip.start.us + clip.duration.us);
  }
  Project p = qm_core::model::project::new_project("Preset preview");
  p.aspect = open.aspect;
  // The clips refer to their media by id, so the media list has to come along.
  p.media = open.media;
  p.timeline.clips = std::move(clips);
  const auto* at = c.args.get<std::int64_t>("at");
  // A given moment counts from the start of the group and is passed on as it is. Without one the
  // picture is taken at 60% of the length, 3 s for a group of 5 s.
  auto jpeg = shots::render_poster(std::move(p), at ? *at : end * 6 / 10, true);
  if (!jpeg) shots::poster_log("group_poster render: " + jpeg.error());
  return rendered(std::move(jpeg), std::nullopt);
}

// Tries a list of edits on a copy of one clip and draws the result. The clip keeps its own start
// time and id, so commands written for the open project still fit it.
Result media_shot_frame(ProjectFilesContext& c) {
  const auto& clip_id = c.args.at<std::string>("clipId");
  const Project open = open_copy(c.state);
  const auto found = std::ranges::find_if(
      open.timeline.clips, [&](const auto& clip) { return clip.id.to_string() == clip_id; });
  if (found == open.timeline.clips.end())
    return reject(
        base::app_error_coded("media.unavailable", {}, "That media clip is no longer available."));
  Project p = qm_core::model::project::new_project("Media shot preview");
  p.aspect = open.aspect;
  p.media = open.media;
  p.timeline.clips = {*found};
  qm_core::edit::Document doc(std::move(p));
  const json& commands = c.args.at<qm_core::rec::JsonValue>("commands").get();
  if (!commands.is_array())
    return reject(base::app_error_internal("commands: expected a list of edit commands"));
  // Commands run in order, each on the result of those before it. The first that can't be read or
  // applied ends the call with its error, and no picture is drawn.
  for (const json& one : commands) {
    auto call = qm_core::commands::CommandCall::from_value(json(one));
    if (!call) return reject(base::app_error_internal(call.error().message));
    if (auto applied = doc.apply_single(*call); !applied)
      return reject(base::app_error_internal(applied.error().message()));
  }
  // The moment counts from the clip's start as it was before the edits, and stops one microsecond
  // short of its end. For a clip at 2 s lasting 3 s, asking for 5 s gives 4.999999 s.
  const std::int64_t last = std::max<std::int64_t>(found->duration.us - 1, 0);
  const std::int64_t at =
      found->start.us + std::clamp<std::int64_t>(c.args.at<std::int64_t>("at"), 0, last);
  return rendered(shots::render_poster(doc.project(), at, false), std::nullopt);
}

namespace {

// The last shot file drawn, so scrubbing over one shot builds its project once.
struct ShotFileMemo {
  // Path, write time and values together; a difference in any of them makes the memo stale.
  std::string key;
  Project project;
  std::int64_t length = 0;
};

// Guards shot_file_memo. It is held only to copy the memo in or out, never while a file is read or
// a frame is drawn.
std::mutex shot_file_memo_lock;
std::optional<ShotFileMemo> shot_file_memo;

}  // namespace

// Draws a shot file with the given values filled in, at the given moment or at 60% of its length.
Result shot_file_poster(ProjectFilesContext& c) {
  const fs::path path(c.args.at<std::string>("path"));
  std::error_code ec;
  // The write time goes into the memo's key, so a file saved again is read again. A path whose
  // time can't be read is rejected here.
  const auto stamp = fs::last_write_time(path, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  std::map<std::string, std::string> values;
  if (const auto* given = c.args.get<qm_core::rec::JsonValue>("values");
      given && !given->get().is_null()) {
    if (!given->get().is_object())
      return reject(base::app_error_internal("values: expected an object of texts"));
    for (const auto& [name, value] : given->get().items()) {
      if (!value.is_string())
        return reject(base::app_error_internal("values." + name + ": expected a text"));
      values[name] = value.get<std::string>();
    }
  }
  const bool has_values = !values.empty();
  // The map keeps the names sorted, so the same values give the same key in whatever order they
  // were sent.
  const std::string key = path.string() + ":" + std::to_string(stamp.time_since_epoch().count()) +
                          ":" + json(values).dump();
  std::optional<ShotFileMemo> memo;
  {
    std::lock_guard lock(shot_file_memo_lock);
    if (shot_file_memo && shot_file_memo->key == key) memo = shot_file_memo;
  }
  if (!memo) {
    auto preset = read_shot_file(path);
    if (!preset) return reject(base::app_error_internal(preset.error()));
    // The values are filled in before the shot is inserted, so the clips enter the project in
    // their finished form.
    if (auto filled = shots::fill_shot_values(*preset, values, shots::probe_value_media); !filled)
      return reject(base::app_error_internal(filled.error()));
    Project p = qm_core::model::project::new_project(preset->name);
    if (preset->aspect) p.aspect = *preset->aspect;
    qm_core::edit::Document doc(std::move(p));
    json args = {{"name", preset->name},
                 {"at", 0},
                 {"clips", json::array()},
                 {"media", json::array()},
                 {"stack", json::array()}};
    // Clips, media and stack entries pass through their text form to become the JSON arguments
    // that the insert command reads.
    for (const auto& clip : preset->clips)
      args["clips"].push_back(json::parse(qm_core::rec::to_text(clip)));
    for (const auto& m : preset->media)
      args["media"].push_back(json::parse(qm_core::rec::to_text(m)));
    for (const auto& k : preset->stack)
      args["stack"].push_back(json::parse(qm_core::rec::to_text(k)));
    auto call = qm_core::commands::CommandCall::from_args<
        qm_core::commands::clip::clip_group_insert::ClipGroupInsert>(std::move(args));
    if (!call) return reject(base::app_error_internal(call.error().message));
    if (auto applied = doc.apply_single(*call); !applied)
      return reject(base::app_error_internal(applied.error().message()));
    // Stored only after every step has succeeded, so a failed build leaves the earlier memo in
    // place. If two calls build at once, the later one stays.
    memo = ShotFileMemo{key, doc.project(), preset->length().us};
    std::lock_guard lock(shot_file_memo_lock);
    shot_file_memo = memo;
  }
  const auto* at = c.args.get<std::int64_t>("at");
  // A shot of 5 s with no moment given is drawn at 3 s. Other moments are held between 0 and the
  // last microsecond; a length of 0 gives 0.
  const std::int64_t time = std::clamp<std::int64_t>(at ? *at : memo->length * 6 / 10, 0,
                                                     std::max<std::int64_t>(memo->length - 1, 0));
  // This moves the project out of the call's own copy. The shared memo stays whole for the next
  // call.
  auto jpeg = shots::render_poster(std::move(memo->project), time, true);
  if (!jpeg) return reject(base::app_error_internal(jpeg.error()));
  // Only a saved shot's own poster, as saved, is written; any other file is drawn and left alone.
  if (!at && !has_values && checked_preset_path(path.string())) {
    std::ofstream out(shot_poster_file(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(jpeg->data()),
              static_cast<std::streamsize>(jpeg->size()));
  }
  return jpeg_answer(std::move(*jpeg));
}

}  // namespace qm_desktop::commands
