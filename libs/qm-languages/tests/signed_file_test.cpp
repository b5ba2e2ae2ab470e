/*
 * Tests the helpers beneath the language packs: key and signature checks, version comparison,
 * recognition of local paths, and writing a file by way of a temporary one. Key text becomes a
 * PublicKey through public_key_from_base64, and verify_signed_payload takes that key with the
 * payload and the signature's base64 text. One fixed test key ties the signature tests together:
 * the build carries its public half, the signer uses it in process, and the openssl program signs
 * with its key file. The inputs are mostly tables, with the case named in the failure message.
 */
#include "qm/languages/signed_file.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signing.hpp"

namespace qm_languages {
namespace {

namespace fs = std::filesystem;
using testing::from_base64;
using testing::to_base64;

// Fills n bytes with a fixed pattern (11, 48, 85 and so on, wrapping at 256), so the tests that
// use it turn on the length alone.
std::string base64_of_size(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return to_base64(bytes.data(), bytes.size());
}

// Changes nothing in a text that has neither "+" nor "/", and leaves the padding as it is.
std::string url_safe(std::string text) {
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

TEST(CatalogueKey, TheBuildsKeyTextIsThePublicHalfOfTheTestKey) {
  const auto key = builtin_catalogue_key();
  ASSERT_TRUE(key.has_value());
  // The macro and the signer are two separate sources of the key, so both are compared with what
  // the build returns.
  EXPECT_EQ(to_base64(key->data(), key->size()), QM_TEST_CATALOGUE_KEY);
  EXPECT_EQ(to_base64(key->data(), key->size()), testing::test_signer().public_text());
}

// A key has one accepted spelling, apart from white space around it: canonical base64 of exactly
// 32 bytes.
TEST(CatalogueKey, KeyTextsThatAreNoKey) {
  const std::string good = testing::test_signer().public_text();
  std::string stray_bits = good;  // "…7w=": the last character carries 2 bits of no data
  // Index 42 is the last character before the padding. The check stops the test if the test key
  // changes and the edit below would no longer fit.
  ASSERT_EQ(stray_bits.substr(42), "w=");
  // "w" stands for 110000 and "x" for 110001, so only an unused bit differs and a lenient decoder
  // would return the same 32 bytes.
  stray_bits[42] = 'x';
  struct Case {
    std::string name;
    std::string text;
    bool is_key;
  } cases[] = {
      {"canonical", good, true},
      {"white space around", " \t" + good + "\n", true},
      {"padding removed", good.substr(0, 43), false},
      {"extra padding", good + "=", false},
      {"stray low bits", stray_bits, false},
      {"31 bytes", base64_of_size(31), false},
      {"33 bytes", base64_of_size(33), false},
      {"64 bytes", base64_of_size(64), false},
      {"empty", "", false},
      {"padding only", "====", false},
      {"padding inside", good.substr(0, 20) + "=" + good.substr(21), false},
      {"not the alphabet", good.substr(0, 10) + "*" + good.substr(11), false},
  };
  for (const Case& c : cases) {
    const auto key = public_key_from_base64(c.text);
    EXPECT_EQ(key.has_value(), c.is_key) << c.name;
    if (key) {
      // The accepted spellings must also decode to the same bytes, not merely be accepted.
      EXPECT_EQ(std::vector<std::uint8_t>(key->begin(), key->end()), from_base64(good)) << c.name;
    }
  }
  // 33 bytes fill 44 characters with no padding; 31 take "==": both are the key's length.
  EXPECT_EQ(base64_of_size(33).size(), 44u);
  EXPECT_EQ(base64_of_size(31).size(), 44u);
}

// Checks against fixed values that don't come from the test signer, so an error shared by signing
// and verifying can't hide. The first vector signs an empty message, which is a valid payload.
TEST(SignedPayload, PublishedVectorsVerify) {
  // RFC 8032, section 7.1, tests 1 and 2.
  const auto key1 = public_key_from_base64("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
  const auto key2 = public_key_from_base64("PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=");
  ASSERT_TRUE(key1 && key2);
  const std::string sig1 =
      "5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==";
  const std::string sig2 =
      "kqAJqfDUyrhyDoILX2QlQKKye1QWUD+Ps3YiI+vbadoIWsHkPhWZbkWPNhPQ8R2MOHsurrQwKu6wDSkWErsMAA==";
  EXPECT_TRUE(verify_signed_payload("", sig1, *key1));
  EXPECT_TRUE(verify_signed_payload("r", sig2, *key2));
  // From here on payload, signature and key are mixed, so each lookup has one part that doesn't
  // belong.
  EXPECT_FALSE(verify_signed_payload("r", sig1, *key1));
  EXPECT_FALSE(verify_signed_payload("", sig2, *key2));
  EXPECT_FALSE(verify_signed_payload("r", sig2, *key1));
}

// The signature's scalar half plus the group order: the same equation holds, but the encoding
// is not the canonical one and must be refused.
std::string with_scalar_past_order(const std::string& signature) {
  // Little-endian, lowest byte first, like the scalar it is added to.
  static const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                         0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                         0,    0,    0,    0,    0,    0,    0,    0,
                                         0,    0,    0,    0,    0,    0,    0,    0x10};
  auto bytes = from_base64(signature);
  unsigned carry = 0;
  // Adds byte by byte with carry into bytes 32 to 63, the scalar half: 0x20 + 0xed is 0x10d, so
  // 0x0d is stored and 1 carried. A valid scalar is below the order, so the sum fits in 32 bytes
  // and no carry is left at the end. The signature must decode to 64 bytes.
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = bytes[32 + i] + order[i] + carry;
    bytes[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  return to_base64(bytes.data(), bytes.size());
}

// White space is forgiven around the signature but not in the payload, where each byte is signed.
TEST(SignedPayload, OnlyTheExactPayloadUnderTheKeyVerifies) {
  const auto& signer = testing::test_signer();
  const std::string payload = R"({"format":1,"kind":"models","note":"é ✓"})";
  // A signature with "+" or "/" in it, so that the URL-safe alphabet differs.
  std::string payload_used = payload;
  std::string sig = signer.sign(payload_used);
  // Ed25519 gives the same signature for the same payload, so the text has to change to get
  // another one. Round 0 adds nothing, round 1 one space, and so on; spaces after the closing
  // brace keep the JSON valid.
  for (int i = 0; sig.find_first_of("+/") == std::string::npos; ++i) {
    payload_used = payload + std::string(static_cast<std::size_t>(i), ' ');
    sig = signer.sign(payload_used);
  }
  const auto key = public_key_from_base64(signer.public_text());
  const auto other = public_key_from_base64(testing::other_signer().public_text());
  ASSERT_TRUE(key && other);
  std::string one_byte_changed = payload_used;
  // Index 12 is the quote before "kind"; flipping its lowest bit gives "#" and keeps the length.
  one_byte_changed[12] ^= 1;
  const auto sig_bytes = from_base64(sig);
  auto longer_bytes = sig_bytes;
  // One zero byte more makes 65, while the first 64 are still the valid signature.
  longer_bytes.push_back(0);
  const std::string sig_longer = to_base64(longer_bytes.data(), longer_bytes.size());
  // 64 bytes take 88 characters ending in "==", so the case without padding cuts off exactly those
  // two.
  struct Case {
    std::string name;
    std::string payload;
    std::string signature;
    // Points into the keys above, which were asserted to exist and outlive the table.
    const PublicKey* key;
    bool valid;
  } cases[] = {
      {"as signed", payload_used, sig, &*key, true},
      {"trailing newline", payload_used, sig + "\n", &*key, true},
      {"white space both ends", payload_used, "  " + sig + " \r\n", &*key, true},
      {"another key", payload_used, sig, &*other, false},
      {"payload changed by one byte", one_byte_changed, sig, &*key, false},
      {"payload with a space more", payload_used + " ", sig, &*key, false},
      {"padding removed", payload_used, sig.substr(0, sig.size() - 2), &*key, false},
      {"URL-safe alphabet", payload_used, url_safe(sig), &*key, false},
      {"63 bytes", payload_used, to_base64(sig_bytes.data(), 63), &*key, false},
      {"65 bytes", payload_used, sig_longer, &*key, false},
      {"empty", payload_used, "", &*key, false},
      {"scalar past the group order", payload_used, with_scalar_past_order(sig), &*key, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verify_signed_payload(c.payload, c.signature, *c.key), c.valid) << c.name;
  }
}

// The openssl program signs the payload with the test key file: a signature from another
// implementation verifies.
TEST(SignedPayload, OpensslSignaturesVerify) {
  // Without the program there is nothing to compare with, so the test is skipped and not failed.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path dir =
      fs::temp_directory_path() / ("qm-languages-openssl-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string payload = R"({"kind":"models","revision":7})";
  std::ofstream(dir / "payload", std::ios::binary) << payload;
  // -rawin passes the payload itself and not a digest, as Ed25519 does its own hashing.
  const std::string command =
      "openssl pkeyutl -sign -rawin -inkey '" + testing::test_key_pem_path() + "' -in '" +
      (dir / "payload").string() + "' -out '" + (dir / "sig").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "sig", std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  const std::string sig((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  // The program writes the raw 64 bytes, which is why they are encoded before verifying.
  ASSERT_EQ(sig.size(), 64u);
  const auto key = builtin_catalogue_key();
  ASSERT_TRUE(key);
  const std::string text = to_base64(reinterpret_cast<const std::uint8_t*>(sig.data()), sig.size());
  EXPECT_TRUE(verify_signed_payload(payload, text, *key));
  EXPECT_FALSE(verify_signed_payload(payload + "\n", text, *key));
}

// Parsing never fails: a part that is missing or no number counts as 0. Text from the first "-" or
// "+" on is dropped, so "1.+2.3" is cut to "1." and gives 1, 0, 0. The largest 64-bit value is
// kept; one more turns that part alone into 0.
TEST(CatalogueVersions, TriplesAndComparisons) {
  struct Triple {
    std::string text;
    VersionTriple triple;
  } triples[] = {
      {"1.4.0-beta.2", {1, 4, 0}},
      {"  2.10.3+build.7 \n", {2, 10, 3}},
      {"1.2", {1, 2, 0}},
      {"7", {7, 0, 0}},
      {"1.2.3.4", {1, 2, 3}},
      {"v2.0.0", {0, 0, 0}},
      {"1..3", {1, 0, 3}},
      {"1.x.3", {1, 0, 3}},
      {"1.+2.3", {1, 0, 0}},
      {"18446744073709551615.1.1", {18446744073709551615ull, 1, 1}},
      {"18446744073709551616.1.1", {0, 1, 1}},
      {"", {0, 0, 0}},
  };
  for (const Triple& t : triples) EXPECT_EQ(version_triple(t.text), t.triple) << t.text;

  // Parts compare as numbers, so 1.10 is above 1.9.9. A pre-release equals its release because the
  // suffix is dropped, and "v2.0.0" reads as 0.0.0, below 0.0.1.
  struct Compare {
    std::string a;
    std::string b;
    bool at_least;
  } compares[] = {
      {"1.2.3", "1.2.3", true},   {"1.2", "1.2.0", true},        {"1.2.3", "1.3", false},
      {"", "0.0.1", false},       {"1.10", "1.9.9", true},       {"1.4.0-beta.2", "1.4.0", true},
      {"2.0.5", "2.1.0", false},  {"2.1.0-beta", "2.1.0", true}, {"v2.0.0", "0.0.1", false},
      {"3.0.0", "2.99.99", true},
  };
  for (const Compare& c : compares) {
    EXPECT_EQ(version_at_least(c.a, c.b), c.at_least) << c.a << " vs " << c.b;
  }
}

TEST(CatalogueLocations, LocalPathsAndUrls) {
  struct Case {
    std::string location;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/a%20b/langs", "/home/a b/langs"},
      {"file:///x%2Fy", "/x%2Fy"},
      {"file://relative/%20%20x", "relative/  x"},
      {"/srv/langs", "/srv/langs"},
      {"langs", std::nullopt},
      {"https://example.org/ai", std::nullopt},
      {"FILE:///srv", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto path = local_path_of(c.location);
    EXPECT_EQ(path.has_value(), c.path.has_value()) << c.location;
    // Looks inside only when both have a value, so a mismatch reported above doesn't lead to
    // reading an empty optional.
    if (path && c.path) {
      EXPECT_EQ(path->string(), *c.path) << c.location;
    }
  }
}

// Gives each test an empty folder of its own, named after the test and the process, and removes it
// afterwards.
class ReplacingWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("qm-languages-" + test + "-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since one test counts the
    // files in the folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

// Only the last extension is replaced, so fr.json.gz gives fr.json.tmp; a name without one gets
// ".tmp" added. The temporary lies in the target's own folder, which keeps the rename within one
// file system.
TEST_F(ReplacingWrites, TemporaryNames) {
  struct Case {
    std::string target;
    std::string temporary;
  } cases[] = {
      {"/c/index.json", "/c/index.tmp"},
      {"/c/fr.json.gz", "/c/fr.json.tmp"},
      {"/c/models-v1.json", "/c/models-v1.tmp"},
      {"/c/plain", "/c/plain.tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(replacing_temporary(c.target).string(), c.temporary);
}

TEST_F(ReplacingWrites, ReplacesTheFileAndLeavesNoTemporary) {
  const fs::path target = dir_ / "models-v1.json";
  std::ofstream(target) << "old contents, longer than the new";
  // Sits at the very name the write will use, so leftovers must be overwritten and not get in the
  // way.
  std::ofstream(dir_ / "models-v1.tmp") << "left by a write that was cut short";
  // The length is given because the text holds a zero byte: 3 + 1 + 5 makes 9. Without it the
  // string would end at "new".
  const std::string bytes = std::string("new\0bytes", 9);
  ASSERT_TRUE(write_replacing(target, bytes).has_value());
  EXPECT_EQ(read(target), bytes);
  EXPECT_FALSE(fs::exists(dir_ / "models-v1.tmp"));
  // One entry left means that no temporary under another name stayed behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ReplacingWrites, FailuresAreReturnedAndTheTargetStays) {
  // No folder to write the temporary file in.
  const auto missing = write_replacing(dir_ / "none" / "models-v1.json", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);

  // The rename fails: the target is a folder that isn't empty. The old target stays whole.
  const fs::path target = dir_ / "models-v1.json";
  fs::create_directories(target / "inside");
  const auto renamed = write_replacing(target, "new");
  ASSERT_FALSE(renamed.has_value());
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // The new bytes were fully written before the rename was tried, and a failed rename leaves them
  // in the temporary file.
  EXPECT_EQ(read(dir_ / "models-v1.tmp"), "new");
}

}  // namespace
}  // namespace qm_languages
