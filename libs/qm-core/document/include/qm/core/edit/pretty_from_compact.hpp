// The indented text of a value from its compact text. The writer's indented style is its compact
// one with line breaks and spaces put in: each member and element on a line of its own, two
// spaces deeper per level, ": " after a key, and empty objects and arrays kept as "{}" and "[]".
// Strings carry every control character escaped, so spacing outside them is all there is to add.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm_core::edit {

// rec::to_text(v, Style::pretty) of the value whose compact text is `compact`, with `spaces`
// more spaces after each line break (as it stands inside a larger document).
std::string pretty_from_compact(std::string_view compact, std::size_t spaces = 0);

}  // namespace qm_core::edit
