/*
 * Turns numbers and errors into text and describes the error type for the rec layer. The
 * number_text overloads give the digits, and CoreError::message builds the sentence for whichever
 * alternative the error holds.
 */
#include "qm/core/edit/core_error.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace qm_core::edit {

namespace rec = qm_core::rec;

namespace {

// The shortest digits that read back as the same value, laid out without an exponent:
// 3e10f is "30000000000", not the exact "30000001024".
template <class F>
std::string float_text(F v) {
  // NaN and the infinities have no exponent to take apart below, so they are answered first.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision argument to_chars gives the fewest digits that read back as the same
  // value, such as "1.25e+01" for 12.5.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;  // 64 bytes hold any float or double in scientific form
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  int exp = 0;
  // from_chars accepts a minus but not a plus sign, so a plus is stepped over.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+'), sci.data() + sci.size(), exp);

  std::string out;
  // The sign goes out first, leaving only digits and a point to collect.
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // digits d0 d1 d2 ... stand for d0.d1d2... x 10^exp.
  const int point = exp + 1;  // digits before the decimal point
  // Three layouts, by where the point falls. 0.05 is "5e-02", so point is -1 and one zero goes
  // between "0." and "5". 3e10 has one digit and point 11, so ten zeros follow. 12.5 has digits
  // 125 and point 2, so the point goes inside. Zero is "0e+00" and takes the middle branch as "0".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace

// Float keeps its own overload: widened to double first, 0.1f would print the extra digits
// "0.10000000149011612" and not "0.1".
std::string number_text(float v) { return float_text(v); }
std::string number_text(double v) { return float_text(v); }
std::string number_text(std::int64_t v) { return std::to_string(v); }
std::string number_text(std::uint64_t v) { return std::to_string(v); }

// Field "strength" with texts "1", "4" and "5" reads "strength must be 1–4 (got 5)". Visit needs
// an overload for every alternative, or std::visit won't compile.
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

// The alternative's name is stored under "code", so callers can tell errors apart without reading
// the message.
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
