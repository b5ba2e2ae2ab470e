/*
 * Keeps saved shots as JSON files in the presets folder, each with an optional JPEG poster of the
 * same stem beside it. Commands that act on a saved shot pass its path through
 * checked_preset_path, read it with read_preset, and store changes through save_preset, which
 * packs the media before writing. Several then read the stored file back with read_shot_entry, so
 * the answer describes what is on disk. New files get their names from free_preset_path. Changing
 * the presets folder copies the shots over and repoints the stored folder at the end.
 */
#include "commands/shots/shots_library.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "web/asset_scope.hpp"
#include "assets/brand_kits.hpp"
#include "commands/projects/name_cleaners.hpp"
#include "commands/projects/project_commands.hpp"
#include "commands/shots/shot_values.hpp"
#include "commands/shots/poster_worker.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/preset/saved_preset.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/files/paths.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::preset::Preset;
namespace utf8 = qm_core::text::utf8;

namespace {

base::AppError not_saved() {
  return base::app_error_coded("preset.notSaved", {}, "Not a saved preset.");
}

// Only spaces, tabs and line ends are cut; text made of nothing else comes back empty.
std::string trimmed(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1));
}

// The poster is found by name alone, "Intro.json" having "Intro.jpg", so whatever renames or moves
// a preset has to take the poster along.
fs::path poster_of(const fs::path& preset) {
  fs::path p = preset;
  return p.replace_extension("jpg");
}

// Compares whole path parts, so "/a/presets2" is not inside "/a/presets", while a folder does
// count as inside itself. The test is purely on the text: links and ".." are not resolved, and
// callers have to deal with ".." beforehand.
bool inside(const fs::path& path, const fs::path& folder) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Relative media paths are taken relative to `base`, the presets folder unless told.
std::expected<Preset, std::string> read_preset(const fs::path& path, const fs::path& base) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string("couldn't open ") + utf8::lossy(path.native()));
  // The whole file is read as bytes before parsing; an empty or malformed one is answered with the
  // parser's message.
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  auto preset = qm_core::rec::from_text<Preset>(text);
  if (!preset) return std::unexpected(preset.error().message);
  preset->resolve_media_paths(base);
  return std::move(*preset);
}

std::expected<Preset, std::string> read_preset(const fs::path& path) {
  return read_preset(path, qm_core::folders::presets_dir());
}

std::expected<void, std::string> write_preset(const fs::path& path, const Preset& preset) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << qm_core::rec::to_text(preset, qm_core::rec::Style::pretty);
  // Flushed before the state is looked at, so a write that fails only when the buffer is emptied
  // is still reported.
  out.flush();
  if (!out) return std::unexpected(std::string("couldn't write ") + utf8::lossy(path.native()));
  return {};
}

// The preset is taken by value, so packing its media changes this copy and not the caller's.
// `base` has to be the folder the shot is stored under, which is not always the current presets
// folder: presets_folder_set passes the new one.
std::expected<void, std::string> save_preset(
    const fs::path& path, Preset preset, const fs::path& base = qm_core::folders::presets_dir()) {
  if (auto packed = preset.pack_media(base); !packed)
    return std::unexpected(packed.error().message());
  return write_preset(path, preset);
}

// A time that can't be read, or one before 1970, counts as 0, which puts the file last in the
// newest-first list.
std::uint64_t seconds_of(const fs::path& p) {
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return 0;
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::file_clock::to_sys(t).time_since_epoch())
                     .count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// Describes one shot file for the interface, or answers nothing when the file can't be read as a
