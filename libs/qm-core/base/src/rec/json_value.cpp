/*
 * Holds one JSON value behind a pointer in which null costs no allocation, compares JSON trees,
 * and prints them as compact or indented text. Construction, copying and reading all treat an
 * empty pointer as null, so equality and printing see a plain tree through `get()` and never the
 * pointer. Comparison and printing both recurse through arrays and objects by the kind stored in
 * each node. Printing appends to one caller-owned string from start to end, with the nesting level
 * passed down as an argument.
 */
#include "qm/core/rec/json_value.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "rec/json_text.hpp"
#include "rec/messages.hpp"

namespace qm_core::rec {

namespace {

// One null shared by every empty value, static so that the reference outlives the JsonValue it was
// read from.
const nlohmann::json& null_json() {
  static const nlohmann::json n;
  return n;
}

}  // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const nlohmann::json& v)
    : v_(v.is_null() ? nullptr : std::make_unique<nlohmann::json>(v)) {}
JsonValue::JsonValue(nlohmann::json&& v)
    : v_(v.is_null() ? nullptr : std::make_unique<nlohmann::json>(std::move(v))) {}
// Copies are deep: the two values share no tree afterwards.
JsonValue::JsonValue(const JsonValue& o)
    : v_(o.v_ ? std::make_unique<nlohmann::json>(*o.v_) : nullptr) {}
// The source is left with an empty pointer, so it reads as null and can be used again.
JsonValue::JsonValue(JsonValue&& o) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& o) {
  // The new copy is built before the old tree is released, so a failed allocation leaves this
  // value as it was.
  if (this != &o) v_ = o.v_ ? std::make_unique<nlohmann::json>(*o.v_) : nullptr;
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& o) noexcept = default;
JsonValue::~JsonValue() = default;

const nlohmann::json& JsonValue::get() const { return v_ ? *v_ : null_json(); }
// Writing needs a tree of its own, so an empty value gets an allocated null here. A reference
// taken earlier from the const `get()` still points at the shared null and won't show later
// writes.
nlohmann::json& JsonValue::get() {
  if (!v_) v_ = std::make_unique<nlohmann::json>();
  return *v_;
}
// Both forms count: the pointer may be empty, or hold a null after a mutable `get()`.
bool JsonValue::is_null() const { return !v_ || v_->is_null(); }

bool operator==(const JsonValue& a, const JsonValue& b) { return json_equal(a.get(), b.get()); }

// Integers and floats stay different kinds, so 1 and 1.0 are unequal. Floats compare with ==, so a
// NaN makes its whole tree unequal even to itself, while 0.0 equals -0.0.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b) {
  using T = nlohmann::json::value_t;
  const T ta = a.type();
  const T tb = b.type();
  // The unsigned and signed integer kinds are one kind split by sign; they meet on values >= 0.
  if (ta == T::number_unsigned && tb == T::number_integer) {
    auto s = b.get_ref<const nlohmann::json::number_integer_t&>();
    // The sign test must come first: cast to unsigned, -1 would equal 18446744073709551615.
    return s >= 0 &&
           static_cast<std::uint64_t>(s) == a.get_ref<const nlohmann::json::number_unsigned_t&>();
  }
  if (ta == T::number_integer && tb == T::number_unsigned) return json_equal(b, a);
  if (ta != tb) return false;
  switch (ta) {
    case T::null:
      return true;
    case T::boolean:
      return a.get_ref<const bool&>() == b.get_ref<const bool&>();
    case T::number_unsigned:
      return a.get_ref<const nlohmann::json::number_unsigned_t&>() ==
             b.get_ref<const nlohmann::json::number_unsigned_t&>();
    case T::number_integer:
      return a.get_ref<const nlohmann::json::number_integer_t&>() ==
             b.get_ref<const nlohmann::json::number_integer_t&>();
    case T::number_float:
      return a.get_ref<const nlohmann::json::number_float_t&>() ==
             b.get_ref<const nlohmann::json::number_float_t&>();
    case T::string:
      return a.get_ref<const nlohmann::json::string_t&>() ==
             b.get_ref<const nlohmann::json::string_t&>();
    case T::array: {
      const auto& x = a.get_ref<const nlohmann::json::array_t&>();
      const auto& y = b.get_ref<const nlohmann::json::array_t&>();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!json_equal(x[i], y[i])) return false;
      return true;
    }
    case T::object: {
      const auto& x = a.get_ref<const nlohmann::json::object_t&>();
      const auto& y = b.get_ref<const nlohmann::json::object_t&>();
      // The loop below tests only the end of `x`, so equal sizes are what keep `j` inside `y`.
      if (x.size() != y.size()) return false;
      // Both maps are sorted by key, so equal objects pair up entry by entry.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !json_equal(i->second, j->second)) return false;
      return true;
    }
    case T::binary:
      return a.get_ref<const nlohmann::json::binary_t&>() ==
             b.get_ref<const nlohmann::json::binary_t&>();
    case T::discarded:
      return false;
  }
  return false;
}

