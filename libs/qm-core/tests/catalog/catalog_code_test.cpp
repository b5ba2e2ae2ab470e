// The code-layer catalogue and the clip effect library, both carried as file bundles.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qm/core/catalog/code_catalog.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/core/catalog/packed_files.hpp"
#include "qm/core/rec/api.hpp"

namespace {

namespace cat = qm_core::catalog;
using qm_core::commands::clip::clip_add_content::CanvasRect;

// The reader takes a preset either as an object or as an array, and it is all or nothing: one bad
// entry empties the whole list. Sizes are asserted before an element is indexed, so a failed read
// ends the test there.
TEST(CodeCatalogue, PresetReader) {
  const std::string one =
      R"({"id": "emoji-player", "name": "Emoji player", "category": "fun", "note": "n",
          "duration_ms": 3000, "rect": null, "vars": [{"name": "emoji", "label": "Emoji",
          "kind": "text", "default": "fire", "options": []}]})";
  const auto read = cat::read_code_presets("[" + one + "]");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].id, "emoji-player");
  EXPECT_EQ(read[0].duration_ms, 3000u);
  EXPECT_EQ(read[0].rect, std::nullopt);
  ASSERT_EQ(read[0].vars.size(), 1u);
  EXPECT_EQ(read[0].vars[0].default_value, "fire");

  // The array form names no keys, so meaning rests on position, in the same order as the keys of
  // the object above: 5000 lands in the duration and the four numbers in the rectangle.
  const auto positional =
      cat::read_code_presets(R"([["t", "Timer", "timers", "", 5000, [0.1, 0.2, 0.3, 0.4], []]])");
  ASSERT_EQ(positional.size(), 1u);
  EXPECT_EQ(positional[0].rect, (CanvasRect{0.1f, 0.2f, 0.3f, 0.4f}));

  // In turn: not a list, a good preset followed by one with only an id, a good list with text
  // after it, and no text at all. The middle two show that the good preset is dropped too.
  for (const std::string& bad : {std::string("{}"), std::string("[") + one + ", {\"id\": \"x\"}]",
                                 std::string("[") + one + "] x", std::string("")})
    EXPECT_TRUE(cat::read_code_presets(bad).empty()) << bad;
}

TEST(CodeCatalogue, BuiltInCarriesAPageForEachPreset) {
  ASSERT_FALSE(cat::code_presets().empty());
  for (const auto& preset : cat::code_presets()) {
    // Compares addresses, not contents: the lookup must hand out the element held in the list
    // itself, so both calls have to refer to the same lasting storage.
    EXPECT_EQ(cat::code_preset_by_id(preset.id), &preset);
    const auto page = cat::code_page_template(preset.id);
    ASSERT_TRUE(page) << preset.id;
    // Canvas pages share the helpers; three.js pages bring the library's import map instead.
    EXPECT_TRUE(page->find("{{@lib}}") != std::string_view::npos ||
                page->find("{{@three}}") != std::string_view::npos)
        << preset.id;
    EXPECT_GT(preset.duration_ms, 0u) << preset.id;
  }
  EXPECT_NE(cat::code_catalog_text("_lib.js").find("window.qmSeek"), std::string_view::npos);
  // The moving emoji player is carried, its page taking the artwork where it says.
  ASSERT_NE(cat::code_preset_by_id("emoji-player"), nullptr);
  EXPECT_NE(cat::code_page_template("emoji-player")->find("{{@emoji}}"), std::string_view::npos);
  EXPECT_TRUE(cat::effect_library().contains("retouch"));
}

TEST(CodeCatalogue, FirstUseFromTwoThreadsGivesOneObject) {
  // Each thread writes its own slot, so no lock is needed; the slots are read only after both
  // joins. The warming thread is left to join when it goes out of scope.
  const cat::PackedFiles* seen[2] = {};
  std::jthread warm([] { cat::code_catalog_warm(); });
  std::jthread a([&] { seen[0] = &cat::code_catalogue(); });
  std::jthread b([&] { seen[1] = &cat::code_catalogue(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

std::string effect_text(std::string name) {
  qm_core::model::project::ProjectEffect e;
  e.name = std::move(name);
  return qm_core::rec::to_text(e, qm_core::rec::Style::pretty);
}

// A key is the file name without its ending, and the effect's own name shows which file won it.
// Both "twice" files reach one key, where the transition stays. Endings come off as if trailing
// .qmtransition went first, repeats included, and .qmeffect after it, so "b.qmtransition.qmeffect"
// keeps its inner ending. White space after an effect is accepted; other trailing text or a
// cut-off effect loses that file alone.
TEST(EffectLibrary, KeysFromNames) {
  const std::string bundle = cat::pack_files({
      {"retouch.qmeffect", effect_text("Retouch") + "\n  "},
      {"fade.qmtransition", effect_text("Fade")},
      {"twice.qmeffect", effect_text("Twice as effect")},
      {"twice.qmtransition", effect_text("Twice as transition")},
      {"broken.qmeffect", "{\"name\": "},
      {"trailing.qmeffect", effect_text("Trailing") + " x"},
      {"glow", effect_text("No ending")},
      {"a.qmeffect.qmtransition", effect_text("Both, effect first")},
      {"b.qmtransition.qmeffect", effect_text("Both, transition first")},
      {"c.qmtransition.qmtransition", effect_text("Repeated")},
  });
  const cat::EffectTable table = cat::read_effect_library(bundle);
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& [key, effect] : table) names.emplace_back(key, effect.name);
  // The files were packed in another order, so this also pins that the table iterates by key.
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                       {"a", "Both, effect first"},
                       {"b.qmtransition", "Both, transition first"},
                       {"c", "Repeated"},
                       {"fade", "Fade"},
                       {"glow", "No ending"},
                       {"retouch", "Retouch"},
                       {"twice", "Twice as transition"}}));
  EXPECT_TRUE(cat::read_effect_library("not a bundle").empty());
  EXPECT_TRUE(cat::effect_table_from_files({}).empty());
}

}  // namespace
