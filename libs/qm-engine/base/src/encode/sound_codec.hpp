// Which codec a video file's sound is written in.
#pragma once

namespace qm_engine::encode {

// WebM holds Opus (its muxer refuses AAC); MP4, MOV and M4V hold AAC.
enum class SoundCodec { Aac, Opus };

}  // namespace qm_engine::encode
