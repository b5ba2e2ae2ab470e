// Counts the preview's threads while they run.
#pragma once

namespace qm_engine::preview {

struct ThreadCount {
  ThreadCount();
  ~ThreadCount();
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;
};

}  // namespace qm_engine::preview
