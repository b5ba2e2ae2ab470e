// Reading helpers shared by the model tests: every text is read from the three sources.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "qm/core/rec/api.hpp"

namespace qm_test {

namespace rec = qm_core::rec;

template <class T>
struct Reads {
  std::expected<T, rec::ReadError> text, tree, content;
};

template <class T>
Reads<T> read_all(std::string_view text) {
  Reads<T> r{rec::from_text<T>(text), std::unexpected(rec::ReadError{"unparsed"}),
             std::unexpected(rec::ReadError{"unparsed"})};
  if (auto tree = rec::parse_json(text)) r.tree = rec::from_tree<T>(std::move(*tree));
  if (auto content = rec::parse_content(text))
    r.content = rec::from_content<T>(std::move(*content));
  return r;
}

// Reads `text` from all three sources and expects the same value from each.
template <class T>
T read_same(std::string_view text) {
  Reads<T> r = read_all<T>(text);
  EXPECT_TRUE(r.text.has_value()) << text << ": " << r.text.error().message;
  EXPECT_TRUE(r.tree.has_value()) << text << ": " << r.tree.error().message;
  EXPECT_TRUE(r.content.has_value()) << text << ": " << r.content.error().message;
  if (!r.text || !r.tree || !r.content) return T{};
  EXPECT_EQ(*r.text, *r.tree) << text;
  EXPECT_EQ(*r.text, *r.content) << text;
  return *r.text;
}

// The same message from every source; the text reader adds where it stopped.
template <class T>
void expect_error(std::string_view text, const std::string& message) {
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  EXPECT_EQ(r.content.error().message, message) << text;
  ASSERT_FALSE(r.text.has_value()) << text;
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
}

inline std::string fixture(const std::string& name) {
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The compact form of a pretty text: whitespace outside strings dropped.
inline std::string squeeze(std::string_view pretty) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    const char c = pretty[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < pretty.size())
        out += pretty[++i];
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\n') {
      out += c;
    }
  }
  return out;
}

// The fixture's pretty text read from every source gives `expected`; both writers give the
// fixture's texts back (the tree with widened floats and sorted keys).
template <class T>
void check_fixture(const std::string& name, const T& expected) {
  SCOPED_TRACE(name);
  const std::string pretty = fixture(name + ".json");
  EXPECT_EQ(read_same<T>(pretty), expected);
  EXPECT_EQ(rec::to_text(expected, rec::Style::pretty), pretty);
  EXPECT_EQ(rec::to_text(expected), squeeze(pretty));

  const nlohmann::json tree = rec::to_tree(expected);
  EXPECT_EQ(rec::dump_json(tree, rec::Style::pretty), fixture(name + ".tree.json"));
  auto back = rec::from_tree<T>(tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, expected);
}

}  // namespace qm_test
