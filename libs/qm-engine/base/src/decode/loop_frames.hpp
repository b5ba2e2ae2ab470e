// The loop-frame cache: every frame of a small animated picture (a GIF the decoder reads from
// its own file; larger ones are read from the video made of them), decoded once into memory and
// shared by every decoder pool of the process, so a picture that loops over and over in a project
// is never decoded again on its next pass. The first request for a picture starts its decode on a
// detached thread of its own ("qm-loop-frames") and answers nothing; once the frames are in, every
// request gets them at once.
//
// Also known as the animated picture frame cache (`animated_picture_frames` is
// `loop_frames_cached`, `decode_all_frames` is `loop_frames::decode`) and the engine's
// loop-frame table.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qm/engine/decode/decode_error.hpp"
#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::decode {

using LoopFrames = std::vector<DecodedFrame>;

// A picture is taken only when its frames' estimated size (width × height × frames × 5 bytes)
// is at most this; half of the estimate is reserved for it.
inline constexpr std::uint64_t kLoopFramesMostEstimate = 268'435'457;
// All reservations together stay within this (768 MiB).
inline constexpr std::uint64_t kLoopFramesMostReserved = 805'306'368;

// The picture's frames, sorted by time, once they are decoded; nothing while they load, for a
// file that is not an animated picture or doesn't fit the cache's limits (asked again, it is not
// looked at again), and for one whose decode failed.
std::shared_ptr<const LoopFrames> loop_frames_cached(const std::string& path);

// The bytes reserved by the pictures taken so far.
std::uint64_t loop_frames_reserved_bytes();

// Where a path stands in the cache: never asked for, its frames being decoded, not taken or
// failed, or its frames in.
enum class LoopFramesState { absent, loading, unavailable, ready };
LoopFramesState loop_frames_state(const std::string& path);

namespace loop_frames {

// Every distinct frame of the file in order: a frame equal to the one kept before it (the same
// luma, chroma and alpha) is dropped, the kept one showing on until the next different one.
// A decoding error drops what was read; a file with no frame is an error too.
std::expected<LoopFrames, DecodeError> decode(const std::string& path);

// Called on each loop-frames thread before it decodes (a test holds the work there); empty
// takes it away.
void set_job_start(std::function<void(const std::string& path)> hook);

}  // namespace loop_frames
}  // namespace qm_engine::decode
