// The noise voices: whooshes, risers and swells, mechanical sounds, hits, the doppler
// pass-by, the glitch and two film textures.

#include <cmath>

#include "audio/sfx_blocks.hpp"

namespace qm_engine::sfx::blocks {

namespace {

using std::exp;
using std::sin;

constexpr float kPi = std::numbers::pi_v<float>;

// Progress through the sound, from 0 at the first frame to (n - 1) / n at the last.
float position(const Canvas& c, std::size_t i) { return float(i) / float(c.n); }

// Band-passed noise rising to a seeded peak and falling away, panned left to right.
void whoosh(Canvas& c, float lo, float hi) {
  // Lies between 0.55 and 0.70, so neither division in the envelope can be by zero.
  const float peak = 0.55f + 0.15f * c.noise.uniform();
  // Two differently keyed streams make the sides unrelated, which sounds wide; one shared stream
  // would only pan.
  Noise left_noise(c.seed, 0xA5), right_noise(c.seed, 0x5A);
  Svf left, right;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float x = position(c, i);
    const float e = x < peak ? std::pow(x / peak, 1.6f) : std::pow((1 - x) / (1 - peak), 2.2f);
    // The envelope drives the filter as well as the level: with 200 and 1800 the centre climbs to
    // 1800 Hz at the peak and sinks back, all times the pitch.
    const float fc = (lo + (hi - lo) * e) * c.p;
    left.step(left_noise.white(), fc, 1.8f);
    right.step(right_noise.white(), fc, 1.8f);
    c.add(i, e * left.band * (1 - 0.6f * x), e * right.band * (0.4f + 0.6f * x));
  }
}

void reverse_whoosh(Canvas& c) {
  Svf svf;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i), x = t / c.d;
    svf.step(c.noise.white(), (300 + 3800 * std::pow(x, 1.5f)) * c.p, 1.6f);
    // Cut to silence for the last 4 % while still near full level (0.96 to the power 2.2 is about
    // 0.91), so the rise ends abruptly.
    const float env = t < 0.96f * c.d ? std::pow(x, 2.2f) : 0.0f;
    c.add(i, env * svf.band);
  }
}

void swell(Canvas& c) {
  Svf svf;
  for (std::size_t i = 0; i < c.n; ++i) {
    // Measured against a fixed 1.5 s and not c.d, so the length decides how far the swell gets: at
    // 0.5 s y is 1/3 and the cubed level only about 0.04.
    const float y = Canvas::time(i) / 1.5f;
    svf.step(c.noise.white(), (1500 + 7000 * y * y) * c.p, 0.7f);
    c.add(i, y * y * y * svf.band * 1.4f);
  }
}

void riser(Canvas& c) {
  Svf svf;
  float phi = 0;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float x = position(c, i);
    const float w = c.noise.white();
    // Summed step by step so the glide from 110 towards 910 Hz has no jumps. Not wrapped to one
    // cycle, since the 2.01 multiple below would skip at each wrap.
    phi += kTwoPi * (110 + 800 * x * x) * c.p / kRate;
    const float tone = 0.35f * sin(phi) + 0.15f * sin(2.01f * phi);
    // Climbs by equal ratios from 200 towards 8000 Hz, passing about 1265 Hz halfway.
    svf.step(w, 200 * std::pow(40.0f, x) * c.p, 2.5f);
    const float left = x * x * (tone + svf.band);
    c.add(i, left, 0.95f * left);
  }
}

void spin(Canvas& c) {
  Svf svf;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i), x = t / c.d;
    const float env = std::max(0.0f, sin(kPi * x));
    // The rate itself grows inside the phase, so the wobble really runs from 6 to about 26 turns a
    // second, the slope of 6t + 10t²/d.
    const float lfo = sin(kTwoPi * (6 + 10 * x) * t);
    svf.step(c.noise.white(), (1300 + 900 * lfo) * c.p, 2.5f);
    c.add(i, env * svf.band);
  }
}

