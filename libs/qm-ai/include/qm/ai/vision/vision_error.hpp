// The errors of the on-device vision operations and of the text scans, with the sentences shown
// to people and agents. The texts name background removal for every vision operation.
#pragma once

#include <string>
#include <system_error>
#include <variant>

namespace qm_ai::vision {

struct Unavailable {
  bool operator==(const Unavailable&) const = default;
};
struct Message {
  std::string text;
  bool operator==(const Message&) const = default;
};
struct Io {
  std::error_code error;
  bool operator==(const Io&) const = default;
};

using VisionError = std::variant<Unavailable, Message, Io>;

struct ReadUnavailable {
  bool operator==(const ReadUnavailable&) const = default;
};
struct Stopped {
  bool operator==(const Stopped&) const = default;
};
using TextReadError = std::variant<ReadUnavailable, Stopped, Message>;

std::string error_text(const VisionError& error);
std::string error_text(const TextReadError& error);

inline VisionError message(std::string text) { return Message{std::move(text)}; }

}  // namespace qm_ai::vision
