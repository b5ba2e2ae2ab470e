/*
 * Lists the asset library with posters, sound levels and labels, and adds, moves, relabels and
 * deletes its files. `asset_library` builds an entry per file through `asset_entry_for`, which
 * keeps video pictures and sound levels in a cache folder, then lays the library's own folder,
 * tags and brand over it. Moves, new folders and relabels go to `qm_library::assets`, while adding
 * and deleting choose or check their paths here. The library folder is taken from the settings on
 * each call, so a changed setting takes effect at the next one.
 */
#include "commands/assets/asset_library.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "assets/brand_kits.hpp"
#include "commands/media/media_pictures.hpp"
#include "commands/projects/project_commands.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/library/assets/keys.hpp"
#include "qm/library/assets/listing.hpp"
#include "qm/library/assets/move.hpp"
#include "qm/library/assets/relabel.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/projects/listing.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using assets::path_text;
using nlohmann::json;
using qm_core::model::media::MediaKind;

namespace {

fs::path library_of(const settings::Settings& settings) {
  return assets::asset_library_folder(settings.get("library.folder"));
}

// Falls back to the error code's message, so a rejection needn't go out blank when the error has
// no text.
std::string text_of(const qm_library::assets::AssetError& e) {
  return e.text.empty() ? e.code.message() : e.text;
}

// Milliseconds since 1970: 1700000000 s and 250000000 ns give 1700000000250. A file that can't be
// read, or a time before 1970, gives 0, which sorts last in the listing.
std::int64_t modified_ms(const fs::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// 16 hex digits of SipHash-1-3 over the path, 0xFF and the time, little-endian.
std::string cache_key(const fs::path& p, std::int64_t ms) {
  // The time is part of the key, so a changed file gets a new key and with it a new poster or new
  // levels. The byte 0xFF can't occur in UTF-8 text, so it marks where such a path ends, and the
  // shifts fix the byte order whatever the machine's own.
  qm_core::text::SipHash13 h;
  h.write(p.string());
  const unsigned char ff = 0xFF;
  h.write(&ff, 1);
  unsigned char le[8];
  for (int i = 0; i < 8; ++i)
    le[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(ms) >> (8 * i));
  h.write(le, 8);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h.finish()));
  return buf;
}