namespace detail {

namespace {

// 0: as itself; 1: \u00XX; otherwise the letter after the backslash.
constexpr auto escape_table = [] {
  std::array<char, 256> t{};
  // All control characters get the long form first; the short escapes below then overwrite theirs.
  // Bytes from 0x80 up stay 0, so UTF-8 sequences pass through unchanged.
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = '"';
  t['\\'] = '\\';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  return t;
}();

template <class I>
void append_int(std::string& out, I v) {
  // The longest 64-bit values take 20 characters, sign included, so the conversion can't run out
  // of room. No terminator is written, hence the append up to `r.ptr`.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// Unescaped bytes are copied in runs, not singly. For a"b the quote at index 1 flushes a, sets
// `run` to 2 and writes \", and the tail append after the loop adds b.
void append_quoted(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because a negative char would index before the table.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const char e = escape_table[c];
    if (e == 0) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (e == 1) {
      const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(u, 6);
    } else {
      out += '\\';
      out += e;
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void append_newline_indent(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void append_json(std::string& out, const nlohmann::json& v, bool pretty, int depth) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
    case T::binary:  // never produced by our readers; no JSON form of its own
      out += "null";
      return;
    case T::boolean:
      out += v.get_ref<const bool&>() ? "true" : "false";
      return;
    case T::number_unsigned:
      append_int(out, v.get_ref<const nlohmann::json::number_unsigned_t&>());
      return;
    case T::number_integer:
      append_int(out, v.get_ref<const nlohmann::json::number_integer_t&>());
      return;
    case T::number_float: {
      const double d = v.get_ref<const nlohmann::json::number_float_t&>();
      // JSON has no spelling for infinities or NaN, so they print as null and don't read back as
      // numbers.
      if (std::isfinite(d))
        msg::append_f64(out, d);
      else
        out += "null";
      return;
    }
    case T::string:
      append_quoted(out, v.get_ref<const nlohmann::json::string_t&>());
      return;
    case T::array: {
      const auto& a = v.get_ref<const nlohmann::json::array_t&>();
      out += '[';
      bool first = true;
      for (const auto& e : a) {
        if (!first) out += ',';
        first = false;
        if (pretty) append_newline_indent(out, depth + 1);
        append_json(out, e, pretty, depth + 1);
      }
      // `first` is still true for an empty array, which therefore prints as [] even in the pretty
      // form. Otherwise the bracket goes on its own line at the level of the opening line: [1] at
      // depth 0 puts 1 after two spaces and ] after none.
      if (pretty && !first) append_newline_indent(out, depth);
      out += ']';
      return;
    }
    case T::object: {
      const auto& o = v.get_ref<const nlohmann::json::object_t&>();
      out += '{';
      bool first = true;
      for (const auto& [k, e] : o) {
        if (!first) out += ',';
        first = false;
        if (pretty) append_newline_indent(out, depth + 1);
        append_quoted(out, k);
        out += pretty ? ": " : ":";
        append_json(out, e, pretty, depth + 1);
      }
      if (pretty && !first) append_newline_indent(out, depth);
      out += '}';
      return;
    }
  }
}

}  // namespace detail

// Starts at level 0 and adds no line feed after the value.
std::string dump_json(const nlohmann::json& value, Style style) {
  std::string out;
  detail::append_json(out, value, style == Style::pretty, 0);
  return out;
}

}  // namespace qm_core::rec
