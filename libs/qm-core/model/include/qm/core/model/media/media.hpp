// The media files a project uses, and what was learned about each on import and made from it
// on the device: the words spoken, the beat of music, where a face is, named cut-outs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/grade.hpp"  // FootageKind
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::media {

enum class MediaKind : std::uint8_t { video, audio, image };

// Where a face is at one moment: `t` in seconds into the file (not microseconds), the centre
// and size as fractions of the upright frame.
struct FaceSample {
  float t = 0;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  bool operator==(const FaceSample&) const = default;
};

// A steady beat in a file: `bpm` beats a minute from `first`, bars of four from beat `bar_offset`.
struct BeatGrid {
  float bpm = 0;
  Time first{};  // file time
  std::uint8_t bar_offset = 0;
  bool operator==(const BeatGrid&) const = default;
};

struct Word {
  std::string text{};  // with its punctuation
  Time start{};        // file times, never timeline times
  Time end{};
  bool filler = false;
  bool operator==(const Word&) const = default;
};

struct Transcript {
  std::optional<std::string> language{};
  std::optional<std::string> engine{};  // "on_device", "elevenlabs", "groq"
  std::vector<Word> words{};            // in spoken order
  bool operator==(const Transcript&) const = default;
};

// A cut-out of chosen subjects; `id` is a plain text, unique within its media entry.
struct NamedMatte {
  std::string id{};
  std::string label{};
  std::string file{};
  bool operator==(const NamedMatte&) const = default;
};

struct MediaRef {
  MediaId id{};
  std::string path{};  // inside the package, or absolute for media kept outside it
  MediaKind kind = MediaKind::video;
  std::optional<Time> duration{};           // time-based media
  std::optional<std::uint32_t> width{};     // visual media, as shown (after `rotation`)
  std::optional<std::uint32_t> height{};
  bool has_audio = false;
  std::optional<Transcript> transcript{};
  std::optional<std::string> input{};       // the recording's pointer and keyboard log
  std::uint16_t rotation = 0;               // clockwise: 0, 90, 180 or 270
  std::optional<std::string> matte{};       // Remove background's own result
  std::vector<NamedMatte> mattes{};
  std::vector<FaceSample> faces{};
  std::vector<MediaId> stills{};
  std::optional<BeatGrid> beats{};
  std::optional<std::string> folder{};      // "Recordings/Takes"; none: the top level
  bool transparent = false;
  std::optional<float> window_corner{};     // 0: looked, none found; none: not looked at yet
  std::optional<clip::FootageKind> footage{};
  std::optional<std::uint64_t> bytes{};
  bool operator==(const MediaRef&) const = default;
};

const rec::EnumDesc& describe(const MediaKind*);
const rec::RecordDesc& describe(const FaceSample*);
const rec::RecordDesc& describe(const BeatGrid*);
const rec::RecordDesc& describe(const Word*);
const rec::RecordDesc& describe(const Transcript*);
const rec::RecordDesc& describe(const NamedMatte*);
const rec::RecordDesc& describe(const MediaRef*);

// Every record and enumeration of this header.
std::span<const rec::TypeOps* const> media_types();

}  // namespace qm_core::model::media
