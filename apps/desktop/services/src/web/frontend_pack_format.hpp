// The form of the front-end pack the build writes and the program carries: a header line, the
// entry count, then per entry its path ("/index.html", "/assets/..."), its Content-Type, its
// size and its Brotli-compressed bytes; last the count and the texts of the hashes of the inline
// scripts in its pages ("sha256-" and the digest in Base64), which the pages' content policy
// lets run. Numbers are little-endian; texts are a 4-byte length and the bytes.
#pragma once

#include <string_view>

namespace qm_desktop::web {

inline constexpr std::string_view frontend_pack_magic = "QMFRONTEND2\n";

}  // namespace qm_desktop::web
