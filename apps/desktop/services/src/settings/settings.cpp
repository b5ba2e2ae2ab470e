/*
 * Holds JSON values in a map and mirrors the whole map to one file. A put changes the map, then
 * takes a copy of it through all() and writes that copy, so the disk write runs without the values
 * lock and readers aren't held up. Every read hands back a copy, so nothing outside refers into
 * the map.
 */
#include "settings/settings.hpp"

#include <fstream>
#include <iterator>

#include "qm/core/rec/api.hpp"
#include "qm/library/files/replace_file.hpp"

namespace qm_desktop::settings {

namespace fs = std::filesystem;
using nlohmann::json;

Settings::Settings(std::optional<fs::path> file) : file_(std::move(file)) {}

void Settings::load() {
  if (!file_) return;
  std::ifstream in(*file_, std::ios::binary);
  if (!in) return;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto parsed = qm_core::rec::parse_json(text);
  if (!parsed || !parsed->is_object()) return;
  std::lock_guard lock(values_mutex_);
  // Reached only once the text has parsed into an object, so loading again over a missing or
  // malformed file keeps the values already held.
  values_.clear();
  for (auto& [key, value] : parsed->items()) values_[key] = value;
}

std::optional<json> Settings::get(const std::string& key) const {
  std::lock_guard lock(values_mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string Settings::get_string_or(const std::string& key, const std::string& fallback) const {
  auto v = get(key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

CameraBubbleSettings Settings::camera_bubble() const {
  return {get_string_or("recording.cameraShape", "circle"),
          get_bool_or("recording.cameraMirror", true)};
}

bool Settings::get_bool_or(const std::string& key, bool fallback) const {
  auto v = get(key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

json Settings::all() const {
  std::lock_guard lock(values_mutex_);
  json out = json::object();
  for (const auto& [key, value] : values_) out[key] = value;
  return out;
}

std::expected<void, base::AppError> Settings::put(std::string key, json value) {
  // Taken before the values lock. The inner scope must end before save(), because all() locks
  // values_mutex_ again and one thread can't lock a std::mutex twice.
  std::lock_guard save_lock(save_mutex_);
  {
    std::lock_guard lock(values_mutex_);
    values_[std::move(key)] = std::move(value);
  }
  return save();
}

void Settings::set_quiet(std::string key, json value) {
  (void)put(std::move(key), std::move(value));
}

std::expected<void, base::AppError> Settings::save() {
  if (!file_) return {};
  const std::string text = settings_text(all());
  std::error_code ec;
  fs::create_directories(file_->parent_path(), ec);
  if (ec) return std::unexpected(base::app_error_internal(ec.message()));
  auto written = qm_library::files::replace_file(*file_, text, ".tmp");
  if (!written) return std::unexpected(base::app_error_internal(written.error().message()));
  return {};
}

std::string settings_text(const json& values) {
  if (values.empty()) return "{}";
  // Invalid UTF-8 in a string is written as the replacement character; the default handler would
  // make dump throw.
  return values.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace qm_desktop::settings