void slide(Canvas& c) {
  Svf svf;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    svf.step(c.noise.white(), 900 * c.p, 0.9f);
    // Full level until 60 % of the length, then a straight fade: a 0.5 s sound starts fading at
    // 0.3 s.
    const float fade_out = std::min(std::max((c.d - t) / (0.4f * c.d), 0.0f), 1.0f);
    c.add(i, std::min(t / 0.03f, 1.0f) * fade_out * svf.band * 0.9f);
  }
}

// A burst of band-passed noise from `start`, its own filter, decaying at `rate`.
void burst(Canvas& c, std::size_t start, std::size_t length, float fc, float q, float rate,
           float gain) {
  Svf svf;
  // Draws from the main stream, so the order and number of bursts decide which noise the later
  // ones get.
  c.layer(start, length, [&](std::size_t i, float tau) {
    svf.step(c.noise.white(), fc, q);
    c.add(i, svf.band * exp(-rate * tau) * gain);
  });
}

// Twelve flaps whose gaps shrink, so they speed up.
void flutter(Canvas& c) {
  float start = 0;
  // The gaps shrink from 1.4 to about 0.67 twelfths of the length, and the twelfth flap starts
  // near 0.98 of it, so all fit; layer cuts off what hangs over the end.
  for (int k = 0; k < 12 && start <= c.d; ++k) {
    burst(c, Canvas::frame_at(start), 1440, 2600 * c.p, 1.5f, 90, 0.7f);
    start += (c.d / 12) * (1.4f - 0.8f * float(k) / 12);
  }
}

void zip(Canvas& c) {
  for (int k = 0; k < 18; ++k) {
    const float x = float(k) / 18;
    // The power below 1 crowds the teeth together: the first gap is about 0.10 of the length, the
    // last about 0.045.
    burst(c, Canvas::frame_at(std::pow(x, 0.8f) * c.d), 672, (2500 + 4000 * x) * c.p, 3, 220, 0.8f);
  }
}

// Two blades through one high-passed filter whose state runs on between them.
void shutter(Canvas& c) {
  Svf svf;
  const float fc = 2500 * c.p;
  c.layer(0, 2880, [&](std::size_t i, float tau) {
    svf.step(c.noise.white(), fc, 0.9f);
    c.add(i, svf.high * exp(-90 * tau));
  });
  // Starts at 90 ms, after the first blade's 60 ms and a pause of 30 ms.
  c.layer(4320, 2880, [&](std::size_t i, float tau) {
    svf.step(c.noise.white(), fc, 0.9f);
    c.add(i, svf.high * exp(-90 * tau) * 0.7f);
  });
}

// Segments of held, noisy square waves, some silent, the right side sometimes quieter.
void glitch(Canvas& c) {
  for (std::size_t pos = 0; pos < c.n;) {
    // Separate declarators are evaluated in order, which fixes which draw feeds which value; as
    // arguments of one call their order would be open.
    const float u1 = c.noise.uniform(), u2 = c.noise.uniform(), u3 = c.noise.uniform(),
                u4 = c.noise.uniform();
    // 15 to 75 ms. It is never 0, so pos moves on and the outer loop ends.
    const auto length = std::size_t((0.015f + 0.06f * u1) * kRate);
    const float hz = (200 + 2000 * u3) * c.p;
    // 1 to 24 frames, as uniform stays below 1; a 0 would break the remainder below.
    const auto hold = 1 + std::size_t(std::floor(24 * u4));
    if (u2 > 0.3f) {
      float v = 0;
      for (std::size_t j = 0; j < length && pos + j < c.n; ++j) {
        // A new value is taken only here and repeated in between, which gives the coarse, stepped
        // sound.
        if (j % hold == 0) {
          const float phi = (float(j) / kRate) * hz;
          const float frac = phi - std::floor(phi);
          v = (frac < 0.5f ? 0.5f : -0.5f) + 0.3f * c.noise.white();
        }
        c.add(pos + j, v, c.noise.uniform() > 0.5f ? v : 0.6f * v);
      }
    }
    pos += length;
  }
}

