// The WGSL front end on any text: it translates or refuses, never crashes, and a refusal
// always names a place inside the text with a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "qm/engine/wgsl/translate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto out = qm_engine::wgsl::translate_to_glsl(text);
  if (out) {
    if (!out->source.starts_with("#version 450\n")) qm_fuzz::fail("GLSL without its version line");
  } else {
    const auto& d = out.error();
    if (d.message.empty()) qm_fuzz::fail("a refusal without a message");
    if (d.line == 0 || d.column == 0) qm_fuzz::fail("a refusal without a position", d.message);
  }
  return 0;
}
