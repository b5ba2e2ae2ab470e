/*
 * Keeps each saved caption style as a ".json" file in one folder and reads that folder again for
 * each lookup, so there is no cache to keep in step. The file's name is derived from the style's
 * name, but lookups compare the name stored inside the file. Saving checks the trimmed name, then
 * replaces the file through a temporary one. Deleting and renaming look the style up first, and
 * remove a file only after checking what it holds. A style can also be read from a caption clip,
 * which leaves saving it to the caller.
 */
#include "qm/mcp/tools/caption_styles/style_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "tools/host/state_file.hpp"
#include "tools/text/names.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::caption_styles {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;

namespace {

constexpr std::size_t longest_name = 60;

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// Writes the whole text beside `file`, flushes it to the disk and renames it over `file`, so
// that a crash or a full disk leaves either the old file or the new one, never a part. The
// temporary name doesn't end in ".json", so a left-over one is never listed.
std::expected<void, std::string> replace_whole(const fs::path& file, std::string_view text) {
  // The process id keeps two processes apart, the counter two threads or two calls in one process.
  // For "look.json" in process 4711 the first name is ".look.json.tmp-4711-0".
  static std::atomic<unsigned> counter{0};
  // The temporary file has to be in the same folder, because rename can't move a file to another
  // file system.
  const fs::path folder = file.parent_path();
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                          "-" + std::to_string(counter.fetch_add(1)));
    // O_EXCL refuses a name that exists, such as one left by an earlier process with the same id;
    // the loop then tries the next counter value. Another error ends it at once.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  }
  if (fd < 0) return std::unexpected(errno_text(EEXIST));
  // Takes the error as a value, because close and unlink may overwrite errno before the message is
  // built.
  const auto fail = [&](int e) -> std::expected<void, std::string> {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(errno_text(e));
  };
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    // A signal before any byte was written isn't a failure. A short write isn't either: the loop
    // goes on with what is left.
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would loop for ever, so it is reported as EIO.
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Must come before the rename, or a crash could leave the final name on a file whose text never
  // reached the disk.
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = ::close(fd);
  // Cleared before the result is checked, so that fail doesn't close the descriptor a second time.
  fd = -1;
  if (closed != 0 && errno != EINTR) return fail(errno);
  if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(errno);
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  // A folder that can't be opened or synced isn't reported, as the new file already stands under
  // its name.
  return {};
}

// Removes the style's file only when it holds that very style: a file made by hand under
// another style's file name is never taken for it.
bool remove_file_of(const SavedStyle& style, const fs::path& file) {
  const auto held = read_saved_style_file(file);
  // The names must be equal to the letter, case included, unlike in find_caption_style. A file
  // that can't be read is left alone.
  if (!held || held->name != style.name) return false;
  std::error_code ec;
  return fs::remove(file, ec) && !ec;
}

}  // namespace

fs::path styles_dir() {
  // The variable gives the whole folder; "caption-styles" isn't added to it.
  if (const char* v = std::getenv("QM_CAPTION_STYLES")) return v;
  return data_dir() / "caption-styles";
}

// None when the name leaves nothing to build a file name from, so callers have to check before
// using the path.
std::optional<fs::path> style_file_path(std::string_view name) {
  const std::string stem = text::name_file_stem(name);
  if (stem.empty()) return std::nullopt;
  return styles_dir() / (stem + ".json");
}

std::string style_file_text(const SavedStyle& style) {
  return qm_core::rec::to_text(style, qm_core::rec::Style::pretty);
}

nlohmann::json style_json(const SavedStyle& style) { return qm_core::rec::to_tree(style); }

// An unreadable file and one that doesn't parse both give none, so one bad file doesn't stop the
// listing.
std::optional<SavedStyle> read_saved_style_file(const fs::path& file) {
  const auto text = host::read_plain_file(file);
  if (!text) return std::nullopt;
  auto style = qm_core::rec::from_text<SavedStyle>(*text);
  if (!style) return std::nullopt;
  return std::move(*style);
}

std::vector<SavedStyle> list_saved_styles() {
  std::vector<SavedStyle> styles;
  std::error_code ec;
  fs::directory_iterator it(styles_dir(), ec);
  // A folder that doesn't exist yet simply means no styles.
  if (ec) return styles;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error midway ends the walk and keeps the styles read so far.
    if (ec) break;
    const fs::path& file = it->path();
    if (file.extension() != ".json") continue;
    if (auto style = read_saved_style_file(file)) styles.push_back(std::move(*style));
  }
  std::vector<std::pair<std::string, SavedStyle>> keyed;
  keyed.reserve(styles.size());
  // The key is made before the pair takes over the style, so the name is still there to read.
  // Keeping keys beside the styles lowers each name once, not at each comparison.
  for (SavedStyle& s : styles) keyed.emplace_back(text::lower(s.name), std::move(s));
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, SavedStyle>::first);
  styles.clear();
  for (auto& [key, style] : keyed) styles.push_back(std::move(style));
  return styles;
}