std::optional<std::string> read_small(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes beside the target and then renames, so a reader finds either no file or a finished one
// under the real name. The inner block closes the stream before the rename; a failure returns
// false and may leave the ".part" file, which the next try truncates.
bool write_whole(const fs::path& p, const void* data, std::size_t n) {
  fs::path part = p;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(part, p, ec);
  return !ec;
}

// One listed file, or none when the probe doesn't take it or a video has no poster.
std::optional<json> asset_entry_for(const fs::path& path, bool generated, const fs::path& cache) {
  auto media = qm_engine::probe::probe_media(path.string());
  if (!media) return std::nullopt;
  const std::int64_t ms = modified_ms(path);
  const std::string key = cache_key(path, ms);
  // A plain number with a flag: GCC 12 at -O2 takes an optional's value for uninitialised
  // when it reaches the JSON writer.
  const bool has_duration = media->duration.has_value();
  const std::int64_t duration_us = has_duration ? media->duration->us : 0;
  json e = json::object();
  e["name"] = path_text(path.filename());
  e["path"] = path_text(path);
  json poster = nullptr;
  json peaks = nullptr;
  std::string kind;
  std::string group;
  if (media->kind == MediaKind::video) {
    kind = group = "video";
    const fs::path jpg = cache / (key + ".jpg");
    std::error_code ec;
    if (!fs::exists(jpg, ec)) {
      // The picture is taken a tenth of the way in, but at most one second: a 4 s video gives 0.4
      // s, a 60 s video 1 s, and an unknown length the first frame.
      const std::int64_t at =
          has_duration ? std::min<std::int64_t>(duration_us / 10, 1'000'000) : 0;
      auto picture = qm_engine::thumbnail::media_jpeg_at(path.string(), at, 320);
      if (!picture || !write_whole(jpg, picture->data(), picture->size())) return std::nullopt;
    }
    poster = path_text(jpg);
  } else if (media->kind == MediaKind::audio) {
    kind = "audio";
    // Ten seconds exactly already counts as music; a sound of unknown length counts as an effect.
    group = has_duration && duration_us >= 10'000'000 ? "music" : "sfx";
    const fs::path file = cache / (key + ".peaks");
    auto stored = read_small(file);
    std::vector<std::uint8_t> levels;
    // One byte per level, so only a stored file of exactly 64 bytes is taken; anything else is
    // made again and overwritten.
    if (stored && stored->size() == 64) {
      levels.assign(stored->begin(), stored->end());
    } else if (auto made = audio_peaks(path.string(), 64)) {
      levels = *made;
      // The result is ignored because a failed write costs only the cache: the entry still carries
      // the levels just made.
      write_whole(file, levels.data(), levels.size());
    }
    if (!levels.empty()) peaks = levels;
  } else {
    kind = group = "image";
    // An image serves as its own poster, so nothing is cached for it.
    poster = path_text(path);
  }
  e["kind"] = kind;
  e["group"] = group;
  e["generated"] = generated;
  e["duration_us"] = has_duration ? json(duration_us) : json(nullptr);
  e["modified_ms"] = ms;
  e["poster"] = poster;
  e["peaks"] = peaks;
  // The fields from here on are defaults that suit a file outside the library; `asset_library`
  // overwrites them for the library's own files.
  e["brand"] = nullptr;
  e["folder"] = "";
  e["category"] = group;
  e["category_set"] = false;
  e["tags"] = json::array();
  return e;
}

// The label of the logo field that names `path` exactly.
std::optional<std::string> logo_role_label(const assets::Brand& b, const std::string& path) {
  // The order matters when one file fills several fields: the first match gives the label.
  if (b.logo == path) return "Main logo";
  if (b.logo_wordmark == path) return "Wordmark";
  if (b.logo_mark == path) return "Square mark";
  if (b.logo_inverted == path) return "Inverted logo";
  return std::nullopt;
}

// A free name for `source` in `folder`: "logo.png", then "logo 2.png", "logo 3.png", …
fs::path unique_destination(const fs::path& folder, const fs::path& source) {
  // A source with no file name, such as a path ending in a slash, gets the stem "File". Only the
  // last extension is split off, so a taken "a.b.png" leads to "a.b 2.png".
  const std::string stem = source.stem().empty() ? std::string("File") : source.stem().string();
  const std::string suffix = source.has_extension() ? source.extension().string() : std::string();
  fs::path candidate = folder / (stem + suffix);
  std::error_code ec;
  // `exists` gives false on an error, which ends the loop; the copy that follows then reports the
  // failure.
  for (int n = 2; fs::exists(candidate, ec); ++n)
    candidate = folder / (stem + " " + std::to_string(n) + suffix);
  return candidate;
}

// Compares whole components, so /lib2 isn't under /lib as it would be by text prefix; the root
// itself counts as under it. Links and ".." aren't resolved here, so a caller that needs that must
// pass canonical paths, as the delete does.
bool lies_under(const fs::path& path, const fs::path& root) {
  auto it = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++it)
    if (it == path.end() || *it != *r) return false;
  return true;
}

