#pragma once

// A streamed source's reader and where it stands, kept by the mixer between blocks.

#include <cstdint>

#include "qm/engine/audio/reader.hpp"
#include "qm/engine/audio/stretch.hpp"

namespace qm_engine::audio {

struct SourceState {
  AudioReader reader;
  Time expected_time{};        // the source time the reader stands at after the last block
  Time opened_at{};            // the source time the reader was opened at
  std::int64_t anchor = 0;     // clip-local frame whose source frame is the reader's first
  std::int64_t next_frame = 0;  // clip-local frame that continues the last block
  std::uint64_t consumed = 0;  // source frames read and let go since the reader opened
};

// A source's stretcher and where it stands; `read_position` is the next preloaded frame to read.
struct StretchState {
  stretch::Stretcher stretcher;
  Time expected_time{};
  std::uint64_t read_position = 0;
};

}  // namespace qm_engine::audio
