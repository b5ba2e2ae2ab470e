// The edit error: what a command applier returns when it refuses an edit.
//
// Only the alternatives that the model's own checks need so far are here; the others (not
// found, lane locked, property locked, out of scope, batch failed) join the variant beside
// them, each with its "code", its fields and its message.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "qm/core/rec/forms.hpp"

namespace qm_core::edit {

namespace error {

// A number outside its closed range; the numbers are already text.
struct OutOfRange {
  std::string field{};  // dotted for nested ones
  std::string min{};
  std::string max{};
  std::string got{};
  bool operator==(const OutOfRange&) const = default;
};

// Any other refused edit: a short sentence that says what is wrong and how to fix it.
struct Invalid {
  std::string reason{};
  bool operator==(const Invalid&) const = default;
};

const rec::RecordDesc& describe(const OutOfRange*);
const rec::RecordDesc& describe(const Invalid*);

}  // namespace error

// Numbers as error texts: integers in plain decimal, floats in the shortest decimal form that
// reads back as the same value of their own width, never with an exponent and without a
// fraction when whole ("2", "0.5", "-0.1"); "NaN", "inf" and "-inf" for the others.
std::string number_text(float v);
std::string number_text(double v);
std::string number_text(std::int64_t v);
std::string number_text(std::uint64_t v);

using CoreErrorBase = std::variant<error::OutOfRange, error::Invalid>;

struct CoreError : CoreErrorBase {
  using CoreErrorBase::CoreErrorBase;

  static CoreError invalid(std::string reason) { return error::Invalid{std::move(reason)}; }

  // `min` and `max` are the inclusive bounds of the allowed range.
  template <class A, class B, class C>
    requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<C>
  static CoreError out_of_range(std::string field, A min, B max, C got) {
    return error::OutOfRange{std::move(field), text_of(min), text_of(max), text_of(got)};
  }

  // The one-line text people and agents read.
  std::string message() const;

  friend bool operator==(const CoreError& a, const CoreError& b) {
    return static_cast<const CoreErrorBase&>(a) == static_cast<const CoreErrorBase&>(b);
  }

 private:
  template <class N>
  static std::string text_of(N v) {
    if constexpr (std::is_same_v<N, float>)
      return number_text(v);
    else if constexpr (std::is_floating_point_v<N>)
      return number_text(static_cast<double>(v));
    else if constexpr (std::is_signed_v<N>)
      return number_text(static_cast<std::int64_t>(v));
    else
      return number_text(static_cast<std::uint64_t>(v));
  }
};

// Written as an object whose first key "code" names the alternative.
const rec::VariantDesc& describe(const CoreError*);

}  // namespace qm_core::edit
