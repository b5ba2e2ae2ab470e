// Opening an encoder (hardware ones create device objects) never runs beside GPU device,
// pipeline or shader creation elsewhere in the process. Every encoder opens under it, so the
// large blocks an opening makes are that encoder's alone until the lock is let go (the zeroed
// pages given back are looked for then: zeroed_pages.hpp).
#pragma once

#include <mutex>

namespace qm_engine::encode {

std::mutex& encoder_open_lock();

}  // namespace qm_engine::encode
