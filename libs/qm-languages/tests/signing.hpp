// Signing for the tests, with the key in data/catalogue-test-key.pem (this test program trusts
// its public half), or with any other seed. The signatures come from libsodium and the base64
// from libsodium's own encoder, so the code under test is checked against another's.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_languages::testing {

inline std::string to_base64(const std::uint8_t* bytes, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::vector<std::uint8_t> from_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size());
  std::size_t size = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\n", &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("not base64");
  }
  out.resize(size);
  return out;
}

struct Signer {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

  explicit Signer(const std::array<std::uint8_t, crypto_sign_SEEDBYTES>& seed) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  }

  // The signature of the payload's bytes, as standard base64.
  std::string sign(std::string_view payload) const {
    std::array<std::uint8_t, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                         secret_key.data());
    return to_base64(sig.data(), sig.size());
  }

  std::string public_text() const { return to_base64(public_key.data(), public_key.size()); }
};

#ifdef QM_LANGUAGES_TEST_DIR
inline std::string test_key_pem_path() {
  return QM_LANGUAGES_TEST_DIR "/data/catalogue-test-key.pem";
}
#else
inline std::string test_key_pem_path() { return QM_TEST_SOURCE_DIR "/data/catalogue-test-key.pem"; }
#endif

// The test key: a PKCS#8 file whose last 32 bytes are the Ed25519 seed.
inline const Signer& test_signer() {
  static const Signer signer = [] {
    std::ifstream in(test_key_pem_path());
    std::string line, body;
    while (std::getline(in, line)) {
      if (!line.starts_with("-----")) body += line;
    }
    const auto der = from_base64(body);
    if (der.size() < crypto_sign_SEEDBYTES) throw std::runtime_error("short key file");
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    std::copy(der.end() - crypto_sign_SEEDBYTES, der.end(), seed.begin());
    return Signer(seed);
  }();
  return signer;
}

inline const Signer& other_signer() {
  static const Signer signer = [] {
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    seed.fill(7);
    return Signer(seed);
  }();
  return signer;
}

inline std::string envelope(std::string_view payload, std::string_view signature) {
  return nlohmann::json{{"payload", payload}, {"signature", signature}}.dump();
}

// The payload signed with the test key.
inline std::string signed_file(std::string_view payload) {
  return envelope(payload, test_signer().sign(payload));
}

}  // namespace qm_languages::testing
