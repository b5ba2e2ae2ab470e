/*
 * Checks where a provider's API key comes from: the environment variable first, then the secret
 * store, unless QM_NO_KEYCHAIN=1 switches the store off. The fixture tests put a store in memory
 * behind the key functions, so they can look at what was really saved. The system store tests use
 * no such replacement and run only in the mode named by QM_TEST_SECRET_SERVICE. Error texts are
 * also checked for not giving away the key.
 */
#include "qm/ai/keys.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "fake_server.hpp"

namespace {

using qm_ai::keys::ProviderId;
using qm_ai_test::ScopedEnv;

// Every test here runs on a store in memory, with the environment of the key under test set
// as it says.
class ProviderKeys : public ::testing::Test {
 protected:
  // The key functions get a plain pointer while the fixture keeps ownership. TearDown has to reset
  // it, because store_ is destroyed right after and the pointer would dangle.
  void SetUp() override { qm_ai::keys::use_store_for_tests(store_.get()); }
  void TearDown() override { qm_ai::keys::use_store_for_tests(nullptr); }
  std::unique_ptr<qm_ai::keys::SecretStore> store_ = qm_ai::keys::make_memory_store();
  // Unset for each test, so a switch in the developer's own environment can't turn the store off.
  ScopedEnv no_switch_{"QM_NO_KEYCHAIN", nullptr};
};

TEST_F(ProviderKeys, EnvironmentFirstThenTheStore) {
  struct Case {
    const char* env;         // null: unset
    const char* stored;      // null: nothing stored
    const char* no_keychain;
    std::optional<std::string> want;
  };
  // A variable of only blanks counts as unset and the store is asked next, while a stored key of
  // only blanks counts as no key. The switch works for exactly "1": "true" and "1 " leave the
  // store on. It never hides a key from the environment.
  const Case cases[] = {
      {"  sk-env-123  ", "sk-stored-456", nullptr, "sk-env-123"},
      {"   ", "sk-stored-456", nullptr, "sk-stored-456"},
      {nullptr, "\tsk-stored-456\n", nullptr, "sk-stored-456"},
      {nullptr, " \t ", nullptr, std::nullopt},
      {nullptr, "sk-stored-456", "1", std::nullopt},
      {"sk-env-123", "sk-stored-456", "1", "sk-env-123"},
      {nullptr, "sk-stored-456", "true", "sk-stored-456"},
      {nullptr, "sk-stored-456", "1 ", "sk-stored-456"},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv env("OPENAI_API_KEY", c.env);
    ScopedEnv off("QM_NO_KEYCHAIN", c.no_keychain);
    // The store is shared by all rounds of the loop, so the key of the round before has to go
    // first. This also relies on removing a missing entry being a success.
    ASSERT_TRUE(store_->remove("openai"));
    if (c.stored) {
      ASSERT_TRUE(store_->store("openai", c.stored));
    }
    EXPECT_EQ(qm_ai::keys::provider_key(ProviderId::OpenAi), c.want)
        << (c.env ? c.env : "-") << " / " << (c.stored ? c.stored : "-");
    EXPECT_EQ(qm_ai::keys::has_provider_key(ProviderId::OpenAi), c.want.has_value());
  }
}

TEST_F(ProviderKeys, StoresTrimmedRefusesControlCharactersAndRemoves) {
  ScopedEnv env("GEMINI_API_KEY", nullptr);
  ASSERT_TRUE(qm_ai::keys::store_provider_key(ProviderId::Gemini, "  gm-key-0001 \n"));
  // Looking into the store directly shows that the blanks were cut before saving and not only on
  // reading.
  EXPECT_EQ(store_->lookup("gemini"), "gm-key-0001");
  EXPECT_EQ(qm_ai::keys::provider_key_source(ProviderId::Gemini).from, "keychain");

  // Each control character sits inside the key, where trimming can't remove it; the line feed at
  // the end of the good key above was simply cut off. The length 6 keeps the zero byte in the
  // string.
  const std::string bad[] = {"gm-key\r\nx-evil: 1",     "gm-key\nnext", "gm\rkey", "gm\x01key",
                             std::string("gm\0key", 6), "gm\x7fkey"};
  for (const auto& key : bad) {
    auto r = qm_ai::keys::store_provider_key(ProviderId::Gemini, key);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().shown(),
              "keychain: the key holds a line break or another control character; nothing was "
              "stored");
    EXPECT_EQ(r.error().text.find("gm"), std::string::npos);
    EXPECT_EQ(store_->lookup("gemini"), "gm-key-0001");  // the earlier key stays
  }
  ASSERT_TRUE(qm_ai::keys::delete_provider_key(ProviderId::Gemini));
  EXPECT_FALSE(qm_ai::keys::has_provider_key(ProviderId::Gemini));
  // Removing what was never stored succeeds.
  EXPECT_TRUE(qm_ai::keys::delete_provider_key(ProviderId::Runway));
}

