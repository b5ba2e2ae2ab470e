/*
 * Decodes a public key and a signature from text, then makes two Ed25519 checks with libsodium,
 * one over the file's bytes and one over the trusted comment. verify_signature runs the helpers in
 * order: file_text undoes an outer base64 layer, lines_of splits the text, and payload decodes the
 * first base64 line and leaves the position just behind it. The signature's remaining lines are
 * read from that position.
 */
#include "updates/minisign.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <sodium.h>

namespace qm_desktop::updates {

namespace {

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  // Base64 text is never shorter than what it decodes to, so its own size is room enough; the
  // resize below cuts off the rest.
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  // With no end pointer given, libsodium fails unless it consumes the whole text, so stray
  // characters after the base64 are refused. The listed white space is skipped.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// The views point into the given text, which has to outlive them; verify_signature holds key_file
// and sig_file for that. "a\r\nb\n" gives "a" and "b", with no empty line at the end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The file's text: given as is, or base64 of it.
std::string file_text(std::string_view given) {
  if (given.find("untrusted comment:") != std::string_view::npos) return std::string(given);
  if (auto decoded = from_base64(given)) {
    std::string text(decoded->begin(), decoded->end());
    if (text.find("untrusted comment:") != std::string::npos) return text;
  }
  // Text without the comment, such as a bare base64 line, is passed on for payload to decode.
  return std::string(given);
}

// The base64 line after an untrusted comment line (or a bare base64 line).
std::optional<std::vector<unsigned char>> payload(const std::vector<std::string_view>& lines,
                                                  std::size_t& at) {
  while (at < lines.size() && (lines[at].empty() || lines[at].starts_with("untrusted comment:")))
    ++at;
  if (at >= lines.size()) return std::nullopt;
  return from_base64(lines[at++]);
}

}  // namespace

std::expected<void, std::string> verify_signature(std::string_view public_key_text,
                                                  std::string_view signature_text,
                                                  std::string_view bytes) {
  if (sodium_init() < 0) return std::unexpected(std::string("the signature library didn't start"));
  const std::string key_file = file_text(public_key_text);
  const auto key_lines = lines_of(key_file);
  std::size_t at = 0;
  const auto key = payload(key_lines, at);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd')
    return std::unexpected(std::string("the update public key can't be read"));

  const std::string sig_file = file_text(signature_text);
  const auto sig_lines = lines_of(sig_file);
  at = 0;
  const auto sig = payload(sig_lines, at);
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. "Ed" signs
  // the bytes themselves, "ED" their hash.
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
    return std::unexpected(std::string("the signature can't be read"));
  // Comparing the ids gives a clearer error early; the proof is the signature check below.
  if (!std::equal(sig->begin() + 2, sig->begin() + 10, key->begin() + 2))
    return std::unexpected(
        std::string("the signature was made with another key than the program's own"));
  const unsigned char* pk = key->data() + 10;
  const unsigned char* signature = sig->data() + 10;

  bool good = false;
  if ((*sig)[1] == 'D') {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                       0);
    good = crypto_sign_verify_detached(signature, hash.data(), hash.size(), pk) == 0;
  } else {
    good =
        crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size(), pk) == 0;
  }
  if (!good) return std::unexpected(std::string("the signature doesn't match the file"));

  // The trusted comment is signed together with the signature.
  constexpr std::string_view trusted = "trusted comment: ";
  if (at >= sig_lines.size() || !sig_lines[at].starts_with(trusted))
    return std::unexpected(std::string("the signature has no trusted comment"));
  const std::string_view comment = sig_lines[at].substr(trusted.size());
  ++at;
  const auto global = at < sig_lines.size() ? from_base64(sig_lines[at]) : std::nullopt;
  if (!global || global->size() != crypto_sign_BYTES)
    return std::unexpected(std::string("the signature's trusted comment isn't signed"));
  // The second signature covers the first one's 64 bytes followed by the comment without its
  // prefix, so a comment taken from another signature fails.
  std::vector<unsigned char> signed_part(signature, signature + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_part.data(), signed_part.size(), pk) != 0)
    return std::unexpected(std::string("the signature's trusted comment was changed"));
  return {};
}

}  // namespace qm_desktop::updates
