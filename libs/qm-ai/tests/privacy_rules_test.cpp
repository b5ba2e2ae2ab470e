// The privacy rules on single lines, case by case.
#include <gtest/gtest.h>

#include "qm/ai/privacy/privacy.hpp"

namespace {

using namespace qm_ai::privacy;

TextLine line_of(std::string text) {
  TextLine l;
  l.text = std::move(text);
  l.box = {0, 0, 1, 1};
  return l;
}

std::string describe(const std::vector<LineFind>& finds) {
  std::string out;
  static const char* names[] = {"email", "phone", "card", "iban", "key", "password", "words"};
  for (const auto& f : finds)
    out += std::string(out.empty() ? "" : " | ") + names[static_cast<int>(f.kind)] + ":" + f.text +
           ":" + f.label;
  return out;
}

TEST(PrivacyRules, FindsByKind) {
  struct Case {
    std::string text, found;
  } cases[] = {
      {"mail Anna.Berg@Example.COM today", "email:anna.berg@example.com:A•••@E•••.COM"},
      {"card 4111 1111 1111 1111 ok", "card:4111111111111111:••• 1111"},
      {"card 4111 1111 1111 1112 ok", ""},  // fails the Luhn check; 16 digits is no phone either
      {"call 12345678", ""},
      {"call 123456789", "phone:123456789:••• 89"},
      {"call 1234.56789", ""},
      {"call +12345678", "phone:12345678:••• 78"},
      {"call (555) 0199-22", "phone:555019922:••• 22"},
      {"on 2024-03-31 and 31.03.2024", ""},
      {"IBAN DE89 3704 0044 0532 0130 00", "iban:DE89370400440532013000:DE••• 00"},
      {"IBAN DE89 3704 0044 0532 0130 01", ""},
      {"iban de89 3704 0044 0532 0130 00", ""},
      {"password: hunter2!", "password:hunter2!:••••••"},
      {"mypassword: hunter2", ""},
      {"key sk-abcdefghijklmnop1234 end", "key:sk-abcdefghijklmnop1234:sk-a•••"},
      {"id AKIAABCDEFGHIJKLMNOP", "key:AKIAABCDEFGHIJKLMNOP:AKIA•••"},
      {"jwt eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJSMeK",
       "key:eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJSMeK:eyJh•••"},
      {"run 9f8A7b6C5d4E3f2G1h0JkLmN", "key:9f8A7b6C5d4E3f2G1h0JkLmN:•••"},
      {"path a/b/c/d1e2f3g4h5i6j7k8l9m0n", ""},  // three slashes
      {"only abcdefghijklmnopqrstuvwxyz", ""},       // letters only
      {"low a1a1a1a1a1a1a1a1a1a1a1a1", ""},          // entropy below 3.6
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe(rules::find_private_text(line_of(c.text), {})), c.found) << c.text;
}

TEST(PrivacyRules, OptionsWordsOverlapsAndWholeLines) {
  FindOptions none;
  none.kinds.clear();
  EXPECT_TRUE(rules::find_private_text(line_of("a@b.co 4111111111111111"), none).empty());
  FindOptions words = none;
  words.kinds = {FindKind::words};
  EXPECT_TRUE(rules::find_private_text(line_of("Acme Corp"), words).empty());
  words.words = {"  acme  ", "", "Émile"};
  EXPECT_EQ(describe(rules::find_private_text(line_of("ACME met Émile, not acmes"), words)),
            "words:acme:A••• | words:émile:É•••");
  FindOptions shuffled;
  shuffled.kinds = {FindKind::phone, FindKind::email, FindKind::email};
  EXPECT_EQ(describe(rules::find_private_text(line_of("x@y.io 123456789"), shuffled)),
            "email:x@y.io:x•••@y•••.io | phone:123456789:••• 89");
  // The e-mail inside a longer find is dropped with the overlap; of two equally long finds at
  // one place the earlier rule's stays.
  EXPECT_EQ(describe(rules::find_private_text(line_of("password:bob@site.org!"), {})),
            "password:bob@site.org!:••••••");
  EXPECT_EQ(describe(rules::find_private_text(line_of("password:bob@site.org"), {})),
            "email:bob@site.org:b•••@s•••.org");
  auto line = line_of("a@b.co then 123456789 then password: x");
  line.box = {0.1f, 0.2f, 0.5f, 0.05f};
  FindOptions whole;
  whole.whole_lines = true;
  auto finds = rules::find_private_text(line, whole);
  ASSERT_EQ(finds.size(), 1u);
  EXPECT_EQ(finds[0].kind, FindKind::email);
  EXPECT_EQ(finds[0].box, line.box);
}

TEST(PrivacyRules, BoxesFromWordsOrBytes) {
  TextLine line = line_of("mail a@b.co now");
  line.box = {0.1f, 0.5f, 0.6f, 0.1f};
  auto bytes = match_box(line, 5, 11);  // no word boxes: a share of the line by bytes
  EXPECT_FLOAT_EQ(bytes.x, 0.1f + 0.6f * 5 / 15);
  EXPECT_FLOAT_EQ(bytes.width, 0.6f * 6 / 15);
  line.words = {{{0.1f, 0.5f, 0.1f, 0.1f}, 0, 4},
                {{0.25f, 0.5f, 0.2f, 0.1f}, 5, 11},
                {{0.5f, 0.5f, 0.1f, 0.1f}, 12, 15}};
  auto word = match_box(line, 5, 11);
  EXPECT_FLOAT_EQ(word.x, 0.25f);
  EXPECT_FLOAT_EQ(word.width, 0.2f);
  EXPECT_FLOAT_EQ(word.height, 0.1f);
  auto both = match_box(line, 3, 13);
  EXPECT_FLOAT_EQ(both.x, 0.1f);
  EXPECT_FLOAT_EQ(both.width, 0.5f);
}

}  // namespace
