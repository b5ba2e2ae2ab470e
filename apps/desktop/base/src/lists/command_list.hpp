// The front end's commands: one entry per name, with how it runs and the arguments the
// dispatcher reads for it by their camel-case keys. This is the one list that names them; the
// build writes the front end's commands.ts from it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::lists {

// Inline commands run on the thread that delivered the call (the window's); tasks on the
// command workers.
enum class Mode : std::uint8_t { inline_call, task };

enum class Presence : std::uint8_t { required, optional };

struct Param {
  std::string_view key;                 // camel case, as the page sends it
  const qm_core::rec::TypeOps* form;    // what the value is read as
  Presence presence = Presence::required;
};

// The record a body's answer is written as: null for a body that answers nothing, any JSON for
// one that passes on a tool's answer as it came. It has no default, so a row can't leave it out.
struct AnswerForm {
  constexpr AnswerForm(const qm_core::rec::TypeOps* form) : record(form) {}  // NOLINT: a form
  const qm_core::rec::TypeOps* record;
};

struct CommandSpec {
  std::string_view name;
  Mode mode;
  std::span<const Param> params;
  AnswerForm answer;
  bool raw_body = false;  // takes the request's bytes and headers instead of JSON
};

// The answer form of a body that passes on any JSON (read and written unchanged).
bool answers_any_json(const CommandSpec& spec);

// Every command, sorted by name.
std::span<const CommandSpec> command_specs();

// The command of exactly that name (bytes compared whole), or null.
const CommandSpec* find_command(std::string_view name);

// The window shell's own services the page reaches through the same bridge (the opener, the
// file dialogs, the program's identity); they never reach the dispatcher. Sorted.
std::span<const std::string_view> shell_service_names();

// Names are 8 to 26 bytes long; anything else is settled as unknown without looking.
inline constexpr std::size_t shortest_command_name = 8;
inline constexpr std::size_t longest_command_name = 26;

}  // namespace qm_desktop::lists
