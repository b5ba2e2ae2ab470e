/*
 * Turns shader text into a flat list of tokens, or into one Diagnostic for the first thing that
 * can't be read. run() skips blanks and comments, notes the position, then chooses a name, a
 * number or a punctuation mark by the next character. Scanning looks ahead with local indexes, and
 * advance() moves i_ and pos_ together, so the offset stays in step with the line and column. The
 * list ends with an End token, which the parser needs in order to stop.
 */
#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "wgsl/syntax.hpp"

namespace qm_engine::wgsl::syntax {
namespace {

// Longest first, so ">>=" wins over ">>" and ">".
constexpr std::array<std::string_view, 45> kPunct = {
    ">>=", "<<=", "->", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "==", "!=",
    "<=",  ">=",  "&&", "||", "<<", ">>", "(",  ")",  "{",  "}",  "[",  "]",  "<",  ">",  ",",
    ";",   ":",   ".",  "@",  "=",  "+",  "-",  "*",  "/",  "%",  "&",  "|",  "^",  "!",  "~",
};

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  std::expected<std::vector<Token>, Diagnostic> run() {
    std::vector<Token> out;
    while (true) {
      if (auto skipped = skip_blank(); !skipped) return std::unexpected(skipped.error());
      if (i_ >= s_.size()) break;
      // Taken before advance() moves pos_, so tokens and errors point at the first character.
      const Pos at = pos_;
      const char c = s_[i_];
      if (ident_start(c)) {
        std::size_t j = i_;
        while (j < s_.size() && (ident_start(s_[j]) || digit(s_[j]))) ++j;
        Token t{Tok::Ident, std::string(s_.substr(i_, j - i_)), at};
        advance(j - i_);
        out.push_back(std::move(t));
        continue;
      }
      // A dot starts a number when a digit follows: `.5` is a Float, while `a.x` gives a name, a
      // `.` and a name.
      if (digit(c) || (c == '.' && i_ + 1 < s_.size() && digit(s_[i_ + 1]))) {
        auto t = number(at);
        if (!t) return std::unexpected(t.error());
        out.push_back(std::move(*t));
        continue;
      }
      // Plain char may be signed, so without the cast a byte of 0x80 or more could compare as
      // negative. Inside comments such bytes are fine, since skip_blank() has already passed over
      // them.
      if (static_cast<unsigned char>(c) >= 0x80)
        return fail(at, "only ASCII letters, digits and `_` can make a name here");
      bool matched = false;
      for (auto p : kPunct)
        if (s_.substr(i_).starts_with(p)) {
          out.push_back(Token{Tok::Punct, std::string(p), at});
          advance(p.size());
          matched = true;
          break;
        }
      if (!matched) return fail(at, fmt::format("unexpected character `{}`", c));
    }
    out.push_back(Token{Tok::End, "", pos_});
    return out;
  }

 private:
  std::unexpected<Diagnostic> fail(Pos at, std::string message) {
    return std::unexpected(Diagnostic{at.line, at.column, std::move(message)});
  }

