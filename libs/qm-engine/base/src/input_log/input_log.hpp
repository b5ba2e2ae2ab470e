#pragma once

// A screen recording's input log (the piece's "<stem>.input.json" sidecar: pointer moves, clicks,
// key presses and cursor images), read once per process and shared, and the pointer sampled from
// it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm_engine::input_log {

struct PointerMove {
  std::int64_t t = 0;  // µs of the recording
  float x = 0, y = 0;  // shares of the recorded area
  std::uint16_t cursor = 0;
  bool operator==(const PointerMove&) const = default;
};
struct Click {
  std::int64_t press = 0, release = 0;
  float x = 0, y = 0;
  std::uint8_t flag = 0;
  bool operator==(const Click&) const = default;
};
struct KeyPress {
  std::string label;
  std::int64_t t = 0;
  std::uint32_t mods = 0;
  bool operator==(const KeyPress&) const = default;
};
struct CursorImage {
  std::string file;  // beside the log
  std::array<float, 2> hot{};
  std::array<float, 2> size{};
  bool operator==(const CursorImage&) const = default;
};
struct InputLog {
  std::array<double, 4> rect{};  // recorded area: x, y, width, height in screen px
  std::vector<PointerMove> moves;  // sorted by time
  std::vector<Click> clicks;
  std::vector<KeyPress> keys;
  std::vector<CursorImage> cursors;
  bool operator==(const InputLog&) const = default;
};

// The most bytes an input log may have (hours of pointer moves at 60 a second).
inline constexpr std::size_t kMostLogBytes = std::size_t{64} << 20;

// The log in the text, or the reader's message naming the record that is wrong.
std::expected<InputLog, std::string> read_input_log(std::string_view text);
// None when the text is not an input log.
std::optional<InputLog> parse_input_log(std::string_view text);
// The log in the file at `path`; when it can't be read or doesn't read as a log, why, naming
// the log by its path ("the input log /rec/a.input.json doesn't read: …").
std::expected<InputLog, std::string> read_input_log_file(const std::string& path);

// The parsed log at the path from the engine's caches in force (caches/caches.hpp); a log that
// failed to read stays failed there.
std::shared_ptr<const InputLog> input_log_cached(const std::string& path);

// A time of the log (a move, a press or release, a key) that can't belong to a recording of
// `length` µs: more than `slack` µs before its start or after its end. None when all fit.
std::optional<std::int64_t> time_outside(const InputLog& log, std::int64_t length,
                                         std::int64_t slack);

// The first cursor image file that isn't a plain name beside the log (an absolute path, one
// with folders, "." or ".."); none when every one is. Given the log's path, also a name there
// that is a link leading out of the log's folder.
std::optional<std::string> cursor_file_elsewhere(const InputLog& log,
                                                 const std::string& log_path = {});

// The path of a cursor image `file` of the log at `log_path`: the file beside the log, its links
// followed. None when it isn't there, or lies anywhere else (an absolute path, "..", a link that
// leads out of the log's folder): a log names only pictures recorded with it.
std::optional<std::string> cursor_picture_path(const std::string& log_path,
                                               const std::string& file);

struct PointerSample {
  float x = 0, y = 0;
  std::uint16_t cursor = 0;
  bool operator==(const PointerSample&) const = default;
};
// Linear between the samples around t, the last one after the end, none before the first.
std::optional<PointerSample> pointer_position_at(std::span<const PointerMove> moves,
                                                 std::int64_t t);
// The time of the last sample at or before t.
std::optional<std::int64_t> pointer_time_at_or_before(std::span<const PointerMove> moves,
                                                      std::int64_t t);

struct ResampledPointer {
  double seconds = 0;  // of the recording
  float x = 0, y = 0;  // shares, each within 0..1
  bool operator==(const ResampledPointer&) const = default;
};
// The most samples one resampling gives: a longer span is stepped more widely.
inline constexpr std::size_t kMostResampled = std::size_t{1} << 20;
// The pointer `rate` times a second (at least 0.1) from the first sample to the last, both held
// within 0..`length` µs (the recording's span: no time past its video is sampled), each
// position as `pointer_position_at` gives it held to 0..1 (a share that is not a number as 0).
// At most `kMostResampled` samples; empty without samples.
std::vector<ResampledPointer> pointer_track_resample(std::span<const PointerMove> moves,
                                                     double rate, std::int64_t length);
// Weighted mean of the positions over the last 3 × smoothing seconds (none: none at t).
std::optional<PointerSample> smoothed_pointer_at(const InputLog& log, std::int64_t t,
                                                 float smoothing);

}  // namespace qm_engine::input_log
