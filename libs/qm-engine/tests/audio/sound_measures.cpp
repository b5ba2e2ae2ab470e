/*
 * Turns interleaved stereo sound at 48 kHz into single figures, reading only the even samples, and
 * makes test tones in the same layout. The functions keep no state between calls. Where no decay
 * or pitch is found the result is 0, which callers must tell apart from a measured value.
 */
#include "audio/sound_measures.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::audio::measures {

// Short enough that a pitch shifter's grain is steady within it.
constexpr std::size_t kPitchWindow = 2048;

double rms_db(const std::vector<float>& stereo, std::size_t first, std::size_t last) {
  double sum = 0;
  for (std::size_t f = first; f < last; ++f) sum += double(stereo[2 * f]) * stereo[2 * f];
  // The floor keeps the logarithm finite: silence or an empty range reads -300 dB.
  return 10 * std::log10(std::max(sum / double(std::max<std::size_t>(last - first, 1)), 1e-30));
}

// `from` must not exceed the frame count, or the unsigned subtraction below wraps.
double rt60(const std::vector<float>& stereo, std::size_t from) {
  const std::size_t n = stereo.size() / 2;
  std::vector<double> edc(n - from);
  double acc = 0;
  for (std::size_t f = n; f-- > from;) {
    acc += double(stereo[2 * f]) * stereo[2 * f];
    edc[f - from] = acc;
  }
  const double total = edc.empty() ? 0 : edc[0];
  // Least squares over the points between -5 and -25 dB.
  double sx = 0, sy = 0, sxx = 0, sxy = 0, count = 0;
  for (std::size_t i = 0; i < edc.size(); ++i) {
    // With no energy at all this is 0/0; the NaN carries into the slope, whose test then fails,
    // giving 0.
    const double db = 10 * std::log10(std::max(edc[i] / total, 1e-30));
    if (db > -5 || db < -35) continue;
    const double t = double(i) / 48000.0;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    ++count;
  }
  if (count < 2) return 0;
  const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
  // A slope of -75 dB per second gives 0.8 s.
  return slope < 0 ? -60.0 / slope : 0;
}

namespace {

double window_pitch(const std::vector<float>& stereo, std::size_t first, std::size_t last) {
  const std::size_t n = last - first;
  const auto at = [&](std::size_t i) { return double(stereo[2 * (first + i)]); };
  const std::size_t min_lag = 48000 / 1000, max_lag = 48000 / 60;
  // One entry past the longest lag, 800, so that it too has a right neighbour to compare with.
  std::vector<double> r(max_lag + 2, 0.0);
  double r0 = 0;
  for (std::size_t i = 0; i < n; ++i) r0 += at(i) * at(i);
  for (std::size_t lag = min_lag; lag <= max_lag + 1; ++lag) {
    double s = 0;
    for (std::size_t i = 0; i + lag < n; ++i) s += at(i) * at(i + lag);
    r[lag] = s / r0;
  }
  // The first lag whose correlation is a local peak within 10 % of the best one.
  const double best = *std::max_element(r.begin() + long(min_lag), r.end());
  // The first peak, not the highest: a 200 Hz tone repeats at lags 240, 480 and 720.
  for (std::size_t lag = min_lag + 1; lag <= max_lag; ++lag)
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      // Parabolic interpolation between the neighbours.
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      // The shift leans to the higher neighbour: 0.8, 1, 0.9 give about 0.17.
      const double shift = 0.5 * (a - c) / (a - 2 * b + c);
      return 48000.0 / (double(lag) + shift);
    }
  return 0;
}

}  // namespace

double pitch_hz(const std::vector<float>& stereo, std::size_t first, std::size_t last) {
  std::vector<double> found;
  // Windows overlap by half; a range shorter than one window gives 0.
  for (std::size_t at = first; at + kPitchWindow <= last; at += kPitchWindow / 2)
    if (const double hz = window_pitch(stereo, at, at + kPitchWindow); hz > 0) found.push_back(hz);
  if (found.empty()) return 0;
  std::ranges::nth_element(found, found.begin() + long(found.size() / 2));
  // With an even count this is the upper of the two middle values.
  return found[found.size() / 2];
}

std::vector<float> sine(std::size_t frames, double hz, double amplitude) {
  std::vector<float> s(2 * frames);
  for (std::size_t f = 0; f < frames; ++f)
    s[2 * f] = s[2 * f + 1] = float(amplitude * std::sin(2 * M_PI * hz * double(f) / 48000.0));
  return s;
}

}  // namespace qm_engine::audio::measures
