#pragma once

// An effect shown as a strip of small frames: a throw-away sample project plays it on two
// fixed sample pictures (a transition on a cut between them, a clip effect on one clip), a row
// of frames across the effect's span is rendered and joined side by side into one JPEG, which
// is kept in a cache folder so the same effect at the same size is drawn once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"

namespace qm_engine::effect_preview {

using qm_core::model::transition_effect::TransitionEffect;

// The cut of a sample transition, and the middle of a sample clip effect.
inline constexpr std::int64_t kMiddleUs = 4000000;

// The strip, frames x width wide and height high, as JPEG bytes: from the cache when it is
// there, else rendered (one preview at a time in the whole program) and stored. The effect's
// asset files must already be usable here (a package is unpacked by the caller, into the
// cache folder's "media").
std::expected<std::vector<std::uint8_t>, std::string> effect_preview(
    const TransitionEffect& effect, const std::filesystem::path& cache_folder, std::uint32_t width,
    std::uint32_t height, std::uint32_t frames);

// "<effect id>-<16 hex digits of the key>.jpg" in the cache folder; the key hashes the effect's
// JSON and the size.
std::filesystem::path preview_cache_path(const TransitionEffect& effect,
                                         const std::filesystem::path& cache_folder,
                                         std::uint32_t width, std::uint32_t height,
                                         std::uint32_t frames);

// The two sample pictures ("outgoing.png", "incoming.png", 960 x 540) made once in the folder,
// as media entries.
std::expected<std::pair<qm_core::model::media::MediaRef, qm_core::model::media::MediaRef>,
              std::string>
make_plates(const std::filesystem::path& plates_folder);

// The half span of the preview window around the 4 s mark, µs.
std::int64_t half_span(const TransitionEffect& effect);

// The sample project that plays the effect on the two pictures.
qm_core::model::project::Project preview_project(const TransitionEffect& effect,
                                                 const qm_core::model::media::MediaRef& outgoing,
                                                 const qm_core::model::media::MediaRef& incoming);

// The strip rendered afresh, without the cache.
std::expected<std::vector<std::uint8_t>, std::string> render_preview_strip(
    const TransitionEffect& effect, const std::filesystem::path& plates_folder, std::uint32_t width,
    std::uint32_t height, std::uint32_t frames);

}  // namespace qm_engine::effect_preview
