/*
 * Names the calling thread, cutting the name to 15 bytes so that the zero-filled buffer keeps its
 * terminator.
 */
#include "qm/engine/thread_name.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace qm_engine {

void name_this_thread(std::string_view name) noexcept {
  std::array<char, 16> cut{};
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), cut.size() - 1), cut.begin());
  ::pthread_setname_np(::pthread_self(), cut.data());
}

}  // namespace qm_engine
