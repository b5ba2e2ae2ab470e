/*
 * Each step here wraps one run of a tool or edit command, which it gets as next. Some steps
 * prepare: they change the arguments or the project and then hand over. Others call next first and
 * finish or check the result, but only when the run succeeded. An error returned by a step takes
 * the place of the run's answer.
 */
#include "tools/dispatch/edit_steps.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "tools/dispatch/edit_guards.hpp"
#include "tools/dispatch/edit_prepass.hpp"
#include "tools/fonts/emoji_pictures.hpp"
#include "tools/media/media_add.hpp"
#include "tools/media/sticker_pictures.hpp"
#include "tools/prepare/argument_preparation.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

Answer code_step(ToolHost& host, std::string_view name, json args, Next next) {
  // Variables are filled in first, so that the Rive player is placed from the resolved arguments.
  args = resolve_code_vars(std::move(args));
  media_tools::place_rive_player(host, args);
  return next(host, name, std::move(args));
}

Answer code_vars_step(ToolHost& host, std::string_view name, json args, Next next) {
  return next(host, name, resolve_code_vars(std::move(args)));
}

Answer code_layers_step(ToolHost& host, std::string_view name, json args, Next next) {
  return next(host, name, resolve_code_layers(std::move(args)));
}

Answer freeze_frame_step(ToolHost& host, std::string_view name, json args, Next next) {
  // A failure here ends the call before next, so the edit itself never runs.
  if (auto made = add_freeze_frame_picture(host, args); !made)
    return std::unexpected(std::move(made.error()));
  return next(host, name, std::move(args));
}

Answer emoji_step(ToolHost& host, std::string_view name, json args, Next next) {
  // Taken before the run, because afterwards the project may already hold the emoji this edit
  // brought in.
  const std::set<std::string> blank = fonts::emoji_without_pictures(host);
  Answer answer = next(host, name, std::move(args));
  if (answer)
    if (auto refusal = fonts::refuse_blank_emoji(host, blank))
      return std::unexpected(std::move(*refusal));
  return answer;
}

Answer sticker_step(ToolHost& host, std::string_view name, json args, Next next) {
  Answer answer = next(host, name, std::move(args));
  if (!answer) return answer;
  // The picture can be written only after the run. The null result just signals success; the
  // caller still gets the run's own answer.
  auto put = host.with_project([](qm_core::edit::Document& d) -> Answer {
    if (auto done = stickers::put_pictures(d.project()); !done)
      return std::unexpected(done.error());
    return json(nullptr);
  });
  if (!put)
    return std::unexpected("The sticker was added, but its picture couldn't be written: " +
                           put.error());
  return answer;
}

Answer recipe_step(ToolHost& host, std::string_view name, json args, Next next) {
  // Both warnings are read before the run, since args is moved into next and can't be read after
  // it.
  std::optional<std::string> media_warning = recipe_media_warning(host, args);
  std::optional<std::string> inputs_warning = recipe_inputs_warning(host, args);
  Answer answer = next(host, name, std::move(args));
  if (answer && media_warning) append_text_block(*answer, std::move(*media_warning));
  if (answer && inputs_warning) append_text_block(*answer, std::move(*inputs_warning));
  return answer;
}

}  // namespace qm_mcp::dispatch
