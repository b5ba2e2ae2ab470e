// The tonal voices: clicks, pops, chimes, arcade tones, blips, whistles and keystrokes.

#include <array>
#include <cmath>
#include <span>

#include "audio/sfx_blocks.hpp"

namespace qm_engine::sfx::blocks {

namespace {

using std::exp;
using std::sin;

// A short sine ping over 3 ms of noise, decaying.
void click(Canvas& c, float freq, float decay) {
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    const float burst = t < 0.003f ? 0.6f * c.noise.white() : 0.0f;
    c.add(i, exp(-decay * t) * (0.8f * sin(kTwoPi * freq * c.p * t) + burst));
  }
}

void pop(Canvas& c) {
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    // The phase is the falling frequency times t, not its running sum, so the pitch heard drops
    // faster than the bracket: at 22 ms and pitch 1 the bracket gives about 557 Hz, but the phase
    // moves at 300. The last factor eases the level in from zero.
    c.add(i,
          sin(kTwoPi * (300 + 700 * exp(-45 * t)) * c.p * t) * exp(-28 * t) * (1 - exp(-2000 * t)));
  }
}

// When a bell is struck, in seconds, and its pitch as a multiple of the base.
struct Strike {
  float start, ratio;
};

// Struck bells: a fundamental and two inharmonic partials, each decaying at its own rate.
void bell(Canvas& c, std::span<const Strike> strikes) {
  const float base = 1046.5f * c.p;
  for (const Strike& s : strikes) {
    const float w = kTwoPi * s.ratio * base;
    // Each strike rings to the end of the sound, so later ones add to those before.
    for (std::size_t i = Canvas::frame_at(s.start); i < c.n; ++i) {
      const float tau = Canvas::time(i) - s.start;
      const float v = sin(w * tau) * exp(-4 * tau) + 0.4f * sin(2.76f * w * tau) * exp(-7 * tau) +
                      0.2f * sin(5.4f * w * tau) * exp(-12 * tau);
      c.add(i, v * (1 - exp(-800 * tau)) * 0.6f);
    }
  }
}

// One oscillator over the whole sound; f(t) in Hz before pitch, env(t) its level.
template <class Wave, class F, class E>
void sweep(Canvas& c, float gain, F&& f, E&& env) {
  // One oscillator has to serve all the frames: a new one per frame would lose the phase while
  // f(t) changes.
  Wave wave;
  for (std::size_t i = 0; i < c.n; ++i) {
    const float t = Canvas::time(i);
    c.add(i, wave.next(f(t) * c.p) * env(t) * gain * attack(t));
  }
}

// A note of its own oscillator from `start` for `length` frames; shape(tau) its level.
template <class Wave, class S>
void note(Canvas& c, std::size_t start, std::size_t length, float hz, S&& shape) {
  Wave wave;
  c.layer(start, length,
          [&](std::size_t i, float tau) { c.add(i, wave.next(hz) * shape(tau) * attack(tau)); });
}

void heartbeat(Canvas& c, std::size_t start, float gain) {
  Osc osc;
  // 12000 frames are 0.25 s, in which the pitch falls from 95 Hz towards 55. The second beat, at
  // frame 11520, starts in the first one's last 10 ms.
  c.layer(start, 12000, [&](std::size_t i, float tau) {
    const float f1 = (55 + 40 * exp(-30 * tau)) * c.p;
    c.add(i, gain * osc.next(f1) * exp(-18 * tau) * attack(tau));
  });
}

void sparkle(Canvas& c) {
  // The fraction is dropped: 0.5 s gives 15 pings, and less than a thirtieth of a second none.
  const auto count = std::size_t(30 * c.d);
  for (std::size_t k = 0; k < count; ++k) {
    // Separate statements fix the order of the draws, so that a seed gives the same sound each
    // time; as arguments of one call they could be evaluated in either order.
    const float u1 = c.noise.uniform();
    const float u2 = c.noise.uniform();
    const float start = 0.8f * c.d * u1;
    const float hz = (2000 + 4500 * u2) * c.p;
    // Later pings are quieter: a draw of 0.5 starts at 0.4 of the length with a level of 0.25 x
    // 0.6 = 0.15.
    const float amp = 0.25f * (1 - start / c.d);
    note<Osc>(c, Canvas::frame_at(start), 5760, hz,
              [&](float tau) { return exp(-35 * tau) * amp; });
  }
}

