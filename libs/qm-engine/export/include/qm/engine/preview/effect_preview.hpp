// A transition or clip effect shown as a strip of small frames: a throw-away sample project
// plays the effect on two fixed sample pictures, a row of frames across the effect's span is
// rendered and joined side by side into one JPEG, kept in a cache folder so the same effect at
// the same size is rendered once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"

namespace qm_engine::effect_preview {

using qm_core::model::media::MediaRef;
using qm_core::model::project::Project;
using qm_core::model::transition_effect::TransitionEffect;

// The sample cut (or the middle of the sample clip) sits at 4 s.
inline constexpr std::int64_t sample_cut_us = 4'000'000;

// The strip's file: "<effect id>-<16 hex digits of the key>.jpg" in `folder`. The key hashes the
// effect's JSON, the frame count and the size, so any change gives another file.
std::filesystem::path preview_cache_path(const TransitionEffect& effect, const std::filesystem::path& folder,
                                         std::uint32_t width, std::uint32_t height, std::uint32_t frames);

// Half the span the strip covers: half the effect's length (capped at 3 s for a transition,
// 6 s for a clip effect), 50 ms for an effect under 100 ms.
std::int64_t half_span_us(const TransitionEffect& effect);

// The two 960 x 540 sample pictures in `plates`, made once as still videos of 9 s (transitions
// play between videos), as media.
std::expected<std::pair<MediaRef, MediaRef>, std::string> make_plates(const std::filesystem::path& plates);
MediaRef plate_media(const std::string& id, const std::filesystem::path& path);

// The sample project that plays `effect`.
Project preview_project(const TransitionEffect& effect, const MediaRef& outgoing, const MediaRef& incoming);

// The strip as JPEG bytes: `frames` frames of width x height, side by side.
std::expected<std::vector<std::uint8_t>, std::string> render_preview_strip(
    const TransitionEffect& effect, const std::filesystem::path& plates, std::uint32_t width, std::uint32_t height,
    std::uint32_t frames);

// The strip of `effect` from the cache folder, rendered (one render at a time in the process)
// and kept there when it isn't yet; the bytes are answered even when they couldn't be kept.
std::expected<std::vector<std::uint8_t>, std::string> effect_preview(
    const TransitionEffect& effect, const std::optional<std::filesystem::path>& package,
    const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height, std::uint32_t frames);

}  // namespace qm_engine::effect_preview
