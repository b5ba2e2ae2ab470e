// The proxies' regenerable caches as the storage commands see them: their size, and forgetting
// every proxy job before the cache folder is cleared.
#pragma once

#include <cstdint>

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::app {

std::uint64_t proxy_cache_bytes(services::Host& host);
void reset_proxies(services::Host& host);

}  // namespace qm_desktop::app
