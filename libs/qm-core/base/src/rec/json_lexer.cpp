/*
 * Reads JSON text for the record readers, as single tokens or as whole values: a `nlohmann::json`
 * tree, buffered `Content`, or nothing when a value is skipped. The methods share a cursor, a
 * nesting allowance and one stored error. A value method looks at the next byte with `peek_ws`,
 * steps past it and calls the token method for the rest; containers loop over `next_key` or
 * `next_element` and finish with `end_map` or `end_seq`. A failing method stores its error and
 * returns false or -1, its callers stop at once, and `error()` adds the line and column.
 */
#include "rec/json_lexer.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "rec/messages.hpp"

namespace qm_core::rec {

namespace detail {

namespace {

// Byte classes inside a string: 0 plain, 1 quote, 2 backslash, 3 control, 4 not ASCII.
constexpr std::array<std::uint8_t, 256> string_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 3;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 4;
  t['"'] = 1;
  t['\\'] = 2;
  return t;
}
constexpr auto str_class = string_classes();

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// Whether any of eight bytes is a quote, a backslash, a control character or (when `ascii`) not
// ASCII. False positives are harmless: the byte loop takes over.
inline bool special8(std::uint64_t x, bool ascii) {
  // The XOR turns a wanted byte into zero, and subtracting one then sets its top bit. Subtracting
  // 0x20 does the same for control characters: 0x0A becomes 0xEA. A borrow from a lower byte can
  // mark a neighbour as well, such as a space, but cannot hide a real hit.
  const std::uint64_t q = x ^ (ones * '"');
  const std::uint64_t b = x ^ (ones * '\\');
  std::uint64_t hit = ((q - ones) & ~q) | ((b - ones) & ~b) | ((x - ones * 0x20) & ~x);
  if (ascii) hit |= x;
  return (hit & highs) != 0;
}

const char* run(const unsigned char* p) { return reinterpret_cast<const char*>(p); }

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits beyond this many are left to the full conversion.
constexpr std::uint64_t exact_digits_limit = 100'000'000'000'000'000ull;

// The powers of ten a double holds exactly.
constexpr std::array<double, 23> exact_powers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// For a decimal text that does not fit a double: whether it is too large (rather than too
// small). Such texts are far from 1, so the position of the leading digit decides.
bool too_large(const unsigned char* p, const unsigned char* end) {
  if (*p == '-') ++p;
  // `mag` is roughly the decimal position of the leading digit: `12e400` gives 2 + 400 and is too
  // large, `0.001e-400` gives -2 - 400 and is too small.
  long mag = 0;
  if (*p != '0') {
    while (p < end && is_digit(*p)) ++mag, ++p;
  } else {
    ++p;
    if (p < end && *p == '.') {
      ++p;
      while (p < end && *p == '0') --mag, ++p;
    }
  }
  while (p < end && *p != 'e' && *p != 'E') ++p;
  if (p < end) {
    ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    long e = 0;
    while (p < end && is_digit(*p)) {
      // Further digits are dropped once `e` reaches 100,000,000, so an exponent of any length
      // stays below 1,000,000,000 and cannot overflow.
      if (e < 100000000) e = e * 10 + (*p - '0');
      ++p;
    }
    mag += neg ? -e : e;
  }
  return mag > 0;
}

}  // namespace

// ---- errors ----

bool TextIn::fail_at(const unsigned char* at, std::string_view msg) {
  failed_ = true;
  err_at_ = at;
  err_.assign(msg);
  return false;
}

bool TextIn::fail_data(std::string msg) {
  failed_ = true;
  // A null `err_at_` marks a message without a position of its own; unless one is set later,
  // `error()` reports where the cursor stands.
  err_at_ = nullptr;
  err_ = std::move(msg);
  return false;
}

ReadError TextIn::error() const {
  const unsigned char* at = err_at_ ? err_at_ : cur_;
  std::size_t line = 1;
  const unsigned char* line_start = begin_;
  for (const unsigned char* p = begin_; p < at; ++p) {
    p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(at - p)));
    if (!p) break;
    ++line;
    line_start = p + 1;
  }
  ReadError e;
  e.line = line;
  e.column = static_cast<std::size_t>(at - line_start);
  e.message = err_;
  e.message += " at line ";
  e.message += std::to_string(e.line);
  e.message += " column ";
  e.message += std::to_string(e.column);
  return e;
}