TEST_F(ProviderKeys, SaysWhereAKeyComesFromWithoutShowingIt) {
  {
    // The inner block ends this setting before the next one is made, so the two never overlap on
    // the same variable.
    ScopedEnv env("PEXELS_API_KEY", "px-env-key");
    EXPECT_EQ(qm_ai::keys::provider_key_source(ProviderId::Pexels).from, "environment");
  }
  ScopedEnv env("PEXELS_API_KEY", nullptr);
  ScopedEnv off("QM_NO_KEYCHAIN", "1");
  const auto s = qm_ai::keys::provider_key_source(ProviderId::Pexels);
  EXPECT_EQ(s.from, "none");
  // The note names both the switch and this provider's own variable, so the user learns what to
  // set.
  EXPECT_EQ(s.note, "the keychain is switched off (QM_NO_KEYCHAIN=1); set PEXELS_API_KEY instead");
}

TEST(ProviderNames, MatchExactly) {
  EXPECT_EQ(qm_ai::keys::provider_from_name("compatible"), ProviderId::Compatible);
  EXPECT_EQ(qm_ai::keys::provider_from_name("elevenlabs"), ProviderId::ElevenLabs);
  // Names are neither trimmed nor compared without case, unlike keys, which are trimmed.
  for (const char* name : {"Gemini", "", " openai", "openai ", "OPENAI"})
    EXPECT_FALSE(qm_ai::keys::provider_from_name(name)) << name;
  EXPECT_EQ(qm_ai::keys::provider_env(ProviderId::Runway), "RUNWAYML_API_SECRET");
  EXPECT_EQ(qm_ai::keys::provider_env(ProviderId::Figma), "FIGMA_TOKEN");
  EXPECT_FALSE(qm_ai::keys::provider_from_index(11));
  // Goes from index to provider to name and back for each provider, so one without a name, or two
  // sharing a name, would fail here.
  for (unsigned i = 0; i < qm_ai::keys::provider_count; ++i)
    EXPECT_EQ(qm_ai::keys::provider_from_name(
                  qm_ai::keys::provider_name(*qm_ai::keys::provider_from_index(i))),
              qm_ai::keys::provider_from_index(i));
}

// The system's store. These run twice from the test list: inside a D-Bus session with a
// keyring daemon (QM_TEST_SECRET_SERVICE=running) and with no session bus at all
// (QM_TEST_SECRET_SERVICE=absent); otherwise they are skipped.
std::string secret_service_mode() {
  // getenv gives null for an unset variable, and a std::string must not be built from null. The
  // empty result matches neither mode, so the system tests skip.
  const char* v = std::getenv("QM_TEST_SECRET_SERVICE");
  return v ? v : "";
}

