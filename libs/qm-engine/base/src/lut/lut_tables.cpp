/*
 * Hands out shared, read-only colour tables by name, where a name is either a LUT file's path or
 * the key of a baked grade. grade_table_name runs first: it picks the name for a grade and bakes
 * the table if it isn't held yet. table_for_name then resolves that name, reading a file on demand
 * but never baking. Both stores belong to the caches in force, each behind its own mutex, and slow
 * work (reading, baking) runs outside those mutexes.
 */
#include "qm/engine/lut/lut_tables.hpp"

#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <utility>

#include "qm/engine/caches/caches.hpp"
#include "qm/core/logic/grade_bake.hpp"
#include "qm/library/luts/cube_lut.hpp"
#include "qm/library/luts/lut_store.hpp"

namespace qm_engine::lut {

namespace {

// One path's table, filled by the first caller. A file that fails to load leaves the table null,
// and the flag still counts as used, so the failure is reported once and not retried.
struct FileSlot {
  std::once_flag filled;
  std::shared_ptr<const LutTable> table;
};

struct FileTables {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<FileSlot>, std::less<>> slots;
};
FileTables& file_tables() { return caches::current().get<FileTables>(); }

// Baked grades by name, the most recently used last.
constexpr std::size_t kGradeTables = 24;
struct GradeTables {
  std::mutex mutex;
  std::list<std::pair<std::string, std::shared_ptr<const LutTable>>> recent;
};
GradeTables& grade_tables() { return caches::current().get<GradeTables>(); }

void warn(const std::string& text) {
  // Built whole and written in one call, so lines from several threads don't mix.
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
    // The copy keeps the slot usable after the lock ends; the read below then holds up only
    // callers of the same path.
    slot = s;
  }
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
  if (name.starts_with("grade:")) {
    auto& tables = grade_tables();
    std::scoped_lock lock(tables.mutex);
    // A lookup doesn't refresh an entry's place. A grade pushed out since it was named gives null
    // until grade_table_name bakes it again.
    for (const auto& [key, table] : tables.recent)
      if (key == name) return table;
    return nullptr;
  }
  return file_table(std::string(name));
}

std::optional<std::string> grade_table_name(const qm_core::model::clip::ColorGrade& grade) {
  namespace bake = qm_core::logic::grade_bake;
  const bool has_file = grade.lut && !grade.lut->path.empty();
  // The same test as the grade's uniforms: a grade of sliders alone draws them in the shader
  // with its LUT file as it is; baking it would mix the file in a second time.
  if (!grade.uses_table()) {
    if (has_file) return grade.lut->path;
    return std::nullopt;
  }
  std::string name = bake::bake_key(grade);
  auto& tables = grade_tables();
  {
    std::scoped_lock lock(tables.mutex);
    for (auto it = tables.recent.begin(); it != tables.recent.end(); ++it)
      if (it->first == name) {
        // Relinks the entry as the most recently used without copying it or its table.
        tables.recent.splice(tables.recent.end(), tables.recent, it);
        return name;
      }
  }
  // Baked outside the lock; a missing LUT file bakes the rest of the grade without it.
  std::shared_ptr<const LutTable> base = has_file ? file_table(grade.lut->path) : nullptr;
  std::optional<bake::LutView> view;
  if (base) view = bake::LutView{base->size, base->values};
  auto table = std::make_shared<LutTable>();
  // Must equal the size passed to bake_lut below.
  table->size = 33;
  table->values = bake::bake_lut(grade, view, 33);
  std::scoped_lock lock(tables.mutex);
  for (const auto& entry : tables.recent)
    if (entry.first == name) return name;  // another thread baked it meanwhile
  // The front is the least recently used; anyone still holding its table keeps it alive.
  if (tables.recent.size() >= kGradeTables) tables.recent.pop_front();
  tables.recent.emplace_back(name, std::move(table));
  return name;
}

}  // namespace qm_engine::lut