// ---- tokens ----

bool TextIn::ident(std::string_view rest) {
  // The caller has already taken the first letter, so `null` is checked with `ull`. The byte that
  // differs is consumed before the failure is reported.
  for (char e : rest) {
    if (cur_ == end_) return fail_here(syn::eof_value);
    if (*cur_++ != static_cast<unsigned char>(e)) return fail_here(syn::expected_ident);
  }
  return true;
}

// Moves past all four digits before refusing a bad one. With fewer than four bytes left the text
// counts as ended inside the string, even when a closing quote is among them.
bool TextIn::hex4(std::uint32_t& v) {
  if (end_ - cur_ < 4) {
    cur_ = end_;
    return fail_here(syn::eof_string);
  }
  v = 0;
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_digit(cur_[i]);
    ok = ok && d >= 0;
    v = v * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  cur_ += 4;
  return ok || fail_here(syn::invalid_escape);
}

// After the backslash; the decoded text goes to the scratch buffer.
bool TextIn::escape() {
  if (cur_ == end_) return fail_here(syn::eof_string);
  switch (*cur_++) {
    case '"':
      scratch_ += '"';
      return true;
    case '\\':
      scratch_ += '\\';
      return true;
    case '/':
      scratch_ += '/';
      return true;
    case 'b':
      scratch_ += '\b';
      return true;
    case 'f':
      scratch_ += '\f';
      return true;
    case 'n':
      scratch_ += '\n';
      return true;
    case 'r':
      scratch_ += '\r';
      return true;
    case 't':
      scratch_ += '\t';
      return true;
    case 'u':
      break;
    default:
      return fail_here(syn::invalid_escape);
  }
  std::uint32_t n = 0;
  if (!hex4(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here(syn::lone_surrogate);
  if (n < 0xD800 || n > 0xDBFF) {
    text::utf8::append(scratch_, n);
    return true;
  }
  for (char want : {'\\', 'u'}) {
    if (cur_ == end_) return fail_here(syn::eof_string);
    if (*cur_++ != want) return fail_here(syn::hex_escape_end);
  }
  std::uint32_t n2 = 0;
  if (!hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here(syn::lone_surrogate);
  // Each half carries ten bits: for D83D and DE00, 0x3D shifted by ten is 0xF400, with 0x200 it is
  // 0xF600, and adding 0x10000 gives U+1F600.
  text::utf8::append(scratch_, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// Starts just after the opening quote. Without escapes `out` points straight into the input;
// otherwise it points into `scratch_`, or into `rewritten_` when the rewrite replaced the text.
// Later strings overwrite those two buffers, so a caller copies what it needs before reading on.
bool TextIn::string(std::string_view& out, bool member_name) {
  // `start` is where the run not yet copied to `scratch_` begins; it moves on after each escape.
  const unsigned char* start = cur_;
  bool copied = false;
  bool bad_utf8 = false;  // reported once the string is complete
  for (;;) {
    while (end_ - cur_ >= 8) {
      std::uint64_t x;
      std::memcpy(&x, cur_, 8);
      if (special8(x, true)) break;
      cur_ += 8;
    }
    while (cur_ < end_ && str_class[*cur_] == 0) ++cur_;
    if (cur_ == end_) return fail_here(syn::eof_string);
    switch (str_class[*cur_]) {
      case 1:
        if (copied) {
          scratch_.append(run(start), static_cast<std::size_t>(cur_ - start));
          out = scratch_;
        } else {
          out = std::string_view(run(start), static_cast<std::size_t>(cur_ - start));
        }
        ++cur_;
        // Tested before the rewrite is called, so the rewrite is not offered ill-formed text.
        if (bad_utf8) return fail_here(syn::invalid_unicode);
        if (!member_name && rewrite_.fn != nullptr && rewrite_.fn(rewrite_.ctx, out, rewritten_))
          out = rewritten_;
        return true;
      case 2:
        if (!copied) {
          // Cleared at the first escape only, as later ones in the same string add to what is
          // there.
          scratch_.clear();
          copied = true;
        }
        scratch_.append(run(start), static_cast<std::size_t>(cur_ - start));
        ++cur_;
        if (!escape()) return false;
        start = cur_;
        break;
      case 3:
        ++cur_;
        return fail_here(syn::control_character);
      default: {
        const std::size_t n = text::utf8::sequence_length(
            std::string_view(run(cur_), static_cast<std::size_t>(end_ - cur_)), 0);
        if (n == 0) bad_utf8 = true;
        // An ill-formed byte is stepped over singly so that the scan goes on to the closing quote;
        // an error met on the way, such as a bad escape, is reported instead.
        cur_ += n == 0 ? 1 : n;
      }
    }
  }
}

// Skipped strings are only checked for their end and their escapes.
bool TextIn::skip_string() {
  for (;;) {
    while (end_ - cur_ >= 8) {
      std::uint64_t x;
      std::memcpy(&x, cur_, 8);
      if (special8(x, false)) break;
      cur_ += 8;
    }
    while (cur_ < end_ && (str_class[*cur_] == 0 || str_class[*cur_] == 4)) ++cur_;
    if (cur_ == end_) return fail_here(syn::eof_string);
    const unsigned char c = *cur_++;
    if (c == '"') return true;
    if (c != '\\') return fail_here(syn::control_character);
    if (cur_ == end_) return fail_here(syn::eof_string);
    switch (*cur_++) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        break;
      case 'u': {
        std::uint32_t v = 0;
        if (!hex4(v)) return false;
        break;
      }
      default:
        return fail_here(syn::invalid_escape);
    }
  }
}

// The cursor must stand on a minus or a digit. Integers keep all their digits: non-negative ones
// come out as `u64` and negative ones as `i64`. Those outside the 64-bit ranges, and numbers with
// a fraction or an exponent, come out as `f64`.
bool TextIn::number(Number& out) {
  const unsigned char* start = cur_;
  const bool neg = *cur_ == '-';
  if (neg) ++cur_;
  if (cur_ == end_) return fail_here(syn::eof_value);
  const unsigned char first = *cur_++;
  std::uint64_t sig = 0;
  bool is_float = false;
  if (first == '0') {
    if (cur_ < end_ && is_digit(*cur_)) return fail_peek(syn::invalid_number);
  } else if (is_digit(first)) {
    sig = first - '0';
    while (cur_ < end_ && is_digit(*cur_)) {
      const unsigned d = *cur_ - '0';
      // Asks whether `sig * 10 + d` would overflow, without computing it: 18446744073709551615
      // still fits, and the same number ending in 6 becomes a float.
      if (sig > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        is_float = true;  // beyond 64 bits: a float
        while (cur_ < end_ && is_digit(*cur_)) ++cur_;
        break;
      }
      sig = sig * 10 + d;
      ++cur_;
    }
  } else {
    return fail_here(syn::invalid_number);
  }
  // A float whose digits fit 2^53 and whose power of ten is exact is one correctly rounded
  // product or quotient of two exact doubles: the value a full conversion gives, found without
  // one. Anything else is left to the full conversion.
  bool exact = !is_float;
  std::uint64_t digits_value = sig;
  int exp10 = 0;
  if (cur_ < end_ && *cur_ == '.') {
    ++cur_;
    const unsigned char* digits = cur_;
    for (; cur_ < end_ && is_digit(*cur_); ++cur_) {
      // The limit keeps the next multiplication inside 64 bits. Later digits are still walked
      // over, because the full conversion reads them from the text.
      if (digits_value >= exact_digits_limit) {
        exact = false;
        continue;
      }
      digits_value = digits_value * 10 + static_cast<unsigned>(*cur_ - '0');
      // Each fraction digit taken into `digits_value` lowers the power by one: `12.5e3` ends with
      // 125 and -1 + 3 = 2, so the value is 125 * 100 = 12500.
      --exp10;
    }
    if (cur_ == digits) return fail_peek(cur_ < end_ ? syn::invalid_number : syn::eof_value);
    is_float = true;
  }
  if (cur_ < end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    bool neg_exp = false;
    if (cur_ < end_ && (*cur_ == '+' || *cur_ == '-')) neg_exp = *cur_++ == '-';
    if (cur_ == end_) return fail_here(syn::eof_value);
    if (!is_digit(*cur_)) {
      ++cur_;
      return fail_here(syn::invalid_number);
    }
    int e = 0;
    // The exponent stops growing at six digits, which keeps it inside an `int` and is already far
    // outside the exact range tested below.
    for (; cur_ < end_ && is_digit(*cur_); ++cur_)
      if (e < 100000) e = e * 10 + (*cur_ - '0');
    exp10 += neg_exp ? -e : e;
    is_float = true;
  }
  if (is_float && exact && digits_value <= (std::uint64_t{1} << 53) && exp10 >= -22 &&
      exp10 <= 22) {
    const auto m = static_cast<double>(digits_value);
    // A negative power divides by the positive one, since 0.1 and its like have no exact double
    // and multiplying by them would round twice.
    const double v = exp10 >= 0 ? m * exact_powers[exp10] : m / exact_powers[-exp10];
    out.kind = NumKind::f64;
    out.f = neg ? -v : v;
    return true;
  }
  if (!is_float) {
    constexpr std::uint64_t min_mag = std::uint64_t{1} << 63;
    if (!neg) {
      out.kind = NumKind::u64;
      out.u = sig;
    } else if (sig == 0) {
      out.kind = NumKind::f64;  // "-0" is the float minus zero
      out.f = -0.0;
    } else if (sig <= min_mag) {
      out.kind = NumKind::i64;
      // The magnitude 2^63 does not fit a signed 64-bit integer, so the smallest value is named
      // directly instead of being negated.
      out.i = sig == min_mag ? std::numeric_limits<std::int64_t>::min()
                             : -static_cast<std::int64_t>(sig);
    } else {
      out.kind = NumKind::f64;
      out.f = -static_cast<double>(sig);
    }
    return true;
  }
  double v = 0;
  const auto r =
      std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(cur_), v);
  // `from_chars` reports too large and too small alike and leaves `v` unset by the text. `1e400`
  // is refused, while `1e-400` reads as zero with the sign of the text.
  if (r.ec == std::errc::result_out_of_range) {
    if (too_large(start, cur_)) return fail_here(syn::number_out_of_range);
    v = neg ? -0.0 : 0.0;
  }
  out.kind = NumKind::f64;
  out.f = v;
  return true;
}

// Walks over the digits, fraction and exponent without building a value, so the size is not
// checked: a skipped `1e400` passes where `number` refuses it.
bool TextIn::skip_number() {
  if (*cur_ == '-') ++cur_;
  // Zero stands for the end of the text; it is no digit, so a lone minus ends in the
  // invalid-number branch.
  const int first = cur_ < end_ ? *cur_ : 0;
  if (cur_ < end_) ++cur_;
  if (first == '0') {
    if (cur_ < end_ && is_digit(*cur_)) return fail_peek(syn::invalid_number);
  } else if (is_digit(first)) {
    while (cur_ < end_ && is_digit(*cur_)) ++cur_;
  } else {
    return fail_here(syn::invalid_number);
  }
  if (cur_ < end_ && *cur_ == '.') {
    ++cur_;
    const unsigned char* digits = cur_;
    while (cur_ < end_ && is_digit(*cur_)) ++cur_;
    if (cur_ == digits) return fail_peek(syn::invalid_number);
  }
  if (cur_ < end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    if (cur_ < end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    const int d = cur_ < end_ ? *cur_ : 0;
    if (cur_ < end_) ++cur_;
    if (!is_digit(d)) return fail_here(syn::invalid_number);
    while (cur_ < end_ && is_digit(*cur_)) ++cur_;
  }
  return true;
}

bool TextIn::colon() {
  const int c = peek_ws();
  if (c == ':') {
    ++cur_;
    return true;
  }
  return fail_peek(c < 0 ? syn::eof_object : syn::expected_colon);
}

bool TextIn::enter() {
  // Bounds the recursion of `parse_tree` and `parse_content`, and with it the call stack, on
  // deeply nested text. Each successful call is paired with a `leave` after the container's last
  // element.
  if (--depth_ == 0) return fail_peek(syn::recursion_limit);
  return true;
}

// Returns 1 with `key` read and the colon still to come, 0 in front of the closing brace, which is
// left for `end_map`, and -1 on failure. `first` starts true for each object; while it is true a
// comma is not taken as a separator, so `{,` fails. `key` lasts only until another string is read.
int TextIn::next_key(bool& first, std::string_view& key) {
  int c = peek_ws();
  if (c == '}') return 0;
  if (c == ',' && !first) {
    ++cur_;
    c = peek_ws();
  } else if (c >= 0 && first) {
    first = false;
  } else if (c >= 0) {
    fail_peek(syn::expected_object_comma);
    return -1;
  } else {
    fail_peek(syn::eof_object);
    return -1;
  }
  if (c == '"') {
    ++cur_;
    return string(key, /*member_name=*/true) ? 1 : -1;
  }
  fail_peek(c == '}' ? syn::trailing_comma : c < 0 ? syn::eof_value : syn::key_must_be_string);
  return -1;
}

// Follows the same scheme as `next_key`, but on 1 the cursor stands on the first byte of the
// element, ready for a value method.
int TextIn::next_element(bool& first) {
  int c = peek_ws();
  if (c == ']') return 0;
  if (c == ',' && !first) {
    ++cur_;
    c = peek_ws();
  } else if (c >= 0 && first) {
    first = false;
  } else if (c >= 0) {
    fail_peek(syn::expected_list_comma);
    return -1;
  } else {
    fail_peek(syn::eof_list);
    return -1;
  }
  if (c == ']') {
    fail_peek(syn::trailing_comma);
    return -1;
  }
  if (c < 0) {
    fail_peek(syn::eof_value);
    return -1;
  }
  return 1;
}

bool TextIn::end_seq() {
  const int c = peek_ws();
  if (c == ']') {
    ++cur_;
    return true;
  }
  // A comma here means that the reader stopped before the array did, or that the comma is a
  // trailing one; the byte after it tells which.
  if (c == ',') {
    ++cur_;
    return fail_peek(peek_ws() == ']' ? syn::trailing_comma : syn::trailing_characters);
  }
  return fail_peek(c < 0 ? syn::eof_list : syn::trailing_characters);
}

bool TextIn::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    ++cur_;
    return true;
  }
  return fail_peek(c == ',' ? syn::trailing_comma
                   : c < 0  ? syn::eof_object
                            : syn::trailing_characters);
}

// Takes the result of reading the elements. After a failure that has no position yet, it steps
// over a closing bracket or a comma standing next and only then fixes the position; a failure that
// already has one is left alone.
bool TextIn::close_seq(bool ok) {
  if (ok) return end_seq();
  if (!positioned()) {
    const int c = peek_ws();
    if (c == ']') {
      ++cur_;
    } else if (c == ',') {
      ++cur_;
      peek_ws();
    }
    fix();
  }
  return false;
}

bool TextIn::close_map(bool ok) {
  if (ok) return end_map();
  if (!positioned()) {
    if (peek_ws() == '}') ++cur_;
    fix();
  }
  return false;
}

// Reads the value that stands in place of the expected one, so that the message can quote it. If
// that value is itself malformed, its syntax error is reported instead. Arrays and objects are
// named by kind without being read.
bool TextIn::invalid_type(std::string_view expected) {
  const int c = cur_ < end_ ? *cur_ : 0;
  std::string found;
  switch (c) {
    case 'n':
      ++cur_;
      if (!ident("ull")) return false;
      found = msg::found_null;
      break;
    case 't':
      ++cur_;
      if (!ident("rue")) return false;
      found = msg::found_bool(true);
      break;
    case 'f':
      ++cur_;
      if (!ident("alse")) return false;
      found = msg::found_bool(false);
      break;
    case '"': {
      ++cur_;
      std::string_view s;
      if (!string(s)) return false;
      found = msg::found_str(s);
      break;
    }
    case '[':
      found = msg::found_seq;
      break;
    case '{':
      found = msg::found_map;
      break;
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek(syn::expected_value);
      Number n;
      if (!number(n)) return false;
      found = n.kind == NumKind::u64   ? msg::found_u64(n.u)
              : n.kind == NumKind::i64 ? msg::found_i64(n.i)
                                       : msg::found_f64(n.f);
    }
  }
  fail_data(msg::invalid_type(found, expected));
  return fix();
}

bool TextIn::finish() {
  if (peek_ws() >= 0) return fail_peek(syn::trailing_characters);
  return true;
}

// Looks ahead from just after the opening bracket without moving the cursor, and returns the
// element count and the bytes up to and including the closing bracket: `1, [2, 3]]` gives 2 and
// 10. Only commas at depth zero count. The syntax is not checked, so the count is no proof that
// the array will read; an array that never closes gives an empty `Extent`.
TextIn::Extent TextIn::array_extent() const {
  // What the scan stops at outside strings: brackets, commas and the opening quote.
  static constexpr auto stops = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("[]{},\"")) t[c] = true;
    return t;
  }();
  std::size_t commas = 0;
  bool any = false;  // a byte other than whitespace before the closing bracket
  int depth = 0;
  constexpr std::uint64_t spaces = 0x2020202020202020ull;
  for (const unsigned char* p = cur_; p < end_; ++p) {
    const unsigned char c = *p;
    if (!stops[c]) {
      if (c == ' ') {
        // Indentation, eight at a time.
        std::uint64_t x;
        while (end_ - p > 8 && (std::memcpy(&x, p + 1, 8), x == spaces)) p += 8;
      } else if (!any && c != '\n' && c != '\t' && c != '\r') {
        any = true;
      }
      continue;
    }
    if (c != ']' && c != '}') any = true;
    switch (c) {
      case '"':
        // To the closing quote: one not preceded by an odd run of backslashes.
        for (++p; p < end_; ++p) {
          if (*p == '\\') {
            if (++p == end_) return {};
            continue;
          }
          if (*p == '"') break;
        }
        if (p >= end_) return {};
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        // `any` tells an empty array from one with a single element, as neither has a comma.
        if (depth == 0) return {any ? commas + 1 : 0, static_cast<std::size_t>(p + 1 - cur_)};
        --depth;
        break;
      default:  // ','
        if (depth == 0) ++commas;
    }
  }
  return {};
}