std::vector<fs::path> as_paths(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

Result asset_library(AssetLibraryContext& c) {
  const fs::path cache = qm_core::folders::cache_dir() / "library";
  const fs::path library = library_of(c.settings);
  c.assets.allow_folder(library);
  std::error_code ec;
  fs::create_directories(library, ec);
  // Runs only if the library folder is there, so the one check below covers both folders and
  // reports the first error.
  if (!ec) fs::create_directories(cache, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));

  std::vector<json> entries;
  const fs::path videos = qm_core::folders::videos_dir();
  // These two folders lie outside the library listing, and their files are marked as generated. A
  // missing folder just adds nothing.
  for (const char* sub : {"Sounds", "Music"}) {
    std::vector<fs::path> files;
    std::error_code walk;
    for (fs::directory_iterator it(videos / sub, walk), end; !walk && it != end;
         it.increment(walk)) {
      const std::string name = it->path().filename().string();
      // Apart from `walk`, so a failed check of one file skips that file and doesn't end the loop
      // over the folder.
      std::error_code kind;
      if (!name.starts_with(".") && fs::is_regular_file(it->path(), kind))
        files.push_back(it->path());
    }
    for (const auto& f : files)
      if (auto e = asset_entry_for(f, true, cache)) entries.push_back(std::move(*e));
  }

  // Keyed by folder name, which is what an asset's `brand` is looked up by below. A kit that can't
  // be read is left out, and its assets keep their file names.
  std::map<std::string, assets::Brand> kits;
  for (const auto& folder : assets::list_brand_kit_folders(library))
    if (auto kit = assets::read_brand_kit(folder))
      kits.emplace(folder.filename().string(), kit->brand);

  // Gives the listing a length in seconds; a file that can't be probed or has no length gives
  // none.
  const auto probe = [](const fs::path& p) -> std::optional<double> {
    auto media = qm_engine::probe::probe_media(p.string());
    if (!media || !media->duration) return std::nullopt;
    return media->duration->secs();
  };
  for (const auto& asset : qm_library::assets::list_assets(library, probe)) {
    auto e = asset_entry_for(asset.path, false, cache);
    if (!e) continue;
    (*e)["folder"] = asset.folder;
    (*e)["tags"] = asset.tags;
    (*e)["category_set"] = asset.labelled;
    // The listing's kind replaces the category except for a sound without a label, where the split
    // by length stays: an unlabelled 12 s sound remains "music".
    if (asset.labelled || (*e)["kind"] != "audio") (*e)["category"] = asset.kind;
    (*e)["brand"] = asset.brand ? json(*asset.brand) : json(nullptr);
    if (asset.brand) {
      if (auto kit = kits.find(*asset.brand); kit != kits.end()) {
        // Matches by exact path text. A brand's logo is shown by its role instead of its file
        // name, and is put under "logo" unless a label already sets the category.
        if (auto label = logo_role_label(kit->second, asset.path.string())) {
          (*e)["name"] = *label;
          if (!asset.labelled) (*e)["category"] = "logo";
        }
      }
    }
    entries.push_back(std::move(*e));
  }
  // Newest first. Being stable, the sort leaves files of equal time in the order they were added:
  // generated sounds, then the library's.
  std::stable_sort(entries.begin(), entries.end(), [](const json& a, const json& b) {
    return a["modified_ms"].get<std::int64_t>() > b["modified_ms"].get<std::int64_t>();
  });
  json view = json::object();
  view["folder"] = path_text(library);
  view["folders"] = qm_library::assets::list_folders(library);
  view["assets"] = entries;
  return Answer(view);
}

Result asset_library_add(AssetLibraryContext& c) {
  const fs::path library = library_of(c.settings);
  std::optional<std::string> folder = c.args.optional<std::string>("folder");
  // A folder of blanks only counts as not given, so the files go to the library's top. A brand, if
  // given, wins over the folder.
  if (folder && folder->find_first_not_of(" \t\r\n") == std::string::npos) folder.reset();
  fs::path dest = library;
  if (auto brand = c.args.optional<std::string>("brand")) {
    dest = assets::brand_kit_dir(library, *brand);
  } else if (folder) {
    auto inside = qm_library::assets::folder_path(library, *folder);
    if (!inside) return reject(base::app_error_internal(inside.error()));
    dest = *inside;
  }
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  json out = json::array();
  for (const auto& source : c.args.at<std::vector<std::string>>("paths")) {
    const fs::path target = unique_destination(dest, source);
    // With `none`, an existing target is an error, so a file that appeared since the name was
    // chosen isn't overwritten. The first failure ends the call, and copies already made stay in
    // place.
    fs::copy_file(source, target, fs::copy_options::none, ec);
    if (ec) return reject(base::app_error_internal(ec.message()));
    out.push_back(path_text(target));
  }
  return Answer(out);
}

