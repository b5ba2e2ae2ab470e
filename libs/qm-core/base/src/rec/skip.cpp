/*
 * Answers whether a field's present value meets the field's own skip rule. should_skip picks the
 * test by rule kind; for numeric rules, number_of first turns the raw memory into a tagged Number
 * and equals compares that with the rule's double. The kind in the type's operations decides how
 * the pointer is read, so the two must agree. A rule that does not suit the field's kind yields
 * false.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include "rec/engine.hpp"

namespace qm_core::rec::detail {

namespace {

struct Number {
  enum class K : unsigned char { none, u, i, f32, f64 } k = K::none;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;  // f32 and f64; an f32 widened exactly
};

// Kinds that are not numbers leave the tag at none, which equals and the if_near case both answer
// with false.
Number number_of(Kind kind, const void* p) {
  Number n;
  switch (kind) {
    case Kind::U8:
      n.k = Number::K::u, n.u = *static_cast<const std::uint8_t*>(p);
      break;
    case Kind::U16:
      n.k = Number::K::u, n.u = *static_cast<const std::uint16_t*>(p);
      break;
    case Kind::U32:
      n.k = Number::K::u, n.u = *static_cast<const std::uint32_t*>(p);
      break;
    case Kind::U64:
    case Kind::Usize:
      n.k = Number::K::u, n.u = *static_cast<const std::uint64_t*>(p);
      break;
    case Kind::I32:
      n.k = Number::K::i, n.i = *static_cast<const std::int32_t*>(p);
      break;
    case Kind::I64:
      n.k = Number::K::i, n.i = *static_cast<const std::int64_t*>(p);
      break;
    case Kind::F32:
      n.k = Number::K::f32, n.f = *static_cast<const float*>(p);
      break;
    case Kind::F64:
      n.k = Number::K::f64, n.f = *static_cast<const double*>(p);
      break;
    default:
      break;
  }
  return n;
}

// Integers compare exactly: a double that is not a whole number in range equals no integer.
bool equals(const Number& n, double num) {
  switch (n.k) {
    case Number::K::u:
      // The range is tested before the cast, because converting an out-of-range double to an
      // integer is undefined. A NaN fails the first comparison, and 2.5 fails because its floor is
      // 2.
      return num >= 0 && num < 18446744073709551616.0 && std::floor(num) == num &&
             static_cast<std::uint64_t>(num) == n.u;
    case Number::K::i:
      return num >= -9223372036854775808.0 && num < 9223372036854775808.0 &&
             std::floor(num) == num && static_cast<std::int64_t>(num) == n.i;
    // A rule written for a 32-bit field means the 32-bit value nearest to it (0.1 is 0.1f).
    case Number::K::f32:
      return static_cast<float>(n.f) == static_cast<float>(num);
    case Number::K::f64:
      return n.f == num;
    case Number::K::none:
      break;
  }
  return false;
}

}  // namespace

bool should_skip(const FieldDesc& f, const void* value) {
  const SkipRule& r = f.skip;
  const TypeOps& o = *f.ops;
  switch (r.kind) {
    case Skip::never:
      return false;
    case Skip::if_none:
      return o.kind == Kind::Optional && o.get(value) == nullptr;
    case Skip::if_empty:
      return o.size != nullptr && o.size(value) == 0;
    case Skip::if_false:
      return o.kind == Kind::Bool && !*static_cast<const bool*>(value);
    case Skip::if_zero:
      return equals(number_of(o.kind, value), 0.0);
    case Skip::if_equal: {
      // The test is on the pointer, not the length, so a text of length zero still makes this a
      // text rule.
      if (r.text.data() != nullptr) {
        if (o.kind == Kind::String) return *static_cast<const std::string*>(value) == r.text;
        if (o.kind == Kind::Enum) {
          const EnumDesc& e = o.enumeration();
          const int i = e.get(value);
          // An index outside the value list has no name to compare, so the field is kept.
          return i >= 0 && static_cast<std::size_t>(i) < e.values.size() &&
                 e.values[i].name == r.text;
        }
        return false;
      }
      if (o.kind == Kind::Bool) return *static_cast<const bool*>(value) == (r.num != 0);
      if (o.kind == Kind::Enum) return static_cast<double>(o.enumeration().get(value)) == r.num;
      return equals(number_of(o.kind, value), r.num);
    }
    case Skip::if_near: {
      const Number n = number_of(o.kind, value);
      if (n.k != Number::K::f32 && n.k != Number::K::f64) return false;
      // An f32 is compared in its widened form: 0.1f lies about 1.5e-9 from 0.1, so a smaller
      // tolerance does not match it.
      return std::fabs(n.f - r.num) < r.tolerance;  // strictly within
    }
    case Skip::if_custom:
      return r.custom != nullptr && r.custom(value);
  }
  return false;
}

}  // namespace qm_core::rec::detail
