// Reading ".cube" colour lookup tables: a 3D table of colours, or one plain sentence saying
// why the file can't be used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_library::luts {

inline constexpr std::size_t max_lut_bytes = 64u << 20;

struct CubeLut {
  std::uint16_t size = 0;  // points per side, 2 to 129
  std::optional<std::string> title{};
  std::vector<float> values{};  // red, green, blue per entry, size³ entries in file order
  bool operator==(const CubeLut&) const = default;
};

struct CubeLutError {
  enum class Kind : std::uint8_t {
    could_not_open,
    too_large,
    not_text,
    one_dimensional,
    data_before_size,
    bad_size,
    repeated,
    unsupported_domain,
    unknown_keyword,
    wrong_count,
    bad_number,
    keyword_after_data,
    wrong_total,
    empty,
  };
  Kind kind = Kind::could_not_open;
  std::size_t line = 0;    // counting every line from 1
  std::string keyword{};   // repeated, unknown_keyword, keyword_after_data
  std::size_t count = 0;   // wrong_count: numbers on the line; wrong_total: rows found
  std::size_t expected = 0;  // wrong_total

  // The sentence for the person.
  std::string message() const;
  bool operator==(const CubeLutError&) const = default;
};

std::expected<CubeLut, CubeLutError> parse_cube_lut(std::string_view bytes);

// The name names a camera log curve (S-Log, LogC, V-Log, HLG ...), punctuation and case aside.
bool lut_name_looks_log(std::string_view name);

}  // namespace qm_library::luts
