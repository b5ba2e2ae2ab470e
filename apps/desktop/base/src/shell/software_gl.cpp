/*
 * Looks through a device folder for a render node and reads yes-or-no variable values.
 */
#include "shell/software_gl.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <system_error>

namespace qm_desktop::shell {

bool software_gl_only(const std::filesystem::path& device_folder, bool always_software) {
  if (always_software) return true;
  // A folder that is missing or can't be read ends the loop at once and counts as having no render
  // node.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(device_folder, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return false;
  return true;
}

bool variable_says_yes(const char* value) {
  if (!value || !*value) return false;
  std::string word(value);
  // The unsigned char matters: tolower is undefined for negative values. "No" becomes "no" and is
  // a no; "2" is a yes.
  std::ranges::transform(word, word.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 5> no{"0", "n", "no", "f", "false"};
  return std::ranges::find(no, word) == no.end();
}

}  // namespace qm_desktop::shell
