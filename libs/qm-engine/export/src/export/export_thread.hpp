// The thread an export's work runs on. An export keeps every core busy (drawing, the
// encoder's threads, the decoders', the sound), and the threads that answer the person or the
// agent meanwhile must still find a processor at once: the export's work runs on a thread of its
// own below the caller's priority, and every thread it starts (the encoder's, the decoders',
// the mixer's) takes that priority with it. The thread ends with the export, so no thread that
// goes on to other work is left lowered: an unprivileged thread can't raise itself back.
#pragma once

#include <functional>

namespace qm_engine::export_ {

// Nice values an export's threads run below the thread that started the export. Few enough that
// an export beside other programs' work keeps most of its share of the processors (ten made one
// take five times as long beside four busy programs), enough that the threads answering the
// person or an agent meanwhile are picked first.
inline constexpr int export_nice_steps = 4;

// Lowers the calling thread's priority by `steps` nice values, to 19 at most; threads it
// starts afterwards inherit it. Nothing changes where the system refuses.
void lower_this_thread(int steps) noexcept;

// Runs `work` on the export's own lowered thread, at the system's default slice whatever the
// caller's (qm/engine/thread_slice.hpp), and waits for it; what `work` throws is thrown
// here. With no room for a thread, `work` runs on the calling thread as it is.
void run_on_export_thread(const std::function<void()>& work);

}  // namespace qm_engine::export_
