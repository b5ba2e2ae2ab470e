#pragma once

// Our own front end for the WGSL that shader layers are written in: it reads the subset the
// engine's shaders and authors' layers use, checks it, and writes GLSL 450 for the GPU device
// (the same road as the built-in shaders). Anything outside the subset is refused with the line
// and column where it starts. The translation keeps a shader from hanging or reading past the
// end of anything: every loop shares a step budget per pixel, dynamic indices are clamped into
// their array, texel loads are clamped into the texture, and integer division by zero gives
// WGSL's defined answer.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm_engine::wgsl {

struct Diagnostic {
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 1-based, in characters
  std::string message;
};

// "<name>:<line>:<column>: error: <message>"
std::string diagnostic_text(const Diagnostic& d, std::string_view source_name = "wgsl");

// Steps all loops of one shader invocation may take together. A pixel that runs out stops its
// loops and draws transparent (a vertex keeps whatever its loops reached). Below the 65535
// steps a software device may cut one loop at by itself, so ours is the limit that bites.
inline constexpr std::uint32_t kLoopStepBudget = 32768;

// The GLSL an entry point may come to once every function call in it is inlined, in bytes: the
// GPU device compiles for speed, which copies each called function into every call site, so a
// few functions each calling the next twice make a shader that takes minutes to compile. The
// translation refuses an entry point over it. On a software device a shader at the budget
// compiles in about a second; one calling each function of the effect shader library once, the
// three fractal noises among them, comes to 121 KB.
inline constexpr std::size_t kInlinedBudget = 128 * 1024;

struct GlslModule {
  std::string source;  // "#version 450" and everything after it
  std::vector<std::string> vertex_entries;
  std::vector<std::string> fragment_entries;
};

struct TranslateOptions {
  // Entry points to keep (empty: all). A module with several fragment entries is translated
  // once per entry, since their outputs would share locations.
  std::vector<std::string> entries;
};

std::expected<GlslModule, Diagnostic> translate_to_glsl(std::string_view wgsl,
                                                        const TranslateOptions& options = {});

}  // namespace qm_engine::wgsl
