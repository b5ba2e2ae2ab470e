// See-through WebM videos joined one after another without coding them again (a code layer's
// frames drawn in runs side by side, each run a video of its own).
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace qm_engine::encode::alpha {

// Writes `parts` (videos of one size and rate, each starting with a key frame) into `target`
// one after another, their pictures copied as they are coded; the alpha of each picture stays
// with it.
std::expected<void, std::string> join_videos(std::span<const std::filesystem::path> parts,
                                             const std::filesystem::path& target);

}  // namespace qm_engine::encode::alpha
