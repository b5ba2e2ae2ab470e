// What the media panel's checks and pictures answer: unused and moved files, the speech clean-up
// plan, the smooth slow motion's progress, and the footage's posters and sound pictures. Fields
// stand in the order the answer is written (by key).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::records {

struct UnusedMedia {
  std::uint64_t bytes = 0;
  std::string id;
  std::string path;
};

struct MovedMedia {
  std::string media_id;
  std::string path;
};

struct SpeechCut {
  std::int64_t end = 0;
  std::string kind;
  std::int64_t start = 0;
  bool suggested = false;
  std::string text;
  std::string word;
};

struct SlowMotionStatus {
  qm_core::rec::JsonValue progress;
  std::string state;
};

struct MediaPicture {
  std::string media_id;
  std::string path;
};

struct MediaWaveform {
  std::string media_id;
  std::vector<std::uint32_t> peaks;
};

const qm_core::rec::RecordDesc& describe(const UnusedMedia*);
const qm_core::rec::RecordDesc& describe(const MovedMedia*);
const qm_core::rec::RecordDesc& describe(const SpeechCut*);
const qm_core::rec::RecordDesc& describe(const SlowMotionStatus*);
const qm_core::rec::RecordDesc& describe(const MediaPicture*);
const qm_core::rec::RecordDesc& describe(const MediaWaveform*);

}  // namespace qm_desktop::records
