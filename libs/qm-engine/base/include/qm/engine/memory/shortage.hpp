#pragma once

// Running out of memory as the process meets it under an address-space limit (`ulimit -v`):
// small allocations still come from blocks already mapped, but nothing new can be mapped, so a
// large allocation throws std::bad_alloc and a thread can't start for want of room for its stack.
// The C library reports the latter as EAGAIN, the code it also gives for reaching the limit on
// threads, and a driver's worker thread that couldn't start may not be reported at all; the
// probe below tells the two apart while the shortage lasts.

#include <cstddef>
#include <exception>

namespace qm_engine {

// Whether a block the size of a new thread's stack can't be mapped now.
bool no_room_for_a_thread();
// Whether the stacks of `count` more threads can be mapped now.
bool room_for_threads(std::size_t count);

// Whether the process is close to its address-space limit: no room for a thread's stack, or
// less than a sixteenth of the limit left (at least 64 MB, at most 256 MB). A library that
// freed what it had taken before it failed leaves some room behind, not much. Never with no
// limit set.
bool memory_short();

// Whether the failure is the process running out of memory: std::bad_alloc, a system error
// of ENOMEM, or one of EAGAIN (a thread that couldn't start) while there is no room for a
// thread's stack.
bool ran_out_of_memory(const std::exception& e);

}  // namespace qm_engine
