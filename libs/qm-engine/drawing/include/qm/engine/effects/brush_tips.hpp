#pragma once

// The built-in brush tips and paper grains, computed on the CPU from closed formulas, a seeded
// integer hash and value noise. Nothing is read from files: every run gives the same bytes.
// Tips are 256 x 256 coverage fields (one per BrushTip, in its order); grains are seamless
// 512 x 512 tiles (paper, canvas, noise). Both go to the GPU as single-byte layers.

#include <cstdint>
#include <vector>

namespace qm_engine::effects::brush_tips {

inline constexpr int kTipSize = 256;
inline constexpr int kTipCount = 14;
inline constexpr int kGrainSize = 512;
inline constexpr int kGrainCount = 3;

// Row-major, 65 536 values in [0, 1]; `tip` is the BrushTip's number (0 round ... 13 heart).
std::vector<float> tip_field(int tip);

// One soft disc composited over the field: centre and radius in the field's -1..1 units.
void stamp_disc(std::vector<float>& field, float cx, float cy, float radius, float opacity);

// A value in [0, 1] as a byte, halves rounded away from zero.
std::uint8_t to_byte(float v);

// The fourteen tips' bytes, layer after layer.
std::vector<std::uint8_t> tip_bytes();
// The three grain tiles' bytes, layer after layer.
std::vector<std::uint8_t> grain_bytes();

}  // namespace qm_engine::effects::brush_tips