  void advance(std::size_t n) {
    for (std::size_t k = 0; k < n && i_ < s_.size(); ++k, ++i_) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '\n') {
        ++pos_.line;
        pos_.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++pos_.column;  // columns count characters, not UTF-8 bytes
      }
    }
  }

  std::expected<void, Diagnostic> skip_blank() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        advance(1);
      } else if (s_.substr(i_).starts_with("//")) {
        while (i_ < s_.size() && s_[i_] != '\n') advance(1);
      } else if (s_.substr(i_).starts_with("/*")) {
        // Kept so that an unclosed comment is reported where it opens, not at the end of the text.
        const Pos at = pos_;
        int depth = 0;  // block comments nest
        // The first pass sees the opening mark, so depth is 1 before the condition is tested. A
        // comment with one more inside it takes depth through 1, 2, 1, 0.
        do {
          if (s_.substr(i_).starts_with("/*")) {
            ++depth;
            advance(2);
          } else if (s_.substr(i_).starts_with("*/")) {
            --depth;
            advance(2);
          } else {
            advance(1);
          }
        } while (depth > 0 && i_ < s_.size());
        if (depth > 0) return fail(at, "this comment is never closed");
      } else {
        break;
      }
    }
    return {};
  }

  // Scans ahead with j and leaves i_ alone until the whole number is accepted. The caller has
  // checked that a digit, or a dot and a digit, comes next.
  std::expected<Token, Diagnostic> number(Pos at) {
    const std::size_t start = i_;
    std::size_t j = i_;
    Token t{Tok::Int, "", at};
    if (s_.substr(j).starts_with("0x") || s_.substr(j).starts_with("0X")) {
      j += 2;
      // `e` and `f` count as digits here, so `0x1f` is 31 with no suffix.
      const std::size_t digits = j;
      while (j < s_.size() && hex_digit(s_[j])) ++j;
      if (j == digits) return fail(at, "a hexadecimal number needs digits after `0x`");
      if (j < s_.size() && (s_[j] == '.' || s_[j] == 'p' || s_[j] == 'P'))
        return fail(at, "hexadecimal floating-point numbers aren't supported");
      const std::string text(s_.substr(digits, j - digits));
      if (text.size() > 16) return fail(at, "this number is too large");
      t.int_value = static_cast<std::int64_t>(std::strtoull(text.c_str(), nullptr, 16));
      // Sixteen digits fill all 64 bits, so a set top bit shows up as a negative value:
      // 0x7fffffffffffffff passes and 0x8000000000000000 is refused.
      if (text.size() == 16 && t.int_value < 0) return fail(at, "this number is too large");
    } else {
      while (j < s_.size() && digit(s_[j])) ++j;
      bool is_float = false;
      if (j < s_.size() && s_[j] == '.') {
        is_float = true;
        ++j;
        while (j < s_.size() && digit(s_[j])) ++j;
      }
      if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
        // k looks past the `e` and a sign, and j follows if a digit is there. `1e5` becomes a
        // Float; in `1e` the `e` is left over, and the check for a name after a number refuses it.
        std::size_t k = j + 1;
        if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
        if (k < s_.size() && digit(s_[k])) {
          is_float = true;
          j = k;
          while (j < s_.size() && digit(s_[j])) ++j;
        }
      }
      const std::string text(s_.substr(start, j - start));
      if (is_float) {
        t.kind = Tok::Float;
        t.float_value = std::strtod(text.c_str(), nullptr);
      } else {
        if (text.size() > 1 && text[0] == '0')
          return fail(at, "a whole number can't start with 0 (leading zeros aren't allowed)");
        // Eighteen digits stay below 2^63 (about 9.22e18), so strtoll can't overflow. A 19-digit
        // number is refused even if it would fit.
        if (text.size() > 18) return fail(at, "this number is too large");
        t.int_value = std::strtoll(text.c_str(), nullptr, 10);
      }
    }
    if (j < s_.size() && (s_[j] == 'i' || s_[j] == 'u' || s_[j] == 'f' || s_[j] == 'h')) {
      const char suffix = s_[j];
      if (suffix == 'h') return fail(at, "16-bit floats (`h`) aren't supported");
      if (t.kind == Tok::Float && suffix != 'f')
        return fail(at, fmt::format("a number with a fraction can't end in `{}`", suffix));
      // `2f` becomes a Float holding 2.0, though it has no dot.
      if (suffix == 'f' && t.kind == Tok::Int) {
        t.kind = Tok::Float;
        t.float_value = static_cast<double>(t.int_value);
      }
      t.suffix = suffix;
      ++j;
    }
    if (j < s_.size() && (ident_start(s_[j]) || digit(s_[j])))
      return fail(at, "a number runs straight into a name");
    // The text keeps prefix and suffix: `0x10u` stays as written, while int_value holds 16.
    t.text = std::string(s_.substr(start, j - start));
    advance(j - start);
    return t;
  }

  // A view, so the source must outlive the Lexer.
  std::string_view s_;
  std::size_t i_ = 0;
  Pos pos_;
};

}  // namespace

std::expected<std::vector<Token>, Diagnostic> lex(std::string_view source) {
  return Lexer(source).run();
}

}  // namespace qm_engine::wgsl::syntax
