// The carried transition sound catalogue: every entry of its text, labels made from ids, and
// exact lookups.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "qm/core/model/clip/transition.hpp"

namespace catalog_transition_sounds_test {

namespace clip = qm_core::model::clip;

// The carried transition sounds are held against the JSON file in the source tree, then against
// rules of their own. The text must equal the file byte for byte, and the parsed list must have as
// many entries as the text has ids, so an entry lost in parsing shows up. Labels and group sizes
// are read from that parsed list.
TEST(CatalogTransitionSounds, CarriesEveryEntryOfItsSource) {
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) +
                   "/../catalog/data/transition_sounds/transition_sounds.json");
  std::stringstream source;
  source << in.rdbuf();
  ASSERT_EQ(clip::transition_sounds_text(), source.str());
  std::size_t ids = 0;
  // Counting the key in the raw text keeps this number independent of the parser. The search
  // resumes one character past each hit, or it would find the same one forever.
  for (auto at = source.str().find("\"id\":"); at != std::string::npos;
       at = source.str().find("\"id\":", at + 1))
    ++ids;
  EXPECT_EQ(clip::transition_sound_catalogue().size(), ids);
  EXPECT_EQ(ids, 96u);
}

TEST(CatalogTransitionSounds, LabelsAreTheIdsSpelledOutSaveAFew) {
  const std::map<std::string, std::string> named = {
      {"fx-shutter", "Camera shutter"},   {"fx-projector", "Film projector"},
      {"camera_whip", "Camera whip-pan"}, {"riser", "Tension riser"},
      {"metal_sting", "Metallic sting"},  {"fx-vhs-tear", "VHS tear"}};
  std::map<std::string, int> groups;
  for (const clip::TransitionSoundInfo& e : clip::transition_sound_catalogue()) {
    // Counted before the continue below, so entries with a special label are included; the five
    // group sizes add up to the 96 ids.
    ++groups[e.group];
    if (auto it = named.find(e.id); it != named.end()) {
      EXPECT_EQ(e.label, it->second);
      continue;
    }
    // For example "fx-swipe" loses its prefix and becomes "Swipe". Only the first letter is
    // raised.
    std::string label = e.id.starts_with("fx-") ? e.id.substr(3) : e.id;
    for (char& c : label)
      if (c == '-' || c == '_') c = ' ';
    // toupper is undefined for negative values, hence the cast to unsigned char.
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    EXPECT_EQ(e.label, label);
  }
  EXPECT_EQ(groups, (std::map<std::string, int>{{"Real recordings", 13},
                                                {"Whooshes & motion", 42},
                                                {"Hits", 14},
                                                {"Film", 4},
                                                {"Recorded", 23}}));
}

TEST(CatalogTransitionSounds, LookupIsExactAndBuiltOnce) {
  EXPECT_TRUE(clip::builtin_transition_sound_index("fx-swipe"));
  EXPECT_FALSE(clip::builtin_transition_sound_index("FX-SWIPE"));
  const void* seen[2] = {};
  std::jthread a([&] { seen[0] = clip::transition_sound_catalogue().data(); });
  std::jthread b([&] { seen[1] = clip::transition_sound_catalogue().data(); });
  // Each thread writes its own slot, and both must be joined before the slots are read. Equal
  // addresses mean both callers got the same list.
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace catalog_transition_sounds_test
