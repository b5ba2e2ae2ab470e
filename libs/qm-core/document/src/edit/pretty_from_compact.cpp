/*
 * Spaces out compact JSON in one pass without parsing it: unchanged bytes are copied in runs, with
 * line breaks and indentation put in at brackets, commas and colons outside strings.
 */
#include "qm/core/edit/pretty_from_compact.hpp"

#include <algorithm>

namespace qm_core::edit {

// The first bracket isn't indented; the caller places it. With `spaces` 4, {"a":[1]} puts "a" at 6
// spaces, 1 at 8, ] at 6 and } at 4.
std::string pretty_from_compact(std::string_view compact, std::size_t spaces) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 2);
  std::size_t indent = spaces;
  const auto line = [&] {
    out += '\n';
    out.append(indent, ' ');
  };
  const std::size_t n = compact.size();
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < n; ++i) {
    const char c = compact[i];
    switch (c) {
      case '"':
        // To the closing quote; a backslash always escapes the byte after it.
        for (++i; i < n && compact[i] != '"'; ++i)
          if (compact[i] == '\\') ++i;
        break;
      case '{':
      case '[':
        // Empty objects and lists stay closed up as {} and [].
        if (i + 1 < n && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          ++i;
          break;
        }
        out.append(compact.data() + run, i + 1 - run);
        run = i + 1;
        indent += 2;
        line();
        break;
      case '}':
      case ']':
        out.append(compact.data() + run, i - run);
        run = i;
        // Never goes below `spaces`, so surplus closing brackets can't wrap the unsigned value.
        indent = indent >= spaces + 2 ? indent - 2 : spaces;
        line();
        break;
      case ',':
        out.append(compact.data() + run, i + 1 - run);
        run = i + 1;
        line();
        break;
      case ':':
        out.append(compact.data() + run, i + 1 - run);
        run = i + 1;
        out += ' ';
        break;
      default:
        break;
    }
  }
  out.append(compact.data() + run, n - std::min(run, n));
  return out;
}

}  // namespace qm_core::edit
