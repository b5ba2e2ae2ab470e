// One call of the page to the program, as the bridge hands it over, and its one answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace qm_desktop::base {

// A call that carries bytes instead of JSON; the "x-" headers say what they are.
struct RawBody {
  std::string bytes;
  std::map<std::string, std::string> headers;  // names in lower case
};

using Payload = std::variant<nlohmann::json, RawBody>;

struct IpcCall {
  std::string name;
  Payload payload = nlohmann::json::object();
  std::string window;  // the calling window's label
};

struct IpcReply {
  bool ok = true;
  nlohmann::json value;            // the answer, or the rejection
  std::optional<std::string> text{};  // the answer already written as JSON text (ok only)
  std::optional<RawBody> bytes{};     // an answer of bytes (ok only)

  // The answer as a tree, also when it came as text.
  nlohmann::json json() const;
};

}  // namespace qm_desktop::base
