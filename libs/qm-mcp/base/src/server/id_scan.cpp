/*
 * Picks the first top-level "id" out of JSON text one character at a time, without needing the
 * rest to be valid. `feed` keeps its whole state in members, so a line may be cut anywhere between
 * two pieces. `id` and `number_text` then judge the raw text collected. Numbers that don't read as
 * integers travel as binary values holding their own digits, and `id_value` turns those back into
 * numbers for comparing.
 */
#include "server/id_scan.hpp"

#include <cstdint>
#include <vector>

#include "qm/core/rec/api.hpp"

namespace qm_mcp::server {

namespace {

// Counted on the raw text, quotes included. Collecting stops at 257 characters, one past the
// limit, so memory stays bounded while `id` can still tell that the text was too long.
constexpr std::size_t kLongestId = 256;

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether `t` is written as a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number_text(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && digit(t[i])) ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  // A leading 0 stands alone: for "01" the index stops at 1 of 2 characters, and the last line
  // answers false.
  if (i < t.size() && t[i] == '0')
    ++i;
  else if (!digits())
    return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// A number that isn't an integer as read (past 64 bits, a fraction, an exponent, past the
// double range) goes back as its own text, as ids of lines that parse do.
nlohmann::json number_as_written(std::string_view t) {
  return nlohmann::json::binary(std::vector<std::uint8_t>(t.begin(), t.end()));
}

}  // namespace

void IdScan::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (expect_ == Expect::done) return;
    if (in_string_) {
      // Five characters are enough to tell "id" from other keys. The closing quote is collected
      // too and popped below; a longer key loses a letter there instead, but keeps four, so it
      // can't turn into "id".
      if (capture_key_ && key_.size() <= 4) key_ += c;
      if (capture_id_ && raw_id_.size() <= kLongestId) raw_id_ += c;
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
        if (capture_key_) {
          capture_key_ = false;
          key_.pop_back();
          expect_ = Expect::colon;
        }
      }
      continue;
    }
    // Inside a nested value only strings and brackets matter: an "id" in there isn't the
    // request's, and brackets within strings don't change the depth.
    if (depth_ > 0) {
      if (c == '"')
        in_string_ = true;
      else if (c == '{' || c == '[')
        ++depth_;
      else if (c == '}' || c == ']')
        --depth_;
      if (depth_ == 0) expect_ = Expect::comma;
      continue;
    }
    if (space(c)) {
      // White space ends an unquoted id, so `"id": 7 ,` gives 7. An empty raw_id_ means the value
      // hasn't begun.
      if (capture_id_ && !raw_id_.empty() && raw_id_.front() != '"') {
        capture_id_ = false;
        id_seen_ = true;
      }
      continue;
    }
    switch (expect_) {
      case Expect::start:
        expect_ = c == '{' ? Expect::key : Expect::done;
        break;
      case Expect::key:
        if (c == '"') {
          in_string_ = capture_key_ = true;
          key_.clear();
        } else {
          expect_ = Expect::done;
        }
        break;
      case Expect::colon:
        expect_ = c == ':' ? Expect::value : Expect::done;
        break;
      case Expect::value:
        // The first "id" counts; a later one doesn't replace it.
        capture_id_ = key_ == "id" && !id_seen_ && raw_id_.empty();
        if (c == '"') {
          in_string_ = true;
          if (capture_id_) raw_id_ += c;
          expect_ = Expect::comma;
        } else if (c == '{' || c == '[') {
          // The lone bracket doesn't parse, so `id` answers none, and being non-empty it also
          // keeps a later "id" from being taken.
          if (capture_id_) raw_id_.assign(1, '[');  // an object or array is no id
          capture_id_ = false;
          depth_ = 1;
        } else {
          if (capture_id_) raw_id_ += c;
          expect_ = Expect::comma;
        }
        break;
      case Expect::comma:
        if (c == ',' || c == '}') {
          if (capture_id_) {
            capture_id_ = false;
            id_seen_ = true;
          }
          expect_ = c == ',' ? Expect::key : Expect::done;
        } else if (capture_id_ && raw_id_.size() <= kLongestId) {
          // Gathers the rest of an unquoted value: of 123, the 1 was taken in the value state and
          // 2 and 3 come here.
          raw_id_ += c;
        }
        break;
      case Expect::done:
        break;
    }
  }
}

std::optional<nlohmann::json> IdScan::id() const {
  // A string id whose closing quote never came is cut short, so it isn't answered.
  if (raw_id_.empty() || raw_id_.size() > kLongestId || (in_string_ && capture_id_))
    return std::nullopt;
  auto value = qm_core::rec::parse_json(raw_id_);
  if (value && (value->is_string() || value->is_number_integer() || value->is_null()))
    return *value;
  // Reached by 1.5, which parses but not as an integer, and by numbers the parser refuses. Words
  // such as true fail here and give none.
  if (json_number_text(raw_id_)) return number_as_written(raw_id_);
  return std::nullopt;
}

std::string_view IdScan::number_text() const {
  if (raw_id_.empty() || raw_id_.size() > kLongestId || (in_string_ && capture_id_)) return {};
  const char c = raw_id_.front();
  if (c != '-' && (c < '0' || c > '9')) return {};
  return raw_id_;
}

void keep_number_id_text(nlohmann::json& message, std::string_view line) {
  if (!message.is_object()) return;
  auto id = message.find("id");
  // Strings and integers already go back as sent; only a float could be written out differently.
  if (id == message.end() || !id->is_number_float()) return;
  IdScan scan;
  scan.feed(line);
  const std::string_view text = scan.number_text();
  if (text.empty()) return;
  *id = number_as_written(text);
}

nlohmann::json id_value(const nlohmann::json& id) {
  if (!id.is_binary()) return id;
  const auto& bytes = id.get_binary();
  // Parsing again lets 2.50 and 2.5 be read as the same number, though each is echoed in its own
  // spelling.
  auto value = qm_core::rec::parse_json(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return value ? *value : nlohmann::json(nullptr);
}

std::optional<nlohmann::json> scan_id(std::string_view text) {
  IdScan scan;
  scan.feed(text);
  return scan.id();
}

}  // namespace qm_mcp::server
