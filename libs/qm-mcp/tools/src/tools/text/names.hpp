// The names people give saved items (caption styles, looks): how a name is matched and the
// file name it is kept under.
#pragma once

#include <string>
#include <string_view>

namespace qm_mcp::text {

// The text with every character that isn't a letter or a digit (ASCII, an alphabetic character
// from U+00AA on, a numeric one from U+00B2 on) turned into "-".
std::string file_slug_chars(std::string_view text);
// The file stem of a name: trimmed, lower-cased, its slug characters, with runs of "-" made one
// and none left at either end; empty when the name has no letters or digits.
std::string name_file_stem(std::string_view name);
// The same length in bytes and equal once A to Z are folded to a to z; nothing else folds.
bool same_name_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace qm_mcp::text
