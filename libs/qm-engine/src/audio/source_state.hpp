#pragma once

// A streamed source's reader and where it stands, kept by the mixer between blocks.

#include <cstdint>

#include "qm/engine/audio/reader.hpp"

namespace qm_engine::audio {

struct SourceState {
  AudioReader reader;
  Time expected_time{};        // the source time the reader stands at after the last block
  Time opened_at{};            // the source time the reader was opened at
  std::int64_t anchor = 0;     // clip-local frame whose source frame is the reader's first
  std::int64_t next_frame = 0;  // clip-local frame that continues the last block
  std::uint64_t consumed = 0;  // source frames read and let go since the reader opened
};

}  // namespace qm_engine::audio
