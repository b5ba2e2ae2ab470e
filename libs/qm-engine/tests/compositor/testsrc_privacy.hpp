#pragma once

// A compositor that shows one ffmpeg testsrc2 frame as a full-frame video and draws privacy
// shapes (blurs, pixelations, lenses) over it: what the privacy and magnifier tests share.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "compositor/references.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor::testing {

class TestsrcPrivacy {
 public:
  // Check `ready()` before rendering; a failure has been reported then.
  TestsrcPrivacy(const std::filesystem::path& dir, std::uint32_t w, std::uint32_t h)
      : w_(w), h_(h) {
    const auto nv12 =
        ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", w, h), "format=nv12", "frame.nv12");
    EXPECT_EQ(nv12.size(), std::size_t(w) * h * 3 / 2);
    auto comp = Compositor::open(w, h);
    EXPECT_TRUE(comp.has_value()) << comp.error().text;
    if (!comp || nv12.size() != std::size_t(w) * h * 3 / 2) return;
    comp_ = std::move(*comp);
    const std::span<const std::uint8_t> bytes(nv12);
    comp_->upload_video(PlaneTarget::video(0),
                        {bytes.first(std::size_t(w) * h), bytes.subspan(std::size_t(w) * h), w, h});
  }
  bool ready() const { return comp_ != nullptr; }

  std::vector<std::uint8_t> render(const std::vector<draw_list::PrivacyShape>& shapes) {
    draw_list::Scene s;
    draw_list::Camera c;
    c.frame = {0, 0, 1, 1};
    draw_list::scene_push_video(s, c);
    for (const auto& p : shapes) draw_list::scene_push_privacy(s, p);
    comp_->render(s);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(comp_->read_rgba(out).has_value());
    return out;
  }

 private:
  std::uint32_t w_, h_;
  std::unique_ptr<Compositor> comp_;
};

}  // namespace qm_engine::compositor::testing
