/*
 * Calls the export preflight helpers directly with literal input, covering how JSON arguments are
 * read and how refusals are worded. A wrongly typed argument reads the same as a missing one, and
 * a refusal is nullopt when there is nothing to object to.
 */
#include "qm/engine/export/preflight.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qm_engine::export_ {
namespace {

TEST(ExportPreflight, WholeNumberArguments) {
  const auto args = nlohmann::json::parse(
      R"({"w": 1920, "f": 1920.0, "h": 1920.5, "n": -1, "s": "1920", "big": 18446744073709551615, "o": {}})");
  struct Case {
    const char* name;
    std::optional<std::uint64_t> value;
  };
  // The JSON type decides, not the numeric value: 1920.0 parses as a float, so it is turned down
  // though whole. -1 must not wrap to a huge unsigned number, while 18446744073709551615, the
  // largest uint64, must survive without passing through a signed or double value.
  for (const Case& c :
       {Case{"w", 1920}, Case{"f", std::nullopt}, Case{"h", std::nullopt}, Case{"n", std::nullopt},
        Case{"s", std::nullopt}, Case{"big", 18446744073709551615ull}, Case{"o", std::nullopt},
        Case{"missing", std::nullopt}}) {
    EXPECT_EQ(optional_uint_arg(args, c.name), c.value) << c.name;
  }
  // Arguments that aren't an object have no keys to look up, and must give nullopt rather than
  // throw.
  EXPECT_EQ(optional_uint_arg(nlohmann::json::array(), "w"), std::nullopt);
  EXPECT_EQ(optional_uint_arg(args, "fps").value_or(default_tool_fps), 30u);
}

TEST(ExportPreflight, ChecksAreWaivedOnlyByTrue) {
  const auto args = nlohmann::json::parse(R"({"a": true, "b": "true", "c": false, "d": 1})");
  EXPECT_TRUE(check_waived(args, "a"));
  // Neither the string "true" nor the number 1 counts as consent.
  for (const char* n : {"b", "c", "d", "missing"}) EXPECT_FALSE(check_waived(args, n)) << n;
}

TEST(ExportPreflight, RefusalTexts) {
  EXPECT_EQ(review_refusal(nlohmann::json::array()), std::nullopt);
  // The findings appear as compact JSON, in their given order.
  EXPECT_EQ(
      *review_refusal(nlohmann::json::parse(R"([{"kind":"text_off_frame"},{"kind":"flash"}])")),
      R"(Not exported: fix these first, they're what makes a video look amateur: [{"kind":"text_off_frame"},{"kind":"flash"}]. Only if the person asked for it this way, pass accept_review: true and tell them why.)");
  // Bytes that aren't UTF-8 are written as U+FFFD, so the text is always UTF-8.
  EXPECT_EQ(
      *review_refusal(nlohmann::json::array({"Launch \xff"})),
      "Not exported: fix these first, they're what makes a video look amateur: [\"Launch "
      "\xef\xbf\xbd\"]. "
      "Only if the person asked for it this way, pass accept_review: true and tell them why.");
  EXPECT_EQ(sample_words_refusal({}), std::nullopt);
  // Entries are joined by "; " with a full stop after the last.
  EXPECT_EQ(*sample_words_refusal({"Title headline (Your title)", "List item (Point one)",
                                   "Lower third name (Jane Doe)"}),
            "This still shows sample words: Title headline (Your title); List item (Point one); "
            "Lower third name "
            "(Jane Doe). Replace them with preset_variables_set, or pass allow_samples: true if "
            "the person wants them.");
}

}  // namespace
}  // namespace qm_engine::export_
