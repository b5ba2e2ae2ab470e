// How long a thread asks to run each time it is picked. The scheduler runs a thread that wakes
// asking for a shorter slice than the running one's first; the share of processor time each
// gets stays as their priorities say.
#pragma once

#include <cstdint>

namespace qm_engine {

// Asks for slices of `ns` nanoseconds for the calling thread (0: the system's default; the kernel
// keeps it between a tenth of a millisecond and a hundred). Threads it starts afterwards inherit
// it. Nothing changes where the system has no such request, refuses it, or the thread is not a
// normal one.
void set_this_thread_slice(std::uint64_t ns) noexcept;

// The slice the calling thread runs in, in nanoseconds; 0 where the system doesn't say.
std::uint64_t this_thread_slice() noexcept;

}  // namespace qm_engine
