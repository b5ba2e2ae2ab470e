#pragma once

// A streamed source's reader and where it stands, kept by the mixer between blocks.

#include <cstdint>

#include "qm/engine/audio/reader.hpp"

namespace qm_engine::audio {

struct SourceState {
  AudioReader reader;
  Time expected_time{};      // the source time the next block should start at
  std::int64_t anchor = 0;   // clip-local frame whose source frame is the reader's first
  std::uint64_t consumed = 0;  // source frames read and let go since the reader opened
};

}  // namespace qm_engine::audio
