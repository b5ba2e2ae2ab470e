#include "qm/core/edit/core_error.hpp"

#include <charconv>
#include <cmath>

namespace qm_core::edit {

namespace rec = qm_core::rec;

namespace {

template <class F>
std::string float_text(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Fixed form holds every finite double in well under 512 bytes (the longest is the smallest
  // subnormal, 0.000…5 with 323 zeros).
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace

std::string number_text(float v) { return float_text(v); }
std::string number_text(double v) { return float_text(v); }
std::string number_text(std::int64_t v) { return std::to_string(v); }
std::string number_text(std::uint64_t v) { return std::to_string(v); }

std::string CoreError::message() const {
  struct Visit {
    std::string operator()(const error::OutOfRange& e) const {
      return e.field + " must be " + e.min + "–" + e.max + " (got " + e.got + ")";
    }
    std::string operator()(const error::Invalid& e) const { return e.reason; }
  };
  return std::visit(Visit{}, static_cast<const CoreErrorBase&>(*this));
}

namespace error {

const rec::RecordDesc& describe(const OutOfRange*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&OutOfRange::field>("field", rec::required),
      rec::field<&OutOfRange::min>("min", rec::required),
      rec::field<&OutOfRange::max>("max", rec::required),
      rec::field<&OutOfRange::got>("got", rec::required),
  };
  static constexpr rec::RecordDesc desc{"CoreError::OutOfRange", fields, {},
                                        "qm_core::edit::CoreError::OutOfRange",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Invalid*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Invalid::reason>("reason", rec::required),
  };
  static constexpr rec::RecordDesc desc{"CoreError::Invalid", fields, {},
                                        "qm_core::edit::CoreError::Invalid", rec::record_variant};
  return desc;
}

}  // namespace error

const rec::VariantDesc& describe(const CoreError*) {
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<error::OutOfRange>("out_of_range"),
      rec::record_alt<error::Invalid>("invalid"),
  };
  static constexpr auto desc =
      rec::internal<CoreError>("CoreError", "code", alts, {}, "qm_core::edit::CoreError");
  return desc;
}

}  // namespace qm_core::edit
