/*
 * Both calls reach the proxies through the host's preview slot and keep no state of their own.
 */
#include "app/proxy_caches.hpp"

#include "services/host.hpp"
#include "services/preview_slot.hpp"

namespace qm_desktop::app {

std::uint64_t proxy_cache_bytes(services::Host& host) {
  return host.preview().proxies().cache_bytes();
}

void reset_proxies(services::Host& host) { host.preview().proxies().reset(); }

}  // namespace qm_desktop::app
