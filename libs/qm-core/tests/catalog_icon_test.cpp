// The built-in icon set, its search and the shapes its paths were made from.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "qm/core/catalog/icons.hpp"
#include "qm/core/model/path_geom.hpp"

namespace {

using qm_core::catalog::icon_set;
using qm_core::catalog::IconSet;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Icons counted by their lines in the source, apart from the JSON reader.
std::size_t icon_lines(const std::string& text) {
  const std::regex row("\n    \"[^\"]+\": \\{\"d\":");
  return std::size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), row),
                                   std::sregex_iterator()));
}

TEST(IconSet, BuiltInReadsWhole) {
  const std::string text = read_file(std::string(QM_TEST_SOURCE_DIR) +
                                     "/../catalog/data/icons/icons.json");
  const IconSet& set = icon_set();
  EXPECT_EQ(set.icons.size(), icon_lines(text));
  EXPECT_GT(set.icons.size(), 1000u);
  EXPECT_EQ(set.version, "1.61.0");
  const std::regex kebab("[a-z0-9]+(-[a-z0-9]+)*");
  for (const auto& [name, icon] : set.icons) EXPECT_TRUE(std::regex_match(name, kebab)) << name;
}

TEST(IconSet, FirstUseFromTwoThreadsGivesOneObject) {
  const IconSet* seen[2] = {};
  std::jthread a([&] { seen[0] = &icon_set(); });
  std::jthread b([&] { seen[1] = &icon_set(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
