// The web context of one lane, kept to the page: the page comes from "qm-page://layer/" (its
// own folder, the page library under "/lib/", pictures under "/code/pictures/"), a content
// policy allows no other address, navigation elsewhere is refused, and canvas frames come back
// through "qm-frame://".
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qm/web/frame_pool.hpp"

namespace qm_web {

inline constexpr const char* kPageAddress = "qm-page://layer/page.html";

struct PostedFrame {
  PooledBytes bytes;      // the frame's size; holds the first `sent` bytes when fewer were sent
  std::size_t sent = 0;   // the bytes the page sent
  bool premultiplied = false;
  bool bottom_up = false;
};

// The last canvas frame a lane's page posted, read into a buffer of `pool`.
class FrameCell {
 public:
  explicit FrameCell(std::shared_ptr<FramePool> pool) : pool_(std::move(pool)) {}
  const std::shared_ptr<FramePool>& pool() const { return pool_; }

  void put(PostedFrame f) {
    std::scoped_lock guard(lock_);
    frame_ = std::move(f);
  }
  std::optional<PostedFrame> take() {
    std::scoped_lock guard(lock_);
    auto f = std::move(frame_);
    frame_.reset();
    return f;
  }

 private:
  const std::shared_ptr<FramePool> pool_;
  std::mutex lock_;
  std::optional<PostedFrame> frame_;
};

struct PageFolders {
  std::filesystem::path page;      // the render folder
  std::filesystem::path library;   // "lib" beside it
  std::filesystem::path pictures;  // "pictures" beside it
};

// The query's flags of a posted frame: items that read exactly "premultiplied=1", "bottom=1".
void read_frame_flags(std::string_view address, bool& premultiplied, bool& bottom_up);

// The file an address of the page scheme names, when it lies inside the folders; none else.
std::optional<std::filesystem::path> page_file_for(const PageFolders& folders,
                                                   std::string_view path);

// A new ephemeral context (a web process of its own) serving both schemes.
WebKitWebContext* isolated_context(std::shared_ptr<FrameCell> cell,
                                   std::shared_ptr<PageFolders> folders);

// Refuses every navigation and new window that leaves the page scheme.
void keep_page_at_home(WebKitWebView* view);

}  // namespace qm_web
