// Checks a file's minisign signature (Ed25519, plain or over the BLAKE2b-512 hash) against a
// public key. Keys and signatures are taken in the text of minisign's own files, or that text
// once more in base64, the form release manifests carry.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qm_desktop::updates {

// Nothing when the signature is good (the trusted comment's signature included), else why not.
std::expected<void, std::string> verify_signature(std::string_view public_key,
                                                  std::string_view signature,
                                                  std::string_view bytes);

}  // namespace qm_desktop::updates
