/*
 * Runs forward and inverse real transforms of one fixed length through libavutil, using two
 * contexts that the constructor sets up once. A failed setup leaves its context null, so ready()
 * has to be true before forward() or inverse() is called.
 */
#include "qm/engine/decode/real_fft.hpp"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

// The caller's bins are handed to libavutil as its own complex floats, so both types must have one
// size.
static_assert(sizeof(qm_engine::decode::SpectrumBin) == sizeof(AVComplexFloat));

namespace qm_engine::decode {

struct RealFft::State {
  AVTXContext* forward = nullptr;
  AVTXContext* inverse = nullptr;
  av_tx_fn forward_fn = nullptr;
  av_tx_fn inverse_fn = nullptr;
  ~State() {
    av_tx_uninit(&forward);
    av_tx_uninit(&inverse);
  }
};

RealFft::RealFft(std::size_t size, float inverse_scale) : s_(std::make_unique<State>()) {
  const float one = 1.0f;
  const int n = static_cast<int>(size);
  // AV_TX_UNALIGNED lets callers pass buffers without SIMD alignment.
  if (av_tx_init(&s_->forward, &s_->forward_fn, AV_TX_FLOAT_RDFT, 0, n, &one, AV_TX_UNALIGNED) < 0)
    s_->forward = nullptr;
  if (av_tx_init(&s_->inverse, &s_->inverse_fn, AV_TX_FLOAT_RDFT, 1, n, &inverse_scale,
                 AV_TX_UNALIGNED) < 0)
    s_->inverse = nullptr;
}
RealFft::RealFft(RealFft&&) noexcept = default;
RealFft& RealFft::operator=(RealFft&&) noexcept = default;
RealFft::~RealFft() = default;

bool RealFft::ready() const { return s_ && s_->forward && s_->inverse; }

void RealFft::forward(float* time, SpectrumBin* spectrum) const {
  s_->forward_fn(s_->forward, spectrum, time, sizeof(float));
}

void RealFft::inverse(SpectrumBin* spectrum, float* time) const {
  s_->inverse_fn(s_->inverse, time, spectrum, sizeof(float));
}

}  // namespace qm_engine::decode
