/*
 * Filter arithmetic at the fixed rate kSampleRate: decibel conversions, one-pole coefficients,
 * second-order filter designs and the stateful processors that use them. The design functions are
 * pure and return coefficients already divided by a0; Biquad and CrossoverBranch hold such a set
 * and run samples through it. TruePeakInterpolator keeps a short history per channel, so its
 * frames must arrive in stream order, by push or push_block in any mix. Sample buffers are
 * interleaved stereo.
 */
#include "qm/engine/audio/dsp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm_engine::dsp {

double db_to_gain(double db) noexcept { return std::pow(10.0, db / 20.0); }
double gain_to_db(double gain) noexcept { return 20.0 * std::log10(gain); }
// The square root of db_to_gain, for the peaking and shelf designs, whose response reaches a
// squared: at +6 dB this gives about 1.41, and 1.41² is about 2.
double db_to_amplitude(double db) noexcept { return std::pow(10.0, db / 40.0); }
// The constant is ln(10) / 20, so this equals 10^(-reduction_db / 20) with a single exp: a
// reduction of 6 dB gives about 0.5.
double reduction_to_gain(double reduction_db) noexcept {
  return std::exp(-reduction_db * 0.11512925464970229);
}

// Used as y += k * (x - y) once per sample, this leaves 1/e of the distance to a steady x after
// tau_seconds. A tau of zero gives 1, an immediate jump.
double smoothing_coefficient(double tau_seconds) noexcept {
  return 1.0 - std::exp(-1.0 / (tau_seconds * kSampleRate));
}
double lowpass_coefficient(double corner_hz) noexcept {
  return 1.0 - std::exp(-2.0 * std::numbers::pi * corner_hz / kSampleRate);
}
// The complement of smoothing_coefficient: multiplying by it once per sample brings a value down
// to 1/e after tau_seconds.
double hold_release_factor(double tau_seconds) noexcept {
  return std::exp(-1.0 / (tau_seconds * kSampleRate));
}

