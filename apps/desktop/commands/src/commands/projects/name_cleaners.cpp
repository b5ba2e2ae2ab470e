/*
 * Walks a name one UTF-8 character at a time and puts a dash in place of each character the
 * caller's rule refuses, so the two public cleaners differ only in the rule they pass.
 */
#include "commands/projects/name_cleaners.hpp"

#include <glib.h>

namespace qm_desktop::commands {

namespace {

template <class Keep>
std::string cleaned(std::string_view name, Keep keep) {
  std::string out;
  out.reserve(name.size());
  const char* at = name.data();
  const char* const end = name.data() + name.size();
  while (at < end) {
    const gunichar ch = g_utf8_get_char_validated(at, end - at);
    // GLib returns these two values for an invalid or cut-off sequence; stepping a single byte
    // then gives each broken byte its own dash.
    const bool whole = ch != static_cast<gunichar>(-1) && ch != static_cast<gunichar>(-2);
    const char* next = whole ? g_utf8_next_char(at) : at + 1;
    if (whole && keep(ch))
      out.append(at, next);
    else
      out.push_back('-');
    at = next;
  }
  return out;
}

}  // namespace

std::string clean_name_keep_punctuation(std::string_view name) {
  return cleaned(name, [](gunichar ch) {
    return g_unichar_isalnum(ch) || ch == ' ' || ch == '-' || ch == '_' || ch == '(' || ch == ')';
  });
}

std::string clean_name_ascii(std::string_view name) {
  return cleaned(name, [](gunichar ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
  });
}

}  // namespace qm_desktop::commands
