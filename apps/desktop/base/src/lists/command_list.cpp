/*
 * Serves the constant command table and finds a name in it by binary search, relying on the sorted
 * order and length limits that command_table.hpp asserts at compile time.
 */
#include "lists/command_list.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lists/command_table.hpp"

namespace qm_desktop::lists {

namespace {

using table::commands;
using table::k_free;

constexpr std::string_view shell_services[] = {
    "shell_app_info", "shell_dialog_open", "shell_dialog_save", "shell_open_path",
    "shell_open_url", "shell_reveal",      "shell_window_open",
};
static_assert(std::ranges::is_sorted(shell_services));

}  // namespace

std::span<const std::string_view> shell_service_names() { return shell_services; }

std::span<const CommandSpec> command_specs() { return commands; }

bool answers_any_json(const CommandSpec& spec) { return spec.answer.record == k_free; }

const CommandSpec* find_command(std::string_view name) {
  if (name.size() < shortest_command_name || name.size() > longest_command_name) return nullptr;
  auto it = std::ranges::lower_bound(commands, name, {}, &CommandSpec::name);
  // lower_bound gives the first name not below the wanted one, so a missing name lands on its
  // neighbour or past the end; the end is tested before reading.
  if (it == std::end(commands) || it->name != name) return nullptr;
  return &*it;
}

}  // namespace qm_desktop::lists
