/*
 * Builds the application-level error and renders it as JSON for a front end and as text for logs.
 * An AppError holds one of two alternatives: Command, which wraps a CoreError with a flattened
 * detail, or Internal, which holds a message and perhaps a code with parameters. The static
 * builders pick the alternative, and to_json and debug_text each visit it with a local struct.
 * Parameters are strings in both alternatives, so the same two helpers print them.
 */
#include "qm/core/edit/app_error.hpp"

#include <nlohmann/json.hpp>

#include "edit/debug_text.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::edit {

// Flattens the error's own JSON into string parameters. An out_of_range error gets the code
// "core.out_of_range", with field, min, max and got as its parameters.
AppError AppError::from_core(CoreError error) {
  ErrorDetail detail;
  detail.message = error.message();
  // Stays as the code when the JSON is no object or has no string under "code".
  detail.code = "core";
  const nlohmann::json j = error.to_json();
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      if (key == "code") {
        if (value.is_string()) detail.code = "core." + value.get<std::string>();
      } else if (value.is_string()) {
        detail.params[key] = value.get<std::string>();
      } else if (value.is_number() || value.is_boolean()) {
        // Numbers and booleans become their JSON text, as the parameters hold strings only: a
        // lane_index of 2 turns into "2".
        detail.params[key] = rec::dump_json(value);
      }
      // Nested objects (the inner error of a batch) reach the front end through the message.
    }
  }
  // The error is moved last, because message() and to_json() above still read it.
  return app_error::Command{std::move(error), rec::Box<ErrorDetail>(std::move(detail))};
}

// Takes its arguments by value so the strings can be moved out of them. If a key comes twice, the
// later value replaces the earlier one.
AppError AppError::coded(std::string code, std::vector<std::pair<std::string, std::string>> params,
                         std::string message) {
  ErrorCode c;
  c.code = std::move(code);
  for (auto& [k, v] : params) c.params[std::move(k)] = std::move(v);
  return app_error::Internal{std::move(message), rec::Box<ErrorCode>(std::move(c))};
}

AppError AppError::internal(std::string message) {
  return app_error::Internal{std::move(message), std::nullopt};
}

namespace {

// Starts from object() so that no parameters would give {} and not null.
nlohmann::json params_json(const ErrorParams& params) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [k, v] : params) o[k] = v;
  return o;
}

void append_params(std::string& out, const ErrorParams& params) {
  out += '{';
  bool first = true;
  for (const auto& [k, v] : params) {
    if (!first) out += ", ";
    first = false;
    detail::append_quoted(out, k);
    out += ": ";
    detail::append_quoted(out, v);
  }
  out += '}';
}

}  // namespace

nlohmann::json AppError::to_json() const {
  struct Visit {
    nlohmann::json operator()(const app_error::Command& c) const {
      nlohmann::json o = nlohmann::json::object();
      o["kind"] = "command";
      o["error"] = c.error.to_json();
      o["message"] = c.detail->message;
      o["code"] = c.detail->code;
      if (!c.detail->params.empty()) o["params"] = params_json(c.detail->params);
      return o;
    }
    nlohmann::json operator()(const app_error::Internal& e) const {
      nlohmann::json o = nlohmann::json::object();
      o["kind"] = "internal";
      o["message"] = e.message;
      // The code is an optional Box: the star opens the optional, the arrow opens the Box. Without
      // a code, both "code" and "params" are left out.
      if (e.code) {
        o["code"] = (*e.code)->code;
        if (!(*e.code)->params.empty()) o["params"] = params_json((*e.code)->params);
      }
      return o;
    }
  };
  // A tree of strings is built without fail, so the fallback of a bare failure text never
  // arises here.
  return std::visit(Visit{}, static_cast<const AppErrorBase&>(*this));
}

// Unlike to_json, this shows what is absent: empty parameters print as {} and a missing code as
// none.
std::string AppError::debug_text() const {
  struct Visit {
    std::string& out;
    void operator()(const app_error::Command& c) const {
      out += "Command { error: ";
      out += c.error.debug_text();
      out += ", detail: ErrorDetail { message: ";
      detail::append_quoted(out, c.detail->message);
      out += ", code: ";
      detail::append_quoted(out, c.detail->code);
      out += ", params: ";
      append_params(out, c.detail->params);
      out += " } }";
    }
    void operator()(const app_error::Internal& e) const {
      out += "Internal { message: ";
      detail::append_quoted(out, e.message);
      out += ", code: ";
      if (e.code) {
        out += "ErrorCode { code: ";
        detail::append_quoted(out, (*e.code)->code);
        out += ", params: ";
        append_params(out, (*e.code)->params);
        out += " }";
      } else {
        out += "none";
      }
      out += " }";
    }
  };
  std::string out;
  std::visit(Visit{out}, static_cast<const AppErrorBase&>(*this));
  return out;
}

}  // namespace qm_core::edit
