#include "front/bodies.hpp"

#include <algorithm>
#include <array>

#include "front/body_list.hpp"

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

std::array<Body, bodies.size()> sorted() {
  auto out = bodies;
  std::ranges::sort(out, {}, &Body::name);
  return out;
}

}  // namespace

std::span<const Body> command_bodies() {
  static const auto table = sorted();
  return table;
}

const Body* find_body(std::string_view name) {
  const auto table = command_bodies();
  auto it = std::ranges::lower_bound(table, name, {}, &Body::name);
  if (it == table.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace qm_desktop::front