Result asset_library_move(AssetLibraryContext& c) {
  const auto paths = as_paths(c.args.at<std::vector<std::string>>("paths"));
  auto moved = qm_library::assets::move_assets(library_of(c.settings), paths,
                                               c.args.at<std::string>("folder"));
  if (!moved) return reject(base::app_error_internal(text_of(moved.error())));
  json out = json::array();
  // These are the paths `move_assets` gives back, not the ones the caller sent.
  for (const auto& p : moved->paths) out.push_back(path_text(p));
  return Answer(out);
}

Result asset_library_delete(AssetLibraryContext& c) {
  const fs::path library = library_of(c.settings);
  const fs::path videos = qm_core::folders::videos_dir();
  std::vector<fs::path> roots;
  // Resolved because the files below are resolved too, and the two are compared component by
  // component. A root that doesn't exist can't be resolved and is left out.
  for (const fs::path& root : {library, videos / "Sounds", videos / "Generated"}) {
    std::error_code ec;
    auto canonical = fs::canonical(root, ec);
    if (!ec) roots.push_back(canonical);
  }
  // Kept as the caller spelled them for `forget`, while the checks and the trash use the resolved
  // path.
  const auto paths = as_paths(c.args.at<std::vector<std::string>>("paths"));
  for (const auto& p : paths) {
    std::error_code ec;
    // Follows links and "..", so a link in the library that points elsewhere is judged by its
    // target. A missing file sets the error and is refused.
    const fs::path real = fs::canonical(p, ec);
    const bool inside = !ec && std::any_of(roots.begin(), roots.end(),
                                           [&](const fs::path& r) { return lies_under(real, r); });
    if (!inside || !fs::is_regular_file(real, ec))
      return reject(base::app_error_internal("Only files in the library can be deleted here."));
    // Files are checked and moved one at a time, so a refusal at the third leaves the first two in
    // the trash.
    if (auto trashed = move_to_trash(real); !trashed) return reject(trashed.error());
  }
  (void)qm_library::assets::forget(library, paths);
  return Answer(nullptr);
}

Result asset_library_new_folder(AssetLibraryContext& c) {
  const fs::path library = library_of(c.settings);
  auto made = qm_library::assets::create_folder(library, c.args.at<std::string>("name"));
  if (!made) return reject(base::app_error_internal(text_of(made.error())));
  // `lexically_relative` would give a path starting with ".." for a folder outside the library's
  // path, so that case answers with an empty string.
  if (!lies_under(*made, library)) return Answer(json(""));
  std::string rel = made->lexically_relative(library).generic_string();
  // A relative path of "." means the library folder itself, which the answer writes as an empty
  // string.
  if (rel == ".") rel.clear();
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return Answer(json(rel));
}

Result asset_library_relabel(AssetLibraryContext& c) {
  const auto paths = as_paths(c.args.at<std::vector<std::string>>("paths"));
  auto done = qm_library::assets::relabel(library_of(c.settings), paths,
                                          c.args.at<qm_library::assets::Relabel>("change"));
  if (!done) return reject(base::app_error_internal(text_of(done.error())));
  return Answer(nullptr);
}

Result asset_library_used_by(AssetLibraryContext& c) {
  const std::string& path = c.args.at<std::string>("path");
  std::vector<std::string> titles;
  // Opens each listed project to look at its media, so the cost grows with the number of projects;
  // one that can't be opened is passed over.
  for (const auto& entry : qm_library::projects::library_folder_listing(c.state.library_folder())) {
    auto project = qm_library::package::open_project_package_simple(entry.path);
    if (!project) continue;
    // The path must match letter for letter. A project is named once however often it uses the
    // file, but two projects of the same title both appear.
    if (std::any_of(project->media.begin(), project->media.end(),
                    [&](const auto& m) { return m.path == path; }))
      titles.push_back(project->metadata.title);
  }
  std::stable_sort(titles.begin(), titles.end());
  return Answer(json(titles));
}

}  // namespace qm_desktop::commands
