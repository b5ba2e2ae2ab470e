/*
 * Finds a command by name, runs its body and turns the outcome into one reply. dispatch_command
 * picks the thread: inline commands run before it returns, others are posted to the task workers.
 * Both roads go through run, which reads the arguments, finds the body and converts its result or
 * error. call_command puts a promise behind the same path and blocks until the reply is there.
 */
#include "front/dispatch.hpp"

#include <future>
#include <memory>

#include "app/app.hpp"
#include "base/args.hpp"
#include "front/bodies.hpp"
#include "lists/command_list.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_desktop::front {

namespace {

// Stops at the first failure: arguments that don't read, a listed name without a body, then the
// body's own error. The arguments live in this frame, so a body must not keep references to them
// after it returns.
base::IpcReply run(app::App& app, const lists::CommandSpec& spec, const base::IpcCall& call) {
  auto args = base::Args::read(spec, call.payload);
  if (!args) return base::IpcReply{false, nlohmann::json(std::move(args.error()))};
  const auto* body = front::find_body(spec.name);
  if (!body) return base::IpcReply{false, base::not_in_this_build(spec.name).to_json()};
  commands::Context context{app, *args, call};
  auto result = body->fn(context);
  if (!result) return base::IpcReply{false, std::move(result.error().value)};
  return base::IpcReply{true, std::move(result->value), std::move(result->text),
                        std::move(result->bytes)};
}

}  // namespace

// On false, `respond` is never called, so the caller still owes an answer; on true it has been
// called or will be.
bool dispatch_command(app::App& app, base::IpcCall call, Responder respond) {
  const auto* spec = lists::find_command(call.name);
  if (!spec) return false;
  if (spec->mode == lists::Mode::inline_call) {
    respond(run(app, *spec, call));
    return true;
  }
  // The task owns the call and the responder because this function returns before it runs. The
  // program and the spec are only pointed to and must outlast the queue.
  app.tasks().post([&app, spec, call = std::move(call), respond = std::move(respond)] {
    respond(run(app, *spec, call));
  });
  return true;
}

// Don't wait here on a task worker: the command may need the very worker that is blocked.
std::optional<base::IpcReply> call_command(app::App& app, base::IpcCall call) {
  // Shared because a std::function must be copyable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<base::IpcReply>>();
  auto answer = promise->get_future();
  if (!dispatch_command(app, std::move(call),
                        [promise](base::IpcReply r) { promise->set_value(std::move(r)); }))
    return std::nullopt;
  return answer.get();
}

}  // namespace qm_desktop::front

namespace qm_desktop {

// Text wins over the value when both are set; text that doesn't parse reads as null.
nlohmann::json base::IpcReply::json() const {
  if (text) {
    auto parsed = qm_core::rec::parse_json(*text);
    return parsed ? std::move(*parsed) : nlohmann::json();
  }
  return value;
}

}  // namespace qm_desktop
