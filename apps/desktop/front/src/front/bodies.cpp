/*
 * Gathers the rows of all areas into one compile-time array, checks it against the command list
 * during the build, and serves name lookups from a copy sorted at first use.
 */
#include "front/bodies.hpp"

#include <algorithm>
#include <array>

#include "front/body_list.hpp"
#include "lists/command_table.hpp"

namespace qm_desktop::front {

using commands::Body;
using commands::Context;
using commands::Result;

namespace {

Result answer_true(Context&) { return nlohmann::json(true); }

constexpr auto bodies = std::to_array<Body>({
    QM_DESKTOP_BODIES{"capture_permission", &answer_true},
    {"capture_request_permission", &answer_true},
    {"preview_streamed", &answer_true},
});

// A linear search is fine here: it serves the build-time check, before any sorted copy exists.
constexpr bool has_body(std::string_view name) {
  return std::ranges::any_of(bodies, [name](const Body& b) { return b.name == name; });
}

// A listed command whose body its area's list leaves out does not build.
static_assert(std::ranges::all_of(lists::table::commands,
                                  [](const lists::CommandSpec& c) { return has_body(c.name); }),
              "every command of the command list has a body in its area's list");

std::array<Body, bodies.size()> sorted() {
  auto out = bodies;
  std::ranges::sort(out, {}, &Body::name);
  return out;
}

}  // namespace

std::span<const Body> command_bodies() {
  // Sorted once and kept for the whole run, so spans and row pointers stay valid.
  static const auto table = sorted();
  return table;
}

const Body* find_body(std::string_view name) {
  // The lower bound is the first name not less than the one asked for, so equality must still be
  // tested.
  const auto table = command_bodies();
  auto it = std::ranges::lower_bound(table, name, {}, &Body::name);
  if (it == table.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace qm_desktop::front
