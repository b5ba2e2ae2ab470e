// The edit error: what a command applier, the edit document and the timeline checks return when
// they refuse an edit. Each alternative has a "code", fixed fields and a one-line message that
// names what to fix. Errors are only made and written, never read back.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/rec/box.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {
enum class TrackKind : std::uint8_t;
}

namespace qm_core::edit {

struct CoreError;

namespace error {

// A thing named by id does not exist. `kind` is the lower-case name of what was sought ("clip",
// "media", "marker", ...); `id` the id looked for, unchanged.
struct NotFound {
  std::string kind{};
  std::string id{};
  bool operator==(const NotFound&) const = default;
};

// The edit would change a clip on a locked lane.
struct LaneLocked {
  model::clip::TrackKind track{};
  std::uint16_t lane_index = 0;
  bool operator==(const LaneLocked&) const = default;
};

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

// The edit would change a property the person locked.
struct PropertyLocked {
  std::string path{};
  bool operator==(const PropertyLocked&) const = default;
};

// The edit falls outside the scope set for the agent's session; `reason` is the whole sentence.
struct OutOfScope {
  std::string reason{};
  bool operator==(const OutOfScope&) const = default;
};

// One call of a batch of two or more failed: its 0-based position and its own error.
struct BatchFailed {
  std::uint64_t index = 0;
  rec::Box<CoreError> error{};
  bool operator==(const BatchFailed&) const = default;
};

const rec::RecordDesc& describe(const NotFound*);
const rec::RecordDesc& describe(const LaneLocked*);
const rec::RecordDesc& describe(const OutOfRange*);
const rec::RecordDesc& describe(const Invalid*);
const rec::RecordDesc& describe(const PropertyLocked*);
const rec::RecordDesc& describe(const OutOfScope*);
const rec::RecordDesc& describe(const BatchFailed*);

}  // namespace error

// Numbers as error texts: integers in plain decimal, floats in the shortest decimal form that
// reads back as the same value of their own width, never with an exponent and without a
// fraction when whole ("2", "0.5", "-0.1"); "NaN", "inf" and "-inf" for the others.
std::string number_text(float v);
std::string number_text(double v);
std::string number_text(std::int64_t v);
std::string number_text(std::uint64_t v);

using CoreErrorBase =
    std::variant<error::NotFound, error::LaneLocked, error::OutOfRange, error::Invalid,
                 error::PropertyLocked, error::OutOfScope, error::BatchFailed>;

struct CoreError : CoreErrorBase {
  using CoreErrorBase::CoreErrorBase;

  static CoreError not_found(std::string kind, std::string id) {
    return error::NotFound{std::move(kind), std::move(id)};
  }
  // A typed id as its canonical UUID text.
  template <class Tag>
  static CoreError not_found(std::string kind, const rec::Id<Tag>& id) {
    return not_found(std::move(kind), id.to_string());
  }
  static CoreError lane_locked(model::clip::TrackKind track, std::uint16_t lane_index) {
    return error::LaneLocked{track, lane_index};
  }
  // `min` and `max` are the inclusive bounds of the allowed range.
  template <class A, class B, class C>
    requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<C>
  static CoreError out_of_range(std::string field, A min, B max, C got) {
    return error::OutOfRange{std::move(field), text_of(min), text_of(max), text_of(got)};
  }
  static CoreError invalid(std::string reason) { return error::Invalid{std::move(reason)}; }
  static CoreError property_locked(std::string path) {
    return error::PropertyLocked{std::move(path)};
  }
  static CoreError out_of_scope(std::string reason) { return error::OutOfScope{std::move(reason)}; }
  static CoreError batch_failed(std::uint64_t index, CoreError inner);

  template <class A>
  const A* as() const {
    return std::get_if<A>(static_cast<const CoreErrorBase*>(this));
  }

  // The one-line text people and agents read.
  std::string message() const;
  // The snake-case "code" of the alternative ("not_found", "batch_failed", ...).
  std::string_view code() const;
  // The JSON object: "code" first, then the fields. The tree has its keys sorted; `to_text`
  // keeps the declared order.
  nlohmann::json to_json() const;
  std::string to_text() const;
  // For logs: the alternative and each field with its value; nothing reads it back.
  std::string debug_text() const;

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

// The error records and the error itself, for the descriptor-walking tests.
std::span<const rec::TypeOps* const> core_error_types();

}  // namespace qm_core::edit
