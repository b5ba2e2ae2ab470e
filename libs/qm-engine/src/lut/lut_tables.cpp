/*
 * Loads cube LUT files and keeps each path's result for the life of the process. A lookup finds or
 * makes the path's slot under the map's mutex, then fills it once outside that mutex, so reading
 * one file doesn't hold up lookups of others.
 */
#include "qm/engine/lut/lut_tables.hpp"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "qm/library/luts/cube_lut.hpp"
#include "qm/library/luts/lut_store.hpp"

namespace qm_engine::lut {

namespace {

struct FileSlot {
  std::once_flag filled;
  std::shared_ptr<const LutTable> table;
};

struct FileTables {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<FileSlot>, std::less<>> slots;
};
FileTables& file_tables() {
  static FileTables t;
  return t;
}

// One write for the whole line, so messages from several threads don't mix within it.
void warn(const std::string& text) {
  const std::string line = "[lut] a project's LUT couldn't be read: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::expected<LutTable, std::string> load_file(const std::filesystem::path& path) {
  auto bytes = qm_library::assets::read_lut_file(path);
  if (!bytes) return std::unexpected(bytes.error().message());
  auto cube = qm_library::luts::parse_cube_lut(*bytes);
  if (!cube) return std::unexpected(cube.error().message());
  return LutTable{cube->size, std::move(cube->values)};
}

std::shared_ptr<const LutTable> file_table(const std::string& path) {
  auto& tables = file_tables();
  std::shared_ptr<FileSlot> slot;
  {
    std::scoped_lock lock(tables.mutex);
    auto& s = tables.slots[path];
    if (!s) s = std::make_shared<FileSlot>();
    slot = s;
  }
  // Callers of the same path wait here for the first one. A failed read leaves the table null and
  // isn't tried again; an exception leaves the flag unset, so the next caller does try.
  std::call_once(slot->filled, [&] {
    auto table = load_file(path);
    if (table)
      slot->table = std::make_shared<const LutTable>(std::move(*table));
    else
      warn(table.error());
  });
  return slot->table;
}

std::shared_ptr<const LutTable> table_for_name(std::string_view name) {
  if (name.starts_with("grade:")) return nullptr;
  return file_table(std::string(name));
}

}  // namespace qm_engine::lut
