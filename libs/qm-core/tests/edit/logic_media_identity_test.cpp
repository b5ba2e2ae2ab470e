// Media identity: one source under two entries (found again elsewhere, imported twice), and
// video entries that are really animated pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/logic/media_identity.hpp"

namespace logic_media_identity_test {

using qm_core::Time;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;

// An empty optional means the value is not known, which same_media treats differently from a known
// value that differs. The order of the fields matters, as the tables fill them by position.
struct Entry {
  const char* path;
  MediaKind kind = MediaKind::video;
  std::optional<std::uint64_t> bytes{};
  std::optional<std::int64_t> duration{};
  std::optional<std::uint32_t> width{};
  std::optional<std::uint32_t> height{};
};

MediaRef ref(const Entry& e) {
  MediaRef m;
  m.path = e.path;
  m.kind = e.kind;
  m.bytes = e.bytes;
  if (e.duration) m.duration = Time{*e.duration};
  m.width = e.width;
  m.height = e.height;
  return m;
}

// An equal path settles it. Otherwise kind and file name must match, and then the byte sizes
// decide if both are known. If not, both durations must be known and equal, and width and height
// must agree.
TEST(MediaIdentity, SameSource) {
  struct Case {
    const char* name;
    Entry a, b;
    bool same;
  };
  // The two "moved" rows show that size outranks duration: 10 and 10 bytes match despite durations
  // 5 and 6, while 10 and 11 bytes differ despite equal durations. A width or height known on one
  // side only counts as a difference, but one unknown on both sides does not. Without sizes or
  // durations, a shared name is not enough.
  const Case cases[] = {
      {"same path, whatever else", {"/a/clip.mp4"}, {"/a/clip.mp4", MediaKind::audio, 1}, true},
      {"moved, same size",
       {"/a/clip.mp4", MediaKind::video, 10, 5},
       {"/b/clip.mp4", MediaKind::video, 10, 6},
       true},
      {"moved, other size",
       {"/a/clip.mp4", MediaKind::video, 10, 5},
       {"/b/clip.mp4", MediaKind::video, 11, 5},
       false},
      {"other kind",
       {"/a/clip.mp4", MediaKind::video, 10},
       {"/b/clip.mp4", MediaKind::audio, 10},
       false},
      {"other name",
       {"/a/clip.mp4", MediaKind::video, 10},
       {"/a/clip2.mp4", MediaKind::video, 10},
       false},
      {"names compare by bytes",
       {"/a/Clip.mp4", MediaKind::video, 10},
       {"/b/clip.mp4", MediaKind::video, 10},
       false},
      {"Windows and Unix folders",
       {"C:\\rec\\clip.mov", MediaKind::video, 7},
       {"/home/me/clip.mov", MediaKind::video, 7},
       true},
      {"no folder", {"clip.mov", MediaKind::video, 7}, {"x/clip.mov", MediaKind::video, 7}, true},
      {"one size only: durations and pictures decide",
       {"/a/c.mp4", MediaKind::video, 10, 5, 1920, 1080},
       {"/b/c.mp4", MediaKind::video, std::nullopt, 5, 1920, 1080},
       true},
      {"no sizes, other duration",
       {"/a/c.mp4", MediaKind::video, std::nullopt, 5},
       {"/b/c.mp4", MediaKind::video, std::nullopt, 6},
       false},
      {"no sizes, no durations",
       {"/a/c.png", MediaKind::image},
       {"/b/c.png", MediaKind::image},
       false},
      {"no sizes, width on one side only",
       {"/a/c.mp4", MediaKind::video, std::nullopt, 5, 1920, 1080},
       {"/b/c.mp4", MediaKind::video, std::nullopt, 5, std::nullopt, 1080},
       false},
      {"no sizes, neither knows the picture",
       {"/a/c.m4a", MediaKind::audio, std::nullopt, 5},
       {"/b/c.m4a", MediaKind::audio, std::nullopt, 5},
       true},
      {"no sizes, other height",
       {"/a/c.mp4", MediaKind::video, std::nullopt, 5, 1920, 1080},
       {"/b/c.mp4", MediaKind::video, std::nullopt, 5, 1920, 1088},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both orders are checked because several rows know a value on one side only, and the answer
    // must not depend on which entry comes first.
    EXPECT_EQ(qm_core::logic::same_media(ref(c.a), ref(c.b)), c.same);
    EXPECT_EQ(qm_core::logic::same_media(ref(c.b), ref(c.a)), c.same);
  }
}

// The answer comes from the entry's kind and the last extension of its path, in any letter case;
// no file is opened.
TEST(MediaIdentity, AnimatedPicture) {
  struct Case {
    Entry entry;
    bool animated;
  };
  // Rows that name no kind are video entries. The same .gif name gives false once the entry is
  // already an image, and archive.tar.gz is judged by .gz alone.
  const Case cases[] = {
      {{"clips/intro.GIF"}, true},
      {{"C:\\art\\loop.webp"}, true},
      {{"a.apng"}, true},
      {{"still.png"}, true},  // may hold an animation; the probe decides
      {{"clip.mp4"}, false},
      {{"intro.gif", MediaKind::image}, false},
      {{"archive.tar.gz"}, false},
      {{"noext"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.path);
    EXPECT_EQ(qm_core::logic::is_animated_picture(ref(c.entry)), c.animated);
  }
}

}  // namespace logic_media_identity_test
