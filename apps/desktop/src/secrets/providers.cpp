/*
 * Finds the API key of a provider through a fixed table that pairs each id with an environment
 * variable. The variable wins over the secret store, and a blank value in either counts as no key.
 */
#include "secrets/providers.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>

#include "qm/core/text/utf8.hpp"

namespace qm_desktop::secrets {

namespace {

// The id is also the account name used in the secret store, so changing one would leave its saved
// key unfound.
constexpr std::array<Provider, 11> providers = {{
    {"elevenlabs", "ELEVENLABS_API_KEY"},
    {"groq", "GROQ_API_KEY"},
    {"anthropic", "ANTHROPIC_API_KEY"},
    {"openai", "OPENAI_API_KEY"},
    {"stability", "STABILITY_API_KEY"},
    {"figma", "FIGMA_TOKEN"},
    {"gemini", "GEMINI_API_KEY"},
    {"higgsfield", "HIGGSFIELD_API_KEY"},
    {"runway", "RUNWAYML_API_SECRET"},
    {"pexels", "PEXELS_API_KEY"},
    {"compatible", "QUILLMONT_COMPATIBLE_API_KEY"},
}};

// " abc " gives "abc", and a text of spaces alone gives nothing.
std::optional<std::string> not_blank(std::string_view text) {
  const auto t = qm_core::text::utf8::trim_white_space(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Reading the store is off with QM_NO_KEYCHAIN=1, and for a program run from a "deps" folder
// (a development checkout's helper programs).
bool store_reads_off() {
  if (const char* v = std::getenv("QM_NO_KEYCHAIN"); v && std::string_view(v) == "1") return true;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link can't be read, store reads stay on.
  return !ec && self.parent_path().filename() == "deps";
}

}  // namespace

// The pointer leads into the static table, so it stays valid and must not be freed; an unknown id
// gives null.
const Provider* provider_from_id(std::string_view id) {
  for (const auto& p : providers)
    if (p.id == id) return &p;
  return nullptr;
}

std::optional<std::string> provider_key(const Provider& provider, SecretStore& store) {
  if (const char* v = std::getenv(std::string(provider.env).c_str()))
    if (auto key = not_blank(v)) return key;
  if (store_reads_off()) return std::nullopt;
  auto stored = store.lookup(std::string(provider.id));
  // A store error and a missing entry both end as no key, and the error text is not passed on.
  if (!stored || !*stored) return std::nullopt;
  return not_blank(**stored);
}

bool has_provider_key(const Provider& provider, SecretStore& store) {
  return provider_key(provider, store).has_value();
}

}  // namespace qm_desktop::secrets
