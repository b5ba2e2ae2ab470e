// Rive character files (".riv"): what a character offers to a rive-player layer. The reader goes
// through the file's header, table of contents and object stream once, keeps artboards (with
// their size), their animations and state machines, the state machines' inputs and the number
// and bool properties of the file's view model, and skips every other value by its backing type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/mcp/tools/rive/rive_counts.hpp"

namespace qm_mcp::rive {

// How a property's value is stored in the file.
enum class RiveFieldType : std::uint8_t { Uint, String, Double, Color, Bool };

// One row of the built-in property table: every key of one backing type, ascending.
struct RivePropertyRow {
  RiveFieldType type;
  std::span<const std::uint16_t> keys;
};
// The property keys the reader knows without the file's table of contents, by backing type.
extern const std::array<RivePropertyRow, 5> rive_property_types;
// The backing type of a known key; none for a key the table doesn't hold.
std::optional<RiveFieldType> rive_property_type(std::uint64_t key);

// A cursor over the file's bytes; every read moves past what it read, and reading past the end
// is an error ("the file ends early").
struct RiveReader {
  std::span<const std::uint8_t> data;
  std::size_t position = 0;

  // Unsigned LEB128, at most ten bytes.
  std::expected<std::uint64_t, std::string> read_varuint();
  // Four bytes, little-endian.
  std::expected<std::uint32_t, std::string> read_u32();
  std::expected<std::uint8_t, std::string> read_byte();
  // A LEB128 length, then that many bytes decoded as UTF-8 (ill-formed parts become U+FFFD).
  std::expected<std::string, std::string> read_string();
};

struct RiveInput {
  std::string name;
  std::string kind;  // "bool", "number" or "trigger"
  std::optional<nlohmann::json> default_value;
  bool bound = false;  // true for a view-model property offered as an input
};

struct RiveStateMachine {
  std::string name;
  std::vector<RiveInput> inputs;
};

struct RiveArtboard {
  std::string name;
  float width = 0;
  float height = 0;
  std::vector<std::string> animations;
  std::vector<RiveStateMachine> state_machines;
};

struct RiveViewModelProperty {
  std::optional<std::string> name;  // none for a property of another kind, kept for its place
  std::string kind;                 // "number" or "bool"
  std::optional<nlohmann::json> default_value;
  bool bound = true;
};

struct RiveViewModel {
  std::string name;
  std::vector<RiveViewModelProperty> properties;
};

struct RiveFile {
  std::vector<RiveArtboard> artboards;
};

// The most inputs a file may give once its view model's properties are offered on every state
// machine; past it the file is refused rather than multiplied out in memory.
inline constexpr std::size_t max_rive_inputs = 65'535;
// The most property-and-machine pairs looked at while binding the view model.
inline constexpr std::size_t max_rive_binding_steps = 1'000'000;

std::expected<RiveFile, std::string> read_rive(std::span<const std::uint8_t> bytes);

// {"artboard", "animations", "state_machines", "width", "height"}; the size only when both sides
// exceed 1.
nlohmann::json rive_artboard_json(const RiveArtboard& artboard);
nlohmann::json rive_state_machine_json(const RiveStateMachine& machine);
nlohmann::json rive_input_json(const RiveInput& input);

// {"artboards": [...]}, or the reader's error text.
std::expected<nlohmann::json, std::string> rive_json(std::span<const std::uint8_t> bytes);

// RiveCounts and rive_counts: qm/mcp/tools/rive/rive_counts.hpp.

// The width and height of the named artboard (the first one for an empty name or a name no
// artboard has); none when the file can't be read or the artboard has no size above 1 x 1.
std::optional<std::pair<float, float>> rive_artboard_size(std::span<const std::uint8_t> bytes,
                                                          std::string_view artboard);

// A file URL made a path: "file:///home/me/bot.riv" gives "/home/me/bot.riv" and
// "file:///C:/chars/bot.riv" gives "C:/chars/bot.riv". Other texts come back trimmed.
std::string strip_file_url(std::string_view text);

// The whole of a regular file, or the system's reason it can't be read.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path);

}  // namespace qm_mcp::rive
