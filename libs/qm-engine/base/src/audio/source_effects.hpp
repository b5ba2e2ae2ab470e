#pragma once

// The per-source effect chain of a mix block: dereverb, enhance, the voice sound, the voice
// character and the room, each made on first use and kept from block to block.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/audio/reverb.hpp"
#include "qm/engine/audio/voice_chain.hpp"
#include "qm/engine/audio/voice_character.hpp"
#include "qm/engine/audio/voice_repairs.hpp"

namespace qm_engine::audio {

struct SourceEffects {
  std::optional<Dereverber> dereverber;
  std::optional<Enhancer> enhancer;
  std::optional<VoiceChain> voice_chain;
  std::optional<VoiceCharacterFx> character;
  std::optional<Reverb> reverb;
  bool clamp_reported = false;
};

// One source's covered frames of its block, its settings and its effect states.
struct SourceJob {
  std::span<float> samples;
  const MixSource* source = nullptr;
  SourceEffects* effects = nullptr;
};

// One source's share of a mix block: its interleaved stereo samples, of which frames
// [first, last) are covered.
struct MixSegment {
  std::vector<float> samples;
  const MixSource* source = nullptr;
  std::uint64_t first = 0, last = 0;
};

// One job per segment, in order: the segment's covered samples and the effect states kept for
// its source from block to block (made, empty, for a source that has none yet). The segments'
// ranges lie inside their samples.
std::vector<SourceJob> mix_jobs(std::span<MixSegment> segments,
                                std::map<ClipId, std::unique_ptr<SourceEffects>>& effects);

// Whether the source runs any effect (and so is worth a thread of its own).
bool heavy(const MixSource& source) noexcept;

// Runs every job's chain; with two or more heavy jobs, the jobs share up to 8 threads. Two jobs
// whose voice chains are alike run those chains side by side, with the same result. No
// sample leaves a chain non-finite or above full scale: such samples are mended and logged, and
// a chain that produced a non-finite one starts afresh.
void run_source_jobs(std::span<SourceJob> jobs);

}  // namespace qm_engine::audio
