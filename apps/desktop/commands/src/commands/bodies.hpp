// What a command's body takes and answers; the table of bodies is gathered on the floor above
// (front/bodies.hpp).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"
#include "base/args.hpp"
#include "base/ipc.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::commands {

// A rejection as the page receives it: an AppError's object, or a sentence as a JSON string.
struct Rejection {
  nlohmann::json value;
};

inline std::unexpected<Rejection> reject(const base::AppError& error) {
  return std::unexpected(Rejection{error.to_json()});
}
inline std::unexpected<Rejection> reject_text(std::string sentence) {
  return std::unexpected(Rejection{nlohmann::json(std::move(sentence))});
}

struct Answer {
  Answer(nlohmann::json v = nullptr) : value(std::move(v)) {}  // NOLINT: a value is an answer
  nlohmann::json value;
  std::optional<std::string> text{};  // in place of `value`: JSON text written by the records
  std::optional<base::RawBody> bytes{};

  static Answer json_text(std::string text) {
    Answer a;
    a.text = std::move(text);
    return a;
  }
};

using Result = std::expected<Answer, Rejection>;

// What the dispatcher hands a body's entry: the whole program, which only the floor that
// gathers the bodies opens.
struct Context {
  app::App& app;
  const base::Args& args;
  const base::IpcCall& call;
};

using BodyFn = Result (*)(Context&);

// The call's part of every area's context.
struct CallArgs {
  const base::Args& args;
  const base::IpcCall& call;
};

// A body takes its area's own context: the few services the area uses, with the call's
// arguments. Each area's context has `static X from(Context&)`, defined by the floor above, and
// its rows name a body as `&in_context<&body>`.
template <class Narrow>
Narrow context_of(Result (*)(Narrow&));

template <auto Fn>
Result in_context(Context& c) {
  using Narrow = decltype(context_of(Fn));
  Narrow narrow = Narrow::from(c);
  return Fn(narrow);
}

struct Body {
  std::string_view name;
  BodyFn fn;
};

}  // namespace qm_desktop::commands
