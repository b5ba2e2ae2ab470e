/*
 * Keeps an atomic restart flag that is set but not cleared here, and swaps the process for a fresh
 * run through /proc/self/exe and execv.
 */
#include "launch/restart.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qm_desktop::launch {

namespace {
std::atomic<bool> asked{false};
}

void ask_restart() { asked = true; }
bool restart_asked() { return asked; }

void restart_program(char** argv) {
  ::execv("/proc/self/exe", argv);
  std::fprintf(stderr, "Quillmont couldn't start again: %s\n", std::strerror(errno));
}

}  // namespace qm_desktop::launch
