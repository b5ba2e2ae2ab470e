// The form of the front-end pack the build writes and the program carries: a header line, the
// entry count, then per entry its path ("/index.html", "/assets/..."), its Content-Type, its
// size and its Brotli-compressed bytes. Numbers are little-endian.
#pragma once

#include <string_view>

namespace qm_desktop::web {

inline constexpr std::string_view frontend_pack_magic = "QMFRONTEND1\n";

}  // namespace qm_desktop::web
