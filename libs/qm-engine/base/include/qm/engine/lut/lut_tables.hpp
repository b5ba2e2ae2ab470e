#pragma once

// 3D colour lookup tables for the render path, named by text: the path of a .cube file, or a
// "grade:" name for a clip's grade baked into a table. File tables are read once per path and
// kept in the engine's caches in force (caches/caches.hpp; a path that failed stays failed,
// with one warning).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/grade.hpp"

namespace qm_engine::lut {

struct LutTable {
  std::uint32_t size = 0;     // entries per axis
  std::vector<float> values;  // r, g, b per entry, size³ entries, red index fastest
  bool operator==(const LutTable&) const = default;
};

// The file read and parsed; the error is the reader's sentence for the person. Files above
// 64 MiB are refused before they are read.
std::expected<LutTable, std::string> load_file(const std::filesystem::path& path);

// The shared table for the path, or null when it cannot be read.
std::shared_ptr<const LutTable> file_table(const std::string& path);

// A baked grade's name ("grade:...") finds the table in the list of recently baked grades (or
// nothing once it has left it); any other name is a file path.
std::shared_ptr<const LutTable> table_for_name(std::string_view name);

// The table name a clip's grade draws with: a grade that needs its tone table is baked (33
// points, over its LUT file when it has one) into the caches' list of the 24 most recently
// used grades and named by its bake key; any other grade names its LUT file, or nothing.
std::optional<std::string> grade_table_name(const qm_core::model::clip::ColorGrade& grade);

}  // namespace qm_engine::lut