void doppler(Canvas& c) {
  // The clamp matters: rounding can take the sine just below 0 at the end, and a negative base to
  // the power 1.5 is NaN.
  const auto env = [&](float t) { return std::pow(std::max(0.0f, sin(kPi * t / c.d)), 1.5f); };
  Osc osc;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    c.add(i, osc.next((720 - 380 * t / c.d) * c.p) * env(t) * 0.35f * attack(t));
  }
  Svf svf;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    svf.step(c.noise.white(), (2400 - 1600 * t / c.d) * c.p, 1.4f);
    c.add(i, svf.band * env(t) * 0.7f);
  }
}

void zap(Canvas& c) {
  for (int k = 0; k < 8; ++k) {
    const float u1 = c.noise.uniform(), u2 = c.noise.uniform();
    const float hz = (600 + 2400 * u2) * c.p;
    SoftSquare sq;
    // Sparks start every 25 ms plus up to 10 ms of jitter and last 20 ms, so neighbours may
    // overlap and add up.
    c.layer(Canvas::frame_at(0.025f * float(k) + 0.01f * u1), 960, [&](std::size_t i, float tau) {
      c.add(i, sq.next(hz) * exp(-80 * tau) * 0.6f * attack(tau));
    });
  }
  Svf svf;
  for (std::size_t i = 0; i < c.n; ++i) {
    svf.step(c.noise.white(), 5000 * c.p, 0.8f);
    c.add(i, svf.band * exp(-16 * Canvas::time(i)) * 1.2f);
  }
}

void thud(Canvas& c) {
  Osc osc;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    c.add(i, osc.next((60 + 50 * exp(-25 * t)) * c.p) * exp(-9 * t) * attack(t));
  }
  burst(c, 0, 3840, 400 * c.p, 0.7f, 50, 0.8f);
}

void knock(Canvas& c) {
  // The second knock comes at 160 ms, 40 ms after the first has ended, with a fresh filter and
  // oscillator so that both have the same shape.
  for (const std::size_t start : {std::size_t(0), std::size_t(7680)}) {
    burst(c, start, 5760, 650 * c.p, 4, 45, 3);
    Osc osc;
    c.layer(start, 5760, [&](std::size_t i, float tau) {
      c.add(i, osc.next(220 * c.p) * exp(-40 * tau) * 0.5f * attack(tau));
    });
  }
}

void impact(Canvas& c) {
  Svf svf;
  float phase = 0;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    phase += kTwoPi * (40 + 90 * exp(-9 * t)) * c.p / kRate;
    const float sub = sin(phase) * exp(-3 * t);
    svf.step(c.noise.white(), 1800 * c.p, 0.7f);
    const float body = svf.low * exp(-22 * t);
    // Bends the sum smoothly into -1..1, where the sub's factor of 1.4 alone could pass 1.
    c.add(i, std::tanh(0.9f * body + 1.4f * sub));
  }
}

void explosion(Canvas& c) {
  Svf svf;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    // The second factor opens from 0 to about 0.95 within 10 ms, which avoids a click at the
    // start.
    const float env = exp(-2.2f * t) * (1 - exp(-300 * t));
    svf.step(c.noise.white(), (120 + 2500 * exp(-2.5f * t)) * c.p, 0.6f);
    c.add(i, env * svf.band * 2.2f);
  }
  Osc osc;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    c.add(i, osc.next((35 + 80 * exp(-7 * t)) * c.p) * exp(-2.5f * t) * attack(t));
  }
}

