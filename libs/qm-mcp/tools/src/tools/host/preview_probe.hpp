// Whether this machine can open the video encoder at all, asked once per process: the preview
// export of a time range puts the answer in its request.
#pragma once

#include <cstdint>

namespace qm_mcp::preview {

// 0 when a 64x64 encoder opened, 3 when it did not. The first caller probes; every other caller,
// on any thread, waits for that and reads the same byte.
std::uint8_t preview_encoder_choice();

// The probe itself: opens and drops an encoder on a file in the temporary folder and removes the
// file again, whether or not the encoder opened.
std::uint8_t probe_preview_encoder();

}  // namespace qm_mcp::preview
