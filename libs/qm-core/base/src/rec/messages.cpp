/*
 * Builds the wording of reader errors out of small pieces: one group of functions describes what
 * was found in the input, another what was expected, and the message functions join such pieces
 * into a finished sentence. A found text and an expecting text meet in invalid_type or
 * invalid_value. The functions that take a list of values, alternatives or fields from a
 * descriptor collect the names first and leave the wording to unknown_variant or unknown_field. No
 * state is kept between calls; the float writers append to the string they are given.
 */
#include "rec/messages.hpp"

#include "qm/core/rec/tuple_record.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace qm_core::rec::msg {

namespace {

// Lays out the shortest digits the way the writers print them: plain notation near 1,
// exponent notation far from it. `max_int` is the largest number of integer digits written
// plainly, `min_frac` the exclusive lower bound of the point position for "0.000ddd".
template <class F>
void append_float(std::string& out, F v, int max_int, int min_frac) {
  // Negative zero compares equal to zero, so only signbit can tell that a sign must be printed.
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same value, at
  // most 24 characters for a double, so the buffer cannot run out. The value must be finite: the
  // steps below look for an exponent, which "inf" and "nan" do not have.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  auto epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits += c;
  int e = 0;
  // from_chars accepts a minus sign but no plus, so the plus that to_chars writes before an
  // exponent of zero or more is stepped over.
  std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+' ? 1 : 0), s.data() + s.size(), e);
  const int len = static_cast<int>(digits.size());
  // For 1234.5 the digits are 12345 and e is 3, so len is 5, k is -1 and kk is 4: four digits
  // stand before the point.
  const int k = e - (len - 1);  // exponent of the last digit
  const int kk = len + k;       // position of the decimal point
  if (k >= 0 && kk <= max_int) {
    // A whole number: 1200 has the digits 12 and kk 4, so two zeros and then ".0" follow.
    out += digits;
    out.append(static_cast<std::size_t>(kk - len), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_int) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > min_frac && kk <= 0) {
    // 0.00015 has the digits 15 and kk -3, so three zeros go between the point and the digits.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    // The point moves behind the first digit, which makes the printed exponent kk - 1 equal to e
    // again. A single digit gets no point, as in 1e300.
    out += digits[0];
    if (len > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

void escape_debug(std::string& out, std::string_view s) {
  // Like a debugging print of a string: quotes, backslashes and control characters escaped.
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The unsigned type keeps bytes from 0x80 up from turning negative where char is signed; they
    // would then pass the test for less than 0x20 and be escaped. As it is they are copied
    // unchanged, so UTF-8 text comes through whole.
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char b[16];
          std::snprintf(b, sizeof b, "\\u{%x}", c);
          out += b;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

void append_f64(std::string& out, double v) { append_float(out, v, 16, -5); }
// For float, 1e12 is the last power of ten printed in full, and 0.000001 is still plain where 1e-7
// is not.
void append_f32(std::string& out, float v) { append_float(out, v, 13, -6); }

std::string found_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }
std::string found_u64(std::uint64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string found_i64(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string found_f64(double v) {
  std::string s = "floating point `";
  // Non-finite values are spelled out here because append_f64 can lay out finite ones only.
  if (std::isnan(v))
    s += "NaN";
  else if (std::isinf(v))
    s += v < 0 ? "-inf" : "inf";
  else
    append_f64(s, v);
  s += '`';
  return s;
}
std::string found_str(std::string_view str) {
  std::string s = "string ";
  escape_debug(s, str);
  return s;
}

std::string_view kind_name(Kind k) {
  switch (k) {
    case Kind::Bool:
      return "a boolean";
    case Kind::U8:
      return "u8";
    case Kind::U16:
      return "u16";
    case Kind::U32:
      return "u32";
    case Kind::U64:
      return "u64";
    case Kind::Usize:
      return "usize";
    case Kind::I32:
      return "i32";
    case Kind::I64:
      return "i64";
    case Kind::F32:
      return "f32";
    case Kind::F64:
      return "f64";
    case Kind::String:
    case Kind::Text:
      return "a string";
    case Kind::Uuid:
      return "a formatted UUID string";
    case Kind::Unit:
      return "unit";
    case Kind::List:
      return "a sequence";
    case Kind::Map:
      return "a map";
    default:
      // Kinds without a wording of their own, such as Optional, Box and Json, share this text.
      return "a value";
  }
}

std::string expect_record(const RecordDesc& r) {
  // The variant flag is tested first, so a record that carries both flags is called a struct
  // variant.
  std::string s = (r.flags & record_variant) ? "struct variant "
                  : (r.flags & record_tuple) ? "tuple struct "
                                             : "struct ";
  s += r.name;
  return s;
}

std::size_t positional_count(const RecordDesc& r) {
  std::size_t n = 0;
  for (const auto& f : r.fields)
    if (f.presence != Presence::skipped && !f.flatten) ++n;
  return n;
}

std::string expect_record_len(const RecordDesc& r) {
  std::size_t n = positional_count(r);
  return expect_record(r) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

std::string expect_array(std::size_t n) { return "an array of length " + std::to_string(n); }
std::string expect_tuple(std::size_t n) { return "a tuple of size " + std::to_string(n); }
std::string expect_in_seq(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}
std::string expect_internal(std::string_view e) {
  return "internally tagged enum " + std::string(e);
}
std::string expect_adjacent(std::string_view e) {
  return "adjacently tagged enum " + std::string(e);
}
std::string expect_variant_index(std::size_t count) {
  return "variant index 0 <= i < " + std::to_string(count);
}

std::string one_of(std::span<const std::string_view> names) {
  std::string s;
  if (names.size() == 1) {
    s = "`" + std::string(names[0]) + "`";
  } else if (names.size() == 2) {
    s = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    // An empty list would end up here and name nothing; unknown_variant and unknown_field answer
    // that case before they call.
    s = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) s += ", ";
      s += "`";
      s += names[i];
      s += "`";
    }
  }
  return s;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_length(std::size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}
std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  if (names.empty()) return "unknown variant `" + std::string(name) + "`, there are no variants";
  return "unknown variant `" + std::string(name) + "`, expected " + one_of(names);
}
std::string unknown_field(std::string_view key, std::span<const std::string_view> names) {
  if (names.empty()) return "unknown field `" + std::string(key) + "`, there are no fields";
  return "unknown field `" + std::string(key) + "`, expected " + one_of(names);
}
std::string uuid_failed(std::string_view reason) {
  return "UUID parsing failed: " + std::string(reason);
}
std::string untagged_no_match(std::string_view e) {
  return "data did not match any variant of untagged enum " + std::string(e);
}

std::string unknown_enum_value(std::string_view name, const EnumDesc& e) {
  // The vector holds views into the descriptor. unknown_variant copies the text into its result,
  // so nothing refers to the vector after the return.
  std::vector<std::string_view> names;
  for (const auto& v : e.values) names.push_back(v.name);
  return unknown_variant(name, names);
}
std::string unknown_alt(std::string_view name, const VariantDesc& v) {
  std::vector<std::string_view> names;
  for (const auto& a : v.alts) names.push_back(a.name);
  return unknown_variant(name, names);
}
std::string unknown_record_field(std::string_view key, const RecordDesc& r) {
  // Skipped and flattened fields are left out by the same test as in positional_count, so a record
  // with only such fields gets the "there are no fields" wording.
  std::vector<std::string_view> names;
  for (const auto& f : r.fields)
    if (f.presence != Presence::skipped && !f.flatten) names.push_back(f.key);
  return unknown_field(key, names);
}

std::string expect_unit_variant(std::string_view enum_name, std::string_view alt_name) {
  return "unit variant " + std::string(enum_name) + "::" + std::string(alt_name);
}
std::string no_flattened_variant(std::string_view enum_name) {
  return "no variant of enum " + std::string(enum_name) + " found in flattened data";
}

}  // namespace qm_core::rec::msg
