// The script engine's own process. The run that starts it holds the other end of descriptor 3,
// sends the script as the first frame, and passes its own process id so that a script outliving
// its run is ended at once.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "script/engine_child.hpp"
#include "script/frames.hpp"

int main(int argc, char** argv) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  long parent = 0;
  if (argc != 2 ||
      std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), parent).ec != std::errc() ||
      ::getppid() != parent)
    ::_exit(1);
  constexpr int fd = 3;
  const auto code = qm_mcp::script::read_frame(fd);
  if (!code) ::_exit(1);
  // The engine's objects are left to the end of the process: nothing outlives it.
  ::_exit(qm_mcp::script::engine_child_main(*code, fd));
}
