// A list of large records read from text gets room for exactly its elements, counted ahead by
// brackets, commas and strings; past a mebibyte, a text whose elements are far smaller than the
// records they make gets no room ahead. Either way the list read is the one the text holds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qm/core/rec/api.hpp"

namespace rec_list_reserve_test {

namespace rec = qm_core::rec;

struct Big {
  std::string name;
  std::vector<std::vector<int>> rows;
  std::array<std::uint64_t, 80> spare{};  // not read or written: makes the record large
  bool operator==(const Big&) const = default;
};
const rec::RecordDesc& describe(const Big*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Big::name>("name", rec::defaulted),
                                         rec::field<&Big::rows>("rows", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Big", f};
  return d;
}

struct Holder {
  std::vector<Big> items;
};
const rec::RecordDesc& describe(const Holder*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Holder::items>("items", rec::required)};
  static constexpr rec::RecordDesc d{"Holder", f};
  return d;
}

static_assert(sizeof(Big) >= 512);

TEST(RecListReserve, LargeRecordsGetExactlyTheirCount) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {R"({"items": []})", {}},
      {R"({"items": [ ]})", {}},
      {R"({"items": [{"name": "a"}]})", {"a"}},
      {R"({"items": [{"name": "a"}, {"name": "b"}, {"name": "c"}]})", {"a", "b", "c"}},
      // Brackets, braces, commas and escaped quotes inside strings count for nothing.
      {R"({"items": [{"name": "],}{[,"}, {"name": "say \"]\", then ,"}, {"name": "\\"},
                     {"name": "\\\"],"}]})",
       {"],}{[,", "say \"]\", then ,", "\\", "\\\"],"}},
      // Nested lists and indentation as a package writes it.
      {"{\n  \"items\": [\n    {\n      \"name\": \"x\",\n      \"rows\": [\n        [1, 2],\n"
       "        []\n      ]\n    },\n    {\n      \"name\": \"y\"\n    }\n  ]\n}",
       {"x", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = rec::from_text<Holder>(c.text);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    std::vector<std::string> names;
    for (const Big& b : read->items) names.push_back(b.name);
    EXPECT_EQ(names, c.names);
    if (c.names.size() > 1) {
      EXPECT_EQ(read->items.capacity(), read->items.size());
    }
  }
}

TEST(RecListReserve, ManyLargeRecordsAsTextPackagesHold) {
  Holder h;
  // Over a mebibyte of records, at about a sixth of their size in text.
  for (int i = 0; i < 3000; ++i)
    h.items.push_back(
        Big{.name = "clip " + std::to_string(i) + std::string(120, '-'), .rows = {{i, i + 1}, {}}});
  for (const rec::Style style : {rec::Style::pretty, rec::Style::compact}) {
    auto read = rec::from_text<Holder>(rec::to_text(h, style));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->items, h.items);
    EXPECT_EQ(read->items.capacity(), 3000u);
  }
}

// Three bytes of text for each record of over half a kilobyte, past a mebibyte of records: the
// list grows as it is read rather than asking for all its room at once.
TEST(RecListReserve, TinyElementsOfLargeRecordsGetNoRoomAhead) {
  std::string text = R"({"items": [{})";
  for (int i = 1; i < 3000; ++i) text += ",{}";
  text += "]}";
  auto read = rec::from_text<Holder>(text);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->items.size(), 3000u);
  EXPECT_GT(read->items.capacity(), 3000u);
}

// The same record without its spare room: no count is made ahead for it.
struct Small {
  std::string name;
  std::vector<std::vector<int>> rows;
};
const rec::RecordDesc& describe(const Small*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Small::name>("name", rec::defaulted),
                                         rec::field<&Small::rows>("rows", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Big", f};
  return d;
}
struct SmallHolder {
  std::vector<Small> items;
};
const rec::RecordDesc& describe(const SmallHolder*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&SmallHolder::items>("items", rec::required)};
  static constexpr rec::RecordDesc d{"Holder", f};
  return d;
}

// A text that breaks off or goes wrong is refused with the words and place a list read without
// counting ahead gives.
TEST(RecListReserve, BrokenListsAreRefusedAsWithoutTheCount) {
  const char* const texts[] = {
      R"({"items": [{"name": "a"}, {"name": "b"})",
      R"({"items": [{"name": "a"}, {"name": "b]"}})",
      R"({"items": [{"name": "a"}, {"name": 5}]})",
      R"({"items": [{"name": "a\"}, {"name": "b"}]})",
      R"({"items": [{"name": "a"}, {"rows": [[1], [2}]})",
      R"({"items": [{"name": "a"},, {"name": "b"}]})",
      R"({"items": [{"name": "a"}, {"name": "b"},]})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto big = rec::from_text<Holder>(text);
    auto small = rec::from_text<SmallHolder>(text);
    ASSERT_FALSE(big.has_value());
    ASSERT_FALSE(small.has_value());
    EXPECT_EQ(big.error().message, small.error().message);
    EXPECT_EQ(big.error().line, small.error().line);
    EXPECT_EQ(big.error().column, small.error().column);
  }
}

}  // namespace rec_list_reserve_test
