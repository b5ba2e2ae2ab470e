// The public key releases are checked with, alone in its file: the window tests' program links
// a file of its own in its place, trusting the tests' key.
#include "updates/updater.hpp"

namespace qm_desktop::updates {

std::string_view program_public_key() {
  return "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTY5MjM4Nzc4QjM2RTlFMApSV1RnNlRhTGR6"
         "aVNscHh1Y3EzZ1djK0pvd1hKdGJmcEsyOE9WNUEwQ1J5SnhUc0RpbzBuRWY0WQo=";
}

}  // namespace qm_desktop::updates
