/*
 * Maps files to their sync placeholders and back by name alone, and waits for a file's content to
 * arrive by polling the disk.
 */
#include "library/synced_files.hpp"

#include <fstream>
#include <thread>

#include "qm/core/text/utf8.hpp"

namespace qm_desktop::library {

namespace fs = std::filesystem;

std::optional<fs::path> synced_placeholder_path(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || !qm_core::text::utf8::valid(name)) return std::nullopt;
  return path.parent_path() / ("." + name + ".icloud");
}

std::optional<fs::path> synced_real_path(const fs::path& path) {
  const std::string name = path.filename().string();
  // A size of 8 would leave no name between the leading dot and the suffix.
  if (!qm_core::text::utf8::valid(name) || name.size() <= 8 || !name.starts_with('.') ||
      !name.ends_with(".icloud"))
    return std::nullopt;
  // Drops the dot and the 7 characters of the suffix: ".clip.mov.icloud" becomes "clip.mov".
  return path.parent_path() / name.substr(1, name.size() - 1 - 7);
}

bool synced_file_fetch(const fs::path& path, std::chrono::milliseconds limit) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    auto placeholder = synced_placeholder_path(path);
    if (!placeholder || !fs::exists(*placeholder, ec)) return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path, ec)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Reading a byte is what makes a sync service bring the content.
  std::ifstream in(path, std::ios::binary);
  char byte = 0;
  // An empty file has no byte to read, so it gives false too.
  if (!in || !in.read(&byte, 1)) return false;
  return fs::exists(path, ec);
}

}  // namespace qm_desktop::library
