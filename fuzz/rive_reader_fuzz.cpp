// The Rive character reader on any bytes: it answers a file or a refusal, never reads past the
// end, and its work stays bounded (the suite's timeout catches a reader that multiplies out).
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "tools/rive/rive_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = qm_mcp::rive::read_rive(std::span<const std::uint8_t>(data, size));
  if (!read && read.error().empty()) qm_fuzz::fail("a refusal without a text");
  (void)qm_mcp::rive::rive_counts(std::span<const std::uint8_t>(data, size));
  return 0;
}
