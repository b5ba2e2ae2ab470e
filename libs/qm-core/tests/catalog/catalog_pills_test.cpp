// The carried pill looks and the look reader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "qm/core/catalog/pills.hpp"
#include "qm/core/rec/api.hpp"

namespace catalog_pills_test {

namespace cat = qm_core::catalog;
namespace rec = qm_core::rec;

TEST(CatalogPills, EveryFillInEverySize) {
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/../catalog/data/pills/pills.json");
  std::stringstream source;
  source << in.rdbuf();
  // The carried text must match the source file byte for byte. A source that can't be opened reads
  // as empty and stops the test here.
  ASSERT_EQ(cat::pills_text(), source.str());

  const cat::LookMap* styles = cat::pill_styles();
  ASSERT_NE(styles, nullptr);
  // Six fills in three sizes. Since the loops below look up 18 different keys, this also rules out
  // any further look.
  EXPECT_EQ(styles->size(), 18u);

  // The part of a look that depends on the size alone; the gap of 6 and the weight of 700 are the
  // same throughout.
  struct Size {
    const char* name;
    float h, px, sz;
  };
  // The part that depends on the fill alone. A fill without an outline has no value in o and 0 in
  // ow.
  struct Fill {
    const char* name;
    const char* f;
    std::optional<std::string> o;
    float ow;
    const char* c;
    bool glass;
  };
  const Size sizes[] = {{"small", 21, 9, 11}, {"medium", 30, 12, 13}, {"large", 41, 18, 17}};
  const Fill fills[] = {
      {"solid", "#2F6BFF", std::nullopt, 0, "#FFFFFF", false},
      {"soft", "#FFFFFF2D", std::nullopt, 0, "#FFFFFF", false},
      {"glass", "#FFFFFF26", "#FFFFFF59", 1.5f, "#FFFFFF", true},
      {"outline", "#00000000", "#FFFFFF", 1.5f, "#FFFFFF", false},
      {"dark", "#14151AE5", std::nullopt, 0, "#FFFFFF", false},
      {"light", "#FFFFFF", std::nullopt, 0, "#14151A", false},
  };
  for (const Fill& fill : fills) {
    for (const Size& size : sizes) {
      const std::string key = std::string(fill.name) + "/" + size.name;
      const cat::Look* look = cat::find_pill_look(key);
      ASSERT_NE(look, nullptr) << key;
      // The values go in by position, so this line depends on the field order of Look. For
      // "glass/medium" it expects h 30, px 12, gap 6, the two glass colours, ow 1.5, "#FFFFFF", sz
      // 13, weight 700 and glass true.
      const cat::Look want{size.h,  size.px, 6,       fill.f, fill.o,
                           fill.ow, fill.c,  size.sz, 700,    fill.glass};
      EXPECT_EQ(*look, want) << key;
    }
  }
  // Keys are compared with their case, so a capital letter finds nothing.
  EXPECT_EQ(cat::find_pill_look("Solid/small"), nullptr);
}

TEST(CatalogPills, FirstUseFromTwoThreadsBuildsOneTable) {
  const cat::LookMap* seen[2] = {};
  std::jthread a([&] { seen[0] = cat::pill_styles(); });
  std::jthread b([&] { seen[1] = cat::pill_styles(); });
  a.join();
  b.join();
  // Two null results would be equal as well, so the comparison below proves one table only
  // together with this check.
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(CatalogPills, LookReader) {
  struct Row {
    const char* text;
    const char* message;  // empty: reads
  };
  // The size fields, ow and wt are required, while f, o, c and glass may be missing. The weight
  // must be a whole number in range: 700.5 is the wrong type, 70000 and -1 are wrong values. An
  // array is read by position, and its last element, glass, may be left out: nine elements read,
  // eight don't.
  const Row rows[] = {
      {R"({"h":21,"px":9,"gap":6,"r":10.5,"f":"#2F6BFF","o":null,"ow":0,"c":"#FFFFFF","sz":11,"wt":700,"glass":false})",
       ""},
      {R"({"h":21,"px":9,"gap":6,"ow":0,"sz":11,"wt":700})", ""},
      {R"({"h":21,"px":9,"gap":6,"ow":0,"sz":11})", "missing field `wt`"},
      {R"({"px":9,"gap":6,"ow":0,"sz":11})", "missing field `h`"},
      {R"({"h":21,"px":9,"gap":6,"ow":0,"sz":11,"wt":700.5})", "invalid type"},
      {R"({"h":21,"px":9,"gap":6,"ow":0,"sz":11,"wt":70000})", "invalid value"},
      {R"({"h":21,"px":9,"gap":6,"ow":0,"sz":11,"wt":-1})", "invalid value"},
      {R"({"h":21,"px":9,"gap":6,"ow":0,"sz":"13","wt":700})", "invalid type"},
      {R"([21,9,6,null,null,0,null,11,700])", ""},
      {R"([21,9,6,null,null,0,null,11])",
       "invalid length 8, expected struct Look with 10 elements"},
  };
  for (const Row& row : rows) {
    const auto read = rec::from_text<cat::Look>(row.text);
    // An empty message marks a row that must read.
    if (!*row.message) {
      EXPECT_TRUE(read) << row.text << ": " << read.error().message;
      if (read) {
        EXPECT_FALSE(read->glass);
      }
    } else {
      ASSERT_FALSE(read) << row.text;
      // Only the start is compared, so the reader may add details after it.
      EXPECT_TRUE(read.error().message.starts_with(row.message))
          << row.text << ": " << read.error().message;
    }
  }
  // "r" is not part of a look.
  EXPECT_EQ(rec::from_text<cat::Look>(rows[0].text),
            rec::from_text<cat::Look>(
                R"({"h":21,"px":9,"gap":6,"f":"#2F6BFF","ow":0,"c":"#FFFFFF","sz":11,"wt":700})"));
}

// Unknown members beside "styles" are passed over, whatever their type. A document without
// "styles", with "styles" twice or with text after its end is refused, although a repeated name
// inside "styles" is allowed.
TEST(CatalogPills, DocumentReader) {
  EXPECT_TRUE(rec::from_text<cat::PillStyles>(R"({"styles":{},"other":[1]})"));
  EXPECT_EQ(rec::from_text<cat::PillStyles>(R"({"styles":{}})")->styles.size(), 0u);
  // A style named twice takes its later look.
  const auto twice = rec::from_text<cat::PillStyles>(
      R"({"styles":{"a":[1,1,1,null,null,0,null,1,1],"a":[2,1,1,null,null,0,null,1,1]}})");
  ASSERT_TRUE(twice) << twice.error().message;
  // The two looks under "a" differ only in their first element, h, so 2 shows that the second one
  // was kept.
  EXPECT_EQ(twice->styles.at("a").h, 2);
  for (const char* bad : {R"({"other":{}})", R"({"styles":{},"styles":{}})", R"({"styles":{}}!)"})
    EXPECT_FALSE(rec::from_text<cat::PillStyles>(bad)) << bad;
}

}  // namespace catalog_pills_test
