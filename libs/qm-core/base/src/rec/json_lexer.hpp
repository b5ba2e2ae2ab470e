// The JSON lexer of the record engine's text source: tokens, skipping, and whole values as
// trees or buffered content, in one streaming pass over the text with no tree built in between.
// The descriptor walker (text_walker.cpp) reads typed values through it. Errors carry the byte
// position where reading stopped, reported as line and column the way callers of the text
// readers expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/content.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/text_rewrite.hpp"
#include "rec/f32_range.hpp"

namespace qm_core::rec::detail {

// The lexer's own syntax messages; the descriptor walker words its end-of-input and key errors
// with them too.
namespace syn {
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_unicode = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view hex_escape_end = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace syn

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

class TextIn {
 public:
  static constexpr int nesting_budget = 128;

  explicit TextIn(std::string_view text, TextRewrite rewrite = {})
      : begin_(reinterpret_cast<const unsigned char*>(text.data())),
        cur_(begin_),
        end_(begin_ + text.size()),
        rewrite_(rewrite) {}

  // One value of `ops` into `out` (a default-constructed value of that type).
  bool read(const TypeOps& ops, void* out);
  // One value of any kind: a tree (repeated keys: the last wins) or buffered content (entries
  // in order, repeats kept). Both count against the nesting budget.
  bool parse_tree(nlohmann::json& out);
  bool parse_content(Content& out);
  // Passes over one well-formed value without looking at it; any depth (with a rewrite, the
  // value is parsed and checked as a tree's value is).
  bool skip_value();
  // Only whitespace may follow the value.
  bool finish();

  // Just inside an array's '[': how many elements it holds and how many bytes reach its ']',
  // by brackets, commas and strings alone; nothing is checked and nothing moves. A size hint
  // only: an array that never closes counts nothing.
  struct Extent {
    std::size_t elements = 0;
    std::size_t bytes = 0;
  };
  Extent array_extent() const;

  // Where reading stands, to come back to: `restore` also forgets a failure met since.
  struct Mark {
    const unsigned char* cur;
    int depth;
  };
  Mark mark() const { return {cur_, depth_}; }
  void restore(const Mark& m) {
    cur_ = m.cur;
    depth_ = m.depth;
    failed_ = false;
    err_at_ = nullptr;
    err_.clear();
  }

  // The failure, with " at line L column C" appended.
  ReadError error() const;
  std::size_t offset() const { return static_cast<std::size_t>(cur_ - begin_); }

  // ---- pieces used by the kind readers (text_walker.cpp) ----
  using Number = JsonNumber;
  using NumKind = JsonNumber::Kind;

  // Whitespace skipped; the next byte, or -1 at the end.
  int peek_ws() {
    while (cur_ < end_) {
      unsigned char c = *cur_;
      if (c > ' ' || !(c == ' ' || c == '\n' || c == '\t' || c == '\r')) return c;
      ++cur_;
      // Indentation comes in runs of spaces, taken eight at a time.
      constexpr std::uint64_t spaces = 0x2020202020202020ull;
      while (end_ - cur_ >= 8) {
        std::uint64_t x;
        std::memcpy(&x, cur_, 8);
        if (x != spaces) break;
        cur_ += 8;
      }
    }
    return -1;
  }
  void bump() { ++cur_; }
  bool at_end() const { return cur_ == end_; }

  // Errors. `fail_here` stands at the current byte, `fail_peek` one past it (as for a byte looked
  // at but not taken), `fail_data` leaves the position to the enclosing reader (`fix`).
  bool fail_at(const unsigned char* at, std::string_view msg);
  bool fail_here(std::string_view msg) { return fail_at(cur_, msg); }
  bool fail_peek(std::string_view msg) { return fail_at(cur_ < end_ ? cur_ + 1 : end_, msg); }
  bool fail_data(std::string msg);
  bool fix() {
    if (err_at_ == nullptr) err_at_ = cur_;
    return false;
  }
  bool positioned() const { return err_at_ != nullptr; }

  // Tokens. The opening quote, '-' or first letter is still unread unless said otherwise.
  bool ident(std::string_view rest);  // the rest of true/false/null; first letter taken
  // Opening quote taken; valid until the next string. A value's text (not a member name's) is
  // the rewrite's when it gives one.
  bool string(std::string_view& out, bool member_name = false);
  bool number(Number& out);  // at '-' or a digit
  bool colon();
  bool enter();  // one level of nesting budget, at '[' or '{'
  void leave() { ++depth_; }
  // Members of an open object / elements of an open array: 1 next (key read, or at the element),
  // 0 at the closing bracket (not taken), -1 failed.
  int next_key(bool& first, std::string_view& key);
  int next_element(bool& first);
  bool end_seq();
  bool end_map();
  // After the members of an open array / object: on success the closing bracket is required; on a
  // failure without a position the reader moves on to where the closing bracket would be taken
  // and gives the failure that position.
  bool close_seq(bool ok);
  bool close_map(bool ok);
  // A wrong kind: the value is taken for the found text (arrays and objects are not entered).
  bool invalid_type(std::string_view expected);

 private:
  bool escape();
  bool hex4(std::uint32_t& v);
  bool skip_string();
  bool skip_number();

  const unsigned char* begin_;
  const unsigned char* cur_;
  const unsigned char* end_;
  int depth_ = nesting_budget;
  std::string scratch_;
  TextRewrite rewrite_;
  std::string rewritten_;
  std::string stack_;  // open brackets while skipping

  bool failed_ = false;
  const unsigned char* err_at_ = nullptr;
  std::string err_;
};

}  // namespace qm_core::rec::detail