namespace {

struct Trig {
  double c, s;
};
// Cosine and sine of the angle f0 advances per sample. The designs need f0 strictly between 0 and
// half the rate: at either end the sine is 0 and the poles reach the unit circle, and just above
// half it turns negative and they leave it.
Trig trig(double f0) noexcept {
  const double w0 = 2.0 * std::numbers::pi * f0 / kSampleRate;
  return {std::cos(w0), std::sin(w0)};
}

BiquadCoefficients normalise(double b0, double b1, double b2, double a0, double a1,
                             double a2) noexcept {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

// Gain is 1 at 0 Hz, q at f0 and 0 at half the rate. As in the other designs that take it, q
// divides and must be above zero.
BiquadCoefficients design_lowpass(double f0, double q) noexcept {
  const auto [c, s] = trig(f0);
  const double alpha = s / (2.0 * q);
  return normalise((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

BiquadCoefficients design_highpass(double f0, double q) noexcept {
  const auto [c, s] = trig(f0);
  const double alpha = s / (2.0 * q);
  return normalise((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// The peak gain at f0 is 1 whatever q is, so a higher q only narrows the band.
BiquadCoefficients design_bandpass(double f0, double q) noexcept {
  const auto [c, s] = trig(f0);
  const double alpha = s / (2.0 * q);
  return normalise(alpha, 0.0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

BiquadCoefficients design_notch(double f0, double q) noexcept {
  const auto [c, s] = trig(f0);
  const double alpha = s / (2.0 * q);
  return normalise(1.0, -2 * c, 1.0, 1 + alpha, -2 * c, 1 - alpha);
}

// At f0 the gain is a squared, which is gain_db. With 0 dB, a is 1 and numerator and denominator
// match, so the signal passes unchanged; opposite gains give exactly inverse filters.
BiquadCoefficients design_peaking(double f0, double q, double gain_db) noexcept {
  const auto [c, s] = trig(f0);
  const double a = db_to_amplitude(gain_db);
  const double alpha = s / (2.0 * q);
  return normalise(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

// Gain is a squared at 0 Hz and 1 at half the rate. Dividing the sine by √2 is the same as a q of
// 1/√2. The high shelf mirrors this by flipping the signs on the cosine terms.
BiquadCoefficients design_low_shelf(double f0, double gain_db) noexcept {
  const auto [c, s] = trig(f0);
  const double a = db_to_amplitude(gain_db);
  const double alpha = s / std::numbers::sqrt2;
  const double k = 2.0 * std::sqrt(a) * alpha;
  return normalise(a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c),
                   a * ((a + 1) - (a - 1) * c - k), (a + 1) + (a - 1) * c + k,
                   -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - k);
}

BiquadCoefficients design_high_shelf(double f0, double gain_db) noexcept {
  const auto [c, s] = trig(f0);
  const double a = db_to_amplitude(gain_db);
  const double alpha = s / std::numbers::sqrt2;
  const double k = 2.0 * std::sqrt(a) * alpha;
  return normalise(a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c),
                   a * ((a + 1) + (a - 1) * c - k), (a + 1) - (a - 1) * c + k,
                   2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - k);
}

// Left and right run through separate states, 0 and 1. A trailing odd sample is left untouched.
// Input is sanitized before step because a NaN that got into the feedback would stay there.
void Biquad::process(std::span<float> samples) noexcept {
  const std::size_t n = samples.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < n; i += 2) {
    samples[i] = static_cast<float>(step(sanitize(samples[i]), 0));
    samples[i + 1] = static_cast<float>(step(sanitize(samples[i + 1]), 1));
  }
}

// Two identical stages in a row square the response. Each has gain q at f0, so a Butterworth q of
// 1/√2 leaves half the amplitude there on either branch.
CrossoverBranch::CrossoverBranch(Kind kind, double f0) noexcept {
  const auto c =
      kind == Kind::low ? design_lowpass(f0, kButterworthQ) : design_highpass(f0, kButterworthQ);
  first_.set(c);
  second_.set(c);
}

EnvelopeFollower::EnvelopeFollower(double attack_tau_s, double release_tau_s) noexcept
    : attack_(smoothing_coefficient(attack_tau_s)),
      release_(smoothing_coefficient(release_tau_s)) {}

// The louder channel drives one shared envelope, so a gain derived from it treats both sides
// alike.
double EnvelopeFollower::step_frame(float left, float right) noexcept {
  return step(std::max(std::abs(static_cast<double>(sanitize(left))),
                       std::abs(static_cast<double>(sanitize(right)))));
}

const TruePeakInterpolator::Taps& TruePeakInterpolator::taps() noexcept {
  static const Taps table = [] {
    // A Kaiser window (beta 2.5) keeps the estimate flat, or a little over, up to 0.42 of the
    // rate: a tighter window reads high notes and sudden starts lower than they reconstruct.
    constexpr double kBeta = 2.5;
    Taps t{};
    for (std::size_t p = 1; p <= kPhases; ++p) {
      std::array<double, kTaps> raw{};
      double sum = 0.0;
      for (std::size_t k = 0; k < kTaps; ++k) {
        // Phase p lies p/4 of a frame after tap 5: for p = 1, tap 5 is at -0.25 and tap 6 at 0.75.
        const double d = static_cast<double>(k) - (5.0 + static_cast<double>(p) / 4.0);
        const double sinc =
            std::abs(d) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
        const double r = d / 6.0;
        const double w = std::abs(r) < 1.0
                             ? std::cyl_bessel_i(0.0, kBeta * std::sqrt(1.0 - r * r)) /
                                   std::cyl_bessel_i(0.0, kBeta)
                             : 0.0;
        raw[k] = sinc * w;
        sum += raw[k];
      }
      // Dividing by the sum gives each phase unit gain at 0 Hz; otherwise a constant signal would
      // read differently from phase to phase.
      for (std::size_t k = 0; k < kTaps; ++k) t[p - 1][k] = static_cast<float>(raw[k] / sum);
    }
    return t;
  }();
  return table;
}

// Builds the shared table now, so the first push doesn't pay for it.
TruePeakInterpolator::TruePeakInterpolator() noexcept { (void)taps(); }

// Returns the largest interpolated magnitude over both channels and the phases. It describes a
// moment slightly before the newest frame: phase 1 lies 5.75 frames back.
float TruePeakInterpolator::push(float left, float right) noexcept {
  const float in[2] = {left, right};
  for (std::size_t ch = 0; ch < 2; ++ch) {
    // Each value is stored twice, kTaps apart, so the window starting at pos_ is contiguous and
    // needs no wrap. With 12 taps and pos_ at 3, slots 3 and 15 are written, then slots 4 to 15
    // are read, the newest last.
    history_[ch][pos_] = in[ch];
    history_[ch][pos_ + kTaps] = in[ch];
  }
  pos_ = (pos_ + 1) % kTaps;
  const auto& t = taps();
  float peak = 0.0f;
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const float* h = history_[ch].data() + pos_;  // oldest first
    for (std::size_t p = 0; p < kPhases; ++p) {
      float acc = 0.0f;
      for (std::size_t k = 0; k < kTaps; ++k) acc += h[k] * t[p][k];
      // A NaN sum fails the comparison inside std::max and leaves the peak as it was.
      peak = std::max(peak, std::abs(acc));
    }
  }
  return peak;
}

void TruePeakInterpolator::push_block(std::span<const float> samples,
                                      std::span<float> peaks) noexcept {
  // Sixteen frames at a time, each frame's sum taken in push's order: the fixed-length loops
  // over the frames are what the compiler turns into vector arithmetic.
  constexpr std::size_t kRun = 16;
  constexpr std::size_t kKept = kTaps - 1;
  // The shorter of the two spans decides; entries of peaks past that count aren't written.
  const std::size_t frames = std::min(samples.size() / 2, peaks.size());
  const auto& t = taps();
  std::size_t f = 0;
  for (; f + kRun <= frames; f += kRun) {
    std::array<float, kRun> peak{};
    std::array<std::array<float, kKept + kRun>, 2> xs;
    // pos_ points at the oldest value, which falls out of the window as the run's first frame
    // enters, hence the + 1. Frame i of the run then reads x[i] to x[i + kTaps - 1].
    for (std::size_t ch = 0; ch < 2; ++ch) {
      // The newest eleven values before this run, oldest first.
      std::copy_n(history_[ch].data() + pos_ + 1, kKept, xs[ch].begin());
      for (std::size_t i = 0; i < kRun; ++i) xs[ch][kKept + i] = samples[2 * (f + i) + ch];
    }
    // Where both channels hold the same values, the right one's peaks are the left one's.
    const std::size_t channels = xs[0] == xs[1] ? 1 : 2;
    for (std::size_t ch = 0; ch < channels; ++ch) {
      const auto& x = xs[ch];
      for (std::size_t p = 0; p < kPhases; ++p) {
        std::array<float, kRun> acc{};
        for (std::size_t k = 0; k < kTaps; ++k) {
          const float c = t[p][k];
          for (std::size_t i = 0; i < kRun; ++i) acc[i] += x[k + i] * c;
        }
        for (std::size_t i = 0; i < kRun; ++i) peak[i] = std::max(peak[i], std::abs(acc[i]));
      }
    }
    // The ring is brought up to date exactly as push would leave it, since the next run and the
    // leftover frames below read from it.
    for (std::size_t i = 0; i < kRun; ++i) {
      for (std::size_t ch = 0; ch < 2; ++ch) {
        const float v = samples[2 * (f + i) + ch];
        history_[ch][pos_] = v;
        history_[ch][pos_ + kTaps] = v;
      }
      pos_ = (pos_ + 1) % kTaps;
    }
    std::copy(peak.begin(), peak.end(), peaks.begin() + static_cast<std::ptrdiff_t>(f));
  }
  for (; f < frames; ++f) peaks[f] = push(samples[2 * f], samples[2 * f + 1]);
}

}  // namespace qm_engine::dsp