// Keystrokes 60 to 150 ms apart, each its own pitch, level and place between the speakers.
void typing(Canvas& c) {
  // A keystroke lasts 2400 frames, 50 ms, so stopping 0.05 s before the end leaves room for the
  // whole of the last one. Sounds shorter than 0.07 s get none.
  for (float t0 = 0.02f; t0 < c.d - 0.05f;) {
    const float hz = (1500 + 1500 * c.noise.uniform()) * c.p;
    const float level = 0.5f + 0.5f * c.noise.uniform();
    const float u3 = c.noise.uniform();
    // A draw of 0 gives left 1 and right 0.5, a draw of 1 the reverse, so neither side falls
    // silent.
    const float left = 1 - 0.5f * u3, right = 0.5f + 0.5f * u3;
    c.layer(Canvas::frame_at(t0), 2400, [&](std::size_t i, float tau) {
      const float key = tau < 0.002f ? 0.7f * c.noise.white() : 0.0f;
      const float s = (0.5f * sin(kTwoPi * hz * tau) + key) * exp(-180 * tau) * level;
      c.add(i, s * left, s * right);
    });
    t0 += 0.06f + 0.09f * c.noise.uniform();
  }
}

}  // namespace

// Draws the voice and returns true if it has a case here; false tells the caller to try elsewhere.
// note takes its frequency with the pitch already in it, so those cases multiply by p, while
// sweep, bell and click use c.p themselves: doing both would apply the pitch twice.
bool render_tone(SynthVoice voice, Canvas& c) {
  using V = SynthVoice;
  const float p = c.p, d = c.d;
  switch (voice) {
    case V::click:
      click(c, 2000, 160);
      break;
    case V::tick:
      click(c, 3600, 260);
      break;
    case V::pop:
      pop(c);
      break;
    case V::ding: {
      constexpr std::array<Strike, 1> strikes{{{0, 1}}};
      bell(c, strikes);
      break;
    }
    case V::notification: {
      // The second bell comes 0.13 s later at 1.5 times the base, 1569.75 Hz at pitch 1, while the
      // first still rings.
      constexpr std::array<Strike, 2> strikes{{{0, 1}, {0.13f, 1.5f}}};
      bell(c, strikes);
      break;
    }
    case V::bubble:
      sweep<Osc>(
          c, 0.8f, [](float t) { return 400 + 1400 * std::pow(t / 0.15f, 0.6f); },
          [](float t) { return exp(-18 * t); });
      break;
    case V::laser:
      sweep<Osc>(
          c, 0.9f, [](float t) { return 300 + 2100 * exp(-14 * t); },
          [](float t) { return exp(-9 * t); });
      break;
    case V::sub_drop:
      sweep<Osc>(
          c, 1, [](float t) { return 30 + 70 * exp(-2.5f * t); },
          [](float t) { return exp(-1.6f * t); });
      break;
    case V::boing:
      sweep<Osc>(
          c, 0.9f, [](float t) { return (180 + 120 * t) * (1 + 0.3f * exp(-5 * t) * sin(60 * t)); },
          [](float t) { return exp(-4.5f * t); });
      break;
    case V::wobble:
      sweep<Osc>(
          c, 0.7f, [](float t) { return 180 * (1 + 0.35f * exp(-4 * t) * sin(kTwoPi * 9 * t)); },
          [](float t) { return exp(-4.5f * t); });
      break;
    case V::power_down:
      sweep<Osc>(
          c, 0.7f, [](float t) { return (60 + 900 * exp(-3 * t)) * (1 + 0.04f * sin(40 * t)); },
          [](float t) { return 1 - t / 0.9f; });
      break;
    case V::slide_whistle:
      sweep<Osc>(
          c, 0.6f, [](float t) { return (1600 - 1200 * (t / 0.9f)) * (1 + 0.02f * sin(35 * t)); },
          [](float t) { return std::min(1 - t / 0.9f, 20 * t); });
      break;
    // Equal times multiply the pitch equally: 300 Hz at the start, about 643 halfway and 1380 at
    // the end, whatever the length d.
    case V::blip_up:
      sweep<Osc>(
          c, 0.6f, [d](float t) { return 300 * std::pow(4.6f, t / d); },
          [d](float t) { return std::max(0.0f, 1 - t / d); });
      break;
    case V::blip_down:
      sweep<Osc>(
          c, 0.6f, [d](float t) { return 1400 * std::pow(0.217391312f, t / d); },
          [d](float t) { return std::max(0.0f, 1 - t / d); });
      break;
    case V::beep:
      sweep<Osc>(
          c, 0.6f, [](float) { return 1000.0f; }, [](float t) { return t < 0.13f ? 1.0f : 0.0f; });
      break;
    case V::jump:
      sweep<SoftSquare>(
          c, 0.5f, [](float t) { return 300 + 2000 * t; }, [](float t) { return exp(-10 * t); });
      break;
    case V::tape_stop:
      sweep<SoftSquare>(
          c, 0.45f,
          [d](float t) {
            const float x = t / d;
            // Halfway the pitch is down to a quarter, 55 Hz, while the level only falls to 0.7 by
            // the end, so the slowing stays audible.
            return 220 * (1 - x) * (1 - x);
          },
          [d](float t) { return 1 - 0.3f * (t / d); });
      break;
    case V::power_up:
      sweep<SoftSquare>(
          c, 0.5f,
          [](float t) {
            // Alternates between 1 and 1.25 every 1/24 s: at 0.05 s floor(1.2) is odd, so 262.5 Hz
            // becomes about 328.
            const float step = 1 + 0.25f * float(int(std::floor(24 * t)) % 2);
            return (200 + 1000 * (t / 0.8f)) * step;
          },
          [](float t) {
            const float y = t / 0.8f;
            return 1 - y * y * y;
          });
      break;
    case V::success:
      // The notes start at 0, 80 and 160 ms, at 784, 988 and 1176 Hz for pitch 1.
      for (const auto& [start, ratio] :
           {std::pair<std::size_t, float>{0, 1.0f}, {3840, 1.26f}, {7680, 1.5f}})
        note<Osc>(c, start, kToEnd, ratio * 784 * p,
                  [](float tau) { return exp(-5 * tau) * 0.5f; });
      break;
    case V::coin:
      note<SoftSquare>(c, 0, 3840, 988 * p, [](float) { return 0.5f; });
      note<SoftSquare>(c, 3840, kToEnd, 1319 * p, [](float tau) { return exp(-7 * tau) * 0.5f; });
      break;
    case V::error:
      // 5760 frames are the 0.12 s in the level's slope, so each buzz reaches zero as it ends;
      // change the two together. The second starts at 170 ms, after a gap of 50 ms.
      for (const std::size_t start : {std::size_t(0), std::size_t(8160)})
        note<SoftSquare>(c, start, 5760, 165 * p,
                         [](float tau) { return (1 - tau / 0.12f) * 0.6f; });
      break;
    case V::toggle:
      note<Osc>(c, 0, 1440, 2200 * p, [](float tau) { return exp(-180 * tau) * 0.8f; });
      note<Osc>(c, 1680, 1440, 3000 * p, [](float tau) { return exp(-200 * tau) * 0.7f; });
      break;
    case V::heartbeat:
      heartbeat(c, 0, 1);
      heartbeat(c, 11520, 0.7f);
      break;
    case V::sparkle:
      sparkle(c);
      break;
    case V::typing:
      typing(c);
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace qm_engine::sfx::blocks
