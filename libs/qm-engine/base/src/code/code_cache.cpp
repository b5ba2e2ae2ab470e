/*
 * Keeps two process-wide folders, the code cache and the gallery, each behind its own shared
 * mutex, and puts files into them. Readers get a copy of the path, so a later change of folder
 * doesn't disturb work under way. store_code_picture copies a picture into the cache under a name
 * made from its path, size and modification time, then mirrors it through place_file. An unset
 * cache folder is an error there, while an unset gallery only skips the mirroring.
 */
#include "qm/engine/code/code_cache.hpp"

#include <chrono>
#include <mutex>
#include <shared_mutex>

#include "qm/library/luts/lut_store.hpp"

namespace qm_engine::code {

namespace fs = std::filesystem;

namespace {

struct Setting {
  std::shared_mutex lock;
  std::optional<fs::path> folder;
};

Setting& cache_setting() {
  static Setting s;
  return s;
}
Setting& gallery_setting() {
  static Setting s;
  return s;
}

std::optional<fs::path> read(Setting& s) {
  std::shared_lock guard(s.lock);
  return s.folder;
}
void write(Setting& s, fs::path folder) {
  std::unique_lock guard(s.lock);
  s.folder = std::move(folder);
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::optional<fs::path> code_cache_dir() { return read(cache_setting()); }
void set_code_cache_dir(fs::path folder) { write(cache_setting(), std::move(folder)); }
std::optional<fs::path> code_gallery_dir() { return read(gallery_setting()); }
void set_code_gallery_dir(fs::path folder) { write(gallery_setting(), std::move(folder)); }

// An existing destination counts as success, and its content isn't compared. A hard link is tried
// first because it copies no data; where that fails, as across volumes, the copy goes to a ".part"
// name and is renamed, so the final name doesn't appear on a half-written file.
std::expected<void, std::error_code> place_file(const fs::path& source,
                                                const fs::path& destination) {
  std::error_code ec;
  if (fs::exists(destination, ec)) return {};
  fs::create_directories(destination.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  fs::create_hard_link(source, destination, ec);
  if (!ec) return {};
  fs::path part = destination;
  part.replace_extension("part");
  fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(ec);
  fs::rename(part, destination, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

std::string code_picture_name(const fs::path& source, std::uintmax_t size,
                              long long mtime_seconds) {
  const std::string key =
      source.string() + "|" + std::to_string(size) + "|" + std::to_string(mtime_seconds);
  std::string extension = source.extension().string();
  // The extension comes with its dot: ".PNG" becomes "png", and an empty one or a lone dot becomes
  // "jpg".
  extension = extension.size() > 1 ? lower_ascii(extension.substr(1)) : "jpg";
  static constexpr char digits[] = "0123456789abcdef";
  std::uint64_t hash = qm_library::assets::fnv1a64(key);
  std::string name(16, '0');
  // Filled from the last digit back, so leading zeros stay: 0x1f gives fourteen zeros and then
  // "1f".
  for (int i = 15; i >= 0; --i, hash >>= 4) name[static_cast<std::size_t>(i)] = digits[hash & 15];
  return name + "." + extension;
}

std::expected<std::string, std::string> store_code_picture(const fs::path& source) {
  const auto cache = code_cache_dir();
  if (!cache) return std::unexpected(std::string("the code layer cache isn't set"));
  const fs::path pictures = *cache / "pictures";
  std::error_code ec;
  fs::create_directories(pictures, ec);
  if (ec) return std::unexpected(ec.message());
  const auto size = fs::file_size(source, ec);
  if (ec) return std::unexpected(ec.message());
  // Stays 0 when the time can't be read; the name then rests on path and size alone.
  long long mtime = 0;
  if (const auto when = fs::last_write_time(source, ec); !ec)
    mtime = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(when).time_since_epoch())
                .count();
  const fs::path destination = pictures / code_picture_name(source, size, mtime);
  if (!fs::exists(destination, ec)) {
    fs::copy_file(source, destination, ec);
    if (ec) return std::unexpected(ec.message());
  }
  if (const auto gallery = code_gallery_dir())
    (void)place_file(destination, *gallery / destination.filename());
  return "file://" + destination.string();
}

}  // namespace qm_engine::code
