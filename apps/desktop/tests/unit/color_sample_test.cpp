// A colour picked from the screen through the desktop portal (the stand-in portal of a private
// session answers it), and the colour text made of its channels.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "commands/media/color_sample.hpp"
#include "rig/private_session.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using qm_capture::testing::PictureSource;
using qm_capture::testing::PrivateSession;
using testing::TestApp;

TEST(ColorSample, ChannelsBecomeTheColoursText) {
  const struct {
    std::array<double, 3> rgb;
    const char* text;
  } cases[] = {
      {{1, 0, 0}, "FF0000"},
      {{0.5, 0.25, 0.75}, "8040BF"},     // 127.5 rounds up, 63.75 to 64, 191.25 to 191
      {{-0.2, 1.7, 0.002}, "00FF01"},   // held to 0..1 first; 0.51 rounds to 1
      {{std::nan(""), 0.0039, 1}, "0001FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::color_text(c.rgb), c.text) << c.text;
}

// The portal's pick is the answer; the person closing the picker is null.
TEST(ColorSample, ThePortalsPickOrNullWhenCancelled) {
  TestApp t;
  const struct {
    const char* picked;  // what the stand-in portal answers; none: the person cancels
    json answer;
  } cases[] = {{"0.2,0.4,0.6", "336699"}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    if (c.picked)
      ::setenv("QM_RIG_PICK_COLOR", c.picked, 1);
    else
      ::unsetenv("QM_RIG_PICK_COLOR");
    std::string why;
    auto session = PrivateSession::start(PictureSource{}, why);
    ::unsetenv("QM_RIG_PICK_COLOR");
    ASSERT_TRUE(session) << why;
    EXPECT_EQ(t.ok("color_sample"), c.answer) << (c.picked ? c.picked : "cancelled");
  }
}

}  // namespace
}  // namespace qm_desktop
