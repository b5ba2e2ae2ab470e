// The person's preferences: a flat store of dotted keys ("general.autosave") to JSON values,
// kept in "settings.json" of the configuration folder. The store knows no key; each area reads
// its own with its own default, and a value of the wrong JSON type counts as missing.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"

namespace qm_desktop::settings {

// How the camera bubble of a recording looks: "recording.cameraShape" and "recording.cameraMirror".
struct CameraBubbleSettings {
  std::string shape = "circle";
  bool mirror = true;
  bool operator==(const CameraBubbleSettings&) const = default;
};

class Settings {
 public:
  // No file: the values live in memory only and saves write nothing.
  explicit Settings(std::optional<std::filesystem::path> file);

  // Fills the store from the file; a missing, unreadable or malformed file (or one whose top
  // level isn't an object) leaves it empty.
  void load();

  std::optional<nlohmann::json> get(const std::string& key) const;
  std::string get_string_or(const std::string& key, const std::string& fallback) const;
  bool get_bool_or(const std::string& key, bool fallback) const;
  nlohmann::json all() const;  // an object, keys in byte order
  // The shape as stored text ("circle" when none), mirrored unless stored as false.
  CameraBubbleSettings camera_bubble() const;

  // Stores and saves; the value stays stored when the save fails. Applying and announcing are
  // `set_setting`'s (settings/apply.hpp).
  std::expected<void, base::AppError> put(std::string key, nlohmann::json value);
  // Stores and saves, ignoring a failure.
  void set_quiet(std::string key, nlohmann::json value);

  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  std::expected<void, base::AppError> save();

  mutable std::mutex values_mutex_;
  std::map<std::string, nlohmann::json> values_;
  const std::optional<std::filesystem::path> file_;
  // Held across taking the snapshot and writing it, so the file ends with the newest values.
  std::mutex save_mutex_;
};

// The settings file's text: one object, two-space indentation, keys in byte order, no newline
// at the end.
std::string settings_text(const nlohmann::json& values);

}  // namespace qm_desktop::settings
