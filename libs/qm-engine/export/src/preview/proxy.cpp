/*
 * Hands the work to encode::write_proxy and sorts its outcome into written, cancelled or an error
 * text.
 */
#include "qm/engine/preview/proxy.hpp"

#include "qm/engine/encode/proxy_file.hpp"

namespace qm_engine::preview {

std::expected<ProxyStatus, std::string> make_proxy(const std::filesystem::path& source,
                                                   const std::filesystem::path& output,
                                                   bool hardware_decoding,
                                                   const std::function<void(double)>& progress,
                                                   const std::function<bool()>& keep_going) {
  auto written = encode::write_proxy(source, output, hardware_decoding, progress, keep_going);
  if (written) return ProxyStatus::Written;
  // A cancel arrives as an error with exactly this text; if the two strings drift apart, it is
  // reported as a failure.
  if (written.error() == "cancelled") return ProxyStatus::Cancelled;
  return std::unexpected(written.error());
}

}  // namespace qm_engine::preview
