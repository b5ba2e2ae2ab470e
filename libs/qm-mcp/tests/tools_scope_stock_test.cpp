// Scope readings and stock search results as JSON: keys, number forms, absent and hidden members.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/results.hpp"
#include "tools/findings/scope_stock.hpp"

namespace tools_scope_stock_test {

using nlohmann::json;
using namespace qm_mcp::findings;
using qm_mcp::dispatch::compact_json;

// Builds scope readings and stock items by hand, turns them into JSON and checks the compact text
// or the key list, so a renamed key or a changed number form fails here. The helper collects an
// object's keys in iteration order, which for nlohmann's default object is sorted byte order. The
// tests share no state and can run in any order.
std::vector<std::string> keys(const json& o) {
  std::vector<std::string> out;
  for (const auto& [k, v] : o.items()) out.push_back(k);
  return out;
}

TEST(ScopeStockRecords, ScopeStatsKeysInByteOrderWithNullCast) {
  ScopeStats s;
  s.histogram.assign(16, 6.25f);
  // An unset hue must still appear as a key with a null value; the key list below would be one
  // short if it were left out.
  s.cast_hue = std::nullopt;
  const json o = s.to_json_value();
  EXPECT_EQ(keys(o),
            (std::vector<std::string>{
                "black_point", "cast_hue", "cast_strength", "channel_clipped_high", "clipped_high",
                "clipped_low", "contrast", "highlights", "histogram", "mean", "median", "midtones",
                "saturation", "saturation_peak", "shadows", "white_point"}));
  EXPECT_TRUE(o.at("cast_hue").is_null());
  EXPECT_EQ(o.at("histogram").size(), 16u);
  EXPECT_EQ(keys(o.at("midtones")),
            (std::vector<std::string>{"level", "rgb", "saturation", "share"}));

  s.cast_hue = 240.0f;
  EXPECT_EQ(compact_json(s.to_json_value().at("cast_hue")), "240.0");
}

TEST(ScopeStockRecords, FloatsWrittenExactlyAndNonFiniteAsNull) {
  struct Case {
    float stored;
    const char* written;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // JSON has no infinity or NaN, so both become null. The finite rows show a float widened to
  // double without rounding: 12.3f is held as 12.300000190734863, and a whole value keeps its
  // ".0".
  for (const Case& c : {Case{12.3f, "12.300000190734863"}, Case{50.0f, "50.0"}, Case{0.0f, "0.0"},
                        Case{inf, "null"}, Case{-inf, "null"}, Case{nan, "null"}}) {
    Zone z;
    z.share = c.stored;
    // The fixed 1.0 in the middle shows that a non-finite component becomes null in its own place
    // and the array keeps three entries.
    z.rgb = {c.stored, 1.0f, c.stored};
    ScopeStats s;
    s.highlights = z;
    s.histogram = {c.stored};
    s.channel_clipped_high = {c.stored, 0.5f, 0.25f};
    s.cast_hue = c.stored;
    const json o = s.to_json_value();
    const std::string w = c.written;
    EXPECT_EQ(compact_json(o.at("highlights").at("share")), w) << w;
    EXPECT_EQ(compact_json(o.at("highlights").at("rgb")), "[" + w + ",1.0," + w + "]");
    EXPECT_EQ(compact_json(o.at("histogram")), "[" + w + "]");
    EXPECT_EQ(compact_json(o.at("channel_clipped_high")), "[" + w + ",0.5,0.25]");
    EXPECT_EQ(compact_json(o.at("cast_hue")), w);
  }
}

TEST(ScopeStockRecords, StockItemHidesFileAndWritesSecondsOnlyForVideo) {
  StockItem photo{42,
                  StockKind::photo,
                  4000,
                  3000,
                  "Hills",
                  "Ana",
                  "https://s/ana",
                  "https://s/42",
                  "https://s/42.jpg",
                  "https://s/42-full.jpg",
                  std::nullopt};
  const json p = stock_item_json(photo);
  EXPECT_EQ(compact_json(p),
            R"({"by":"Ana","by_url":"https://s/ana","height":3000,"id":42,"kind":"photo",)"
            R"("preview":"https://s/42.jpg","title":"Hills","url":"https://s/42","width":4000})");

  StockItem video = photo;
  video.kind = StockKind::video;
  // The largest unsigned 64-bit value: an id passed through a double or a signed integer would
  // come out changed.
  video.id = 18446744073709551615ull;
  video.seconds = 12;
  const json v = stock_item_json(video);
  // Nine keys as in the photo, plus seconds; the file link is set here too but stays hidden.
  EXPECT_EQ(v.size(), 10u);
  EXPECT_FALSE(v.contains("file"));
  EXPECT_EQ(compact_json(v.at("seconds")), "12");
  EXPECT_EQ(compact_json(v.at("id")), "18446744073709551615");
  EXPECT_EQ(v.at("kind"), "video");
}

TEST(ScopeStockRecords, StockPageEmptyAndFilled) {
  EXPECT_EQ(compact_json(stock_page_json(StockPage{})), R"({"items":[],"more":false,"total":0})");

  StockPage page;
  // This item has a file value, so the absence checked below comes from hiding the key, not from
  // an empty string.
  page.items.push_back(StockItem{1, StockKind::photo, 10, 20, "a", "", "", "", "", "f", {}});
  page.items.push_back(StockItem{2, StockKind::video, 30, 40, "b", "", "", "", "", "", 7u});
  page.total = 900;
  page.more = true;
  const json o = stock_page_json(page);
  ASSERT_EQ(o.at("items").size(), 2u);
  EXPECT_EQ(o.at("items")[0].at("id"), 1);
  EXPECT_EQ(o.at("items")[1].at("seconds"), 7);
  EXPECT_FALSE(o.at("items")[0].contains("file"));
  EXPECT_EQ(o.at("more"), true);
  EXPECT_EQ(o.at("total"), 900);
}

}  // namespace tools_scope_stock_test