// preset, which lets shots_list pass over it.
std::optional<json> read_shot_entry(const fs::path& path) {
  auto preset = read_preset(path);
  if (!preset) return std::nullopt;
  std::int64_t first = 0, last = 0;
  for (std::size_t i = 0; i < preset->clips.size(); ++i) {
    const auto& c = preset->clips[i];
    // The first clip seeds both ends, the others widen them. Clips at 2 lasting 3 and at 4 lasting
    // 4 give first 2 and last 8, so a duration of 6, wherever the shot began on its timeline.
    first = i ? std::min(first, c.start.us) : c.start.us;
    last = i ? std::max(last, c.start.us + c.duration.us) : c.start.us + c.duration.us;
  }
  const fs::path poster = poster_of(path);
  std::error_code ec;
  const bool has_poster = fs::exists(poster, ec);
  json folder = nullptr;
  const fs::path root = qm_core::folders::presets_dir();
  if (inside(path.parent_path(), root)) {
    // A shot in "Titles" under the root gives "Titles"; one directly in the root gives ".", which
    // leaves the folder null.
    const auto rel = path.parent_path().lexically_relative(root).generic_string();
    if (!rel.empty() && rel != ".") folder = rel;
  }
  json parts = json::array();
  for (const auto& o : preset->outline())
    parts.push_back({{"name", o.name}, {"depth", o.depth}, {"layers", o.layers}});
  json variables = json::array();
  // The record is turned to text and parsed again so that it lands in the answer as a JSON object,
  // not as a quoted string.
  for (const auto& v : preset->variables)
    variables.push_back(json::parse(qm_core::rec::to_text(v)));
  return json{{"name", preset->name},
              {"path", utf8::lossy(path.native())},
              {"poster", has_poster ? json(utf8::lossy(poster.native())) : json(nullptr)},
              {"poster_version", has_poster ? seconds_of(poster) : 0},
              {"folder", folder},
              {"layers", preset->clips.size()},
              {"duration", preset->clips.empty() ? 0 : last - first},
              {"use_when", preset->use_when ? json(*preset->use_when) : json(nullptr)},
              {"variables", variables},
              {"parts", parts}};
}

// A synced folder's stand-in for a file not yet on this computer: ".<name>.icloud" beside it.
fs::path cloud_placeholder(const fs::path& file) {
  // For "/p/Intro.json" this is "/p/.Intro.json.icloud".
  return file.parent_path() / ("." + file.filename().string() + ".icloud");
}

// Waits (up to `limit`) for a file that is here or has a placeholder, then reads one byte of it,
// which asks a synced folder to bring the whole file over.
bool wait_until_local(const fs::path& file, std::chrono::milliseconds limit) {
  std::error_code ec;
  // With neither the file nor a placeholder there is nothing to wait for, so the answer comes at
  // once.
  if (!fs::exists(file, ec) && !fs::exists(cloud_placeholder(file), ec)) return false;
  const auto until = std::chrono::steady_clock::now() + limit;
  // Looks ten times a second and stops at the limit; a file that is already here is never waited
  // for.
  while (!fs::exists(file, ec) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(file, std::ios::binary);
  char byte = 0;
  // An empty file has no byte to give and so counts as not here.
  if (!in || !in.read(&byte, 1)) return false;
  return fs::exists(file, ec);
}

// The limit is for one file. shot_fetch may wait for the preset and then for its poster, so up to
// about 40 seconds in a row.
constexpr auto kLocalWait = std::chrono::seconds(20);

base::AppError shot_error(const char* key, const char* text) {
  return base::app_error_coded(key, {}, text);
}

fs::path folder_of(const fs::path& preset) {
  return preset.has_parent_path() ? preset.parent_path() : qm_core::folders::presets_dir();
}

// Reads the stored shot back as the command's answer, with the caller's own error when that fails.
Result entry_or(const fs::path& path, const base::AppError& error) {
  auto entry = read_shot_entry(path);
  if (!entry) return reject(error);
  return *entry;
}

// Copies what `to` lacks from `from`: folders are made, a file only when no file of its name is
// there yet. The first failed copy is answered.
std::expected<void, std::string> copy_missing_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    const fs::path target = to / it->path().filename();
    if (it->is_directory(e)) {
      // A folder that already exists is no error here, so the trees are merged.
      fs::create_directories(target, e);
      if (e) return std::unexpected(e.message());
      if (auto r = copy_missing_tree(it->path(), target); !r) return r;
    } else if (it->is_regular_file(e) && !fs::exists(fs::symlink_status(target, e))) {
      // symlink_status looks at the link itself, so even a link whose target is gone counts as a
      // file already there and is kept.
      fs::copy_file(it->path(), target, e);
      if (e) return std::unexpected(utf8::lossy(it->path().native()) + ": " + e.message());
    }
  }
  return {};
}

