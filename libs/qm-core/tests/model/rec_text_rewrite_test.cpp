// Reading text with its string values rewritten as they are met gives what rewriting the
// parsed tree's strings and reading the tree gives, and offers the same strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/text_rewrite.hpp"
#include "support/rec_test_support.hpp"

namespace qm_rec_text_rewrite_test {

namespace rec = qm_core::rec;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;

// Texts starting with "/" move under "/moved"; every offered text is noted.
struct Mover {
  std::vector<std::string> offered;
  bool operator()(std::string_view s, std::string& out) {
    offered.emplace_back(s);
    if (!s.starts_with('/')) return false;
    out = "/moved" + std::string(s);
    return true;
  }
};

void rewrite_tree(nlohmann::json& v, Mover& m) {
  if (v.is_array() || v.is_object()) {
    for (auto& e : v) rewrite_tree(e, m);
  } else if (v.is_string()) {
    std::string out;
    if (m(v.get_ref<const std::string&>(), out)) v = out;
  }
}

template <class T>
void expect_same_as_tree(const std::string& text) {
  Mover direct_mover, tree_mover;
  auto direct = rec::from_text_rewritten<T>(text, direct_mover);
  auto tree = rec::parse_json(text);
  ASSERT_TRUE(tree.has_value());
  rewrite_tree(*tree, tree_mover);
  auto through_tree = rec::from_tree<T>(std::move(*tree));
  ASSERT_TRUE(direct.has_value()) << direct.error().message;
  ASSERT_TRUE(through_tree.has_value()) << through_tree.error().message;
  EXPECT_EQ(rec::to_text(*direct), rec::to_text(*through_tree));
  std::ranges::sort(direct_mover.offered);
  std::ranges::sort(tree_mover.offered);
  EXPECT_EQ(direct_mover.offered, tree_mover.offered);
}

TEST(TextRewrite, FixturesReadAsTheirRewrittenTrees) {
  {
    SCOPED_TRACE("project_rich");
    expect_same_as_tree<Project>(qm_test::fixture("project_rich.json"));
  }
  {
    SCOPED_TRACE("project_media");
    expect_same_as_tree<std::vector<qm_core::model::media::MediaRef>>(
        qm_test::fixture("project_media.json"));
  }
  {
    SCOPED_TRACE("clip_full");
    expect_same_as_tree<Clip>(qm_test::fixture("clip_full.json"));
  }
}

// Decoded values are offered (escapes undone) and member names never are.
TEST(TextRewrite, ValuesAreRewrittenAndMemberNamesNever) {
  Mover m;
  auto map = rec::from_text_rewritten<std::map<std::string, std::vector<std::string>>>(
      R"({"/k": ["/a", "a\/b", "\/a", "b"]})", m);
  ASSERT_TRUE(map.has_value()) << map.error().message;
  EXPECT_EQ(*map, (std::map<std::string, std::vector<std::string>>{
                      {"/k", {"/moved/a", "a/b", "/moved/a", "b"}}}));
  EXPECT_EQ(m.offered, (std::vector<std::string>{"/a", "a/b", "/a", "b"}));

  // A failure reads as the plain reader's.
  Mover f;
  auto bad = rec::from_text_rewritten<std::vector<std::string>>(R"(["/a", 1])", f);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), rec::from_text<std::vector<std::string>>(R"(["/a", 1])").error());
}

}  // namespace qm_rec_text_rewrite_test
