/*
 * Parses, prints, creates and hashes 16-byte UUIDs. `parse` picks a spelling by the length of the
 * text and leaves the digits to two small helpers. Only when that fails does `reason` walk the
 * text again to word the error, so good input does not pay for it. `random` fills the bytes from
 * the kernel and then fixes the bits that mark the kind of UUID.
 */
#include "qm/core/rec/uuid.hpp"
#include "qm/core/text/utf8.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <random>

namespace qm_core::rec {

namespace {

// Returns -1 for a non-digit, which callers must test before combining digits.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs at least 32 characters, which callers ensure. Each pair gives one byte: `7f` is 7 * 16 +
// 15 = 127. On failure `out` may be partly filled.
bool parse_simple(std::string_view s, Uuid& out) {
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hex_value(static_cast<unsigned char>(s[2 * i]));
    int lo = hex_value(static_cast<unsigned char>(s[2 * i + 1]));
    if (hi < 0 || lo < 0) return false;
    out.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

bool parse_hyphenated(std::string_view s, Uuid& out) {
  // The length is tested first, so the fixed positions exist.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  std::string simple;
  simple.reserve(32);
  for (char c : s)
    if (c != '-') simple += c;
  // Four hyphens leave 32 of the 36 characters. A further hyphen among the digits leaves fewer,
  // and the size test stops `parse_simple` from reading past the end.
  return simple.size() == 32 && parse_simple(simple, out);
}

// Folds only `s` to lower case, so `prefix` must be given in lower case.
bool iequals_prefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

// Why `text` is not a UUID, in the words that follow "UUID parsing failed: ".
std::string reason(std::string_view text) {
  std::string_view body = text;
  std::size_t offset = 0;
  bool simple = true;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    body = text.substr(1, text.size() - 2);
    // Added back in the message, so a position counts from the start of the whole text: a bad
    // first character after `{` is at 1.
    offset = 1;
    simple = false;
  } else if (iequals_prefix(text, "urn:uuid:")) {
    body = text.substr(9);
    offset = 9;
    simple = false;
  }
  std::size_t hyphens = 0;
  std::size_t bounds[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < body.size();) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    // Takes the whole UTF-8 character, so the message does not quote half of one.
    const std::size_t n = text::utf8::first_chars(body.substr(i), 1).size();
    if (c == '-') {
      // Four positions are enough to measure the groups; further hyphens are only counted.
      if (hyphens < 4) bounds[hyphens] = i;
      ++hyphens;
    } else if (n > 1 || hex_value(c) < 0) {
      return "invalid character: found `" + std::string(body.substr(i, n)) + "` at " +
             std::to_string(i + offset);
    }
    i += n;
  }
  // Plain digits without hyphens can only have the wrong length here. Braced or prefixed text
  // without hyphens goes on to the group count and reports 1.
  if (hyphens == 0 && simple) return "invalid length: found " + std::to_string(text.size());
  if (hyphens != 4) return "invalid group count: expected 5, found " + std::to_string(hyphens + 1);
  static constexpr std::size_t starts[5] = {0, 9, 14, 19, 24};
  static constexpr std::size_t lens[5] = {8, 4, 4, 4, 12};
  for (std::size_t g = 0; g < 4; ++g) {
    // A group's hyphen sits just before the next start, at 8, 13, 18 and 23. With the first hyphen
    // at 7, group 0 is reported as 7 long instead of 8.
    if (bounds[g] != starts[g + 1] - 1) {
      std::size_t start = g == 0 ? 0 : bounds[g - 1] + 1;
      return "invalid group length in group " + std::to_string(g) + ": expected " +
             std::to_string(lens[g]) + ", found " + std::to_string(bounds[g] - start);
    }
  }
  // The four hyphens are in place, so the last group is at fault: a body of 35 characters gives 35
  // - 24 = 11.
  return "invalid group length in group 4: expected 12, found " +
         std::to_string(body.size() - starts[4]);
}

}  // namespace

std::string Uuid::to_string() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

Uuid Uuid::random() {
  // Straight from the kernel each time: a generator seeded once per thread would repeat its
  // ids in a child forked without exec.
  Uuid u;
  std::size_t got = 0;
  // `getrandom` may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
  // for the rest.
  while (got < u.bytes.size()) {
    const ssize_t n = getrandom(u.bytes.data() + got, u.bytes.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      thread_local std::mt19937_64 fallback{std::random_device{}()};
      // Refills all the bytes, including those already received, and leaves the loop without
      // further kernel calls.
      for (auto& b : u.bytes) b = static_cast<std::uint8_t>(fallback());
      break;
    }
  }
  // Marks version 4 in the high half of byte 6: 0xAB becomes 0x4B.
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
  // Sets the top two bits of byte 8 to 10, the standard variant: 0xFF becomes 0xBF.
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
  return u;
}

std::expected<Uuid, std::string> Uuid::parse(std::string_view s) {
  Uuid u;
  bool ok = false;
  // The lengths are 32 digits, 36 with hyphens, 38 with braces around those and 45 with the
  // nine-character prefix. Braces or prefix around unhyphenated digits are refused.
  switch (s.size()) {
    case 32:
      ok = parse_simple(s, u);
      break;
    case 36:
      ok = parse_hyphenated(s, u);
      break;
    case 38:
      ok = s.front() == '{' && s.back() == '}' && parse_hyphenated(s.substr(1, 36), u);
      break;
    case 45:
      ok = iequals_prefix(s, "urn:uuid:") && parse_hyphenated(s.substr(9), u);
      break;
    default:
      break;
  }
  if (ok) return u;
  return std::unexpected(reason(s));
}

// FNV-1a over the bytes: xor first, then multiply, with the product wrapping in 64 bits.
std::size_t UuidHash::operator()(const Uuid& u) const {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (auto b : u.bytes) h = (h ^ b) * 0x100000001b3u;
  return static_cast<std::size_t>(h);
}

}  // namespace qm_core::rec