TEST(SystemSecretStore, StoresListsUsesAndRemovesAKey) {
  if (secret_service_mode() != "running") GTEST_SKIP() << "needs a session bus with a keyring";
  ScopedEnv env("STABILITY_API_KEY", nullptr);
  ScopedEnv on("QM_NO_KEYCHAIN", nullptr);
  ASSERT_TRUE(qm_ai::keys::store_provider_key(ProviderId::Stability, " st-key-secret-77 "));
  EXPECT_TRUE(qm_ai::keys::has_provider_key(ProviderId::Stability));
  EXPECT_EQ(qm_ai::keys::provider_key(ProviderId::Stability), "st-key-secret-77");
  EXPECT_EQ(qm_ai::keys::provider_key_source(ProviderId::Stability).from, "keychain");
  // The Secret Service's own command line finds it by the entry's three attributes.
  std::string seen;
  // Reading through another program proves the entry is really in the system's store under these
  // attributes. If the tool can't be run its complaint is hidden, seen stays empty and the
  // comparison below fails.
  if (FILE* p = ::popen(
          "secret-tool lookup service Quillmont username stability target default 2>/dev/null",
          "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) seen += buf;
    ::pclose(p);
  }
  EXPECT_EQ(seen, "st-key-secret-77");
  // A second store replaces the first.
  ASSERT_TRUE(qm_ai::keys::store_provider_key(ProviderId::Stability, "st-key-secret-88"));
  EXPECT_EQ(qm_ai::keys::provider_key(ProviderId::Stability), "st-key-secret-88");
  // Another provider's entry is apart.
  EXPECT_FALSE(qm_ai::keys::has_provider_key(ProviderId::OpenAi));
  ASSERT_TRUE(qm_ai::keys::delete_provider_key(ProviderId::Stability));
  EXPECT_FALSE(qm_ai::keys::has_provider_key(ProviderId::Stability));
  // Deleting a second time still succeeds, as with the store in memory.
  EXPECT_TRUE(qm_ai::keys::delete_provider_key(ProviderId::Stability));
}

TEST(SystemSecretStore, ReadsAndRemovesAKeySavedInTheEarlierForm) {
  if (secret_service_mode() != "running") GTEST_SKIP() << "needs a session bus with a keyring";
  ScopedEnv env("PEXELS_API_KEY", nullptr);
  ScopedEnv on("QM_NO_KEYCHAIN", nullptr);
  // secret-tool, the Secret Service's own command line, stores it as the window once did.
  const int stored = std::system(
      "printf 'px-earlier-key-1' | secret-tool store --label=old service Quillmont account pexels");
  if (stored != 0) GTEST_SKIP() << "secret-tool is not installed";
  EXPECT_EQ(qm_ai::keys::provider_key(ProviderId::Pexels), "px-earlier-key-1");
  // Deleting must also reach the entry in the earlier form, or the next lookup would find the key
  // again.
  ASSERT_TRUE(qm_ai::keys::delete_provider_key(ProviderId::Pexels));
  EXPECT_FALSE(qm_ai::keys::has_provider_key(ProviderId::Pexels));
}

TEST(SystemSecretStore, WithoutASessionBusFallsBackToTheEnvironment) {
  if (secret_service_mode() != "absent") GTEST_SKIP() << "runs with no session bus";
  ScopedEnv on("QM_NO_KEYCHAIN", nullptr);
  {
    ScopedEnv env("GROQ_API_KEY", nullptr);
    // Without a bus, reading quietly gives no key, while storing has to fail with a message, since
    // the user would otherwise believe the key was saved.
    EXPECT_FALSE(qm_ai::keys::provider_key(ProviderId::Groq));
    auto r = qm_ai::keys::store_provider_key(ProviderId::Groq, "gq-key-never-kept");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().shown().starts_with("keychain: ")) << r.error().shown();
    EXPECT_EQ(r.error().text.find("gq-key"), std::string::npos);
  }
  // The environment is enough by itself: the key is found although no store can be reached.
  ScopedEnv env("GROQ_API_KEY", "gq-env-key-1");
  EXPECT_EQ(qm_ai::keys::provider_key(ProviderId::Groq), "gq-env-key-1");
}

}  // namespace