// The pointer goes into `styles`, so the vector must outlive it and stay unchanged. Only the
// wanted name is trimmed: " my look " finds "My Look".
const SavedStyle* find_caption_style(const std::vector<SavedStyle>& styles, std::string_view name) {
  const std::string_view wanted = utf8::trim_white_space(name);
  for (const SavedStyle& s : styles)
    if (text::same_name_ignoring_ascii_case(s.name, wanted)) return &s;
  return nullptr;
}

nlohmann::json caption_style_rows(std::span<const SavedStyle> styles,
                                  std::span<const std::string> favourites) {
  const auto starred = [&](const std::string& id) {
    return std::ranges::find(favourites, id) != favourites.end();
  };
  nlohmann::json rows = nlohmann::json::array();
  for (const SavedStyle& style : styles) {
    nlohmann::json row = style_json(style);
    // A star may carry either prefix, but the rest must match the stored name exactly, case
    // included.
    row["in_brand"] = starred("caption:" + style.name) || starred("saved-caption:" + style.name);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> caption_style_names(std::span<const SavedStyle> styles) {
  std::vector<std::string> names;
  for (const SavedStyle& style : styles) names.push_back(style.name);
  return names;
}

std::optional<SavedStyle> saved_style(std::string_view name) {
  const auto styles = list_saved_styles();
  const SavedStyle* found = find_caption_style(styles, name);
  if (!found) return std::nullopt;
  // Returns a copy, since `found` points into the local list.
  return *found;
}

std::expected<void, std::string> save_style(const SavedStyle& style) {
  SavedStyle kept = style;
  kept.name = std::string(utf8::trim_white_space(style.name));
  // The limit counts characters, not bytes: 60 times "é" is 120 bytes and still fits.
  const std::size_t length = utf8::char_count(kept.name);
  if (length == 0 || length > longest_name)
    return std::unexpected(std::string("give the style a name (up to 60 characters)"));
  const auto file = style_file_path(kept.name);
  if (!file) return std::unexpected(std::string("that name has no letters or digits"));
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  return replace_whole(*file, style_file_text(kept));
}

bool delete_style(std::string_view name) {
  const auto styles = list_saved_styles();
  const SavedStyle* found = find_caption_style(styles, name);
  if (!found) return false;
  // Uses the stored name, not the asked one, which may differ in case.
  const auto file = style_file_path(found->name);
  if (!file) return false;
  return remove_file_of(*found, *file);
}

std::expected<void, std::string> rename_style(std::string_view old_name,
                                              std::string_view new_name) {
  const auto styles = list_saved_styles();
  const SavedStyle* found = find_caption_style(styles, old_name);
  if (!found) return std::unexpected("no saved style called \"" + std::string(old_name) + "\"");
  SavedStyle renamed = *found;
  renamed.name = std::string(utf8::trim_white_space(new_name));
  // The new file is written before the old one is removed, so a refused name or a failed write
  // leaves the old style in place.
  if (auto saved = save_style(renamed); !saved) return saved;
  const auto old_file = style_file_path(old_name);
  const auto new_file = style_file_path(renamed.name);
  // When both names lead to the same file, the save has already replaced it, and removing it would
  // lose the renamed style.
  if (old_file && old_file != new_file) (void)remove_file_of(*found, *old_file);
  return {};
}

std::expected<SavedStyle, std::string> style_from_clip(
    const qm_core::model::project::Project& project, qm_core::ClipId clip, std::string_view name) {
  const auto& clips = project.timeline.clips;
  const auto it = std::ranges::find_if(clips, [&](const auto& c) { return c.id == clip; });
  if (it == clips.end()) return std::unexpected(std::string("no such clip"));
  // Stays empty for a clip that isn't a caption and for a caption no look can be read from; both
  // get the same error. The name isn't checked here, as save_style does that.
  std::optional<std::pair<qm_core::logic::CaptionStyle, qm_core::logic::CaptionLook>> look;
  if (it->kind == qm_core::model::clip::ClipKind::Caption)
    look = qm_core::logic::infer_caption_look(project, *it);
  if (!look) return std::unexpected(std::string("that isn't a caption with words"));
  SavedStyle out;
  out.name = std::string(utf8::trim_white_space(name));
  out.style = look->first;
  out.look = std::move(look->second);
  return out;
}

}  // namespace qm_mcp::caption_styles
