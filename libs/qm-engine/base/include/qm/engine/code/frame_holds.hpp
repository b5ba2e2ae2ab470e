// Which of a code layer's frames show the picture of the frame before them again. They are kept
// beside the layer's frames video as "frames.holds": a line "first last" for each run of two or
// more equal frames (frames first + 1 to last show frame first). A reader takes a held frame's
// picture from the first frame of its run instead of decoding and drawing it again; a layer
// without the file has every frame its own.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm_engine::code {

// "frames.holds" beside `video`.
std::filesystem::path holds_file(const std::filesystem::path& video);

class FrameHolds {
 public:
  // From whether each frame repeats the one before it (the first entry is not looked at).
  static FrameHolds of_repeats(const std::vector<bool>& repeats);
  // The file's text; one that isn't runs in increasing order, apart, holds nothing.
  static FrameHolds parse(std::string_view text);
  // The file beside `video`; none, or one that can't be read, holds nothing.
  static FrameHolds read(const std::filesystem::path& video);

  // The frame whose picture frame `index` shows.
  std::uint32_t shown(std::uint32_t index) const;
  bool empty() const { return runs_.empty(); }
  std::string text() const;
  // Written through a ".part" file put in place, so a reader never sees half of it.
  std::expected<void, std::string> write(const std::filesystem::path& video) const;

  bool operator==(const FrameHolds&) const = default;

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;  // first, last
};

}  // namespace qm_engine::code
