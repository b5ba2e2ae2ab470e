// The error a desktop front-end command answers with: an edit error from the document with its
// message, code and parameters laid out for the front end, or an internal failure with an
// optional dotted message key ("project.saveFailed").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_core::edit {

// Keys sorted; setting a key again replaces its value.
using ErrorParams = std::map<std::string, std::string>;

struct ErrorDetail {
  std::string message{};
  std::string code{};
  ErrorParams params{};
  bool operator==(const ErrorDetail&) const = default;
};

struct ErrorCode {
  std::string code{};
  ErrorParams params{};
  bool operator==(const ErrorCode&) const = default;
};

namespace app_error {

struct Command {
  CoreError error{};
  rec::Box<ErrorDetail> detail{};
  bool operator==(const Command&) const = default;
};

struct Internal {
  std::string message{};
  std::optional<rec::Box<ErrorCode>> code{};
  bool operator==(const Internal&) const = default;
};

}  // namespace app_error

using AppErrorBase = std::variant<app_error::Command, app_error::Internal>;

struct AppError : AppErrorBase {
  using AppErrorBase::AppErrorBase;

  // The document's error: its message, "core." + its code, and its top-level scalar fields as
  // text parameters (nested errors only reach the message).
  static AppError from_core(CoreError error);
  // A failure with a dotted message key; a later pair replaces an earlier one of the same key.
  static AppError coded(std::string code, std::vector<std::pair<std::string, std::string>> params,
                        std::string message);
  static AppError internal(std::string message);

  // The value answered to the front end.
  nlohmann::json to_json() const;
  // For logs; nothing reads it back.
  std::string debug_text() const;

  friend bool operator==(const AppError& a, const AppError& b) {
    return static_cast<const AppErrorBase&>(a) == static_cast<const AppErrorBase&>(b);
  }
};

}  // namespace qm_core::edit