// ---- values of any kind ----

bool TextIn::skip_value() {
  // A reader that rewrites stands in for reading a parsed tree: what it passes over is checked
  // as the tree's parser checks it (strings, numbers, nesting), so it refuses what that refuses.
  if (rewrite_.fn != nullptr) {
    // The rewrite is called for the strings in here too, though their values are dropped.
    Content dropped;
    return parse_content(dropped);
  }
  // Open containers are kept in `stack_` rather than in recursive calls, so `enter` and its
  // nesting limit are not needed here. Each turn of the outer loop reads the start of one value.
  stack_.clear();
  for (;;) {
    int c = peek_ws();
    char frame = 0;
    switch (c) {
      case -1:
        return fail_peek(syn::eof_value);
      case 'n':
        ++cur_;
        if (!ident("ull")) return false;
        break;
      case 't':
        ++cur_;
        if (!ident("rue")) return false;
        break;
      case 'f':
        ++cur_;
        if (!ident("alse")) return false;
        break;
      case '"':
        ++cur_;
        if (!skip_string()) return false;
        break;
      case '[':
      case '{':
        frame = static_cast<char>(c);
        ++cur_;
        break;
      default:
        if (c != '-' && !is_digit(c)) return fail_peek(syn::expected_value);
        if (!skip_number()) return false;
    }
    bool accept_comma = false;
    // After a scalar, the container around it comes off the stack and goes on behind a value,
    // where a comma may follow. With no container open, the scalar was the whole value.
    if (!frame) {
      if (stack_.empty()) return true;
      frame = stack_.back();
      stack_.pop_back();
      accept_comma = true;
    }
    // Closes every container that ends at this point before another value is read: in `[[1]]` the
    // 1 brings back the inner array, the first bracket closes it and brings back the outer one,
    // and the second finds the stack empty and ends the skip.
    for (;;) {
      c = peek_ws();
      if (c == ',' && accept_comma) {
        ++cur_;
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        ++cur_;
        if (stack_.empty()) return true;
        frame = stack_.back();
        stack_.pop_back();
        accept_comma = true;
        continue;
      }
      if (c < 0) return fail_peek(frame == '[' ? syn::eof_list : syn::eof_object);
      if (accept_comma)
        return fail_peek(frame == '[' ? syn::expected_list_comma : syn::expected_object_comma);
      break;
    }
    if (frame == '{') {
      c = peek_ws();
      if (c != '"') return fail_peek(c < 0 ? syn::eof_object : syn::key_must_be_string);
      ++cur_;
      if (!skip_string() || !colon()) return false;
    }
    // The container goes back on the stack while its next value is read, with the member name and
    // colon of an object already taken.
    stack_.push_back(frame);
  }
}

