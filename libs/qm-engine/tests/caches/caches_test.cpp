// The engine's caches have one owner: each renderer keeps its own, bound while it draws, so two
// renderers in one process see nothing of each other's, and a fresh owner starts empty.

#include <gtest/gtest.h>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/audio/decoded_file.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::caches {
namespace {

namespace ref = compositor::testing;
namespace wm = qm_core::model::watermark;
using qm_core::Time;
using qm_core::model::project::Project;

struct Counter {
  int n = 0;
};

TEST(Caches, BindingChoosesTheOwnerAndComesBack) {
  Caches& process = current();
  Caches mine, other;
  EXPECT_EQ(mine.made(), 0u);
  {
    const Bound bound(mine);
    EXPECT_EQ(&current(), &mine);
    ++current().get<Counter>().n;
    {
      const Bound inner(other);
      EXPECT_EQ(current().get<Counter>().n, 0) << "another owner starts empty";
    }
    EXPECT_EQ(&current(), &mine);
    EXPECT_EQ(current().get<Counter>().n, 1);
  }
  EXPECT_EQ(&current(), &process);
  EXPECT_EQ(mine.made(), 1u);
  EXPECT_EQ(other.made(), 1u);
}

// Decoded sound files are kept by the owner that asked for them, failures too: a file that
// appears later is read by a fresh owner while the first keeps its answer.
TEST(Caches, DecodedSoundsAreKeptByTheirOwner) {
  const auto dir = ref::work_dir();
  const auto wav = dir / "late.wav";
  Caches first, second;
  {
    const Bound bound(first);
    EXPECT_FALSE(audio::decoded_file(wav));
  }
  ASSERT_TRUE(
      ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=0.2:sample_rate=48000", "-ac", "2", wav.string()}));
  {
    const Bound bound(first);
    EXPECT_FALSE(audio::decoded_file(wav)) << "the first owner remembers its failure";
  }
  const Bound bound(second);
  const auto decoded = audio::decoded_file(wav);
  ASSERT_TRUE(decoded && *decoded);
  EXPECT_EQ((*decoded)->size(), 2u * 9600u);
  EXPECT_EQ(audio::decoded_file(wav), decoded) << "asked again, the same samples";
}

// A picture watermark is probed once by each renderer, into its own caches: after the file
// changes, the renderer that probed it keeps what it saw while a second renderer (and a fresh
// owner) reads the new picture; the process's own caches are never touched.
class TwoRenderers : public gpu::testing::LavapipeTest {};

TEST_F(TwoRenderers, ShareNoCaches) {
  const auto dir = ref::work_dir();
  const auto logo = (dir / "logo.png").string();
  auto make_logo = [&](const char* size) {
    return ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                     std::string("color=c=red:s=") + size, "-frames:v", "1", logo});
  };
  ASSERT_TRUE(make_logo("64x64"));
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  wm::Watermark w;
  w.source = wm::WatermarkSource::Image{logo};
  w.opacity = 1;
  w.size = 0.3f;
  p.presentation.watermark = w;
  Caches& process = current();
  const std::size_t process_made = process.made();

  auto first = export_::FrameRenderer::create(160, 90);
  ASSERT_TRUE(first);
  const auto before = first->render_rgba(p, 0);
  ASSERT_TRUE(before);
  EXPECT_GT(first->caches().made(), 0u);

  ASSERT_TRUE(make_logo("64x16"));  // the same path, a much flatter picture
  auto second = export_::FrameRenderer::create(160, 90);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->caches().made(), 0u);
  const auto fresh = second->render_rgba(p, 0);
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, *before);
  auto probed_height = [&](Caches& owner) {
    const Bound bound(owner);
    const auto facts = scene::frame_facts(p);
    return facts.watermark_picture ? facts.watermark_picture->height : std::nullopt;
  };
  EXPECT_EQ(probed_height(first->caches()), 64u) << "the first renderer keeps what it probed";
  EXPECT_EQ(probed_height(second->caches()), 16u) << "the second probed the picture for itself";

  Caches clean;
  const Bound bound(clean);
  const auto facts = scene::frame_facts(p);
  ASSERT_TRUE(facts.watermark_picture);
  EXPECT_EQ(facts.watermark_picture->height, 16u);
  EXPECT_GT(clean.made(), 0u);
  EXPECT_EQ(process.made(), process_made);
}

}  // namespace
}  // namespace qm_engine::caches
