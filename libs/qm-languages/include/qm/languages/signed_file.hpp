// What the signed catalogues share: catalogue locations, the cache file written by replacement,
// the Ed25519 check of a signed envelope against the one catalogue key, and version texts.
// Nothing here keeps state or raises; every operation may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace qm_languages {

// An Ed25519 public key.
using PublicKey = std::array<std::uint8_t, 32>;

// The key text, trimmed, in standard base64 with canonical padding: the 32 bytes it decodes to,
// or none for anything else (bad characters, missing or extra padding, stray low bits, another
// length).
std::optional<PublicKey> public_key_from_base64(std::string_view text);

// The key this build trusts, from its built-in key text; none when that text is no key.
std::optional<PublicKey> builtin_catalogue_key();

// True when `signature` (standard base64 of a 64-byte Ed25519 signature, white space around it
// allowed) signs the exact bytes of `payload` under `key`. Every problem answers false.
bool verify_signed_payload(std::string_view payload, std::string_view signature,
                           const PublicKey& key);

// A catalogue location that names a local folder: "file://" with "%20" read as a space (no other
// escape is decoded), or a text beginning with "/". None for a location fetched over the network.
std::optional<std::filesystem::path> local_path_of(std::string_view location);

// The file `target` with the extension replaced by "tmp" (added when it has none): where
// `write_replacing` writes first.
std::filesystem::path replacing_temporary(const std::filesystem::path& target);

// Writes `bytes` to the temporary file, flushes it to the disk and renames it over `target`, so a
// reader sees the old file or the new one, never a part. A failure is returned; the temporary
// file is then left where it is.
std::expected<void, std::error_code> write_replacing(const std::filesystem::path& target,
                                                     std::string_view bytes);

struct VersionTriple {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const VersionTriple&) const = default;
};

// "1.4.0-beta.2" → (1, 4, 0): pre-release and build parts are cut off, and a part that is
// missing, empty, not all digits or too large reads as 0.
VersionTriple version_triple(std::string_view text);

// True when version `a` is at or above version `b`.
bool version_at_least(std::string_view a, std::string_view b);

}  // namespace qm_languages
