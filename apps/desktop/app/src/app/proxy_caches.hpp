// The proxies' regenerable caches as the storage commands see them: their size, and forgetting
// every proxy job before the cache folder is cleared.
#pragma once

#include <cstdint>

namespace qm_desktop::app {

class App;

std::uint64_t proxy_cache_bytes(App& app);
void reset_proxies(App& app);

}  // namespace qm_desktop::app
