// g++ instruments with -fsanitize-coverage=trace-pc: a call per basic block, with no guard or
// counter of its own, which this libFuzzer no longer takes (its own definition is weakened in
// the copy the targets link). Each call bumps the 8-bit counter of its return address's slot,
// libFuzzer's inline-counter form, and the PC table keeps the first address met in each slot so
// that libFuzzer can count covered places.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);

namespace {

constexpr unsigned slot_bits = 18;
constexpr std::size_t slots = std::size_t{1} << slot_bits;
alignas(64) std::uint8_t counters[slots];
std::uintptr_t pcs[2 * slots];  // (address, flags) pairs

__attribute__((constructor)) void register_counters() {
  __sanitizer_cov_8bit_counters_init(counters, counters + slots);
  __sanitizer_cov_pcs_init(pcs, pcs + 2 * slots);
}

}  // namespace

extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined)) void
__sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  // Slots come from the offset within the program, not the address it was loaded at, so a run
  // with a fixed seed explores the same inputs every time.
  const auto base = reinterpret_cast<std::uintptr_t>(&register_counters);
  const std::size_t slot = ((pc - base) * 0x9E3779B97F4A7C15ull) >> (64 - slot_bits);
  ++counters[slot];
  if (pcs[2 * slot] == 0) pcs[2 * slot] = pc;
}
