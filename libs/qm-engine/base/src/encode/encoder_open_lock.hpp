// Opening an encoder (hardware ones create device objects) never runs beside GPU device,
// pipeline or shader creation elsewhere in the process.
#pragma once

#include <mutex>

namespace qm_engine::encode {

std::mutex& encoder_open_lock();

}  // namespace qm_engine::encode
