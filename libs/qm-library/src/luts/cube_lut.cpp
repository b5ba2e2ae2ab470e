/*
 * Reads the text of a .cube 3D LUT into a size, a title and a flat list of numbers, or into an
 * error that can be shown to the user. The parser goes line by line: a line that starts like a
 * number is a data row, anything else is a keyword, and keywords must come before the first row.
 * Errors carry the kind plus whichever of line, keyword and counts its message uses. A separate
 * check guesses from a name whether a LUT expects log footage.
 */
#include "qm/library/luts/cube_lut.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "qm/core/text/utf8.hpp"

namespace qm_library::luts {

namespace utf8 = qm_core::text::utf8;
using Kind = CubeLutError::Kind;

std::string CubeLutError::message() const {
  switch (kind) {
    case Kind::could_not_open:
      return "This file couldn't be opened.";
    case Kind::too_large:
      return "This file is larger than 64 MB, which is too big for a LUT.";
    case Kind::not_text:
      return "This isn't a text file, so it can't be a .cube LUT.";
    case Kind::one_dimensional:
      return "This is a 1D LUT. Only 3D LUTs are supported.";
    case Kind::data_before_size:
      return fmt::format(
          "Line {}: the numbers start before LUT_3D_SIZE. This doesn't look like a .cube file.",
          line);
    case Kind::bad_size:
      return fmt::format("Line {}: LUT_3D_SIZE must be a whole number from {} to {}.", line, 2,
                         129);
    case Kind::repeated:
      return fmt::format("Line {}: {} appears twice.", line, keyword);
    case Kind::unsupported_domain:
      return fmt::format("Line {}: only LUTs with a 0 to 1 input range are supported.", line);
    case Kind::unknown_keyword:
      return fmt::format("Line {}: \"{}\" isn't part of the .cube format.", line, keyword);
    case Kind::wrong_count:
      return fmt::format("Line {} has {} numbers, and each line needs 3.", line, count);
    case Kind::bad_number:
      return fmt::format("Line {} has a value that isn't a usable number.", line);
    case Kind::keyword_after_data:
      return fmt::format("Line {}: {} comes after the numbers have started.", line, keyword);
    case Kind::wrong_total:
      return fmt::format("This LUT says it has {} colours but has {}.", expected, count);
    case Kind::empty:
      return "This file has no LUT in it.";
  }
  // Reached only when `kind` holds none of the listed values.
  return "This file couldn't be opened.";
}

namespace {

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The tokens are views into `s` and last only as long as its text. Runs of spaces give no empty
// tokens.
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && ascii_space(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !ascii_space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<float> number(std::string_view t) {
  // std::from_chars takes no leading plus, so it is removed here. A second sign is refused, or
  // "+-1" would read as -1.
  if (t.starts_with('+')) {
    t.remove_prefix(1);
    if (t.starts_with('+') || t.starts_with('-')) return std::nullopt;
  }
  float v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole token must be used up, so "1.0x" is refused. "inf" and "nan" do pass, which is why
  // the parser tests for finite values.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::uint32_t> whole(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  std::uint32_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // "33.0" fails because the digits stop at the dot, and "-5" fails because the type is unsigned.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

bool domain_is(std::string_view value, float want) {
  const auto parts = tokens(value);
  if (parts.size() != 3) return false;
  for (std::string_view p : parts) {
    const auto v = number(p);
    // The exact comparison is fine because 0 and 1 have exact float values; "1", "1.0" and "+1"
    // all match 1.
    if (!v || *v != want) return false;
  }
  return true;
}

CubeLutError at_line(Kind kind, std::size_t line, std::string_view keyword = {}) {
  CubeLutError e;
  e.kind = kind;
  e.line = line;
  e.keyword = std::string(keyword);
  return e;
}

}  // namespace

std::expected<CubeLut, CubeLutError> parse_cube_lut(std::string_view bytes) {
  // The size is tested first, so an oversized input is refused without scanning it for valid
  // UTF-8.
  if (bytes.size() > max_lut_bytes) return std::unexpected(CubeLutError{Kind::too_large});
  if (!utf8::valid(bytes)) return std::unexpected(CubeLutError{Kind::not_text});
  CubeLut lut;
  bool seen_title = false, seen_min = false, seen_max = false;
  std::size_t rows = 0, line_no = 0;
  // Editors on other systems save a byte-order mark in front and end lines with CR alone.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    // CR LF counts as one line end, which keeps the line numbers in errors right. On a last line
    // without an end, `at` goes one past the size and the loop stops.
    at = end + (bytes.substr(end).starts_with("\r\n") ? 2 : 1);
    ++line_no;
    // A "#" starts a comment anywhere in the line, even within a quoted title. Lines left empty
    // still count in the numbering.
    line = utf8::trim_white_space(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const char first = line.front();
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
      if (lut.size == 0) return std::unexpected(at_line(Kind::data_before_size, line_no));
      const auto parts = tokens(line);
      // Values are checked before the count, so "0.5 x" reports a bad number rather than two
      // values. Only the first three are looked at: "0 0 0 x" reports four.
      for (std::size_t k = 0; k < parts.size() && k < 3; ++k) {
        const auto v = number(parts[k]);
        if (!v || !std::isfinite(*v) || std::fabs(*v) > 16.0f)
          return std::unexpected(at_line(Kind::bad_number, line_no));
      }
      if (parts.size() != 3) {
        CubeLutError e = at_line(Kind::wrong_count, line_no);
        e.count = parts.size();
        return std::unexpected(std::move(e));
      }
      // The checks above have already parsed these three tokens, so reading the optional is valid.
      for (std::string_view p : parts) lut.values.push_back(*number(p));
      ++rows;
      continue;
    }
    const std::size_t cut = line.find_first_of(" \t\n\f\r");
    const std::string_view keyword = line.substr(0, cut);
    const std::string_view value = cut == std::string_view::npos
                                       ? std::string_view()
                                       : utf8::trim_white_space(line.substr(cut));
    // Applies to every keyword, so a second LUT_3D_SIZE after the data is reported as misplaced,
    // not as repeated.
    if (rows > 0) return std::unexpected(at_line(Kind::keyword_after_data, line_no, keyword));
    if (keyword == "TITLE") {
      if (seen_title) return std::unexpected(at_line(Kind::repeated, line_no, keyword));
      seen_title = true;
      std::string_view t = value;
      while (t.starts_with('"')) t.remove_prefix(1);
      while (t.ends_with('"')) t.remove_suffix(1);
      lut.title = std::string(t);
    } else if (keyword == "DOMAIN_MIN" || keyword == "DOMAIN_MAX") {
      const bool is_min = keyword == "DOMAIN_MIN";
      bool& seen = is_min ? seen_min : seen_max;
      if (seen) return std::unexpected(at_line(Kind::repeated, line_no, keyword));
      seen = true;
      if (!domain_is(value, is_min ? 0.0f : 1.0f))
        return std::unexpected(at_line(Kind::unsupported_domain, line_no));
    } else if (keyword == "LUT_3D_SIZE") {
      if (lut.size != 0) return std::unexpected(at_line(Kind::repeated, line_no, keyword));
      const auto n = whole(value);
      // The range is tested before the value is narrowed to 16 bits, and it also limits the
      // reservation below to 129 * 129 * 129 * 3 = 6440067 numbers.
      if (!n || *n < 2 || *n > 129) return std::unexpected(at_line(Kind::bad_size, line_no));
      lut.size = static_cast<std::uint16_t>(*n);
      // The first factor is widened to size_t so that the product isn't computed in 32 bits.
      lut.values.reserve(std::size_t{*n} * *n * *n * 3);
    } else if (keyword == "LUT_1D_SIZE" || keyword == "LUT_1D_INPUT_RANGE") {
      return std::unexpected(CubeLutError{Kind::one_dimensional});
    } else {
      return std::unexpected(at_line(Kind::unknown_keyword, line_no, keyword));
    }
  }
  // A file with only comments or a title also ends here, since data without a size has already
  // failed.
  if (lut.size == 0) return std::unexpected(CubeLutError{Kind::empty});
  const std::size_t total = std::size_t{lut.size} * lut.size * lut.size;
  // Size 33 needs 33 * 33 * 33 = 35937 rows. Too many fail as well as too few, so a returned LUT
  // has exactly three values for each grid point.
  if (rows != total) {
    CubeLutError e{Kind::wrong_total};
    e.expected = total;
    e.count = rows;
    return std::unexpected(std::move(e));
  }
  return lut;
}

// Keeps only ASCII letters and digits, in lower case, so separators don't matter: "S-Log3_v2"
// becomes "slog3v2" and matches "slog", and "Log C" becomes "logc".
bool lut_name_looks_log(std::string_view name) {
  std::string kept;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) kept += c;
  }
  static constexpr std::string_view curves[] = {"slog", "logc", "clog",    "vlog",   "flog", "nlog",
                                                "dlog", "hlg",  "arrilog", "redlog", "log3"};
  for (std::string_view c : curves)
    if (kept.find(c) != std::string::npos) return true;
  return false;
}

}  // namespace qm_library::luts
