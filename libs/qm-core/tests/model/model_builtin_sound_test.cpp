/*
 * Checks that is_builtin_sound wants "music:" or "sfx:" at the very start, in lower case and with
 * the colon, while nothing has to follow it.
 */
#include "qm/core/model/media/builtin_sound.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BuiltinSoundReference, PrefixesExactly) {
  struct Case {
    std::string_view text;
    bool builtin;
  };
  for (const auto [text, want] :
       {Case{"music:", true}, Case{"music:track-01", true}, Case{"music", false},
        Case{"sfx:", true}, Case{"sfx:whoosh", true}, Case{"sfx", false}, Case{"MUSIC:x", false},
        Case{"SFX:x", false}, Case{"", false}, Case{"/music:x", false}})
    EXPECT_EQ(qm_core::model::media::is_builtin_sound(text), want) << text;
}

}  // namespace