bool TextIn::parse_tree(nlohmann::json& out) {
  const int c = peek_ws();
  switch (c) {
    case -1:
      return fail_peek(syn::eof_value);
    case 'n':
      ++cur_;
      out = nullptr;
      return ident("ull");
    case 't':
      ++cur_;
      out = true;
      return ident("rue");
    case 'f':
      ++cur_;
      out = false;
      return ident("alse");
    case '"': {
      ++cur_;
      std::string_view s;
      if (!string(s)) return false;
      out = std::string(s);
      return true;
    }
    case '[': {
      if (!enter()) return false;
      ++cur_;
      out = nlohmann::json::array();
      auto& arr = out.get_ref<nlohmann::json::array_t&>();
      bool first = true;
      int st;
      while ((st = next_element(first)) > 0) {
        // The element is added first and filled in place, so no finished subtree has to be moved;
        // `arr` does not grow again until that call has returned.
        arr.emplace_back();
        if (!parse_tree(arr.back())) return false;
      }
      leave();
      return st == 0 && end_seq();
    }
    case '{': {
      if (!enter()) return false;
      ++cur_;
      out = nlohmann::json::object();
      auto& obj = out.get_ref<nlohmann::json::object_t&>();
      bool first = true;
      int st;
      std::string_view key;
      while ((st = next_key(first, key)) > 0) {
        // A repeated name finds the same slot, so the last value wins: `{"a":1,"a":2}` gives 2.
        // The name is copied before the value is read, since reading a string may overwrite the
        // buffer behind `key`.
        nlohmann::json& slot = obj[std::string(key)];
        if (!colon() || !parse_tree(slot)) return false;
      }
      leave();
      return st == 0 && end_map();
    }
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek(syn::expected_value);
      Number n;
      if (!number(n)) return false;
      if (n.kind == NumKind::u64)
        out = n.u;
      else if (n.kind == NumKind::i64)
        out = n.i;
      else
        out = n.f;
      return true;
    }
  }
}

