// The model catalogue's refresh: the first location that has the file decides; a signed
// catalogue no older than the installed one is kept in the cache folder and, when newer,
// installed and sent to the pages. Signatures are made by libsodium.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include <sodium.h>

#include "assistant/models_fetch.hpp"
#include "fake_server.hpp"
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
    crypto_sign_detached(sig.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                         secret_key.data());
    std::string text(sodium_base64_ENCODED_LEN(sig.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), sig.data(), sig.size(),
                      sodium_base64_VARIANT_ORIGINAL);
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
              {"defaults",
               {{"anthropic", "claude-x"},
                {"openai", "gpt-y"},
                {"gemini", "gem-z"},
                {"geminiImage", "gem-img"}}},
              {"models", json::array({{{"key", "a"},
                                       {"provider", "anthropic"},
                                       {"id", "claude-a"},
                                       {"name", name},
                                       {"effort", "medium"},
                                       {"tier", "full"}}})},
              {"prices", json::array({{{"prefix", "claude-"}, {"usd", {1, 2, 3, 4, 5}}}})}}
      .dump();
}

void put(const fs::path& folder, const std::string& text) {
  fs::create_directories(folder);
  std::ofstream(folder / models::catalog_file_name, std::ios::binary) << text;
}

TEST(ModelsRefresher, OnlyASoundNewerDownloadIsKeptInstalledAndSent) {
  TestApp t;
  const Signer ours(7), theirs(9);
  const std::uint64_t installed = models::current_catalog()->revision;
  const fs::path cache = t.base / "models";
  const fs::path forged = t.base / "forged", good = t.base / "good";
  put(forged, theirs.envelope(catalog(installed + 10, "Forged")));
  put(good, ours.envelope(catalog(installed + 10, "Good")));
  models::ModelsSource source(cache, false, ours.key(), "1.0.0");

  // The first file found decides: signed by another key, it is refused and the later location
  // isn't tried; nothing is stored and the built-in catalogue stays.
  source.locations = {(t.base / "missing").string(), "file://" + forged.string(), good.string()};
  EXPECT_FALSE(assistant::refresh_models(*t.app, source, /*stored=*/false));
  EXPECT_FALSE(fs::exists(cache / models::catalog_file_name));
  EXPECT_EQ(models::current_catalog()->revision, installed);

  // Over HTTP from a server on this computer.
  std::string served = ours.envelope(catalog(installed + 5, "Fresh"));
  qm_ai_test::FakeServer server([&](const qm_ai_test::FakeRequest& r) {
    return r.path == "/ai/models-v1.json" ? qm_ai_test::FakeAnswer{200, "application/json", served}
                                          : qm_ai_test::FakeAnswer{404, "text/plain", "no"};
  });
  source.locations = {server.url() + "/ai"};
  EXPECT_TRUE(assistant::refresh_models(*t.app, source, false));
  EXPECT_EQ(models::current_catalog()->revision, installed + 5);
  const std::string kept = served;
  EXPECT_EQ(testing::read_file(cache / models::catalog_file_name), kept);

  // A tampered byte, another key and an older revision: each refused, the last good catalogue
  // stays current and stored.
  std::string tampered = ours.envelope(catalog(installed + 6, "Tampered"));
  tampered[tampered.find("Tampered")] = 't';
  for (const std::string& bad : {tampered, theirs.envelope(catalog(installed + 7, "Theirs")),
                                 ours.envelope(catalog(installed + 3, "Old"))}) {
    served = bad;
    EXPECT_FALSE(assistant::refresh_models(*t.app, source, false));
    EXPECT_EQ(models::current_catalog()->revision, installed + 5);
    EXPECT_EQ(testing::read_file(cache / models::catalog_file_name), kept);
  }
  // The same revision again is stored but not installed or sent.
  served = ours.envelope(catalog(installed + 5, "Again"));
  EXPECT_FALSE(assistant::refresh_models(*t.app, source, false));
  EXPECT_EQ(testing::read_file(cache / models::catalog_file_name), served);

  // The stored one is what the next start installs; nothing newer than the current: no event.
  EXPECT_FALSE(assistant::refresh_models(*t.app, source, /*stored=*/true));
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
