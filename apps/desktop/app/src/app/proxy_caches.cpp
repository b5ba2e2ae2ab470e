#include "app/proxy_caches.hpp"

#include "app/app.hpp"
#include "services/preview_slot.hpp"

namespace qm_desktop::app {

std::uint64_t proxy_cache_bytes(App& app) { return app.preview().proxies().cache_bytes(); }

void reset_proxies(App& app) { app.preview().proxies().reset(); }

}  // namespace qm_desktop::app
