// The model catalogue's refresh: a signed catalogue is taken from the first location where it
// opens with the key and is newer than the installed one, kept in the cache folder, and, once
// installed, sent to the pages. Signatures are made by libsodium.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include <sodium.h>

#include "assistant/models_fetch.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
namespace models = qm_languages::models;
using nlohmann::json;
using testing::TestApp;

struct Signer {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  explicit Signer(unsigned char seed_byte) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(seed_byte);
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  }
  // The "models-v1.json" envelope of `payload`.
  std::string envelope(const std::string& payload) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                         secret_key.data());
    std::string text(sodium_base64_ENCODED_LEN(sig.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), sig.data(), sig.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return json{{"payload", payload}, {"signature", text}}.dump();
  }
  qm_languages::PublicKey key() const {
    qm_languages::PublicKey k{};
    std::copy(public_key.begin(), public_key.end(), k.begin());
    return k;
  }
};

std::string catalog(std::uint64_t revision, const std::string& name) {
  return json{{"format", 1},
              {"kind", "models"},
              {"revision", revision},
              {"defaultKey", "a"},
              {"defaults", {{"anthropic", "claude-x"}, {"openai", "gpt-y"}, {"gemini", "gem-z"}, {"geminiImage", "gem-img"}}},
              {"models", json::array({{{"key", "a"}, {"provider", "anthropic"}, {"id", "claude-a"}, {"name", name},
                                       {"effort", "medium"}, {"tier", "full"}}})},
              {"prices", json::array({{{"prefix", "claude-"}, {"usd", {1, 2, 3, 4, 5}}}})}}
      .dump();
}

void put(const fs::path& folder, const std::string& text) {
  fs::create_directories(folder);
  std::ofstream(folder / models::catalog_file_name, std::ios::binary) << text;
}

TEST(ModelsRefresher, TheFirstSoundNewerCatalogueIsKeptInstalledAndSent) {
  TestApp t;
  const Signer ours(7), theirs(9);
  const std::uint64_t installed = models::current_catalog()->revision;
  const fs::path cache = t.base / "models";
  const fs::path forged = t.base / "forged", older = t.base / "older", good = t.base / "good";
  put(forged, theirs.envelope(catalog(installed + 10, "Forged")));
  put(older, ours.envelope(catalog(installed, "Same")));
  put(good, ours.envelope(catalog(installed + 5, "Fresh")));
  models::ModelsSource source(cache, false, ours.key(), "1.0.0");

  // Signed by another key, or no newer: passed over; nothing is stored.
  source.locations = {"file://" + forged.string(), older.string(), (t.base / "missing").string()};
  EXPECT_FALSE(assistant::fetch_models_catalog(source, installed));
  EXPECT_FALSE(fs::exists(cache / models::catalog_file_name));

  source.locations = {"file://" + forged.string(), older.string(), good.string()};
  const auto fetched = assistant::fetch_models_catalog(source, installed);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->revision, installed + 5);
  EXPECT_EQ(testing::read_file(cache / models::catalog_file_name), testing::read_file(good / models::catalog_file_name));

  // The stored one is what the next start installs; installing sends it to the pages once.
  EXPECT_TRUE(assistant::refresh_models(*t.app, source, /*stored=*/true));
  EXPECT_EQ(models::current_catalog()->revision, installed + 5);
  EXPECT_FALSE(assistant::refresh_models(*t.app, source, true));
  int sent = 0;
  for (const auto& e : t.shell.events())
    if (e.name == "assistant:models") {
      ++sent;
      EXPECT_EQ(e.payload["revision"], installed + 5);
      EXPECT_EQ(e.payload["models"][0]["name"], "Fresh");
    }
  EXPECT_EQ(sent, 1);
}

}  // namespace
}  // namespace qm_desktop
