// Finds a request's "id" in a line that doesn't parse as a whole (a lone surrogate escape, a
// number past the double range, a line past the length cap), so its error answer still reaches
// the request that sent it. Fed in pieces: an over-long line is scanned as it is skipped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm_mcp::server {

class IdScan {
 public:
  void feed(std::string_view bytes);
  // The top-level object's "id" when it is a string, a number or null (a number that isn't
  // an integer as read held as its text, as `keep_number_id_text` holds it); none when the text
  // isn't an object, names no id, or its id is something else or too long to be one.
  std::optional<nlohmann::json> id() const;
  // The text the first "id" was written as, when it is a number (empty otherwise).
  std::string_view number_text() const;

 private:
  enum class Expect { start, key, colon, value, comma, done };
  Expect expect_ = Expect::start;
  int depth_ = 0;  // nesting below the top-level object's members
  bool in_string_ = false, escaped_ = false;
  bool capture_key_ = false, capture_id_ = false, id_seen_ = false;
  std::string key_, raw_id_;
};

// The whole text scanned at once.
std::optional<nlohmann::json> scan_id(std::string_view text);

// A request's number id past what an integer holds (or written with a fraction) reads as a
// float, which would be sent back changed: in `message` it is replaced by the id's own text,
// held as a binary value (which no JSON text reads as), so that the answer echoes it as sent.
void keep_number_id_text(nlohmann::json& message, std::string_view line);

// The id as a JSON value again, for telling ids apart: the float it was read as.
nlohmann::json id_value(const nlohmann::json& id);

}  // namespace qm_mcp::server
