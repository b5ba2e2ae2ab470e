#include "qm/engine/preview/proxy.hpp"

#include "qm/engine/encode/proxy_file.hpp"

namespace qm_engine::preview {

std::expected<ProxyStatus, std::string> make_proxy(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination,
                                                   const std::function<void(double)>& progress,
                                                   const std::function<bool()>& keep_going) {
  auto written = encode::write_proxy(source, destination, progress, keep_going);
  if (!written) return std::unexpected(written.error());
  switch (*written) {
    case encode::ProxyOutcome::Written: return ProxyStatus::Written;
    case encode::ProxyOutcome::NotNeeded: return ProxyStatus::NotNeeded;
    case encode::ProxyOutcome::Cancelled: return ProxyStatus::Cancelled;
  }
  return ProxyStatus::Cancelled;
}

}  // namespace qm_engine::preview