// Reads as `parse_tree` does, with the same nesting limit, but into `Content`. On failure `out`
// may be partly filled, and the caller discards it.
bool TextIn::parse_content(Content& out) {
  const int c = peek_ws();
  switch (c) {
    case -1:
      return fail_peek(syn::eof_value);
    case 'n':
      ++cur_;
      out.v = std::monostate{};
      return ident("ull");
    case 't':
      ++cur_;
      out.v = true;
      return ident("rue");
    case 'f':
      ++cur_;
      out.v = false;
      return ident("alse");
    case '"': {
      ++cur_;
      std::string_view s;
      if (!string(s)) return false;
      // Copies the text, because `s` may point into a buffer that the next string overwrites.
      out.v.emplace<std::string>(s);
      return true;
    }
    case '[': {
      if (!enter()) return false;
      ++cur_;
      auto& seq = out.v.emplace<ContentSeq>();
      bool first = true;
      int st;
      while ((st = next_element(first)) > 0) {
        seq.emplace_back();
        if (!parse_content(seq.back())) return false;
      }
      leave();
      return st == 0 && end_seq();
    }
    case '{': {
      if (!enter()) return false;
      ++cur_;
      auto& map = out.v.emplace<ContentMap>();
      bool first = true;
      int st;
      std::string_view key;
      while ((st = next_key(first, key)) > 0) {
        // Members are kept in the order of the text and repeated names are kept too, so the reader
        // of the content can still see a duplicate.
        map.emplace_back(std::string(key), Content{});
        if (!colon() || !parse_content(map.back().second)) return false;
      }
      leave();
      return st == 0 && end_map();
    }
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek(syn::expected_value);
      Number n;
      if (!number(n)) return false;
      if (n.kind == NumKind::u64)
        out.v = n.u;
      else if (n.kind == NumKind::i64)
        out.v = n.i;
      else
        out.v = n.f;
      return true;
    }
  }
}

}  // namespace detail

// ---- entry points ----

std::expected<nlohmann::json, ReadError> parse_json(std::string_view text) {
  detail::TextIn in(text);
  nlohmann::json j;
  // `finish` allows only white space after the value, so `1 2` is refused although its first
  // number reads well.
  if (in.parse_tree(j) && in.finish()) return j;
  return std::unexpected(in.error());
}

std::expected<Content, ReadError> parse_content(std::string_view text) {
  detail::TextIn in(text);
  Content c;
  if (in.parse_content(c) && in.finish()) return c;
  return std::unexpected(in.error());
}

}  // namespace qm_core::rec
