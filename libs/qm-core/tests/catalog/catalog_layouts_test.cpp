// The layout catalogues as a whole: building a map from a catalogue text, what a text that
// doesn't read in full leaves, the carried texts, and loading once from several threads.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/layouts.hpp"

namespace catalog_layouts_test {

namespace lo = qm_core::catalog::layouts;
using json = nlohmann::json;

const std::string kShape = R"({"vertical":{"layers":[]},"horizontal":{"layers":[]}})";
const std::string kLayout = R"({"wide":)" + kShape + R"(,"tall":)" + kShape + "}";

std::string message(std::string_view text) {
  auto r = lo::read_catalogue_text<lo::Layout>(text);
  if (r) return "(read)";
  const std::string& m = r.error().message;
  return m.substr(0, m.rfind(" at line "));
}

TEST(CatalogueText, ReadsWholeOrNotAtAll) {
  EXPECT_TRUE(lo::read_catalogue_text<lo::Layout>(" {} \n").value().empty());
  EXPECT_EQ(message("[]"), "invalid type: sequence, expected a map");
  EXPECT_EQ(message("{} {}"), "trailing characters");
  // One entry without a required key loses the entries before it too.
  EXPECT_EQ(message(R"({"twin":)" + kLayout + R"(,"slider":{"wide":)" + kShape + "}}"),
            "missing field `tall`");

  std::string second = kLayout;
  second.replace(second.find(R"("layers":[])"), 11, R"("layers":[],"bg":"#000000")");
  auto twice =
      lo::read_catalogue_text<lo::Layout>(R"({"twin":)" + kLayout + R"(,"twin":)" + second + "}");
  ASSERT_TRUE(twice.has_value());
  ASSERT_EQ(twice->size(), 1u);
  EXPECT_EQ(twice->at("twin").wide.vertical.bg, "#000000");

  // The same name in two catalogues names two entries.
  auto designs = lo::read_catalogue_text<lo::Design>(
      R"({"hot_take":{"kind":"element","wide":{"k":"box","w":1,"h":1}}})");
  auto comments =
      lo::read_catalogue_text<lo::WidgetStyle>(R"({"hot_take":{"roots":[],"wall":[]}})");
  ASSERT_TRUE(designs && comments);
  EXPECT_TRUE(designs->contains("hot_take") && comments->contains("hot_take"));
}

// Each carried text reads to exactly as many entries as its object has members, counted apart
// from the reader; the design content ships later, so today every count is zero.
TEST(CatalogueText, EveryCarriedCatalogueReadsToItsMemberCount) {
  auto members = [](std::string_view text) { return json::parse(text).size(); };
  auto check = [&](std::string_view name, std::string_view text, auto read, std::size_t loaded) {
    SCOPED_TRACE(std::string(name));
    const std::size_t n = members(text);
    auto r = read(text);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->size(), n);
    EXPECT_EQ(loaded, n);
  };
  check("twin_layouts", lo::twin_layouts_text(), lo::read_catalogue_text<lo::Layout>,
        lo::twin_layouts().size());
  check("board_designs", lo::board_designs_text(), lo::read_catalogue_text<lo::Design>,
        lo::board_designs().size());
  check("wall_designs", lo::wall_designs_text(), lo::read_catalogue_text<lo::WallStyle>,
        lo::wall_designs().size());
  check("comment_overlay_styles", lo::comment_overlay_styles_text(),
        lo::read_catalogue_text<lo::WidgetStyle>, lo::comment_overlay_styles().size());
  check("audio_player_styles", lo::audio_player_styles_text(), lo::read_catalogue_text<lo::Shapes>,
        lo::audio_player_styles().size());
  check("ticker_styles", lo::ticker_styles_text(), lo::read_catalogue_text<lo::Shapes>,
        lo::ticker_styles().size());
}

TEST(CatalogueText, TwoThreadsLoadingFirstGetOneCatalogue) {
  const lo::Catalogue<lo::Design>* seen[2] = {};
  {
    std::jthread a([&] { seen[0] = &lo::board_designs(); });
    std::jthread b([&] { seen[1] = &lo::board_designs(); });
  }
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], &lo::board_designs());
}

}  // namespace catalog_layouts_test