// Two scratch swells, about 22 crackles a second and a hiss, faded in and out.
void film_scratch(Canvas& c) {
  // Crackles have their own stream, so their irregular draws do not shift the hiss; b feeds both
  // the scratch and the left hiss, in that order within a frame.
  Noise a(c.seed, 0x77), b(c.seed, 0x33), crackles(c.seed, 0x99);
  Svf scratch_svf, hiss_left, hiss_right;
  int count = 0;
  float amp = 0;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float x = position(c, i);
    const float env = std::min(12 * x, 1.0f) * std::min(6 * (1 - x), 1.0f);
    // Without the clamp the even power would turn the negative half waves into two more swells.
    const float sw = std::pow(std::max(0.0f, sin(4 * kPi * x + 0.6f)), 6.0f);
    scratch_svf.step(b.white(), 2400 * c.p + 900 * sw, 3);
    const float scratch = 0.7f * sw * scratch_svf.band;
    // The chance per frame times 48000 gives 22 a second. It is drawn only while no crackle runs,
    // so crackles of 96 frames (2 ms) never overlap.
    if (count == 0 && crackles.uniform() < 0.000458333f) {
      amp = 0.5f + 0.5f * crackles.uniform();
      count = 96;
    }
    float crackle = 0;
    if (count > 0) {
      crackle = amp * crackles.white();
      --count;
    }
    hiss_left.step(b.white(), 3500 * c.p, 0.7f);
    hiss_right.step(a.white(), 3500 * c.p, 0.7f);
    c.add(i, env * (0.18f * hiss_left.high + scratch + crackle),
          env * (0.18f * hiss_right.high + scratch + crackle));
  }
}

// A 24-per-second shutter flicker over mains hum.
void projector(Canvas& c) {
  Noise noise(c.seed, 0x51);
  Svf svf;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i), x = position(c, i);
    const float env = std::min(8 * x, 1.0f) * std::min(5 * (1 - x), 1.0f);
    const float shutter = 24 * c.p * t;
    const float frac = shutter - std::floor(shutter);
    // A strong flash at the start of a shutter turn and a weaker one, 0.4 as loud, half a turn
    // later.
    const float flicker = exp(-60 * frac) + 0.4f * exp(-120 * std::abs(frac - 0.5f));
    const float hum = 0.12f * sin(kTwoPi * 50 * c.p * t) + 0.05f * sin(kTwoPi * 100 * c.p * t);
    svf.step(noise.white(), 1400 * c.p, 2);
    c.add(i, env * (hum + 1.4f * flicker * svf.band));
  }
}

}  // namespace

bool render_noise(SynthVoice voice, Canvas& c) {
  using V = SynthVoice;
  // A voice without a case here falls to the default, so a new noise recipe needs its own entry.
  switch (voice) {
    case V::whoosh:
      whoosh(c, 200, 1800);
      break;
    case V::swoosh:
      whoosh(c, 450, 3200);
      break;
    case V::swipe:
      whoosh(c, 800, 4800);
      break;
    case V::reverse_whoosh:
      reverse_whoosh(c);
      break;
    case V::swell:
      swell(c);
      break;
    case V::riser:
      riser(c);
      break;
    case V::spin:
      spin(c);
      break;
    case V::slide:
      slide(c);
      break;
    case V::flutter:
      flutter(c);
      break;
    case V::zip:
      zip(c);
      break;
    case V::shutter:
      shutter(c);
      break;
    case V::glitch:
      glitch(c);
      break;
    case V::doppler:
      doppler(c);
      break;
    case V::zap:
      zap(c);
      break;
    case V::thud:
      thud(c);
      break;
    case V::knock:
      knock(c);
      break;
    case V::impact:
      impact(c);
      break;
    case V::explosion:
      explosion(c);
      break;
    case V::film_scratch:
      film_scratch(c);
      break;
    case V::projector:
      projector(c);
      break;
    default:
      // Nothing has been drawn from the noise or added to the buffer at this point, so the canvas
      // can still go to another renderer unchanged.
      return false;
  }
  return true;
}

}  // namespace qm_engine::sfx::blocks
