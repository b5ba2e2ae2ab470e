/*
 * Turns the record of a running recording into one JSON object and back, and writes or deletes it
 * at a fixed path in the data folder. Reading is strict: a missing or wrongly typed field gives
 * none, except that broll may be absent or null.
 */
#include "capture/marker.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "qm/core/folders.hpp"

namespace qm_desktop::capture {

namespace fs = std::filesystem;

fs::path marker_path() { return qm_core::folders::data_dir() / "recording-in-progress.json"; }

std::string marker_text(const InProgress& m) {
  nlohmann::json broll = m.broll ? nlohmann::json(*m.broll) : nlohmann::json(nullptr);
  // Put together by hand to fix the key order; the strings still go through dump for their quotes
  // and escapes.
  return fmt::format(R"({{"package":{},"started_ms":{},"broll":{},"pid":{}}})",
                     nlohmann::json(m.package).dump(), m.started_ms, broll.dump(), m.pid);
}

std::optional<InProgress> read_marker(const std::string& text) {
  // With exceptions off, bad text gives a discarded value, which is no object and ends at the next
  // check.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto package = j.find("package");
  const auto started = j.find("started_ms");
  const auto pid = j.find("pid");
  if (package == j.end() || !package->is_string()) return std::nullopt;
  if (started == j.end() || !started->is_number_unsigned()) return std::nullopt;
  // The range is checked in 64 bits, since reading straight into 32 bits would cut a larger number
  // silently.
  if (pid == j.end() || !pid->is_number_unsigned() || pid->get<std::uint64_t>() > 0xFFFF'FFFFull)
    return std::nullopt;
  InProgress m{package->get<std::string>(), started->get<std::uint64_t>(), std::nullopt,
               pid->get<std::uint32_t>()};
  if (const auto broll = j.find("broll"); broll != j.end() && !broll->is_null()) {
    if (!broll->is_string()) return std::nullopt;
    m.broll = broll->get<std::string>();
  }
  return m;
}

void write_marker(const InProgress& marker) {
  const fs::path path = marker_path();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << marker_text(marker);
}

void remove_marker() {
  std::error_code ec;
  fs::remove(marker_path(), ec);
}

}  // namespace qm_desktop::capture
