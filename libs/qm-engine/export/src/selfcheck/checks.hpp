// The self-test's pieces: the check table, the made-up pictures, the encode attempt, the
// verdicts and the computer's facts. Internal to the self-test; its tests reach them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/selfcheck/selfcheck.hpp"

namespace qm_engine::selfcheck {

// Success with a detail text, or failure with a reason.
using CheckOutcome = std::expected<std::string, std::string>;

struct SelfCheck {
  std::string name;
  std::function<CheckOutcome(const std::filesystem::path& work_folder)> run;
};

// Every check, the macOS-only ones included, in report order.
std::vector<SelfCheck> check_table();
// Drops the checks whose name begins with "ProRes" (ProRes export is macOS only).
void remove_mac_only(std::vector<SelfCheck>& table);
// Runs the table in order; an exception inside a check fails it with "stopped unexpectedly".
std::vector<CheckResult> run_checks(const std::vector<SelfCheck>& table,
                                    const std::filesystem::path& work_folder,
                                    const std::function<void(float)>& progress);

// "qm-self-check-PID" in the system's temporary folder.
std::filesystem::path work_folder();
// Creates the work folder, runs the table in it and removes it. Runs in one process take turns:
// they share the folder, and the first to end would remove it under the others.
std::vector<CheckResult> run_in_work_folder(const std::vector<SelfCheck>& table,
                                            const std::function<void(float)>& progress);

// Frame `d` of the encode attempts: a moving XOR pattern in luma 16..235, and chroma bytes
// that step along the plane (each U and V of a pair equal).
struct Nv12Frame {
  std::vector<std::uint8_t> luma;
  std::vector<std::uint8_t> chroma;
};
Nv12Frame nv12_test_frame(std::uint32_t d, std::uint32_t width, std::uint32_t height);

// Frame `i` of the see-through checks, premultiplied RGBA: an opaque band half the width
// moving 4 px a frame, the rest fading from clear at the top to opaque at the bottom.
std::vector<std::uint8_t> test_card(std::uint32_t i, std::uint32_t width, std::uint32_t height);

struct ExportRequest {
  std::filesystem::path path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frames = 0;
  std::uint64_t bitrate = 0;
  bool set_bitrate = false;  // else quality-driven
  std::uint8_t quality = 80;
  encode::VideoCodec codec = encode::VideoCodec::H264;
};
struct ExportDone {
  std::string description;  // the encoder's own line
  double seconds = 0;
};
// Encodes `frames` of nv12_test_frame at 30 fps; a failure answers the encoder's text, cut.
std::expected<ExportDone, std::string> test_export(const ExportRequest& request);

// Writes `frames` test cards as a see-through video (WebM when `webm`, else QuickTime).
std::expected<void, std::string> write_test_cards(const std::filesystem::path& path,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t frames, bool webm);

// The encoder's text cut before its first "/", trailing white space removed.
std::string encoder_error_text(std::string_view text);

// Verdict of the quality presets from the four file sizes in bytes (web, standard, high, max).
CheckOutcome presets_verdict(const std::array<std::uint64_t, 4>& sizes,
                             std::string_view description);
// Verdict of the set-bitrate check from the 4-second file's size in bytes.
CheckOutcome bitrate_verdict(std::uint64_t size_bytes, std::string_view description);

// Where the facts come from: the file system under `root` ("/" for the real one), the
// environment, the pipewire program's output and the number of parallel threads.
struct FactSources {
  std::filesystem::path root = "/";
  std::function<std::optional<std::string>(const char* name)> env;
  std::function<std::optional<std::string>()> pipewire_version;
  std::optional<unsigned> cores;
};
FactSources platform_sources();
std::vector<std::pair<std::string, std::string>> gather_facts(const FactSources& sources);

// "VENDOR, DRIVER" of one card folder of /sys/class/drm; none when its vendor can't be read.
std::optional<std::string> gpu_description(const std::filesystem::path& card_folder);

}  // namespace qm_engine::selfcheck