void walk(const fs::path& folder, std::vector<std::pair<std::uint64_t, fs::path>>& out) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (it->is_directory(e)) {
      // "Preset files" holds the media that belongs to presets, so JSON files in there are not
      // taken for shots.
      if (it->path().filename() != "Preset files") walk(it->path(), out);
    } else if (it->path().extension() == ".json") {
      out.emplace_back(seconds_of(it->path()), it->path());
    }
  }
}

}  // namespace

std::expected<Preset, std::string> read_shot_file(const fs::path& path) {
  return read_preset(path);
}
fs::path shot_poster_file(const fs::path& preset) { return poster_of(preset); }

// The gate for paths that arrive as command arguments: it answers the path as given when it lies
// in the presets folder, and the "not saved" error otherwise. It doesn't ask whether the file
// exists; the reading that follows finds that out.
std::expected<fs::path, base::AppError> checked_preset_path(const std::string& text) {
  const fs::path p(text);
  // inside() compares parts literally, so "<presets>/../x.json" would pass it; any ".." is
  // therefore refused first.
  for (const auto& part : p)
    if (part == "..") return std::unexpected(not_saved());
  if (!inside(p, qm_core::folders::presets_dir())) return std::unexpected(not_saved());
  return p;
}

// Tries "Intro.json", then "Intro 2.json", "Intro 3.json" and so on, and answers the first name
// nothing has. The file isn't made here, so the name is taken only once the caller writes to it.
fs::path free_preset_path(const fs::path& folder, const std::string& name) {
  std::string base = qm_core::folders::safe_file_name(name);
  // A name with nothing left after cleaning still needs a file name.
  if (base.empty()) base = "Group";
  for (int n = 1;; ++n) {
    const fs::path candidate =
        folder / (n == 1 ? base + ".json" : base + " " + std::to_string(n) + ".json");
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

fs::path shot_folder(const std::optional<std::string>& folder) {
  const fs::path root = qm_core::folders::presets_dir();
  const std::string t = folder ? trimmed(*folder) : std::string();
  if (t.empty()) return root;
  // Trimmed again because cleaning can leave blanks at the ends; a name that cleaning empties
  // means the presets folder itself.
  const std::string cleaned = trimmed(clean_name_keep_punctuation(t));
  return cleaned.empty() ? root : root / cleaned;
}

Result shots_list(ProjectFilesContext& c) {
  const fs::path root = qm_core::folders::presets_dir();
  c.assets.allow_folder(root);
  std::vector<std::pair<std::uint64_t, fs::path>> found;
  walk(root, found);
  // Newest first; files changed in the same second keep the order in which the walk found them.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  json out = json::array();
  for (const auto& [time, path] : found)
    if (auto entry = read_shot_entry(path)) out.push_back(std::move(*entry));
  return out;
}

// Saves a group, or a single clip, of the open project as a new shot with its poster. The preset
// file is written before the poster is drawn, so a failed drawing costs only the picture.
Result shot_save(ProjectFilesContext& c) {
  const auto& group = c.args.at<std::string>("groupId");
  const auto& name = c.args.at<std::string>("name");
  qm_core::model::project::Project open;
  {
    // The document is locked only while the project is copied. Everything after, the slow poster
    // drawing included, works on the copy and doesn't hold up editing.
    auto doc = c.state.lock_document();
    open = doc->project();
  }
  auto preset = Preset::from_clips(open, group, trimmed(name));
  // The id may name a group or one clip, so the clip is tried when no group answers to it.
  if (!preset) preset = Preset::from_clip(open, group, trimmed(name));
  if (!preset)
    return reject(
        base::app_error_coded("shots.groupMissing", {}, "That group isn't in the project."));
  if (const auto* use = c.args.get<std::string>("useWhen"); use && !trimmed(*use).empty())
    preset->use_when = *use;
  if (const auto* vars = c.args.get<qm_core::rec::JsonValue>("variables");
      vars && vars->get().is_array()) {
    for (const auto& v : vars->get()) {
      // A variable that can't be read refuses the whole save, unlike one with a target outside the
      // shot, which is dropped below.
      auto var = qm_core::rec::from_tree<qm_core::model::preset::PresetVar>(json(v));
      if (!var) return reject(base::app_error_internal(var.error().message));
      // Kept only when each target is a clip of this shot, since fill_shot_values refuses a target
      // clip it can't find. A variable without targets passes too.
      const bool fits = std::ranges::all_of(var->targets, [&](const auto& t) {
        return std::ranges::any_of(preset->clips,
                                   [&](const auto& clip) { return clip.id == t.clip; });
      });
      if (fits) preset->variables.push_back(std::move(*var));
    }
  }
  const auto* folder_arg = c.args.get<std::string>("folder");
  const fs::path folder =
      shot_folder(folder_arg ? std::optional<std::string>(*folder_arg) : std::nullopt);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  const fs::path path = free_preset_path(folder, preset->name);
  if (auto saved = save_preset(path, *preset); !saved)
    return reject(base::app_error_internal(saved.error()));
  // The poster: 60 % into the shot, cropped to what shows; a shot without one is still saved.
  auto scratch = qm_core::model::project::new_project(preset->name);
  // The poster is drawn from a throwaway project with the open project's shape and just the shot's
  // media and clips.
  scratch.aspect = open.aspect;
  scratch.media = preset->media;
  scratch.timeline.clips = preset->clips;
  // Multiplied before dividing to stay in whole numbers: a length of 5,000,000 gives 3,000,000.
  if (auto jpeg = shots::render_poster(std::move(scratch), preset->length().us * 6 / 10, true)) {
    std::ofstream out(poster_of(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(jpeg->data()),
              static_cast<std::streamsize>(jpeg->size()));
  }
  // Read back only after the poster is written, so the entry already carries its path and version.
  auto entry = read_shot_entry(path);
  if (!entry) return reject(base::app_error_internal("couldn't read the saved group back"));
  c.assets.allow_folder(qm_core::folders::presets_dir());
  return *entry;
}

// Changes a saved shot's name and its "use when" text. A new name also means a new file, while an
// empty or unchanged name rewrites the same one.
Result shot_update(ProjectFilesContext& c) {
  auto p = checked_preset_path(c.args.at<std::string>("path"));
  if (!p) return reject(p.error());
  auto preset = read_preset(*p);
  if (!preset) return reject(base::app_error_internal(preset.error()));
  const std::string name = trimmed(c.args.at<std::string>("name"));
  const auto* use = c.args.get<std::string>("useWhen");
  // A missing or blank text clears what was stored; it doesn't mean "leave as it is".
  preset->use_when =
      use && !trimmed(*use).empty() ? std::optional<std::string>(*use) : std::nullopt;
  fs::path target = *p;
  if (!name.empty() && name != preset->name) {
    preset->name = name;
    target = free_preset_path(
        p->has_parent_path() ? p->parent_path() : qm_core::folders::presets_dir(), name);
  }
  if (auto saved = save_preset(target, *preset); !saved)
    return reject(base::app_error_internal(saved.error()));
  // The old file is removed only after the new one has been saved, so a failed save leaves the
  // shot under its old name. A missing poster doesn't stop the rename.
  if (target != *p) {
    std::error_code ec;
    fs::rename(poster_of(*p), poster_of(target), ec);
    fs::remove(*p, ec);
  }
  auto entry = read_shot_entry(target);
  if (!entry) return reject(base::app_error_internal("couldn't read the preset back"));
  return *entry;
}

Result shot_delete(ProjectFilesContext& c) {
  auto p = checked_preset_path(c.args.at<std::string>("path"));
  if (!p) return reject(p.error());
  // The preset goes first: if it can't be moved to the trash, its poster stays beside it. A poster
  // that can't be moved doesn't fail the command.
  if (auto trashed = move_to_trash(*p); !trashed) return reject(trashed.error());
  std::error_code ec;
  if (fs::exists(poster_of(*p), ec)) (void)move_to_trash(poster_of(*p));
  return Answer(nullptr);
}

// Answers the shot's clips, media and stack, ready to be laid into a project. Given values are
// filled into the preset in memory only; the saved file stays as it was.
Result shot_load(ProjectFilesContext& c) {
  auto p = checked_preset_path(c.args.at<std::string>("path"));
  if (!p) return reject(p.error());
  auto preset = read_preset(*p);
  if (!preset) return reject(base::app_error_internal(preset.error()));
  if (const auto* values = c.args.get<std::map<std::string, std::string>>("values"))
    if (auto filled = shots::fill_shot_values(*preset, *values, shots::probe_value_media); !filled)
      return reject(base::app_error_internal(filled.error()));
  // Only absolute paths are opened to the interface; media whose path is still relative is left
  // out.
  for (const auto& m : preset->media)
    if (m.path.starts_with("/")) c.assets.allow_file(m.path);
  json clips = json::array();
  for (const auto& clip : preset->clips) clips.push_back(json::parse(qm_core::rec::to_text(clip)));
  json media = json::array();
  for (const auto& m : preset->media) media.push_back(json::parse(qm_core::rec::to_text(m)));
  json stack = json::array();
  for (const auto& k : preset->stack) stack.push_back(json::parse(qm_core::rec::to_text(k)));
  return json{{"name", preset->name},
              {"clips", clips},
              {"media", media},
              {"made_on", preset->aspect ? json(preset->aspect->fmt()) : json(nullptr)},
              {"stack", stack}};
}

// Makes sure a shot in a synced folder has really arrived, poster included, before describing it.
Result shot_fetch(ProjectFilesContext& c) {
  auto p = checked_preset_path(c.args.at<std::string>("path"));
  if (!p) return reject(p.error());
  if (!wait_until_local(*p, kLocalWait))
    return reject(shot_error("preset.notDownloaded", "The preset isn't on this computer yet."));
  const fs::path poster = poster_of(*p);
  std::error_code ec;
  // A shot may have no poster at all; the wait applies only when the picture or its placeholder is
  // there.
  if ((fs::exists(poster, ec) || fs::exists(cloud_placeholder(poster), ec)) &&
      !wait_until_local(poster, kLocalWait))
    return reject(base::app_error_internal("The preset's poster isn't on this computer yet."));
  if (p->has_parent_path()) c.assets.allow_folder(p->parent_path());
  return entry_or(*p, shot_error("preset.unreadable", "The preset couldn't be read."));
}

Result shot_duplicate(ProjectFilesContext& c) {
  auto p = checked_preset_path(c.args.at<std::string>("path"));
  if (!p) return reject(p.error());
  auto preset = read_preset(*p);
  if (!preset) return reject(base::app_error_internal(preset.error()));
  // "Intro" becomes "Intro copy". A second duplicate of the same shot has that name inside too,
  // and only its file is numbered, "Intro copy 2.json".
  preset->name += " copy";
  const fs::path target = free_preset_path(folder_of(*p), preset->name);
  if (auto saved = save_preset(target, *preset); !saved)
    return reject(base::app_error_internal(saved.error()));
  std::error_code ec;
  // A shot without a poster is duplicated all the same; the failed copy is ignored and the entry
  // answers a null poster.
  fs::copy_file(poster_of(*p), poster_of(target), ec);
  return entry_or(target, base::app_error_internal("couldn't read the preset back"));
}

Result shot_export(ProjectFilesContext& c) {
  auto p = checked_preset_path(c.args.at<std::string>("path"));
  if (!p) return reject(p.error());
  auto preset = read_preset(*p);
  if (!preset) return reject(base::app_error_internal(preset.error()));
  fs::path target(c.args.at<std::string>("dest"));
  if (target.extension() != ".qmpreset") target.replace_extension("qmpreset");
  // Goes through write_preset and not save_preset, so no media is packed for this file and its
  // paths stay as read_preset left them.
  if (auto written = write_preset(target, *preset); !written)
    return reject(base::app_error_internal(written.error()));
  return Answer(nullptr);
}

Result shot_import(ProjectFilesContext& c) {
  auto preset = read_preset(fs::path(c.args.at<std::string>("src")));
  // Whatever kept the file from being read, the answer is the same coded error.
  if (!preset) return reject(shot_error("preset.notAPreset", "That isn't a Quillmont preset."));
  preset->version = 2;
  const fs::path root = qm_core::folders::presets_dir();
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  // Numbered when the name is taken, so an import doesn't replace a saved shot.
  const fs::path target = free_preset_path(root, preset->name);
  if (auto saved = save_preset(target, *preset); !saved)
    return reject(base::app_error_internal(saved.error()));
  return entry_or(target, base::app_error_internal("couldn't read the preset back"));
}

Result shot_move(ProjectFilesContext& c) {
  auto p = checked_preset_path(c.args.at<std::string>("path"));
  if (!p) return reject(p.error());
  // A path ending in a separator has no file name to carry into the other folder.
  if (!p->has_filename()) return reject(shot_error("preset.notAPreset", "Not a preset file."));
  const auto* folder_arg = c.args.get<std::string>("folder");
  const fs::path folder =
      shot_folder(folder_arg ? std::optional<std::string>(*folder_arg) : std::nullopt);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  const fs::path target = folder / p->filename();
  // Moving a shot to the folder it is already in changes nothing and simply answers its entry;
  // without this check it would meet its own file and be numbered.
  if (!qm_library::paths::same(target, *p)) {
    // A shot of that file name already there is never overwritten: the moved one is numbered.
    fs::path free = target;
    // With "Intro.json" taken the moved file becomes "Intro 2.json", then "Intro 3.json". Only the
    // file name changes, not the name stored in the preset.
    for (int n = 2; fs::exists(fs::symlink_status(free, ec)); ++n)
      free = folder / (p->stem().string() + " " + std::to_string(n) + p->extension().string());
    fs::rename(*p, free, ec);
    if (ec) return reject(base::app_error_internal(ec.message()));
    // The poster follows under the new stem. A shot without one makes this fail, which is ignored.
    fs::rename(poster_of(*p), poster_of(free), ec);
    return entry_or(free, shot_error("preset.unreadable", "Couldn't read the preset."));
  }
  return entry_or(target, shot_error("preset.unreadable", "Couldn't read the preset."));
}

// The group drawn in the three common shapes, each after the shape edit lays it out again:
// [shape, picture file] pairs, the pictures kept in the cache's "preset-shapes".
Result shot_shapes(ProjectFilesContext& c) {
  const auto& group = c.args.at<std::string>("groupId");
  qm_core::model::project::Project open;
  {
    auto doc = c.state.lock_document();
    open = doc->project();
  }
  // The name only labels the throwaway projects; nothing is saved to the presets folder.
  auto preset = Preset::from_clips(open, group, "Preview");
  if (!preset) preset = Preset::from_clip(open, group, "Preview");
  if (!preset)
    return reject(
        base::app_error_coded("shots.groupMissing", {}, "That group isn't in the project."));
  // The id names a group or clip of the project, so it is one of its ids and never a path.
  const fs::path folder = qm_core::folders::cache_dir() / "preset-shapes";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  const std::int64_t at = preset->length().us * 6 / 10;
  json out = json::array();
  using qm_core::model::project::Aspect;
  for (const auto& [shape, aspect] :
       {std::pair{"16:9", Aspect::wide()}, std::pair{"9:16", Aspect::tall()},
        std::pair{"1:1", Aspect::square()}}) {
    // Each shape starts from a fresh project in the open project's aspect, so the shape edit lays
    // out the original and not the result of the shape before.
    auto scratch = qm_core::model::project::new_project(preset->name);
    scratch.aspect = open.aspect;
    scratch.media = preset->media;
    scratch.timeline.clips = preset->clips;
    scratch.timeline.stack = preset->stack;
    qm_core::edit::Document doc(std::move(scratch));
    // Run as a real document edit, so the layers are laid out again as they would be in the
    // project itself. A failure here or in the drawing ends the command, though pictures already
    // written stay in the cache.
    if (auto applied = doc.apply_single(
            qm_core::commands::project::project_set_aspect::ProjectSetAspect{aspect});
        !applied)
      return reject(base::app_error_internal(applied.error().message()));
    auto jpeg = shots::render_poster(doc.project(), at, false);
    if (!jpeg) return reject(base::app_error_internal(jpeg.error()));
    std::string name = shape;
    // "16:9" becomes "16x9", as a colon is not allowed in file names everywhere. The name is the
    // same on each call, so a new picture replaces the last one.
    std::ranges::replace(name, ':', 'x');
    const fs::path file = folder / (group + "-" + name + ".jpg");
    std::ofstream write(file, std::ios::binary | std::ios::trunc);
    write.write(reinterpret_cast<const char*>(jpeg->data()),
                static_cast<std::streamsize>(jpeg->size()));
    write.flush();
    if (!write)
      return reject(base::app_error_internal("couldn't write " + utf8::lossy(file.native())));
    c.assets.allow_file(file);
    out.push_back(json::array({shape, utf8::lossy(file.native())}));
  }
  return out;
}

namespace {

// Brand kits keep favourite shots by their file paths: those inside the old presets folder now
// name the same file in the new one. A kit that can't be read or written is left as it is.
void rebase_brand_favourites(const fs::path& library, const fs::path& old, const fs::path& next) {
  for (const fs::path& folder : assets::list_brand_kit_folders(library)) {
    const fs::path file = folder / "brand.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    // Read in its own key order, so the kit is written back as it was but for the moved paths.
    nlohmann::ordered_json kit = nlohmann::ordered_json::parse(in, nullptr, false);
    // Closed before the rename below puts another file in this one's place.
    in.close();
    // Parsing runs without exceptions, so a broken file gives a discarded value, which is not an
    // object and is passed over here.
    if (!kit.is_object() || !kit.contains("favourites") || !kit["favourites"].is_array()) continue;
    bool changed = false;
    for (auto& entry : kit["favourites"]) {
      if (!entry.is_string()) continue;
      // Normalised first, because inside() and lexically_relative go by the path's text.
      const fs::path p = fs::path(entry.get<std::string>()).lexically_normal();
      if (!p.is_absolute() || qm_library::paths::same(p, old) || !inside(p, old)) continue;
      // With the folder moved from "/old" to "/new", "/old/Titles/a.json" becomes
      // "/new/Titles/a.json".
      entry = utf8::lossy((next / p.lexically_relative(old)).native());
      changed = true;
    }
    if (!changed) continue;
    // Written beside the kit and put in its place, so a failed write never leaves half a kit.
    const fs::path part = folder / "brand.json.part";
    {
      // The inner block closes the stream before the rename.
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out << kit.dump(2);
      out.flush();
      if (!out) {
        std::error_code ec;
        fs::remove(part, ec);
        continue;
      }
    }
    std::error_code ec;
    // The rename replaces the old kit in one step; if it fails, the old kit is still there and the
    // part file is cleared away.
    fs::rename(part, file, ec);
    if (ec) fs::remove(part, ec);
  }
}

}  // namespace

// Makes another folder the presets folder. The shots are copied, not moved, so the old folder
// keeps its files, and files already in the new one are not overwritten by the copy. Choosing the
// current folder skips the copying.
Result presets_folder_set(ProjectFilesContext& c) {
  const fs::path chosen(trimmed(c.args.at<std::string>("path")));
  // An empty path is not absolute either, so it is refused here too.
  if (!chosen.is_absolute()) return reject(shot_error("folder.choose", "Choose a folder."));
  const fs::path next = chosen.lexically_normal();
  const fs::path old = qm_core::folders::presets_dir();
  if (!qm_library::paths::same(next, old)) {
    // With one folder inside the other, the copy would walk into its own output or mix the shots
    // with the folder around them.
    if (inside(next, old) || inside(old, next))
      return reject(base::app_error_internal(
          "Choose a folder outside the presets folder (not in it or around it)."));
    std::error_code ec;
    fs::create_directories(next, ec);
    if (ec) return reject(base::app_error_internal(ec.message()));
    if (auto copied = copy_missing_tree(old, next); !copied)
      return reject(base::app_error_internal(copied.error()));
    // Each copied shot takes its media from the new folder's own "Preset files".
    std::vector<std::pair<std::uint64_t, fs::path>> found;
    walk(next, found);
    for (const auto& [time, file] : found) {
      // The new folder is passed as base for reading and saving, because presets_dir() still
      // answers the old one at this point. A file that isn't a readable preset stays as copied.
      auto preset = read_preset(file, next);
      if (!preset) continue;
      if (auto saved = save_preset(file, *preset, next); !saved)
        return reject(base::app_error_internal(saved.error()));
    }
    rebase_brand_favourites(assets::asset_library_folder(c.settings.get("library.folder")), old,
                            next);
  }
  c.assets.allow_folder(next);
  const bool is_default = qm_library::paths::same(next, qm_core::folders::default_presets_dir());
  // Set at the end, so a failed copy or save leaves the old folder in use. The default folder is
  // stored as no pointer at all.
  if (auto set = qm_core::folders::set_presets_dir_pointer(
          is_default ? std::nullopt : std::optional<fs::path>(next));
      !set)
    return reject(base::app_error_internal(set.error().message()));
  return json(utf8::lossy(next.native()));
}

}  // namespace qm_desktop::commands
