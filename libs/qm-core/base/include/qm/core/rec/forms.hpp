// The value form of every C++ type that records hold, as constant `TypeOps`, and the helpers
// that descriptor tables are written with.
//
// A record, enumeration or variant type publishes its descriptor through a free function found
// by argument-dependent lookup:
//   const rec::RecordDesc&  describe(const Transform*);
//   const rec::EnumDesc&    describe(const BlendMode*);
//   const rec::VariantDesc& describe(const ClipContent*);
// Other types (scalars, containers) have their forms here; a strong type of another module
// specialises `rec::Form<T>` beside its own definition.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/rec/box.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/rec/optional_box.hpp"
#include "qm/core/rec/uuid.hpp"

namespace qm_core::rec {

// Left undefined on purpose: a specialisation supplies a static constexpr `make()`, and a type
// without one stops the build as soon as its ops are asked for. The specialisations below cover
// scalars, containers and described types.
template <class T, class = void>
struct Form;  // no form: the type cannot stand in a record

// Built once per type at compile time. Being an inline variable, it has the same address in every
// translation unit.
template <class T>
inline constexpr TypeOps ops_v = Form<T>::make();

// Hands out an address with static lifetime, so descriptor tables can keep the pointer in constant
// data and need no copy of the ops.
template <class T>
constexpr const TypeOps* ops() {
  return &ops_v<T>;
}

namespace detail {

// The parentheses in `new T()` matter: a plain number starts at zero instead of holding an
// indeterminate value. The caller owns the result and must release it through `destroy_fn` of the
// same `T`.
template <class T>
void* create_fn() {
  return new T();
}
// The cast back to `T*` is what runs the right destructor, so `p` must come from `create_fn<T>`.
// Null is accepted, as `delete` ignores it.
template <class T>
void destroy_fn(void* p) {
  delete static_cast<T*>(p);
}

// Assigns over a live object and doesn't construct one, so `p` must already point to a valid `T`.
// An `int32_t` field that its record initialises to 5 becomes 0 here, while a record gets the
// values of its own member initialisers.
template <class T>
void assign_default_fn(void* p) {
  *static_cast<T*>(p) = T();
}

// The common start for every kind, containers and records included: it fills the lifecycle
// functions, and each form then adds what its kind needs. Members left alone stay null, zero or
// empty. `T` must be default-constructible and assignable.
template <class T>
constexpr TypeOps scalar(Kind k) {
  TypeOps o{k};
  o.create = &create_fn<T>;
  o.destroy = &destroy_fn<T>;
  o.assign_default = &assign_default_fn<T>;
  return o;
}

// Overload deduction finds the `std::variant` behind a type that derives from one, through the
// ordinary derived-to-base pointer conversion.
template <class... A>
std::variant<A...>* as_variant_ptr(std::variant<A...>* p) {
  return p;
}
// For a plain `std::variant` this is the type itself; for a struct derived from one it is that
// base. The functions below need it because `std::variant_size_v` and similar traits don't look
// through inheritance.
template <class V>
using variant_base_t = std::remove_pointer_t<decltype(as_variant_ptr(static_cast<V*>(nullptr)))>;

// The pointer goes back to `V` first and only then to its variant base; casting `void*` straight
// to the base would ignore any offset of the base inside `V`. A variant left valueless by an
// exception gives `std::variant_npos`.
template <class V>
std::size_t variant_index(const void* p) {
  return static_cast<const variant_base_t<V>&>(*static_cast<const V*>(p)).index();
}
// The lambda names `const void*` as its result because `std::visit` needs one return type for all
// alternatives. The pointer holds until the variant is changed; a valueless variant makes
// `std::visit` throw.
template <class V>
const void* variant_get(const void* p) {
  return std::visit([](const auto& a) -> const void* { return &a; },
                    static_cast<const variant_base_t<V>&>(*static_cast<const V*>(p)));
}
// Turns the run-time `i` into a compile-time index by testing it against each `I` in turn. With
// three alternatives and `i` = 1, the tests for 0 and 2 do nothing and the one for 1 calls
// `emplace<1>()`. The `, 0` gives both arms of the conditional the same type. An `i` past the end
// changes nothing and returns null. Otherwise the old alternative is destroyed, so pointers into
// it become invalid.
template <class V, std::size_t... I>
void* variant_emplace_impl(void* p, std::size_t i, std::index_sequence<I...>) {
  auto& b = static_cast<variant_base_t<V>&>(*static_cast<V*>(p));
  void* r = nullptr;
  ((i == I ? (r = &b.template emplace<I>(), 0) : 0), ...);
  return r;
}
template <class V>
void* variant_emplace(void* p, std::size_t i) {
  return variant_emplace_impl<V>(
      p, i, std::make_index_sequence<std::variant_size_v<variant_base_t<V>>>{});
}

// The enumerator's numeric value is used directly, which is why enumerations described this way
// count from 0 without gaps.
template <class E>
int enum_get(const void* p) {
  return static_cast<int>(*static_cast<const E*>(p));
}
// Casts without a range check, so the caller must pass a number that belongs to the enumeration.
template <class E>
void enum_set(void* p, int v) {
  *static_cast<E*>(p) = static_cast<E>(v);
}

// The null pointer only selects the `describe` overload by its type, so `describe` must not
// dereference it. `TypeOps` keeps the address of this function and not the descriptor itself, so a
// record's table is fetched only when asked for; this lets a record refer to its own type through
// a list or a `Box`.
template <class T>
const RecordDesc& record_of() {
  return describe(static_cast<const T*>(nullptr));
}
template <class T>
const EnumDesc& enum_of() {
  return describe(static_cast<const T*>(nullptr));
}
template <class T>
const VariantDesc& variant_of() {
  return describe(static_cast<const T*>(nullptr));
}

// Splits a member pointer such as `&Transform::x` into the record type and the field type, so that
// tables name a field once and can't state a type that disagrees with it.
template <auto M>
struct member_traits;
template <class C, class F, F C::* M>
struct member_traits<M> {
  using record = C;
  using field = F;
};
// `r` is read as the class that declares the member. For an inherited member that is the base
// class, so the base must sit at the start of the record.
template <auto M>
void* member_access(void* r) {
  using Tr = member_traits<M>;
  return &(static_cast<typename Tr::record*>(r)->*M);
}

// True when a call to `describe` with a `const T*` compiles. The overload must be declared before
// the type's form is first used, because the answer is settled at that point. A struct derived
// from a described one matches too, through the pointer conversion, unless it has an overload of
// its own.
template <class T>
concept described = requires(const T* p) { describe(p); };

}  // namespace detail

// ---- scalars ----
template <>
struct Form<bool> {
  static constexpr TypeOps make() { return detail::scalar<bool>(Kind::Bool); }
};
template <>
struct Form<std::uint8_t> {
  static constexpr TypeOps make() { return detail::scalar<std::uint8_t>(Kind::U8); }
};
template <>
struct Form<std::uint16_t> {
  static constexpr TypeOps make() { return detail::scalar<std::uint16_t>(Kind::U16); }
};
template <>
struct Form<std::uint32_t> {
  static constexpr TypeOps make() { return detail::scalar<std::uint32_t>(Kind::U32); }
};
template <>
struct Form<std::uint64_t> {
  static constexpr TypeOps make() { return detail::scalar<std::uint64_t>(Kind::U64); }
};
template <>
struct Form<std::int32_t> {
  static constexpr TypeOps make() { return detail::scalar<std::int32_t>(Kind::I32); }
};
template <>
struct Form<std::int64_t> {
  static constexpr TypeOps make() { return detail::scalar<std::int64_t>(Kind::I64); }
};
template <>
struct Form<float> {
  static constexpr TypeOps make() { return detail::scalar<float>(Kind::F32); }
};
template <>
struct Form<double> {
  static constexpr TypeOps make() { return detail::scalar<double>(Kind::F64); }
};
template <>
struct Form<std::string> {
  // Lets emptiness be tested through the same `size` entry that lists and maps use.
  static std::size_t size(const void* p) { return static_cast<const std::string*>(p)->size(); }
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<std::string>(Kind::String);
    o.size = &size;
    return o;
  }
};
template <>
struct Form<std::monostate> {
  static constexpr TypeOps make() { return detail::scalar<std::monostate>(Kind::Unit); }
};
template <>
struct Form<JsonValue> {
  static constexpr TypeOps make() { return detail::scalar<JsonValue>(Kind::Json); }
};
template <>
struct Form<Uuid> {
  static constexpr TypeOps make() { return detail::scalar<Uuid>(Kind::Uuid); }
};
// A typed id is a named UUID: its `Tag` gives the schema name, identity and description.
template <class Tag>
struct Form<Id<Tag>> {
  // Ids and plain UUIDs share `Kind::Uuid`, so code that sees only the kind can treat the storage
  // alike. That holds only while an id adds no data and no special layout to the `Uuid`.
  static_assert(std::is_standard_layout_v<Id<Tag>> && sizeof(Id<Tag>) == sizeof(Uuid));
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<Id<Tag>>(Kind::Uuid);
    o.name = Tag::name;
    o.identity = Tag::identity;
    o.description = Tag::description;
    return o;
  }
};

// ---- containers ----
namespace detail {
// `std::optional<T>` and `OptionalBox<T>` (the same value, held inline or out of line).
template <class O, class T>
struct OptionalForm {
  // Uses only the operations that both optional types share: the test, the dereference, `emplace`
  // and `reset`. An empty optional gives null, which is how callers tell none from a held value.
  static const void* get(const void* p) {
    auto& o = *static_cast<const O*>(p);
    return o ? &*o : nullptr;
  }
  // Replaces any value already held with a default one, so pointers obtained earlier from `get` or
  // `emplace` become invalid.
  static void* emplace(void* p) { return &static_cast<O*>(p)->emplace(); }
  static void reset(void* p) { static_cast<O*>(p)->reset(); }
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<O>(Kind::Optional);
    o.inner = ops<T>();
    o.get = &get;
    o.emplace = &emplace;
    o.reset = &reset;
    return o;
  }
};
}  // namespace detail

template <class T>
struct Form<std::optional<T>> : detail::OptionalForm<std::optional<T>, T> {};
template <class T>
struct Form<OptionalBox<T>> : detail::OptionalForm<OptionalBox<T>, T> {};

template <class T>
struct Form<Box<T>> {
  using B = Box<T>;
  static const void* get(const void* p) { return static_cast<const B*>(p)->get(); }
  // A `Box` always holds a value, so this hands out the one already there without replacing it.
  // For the same reason the form sets no `reset`.
  static void* emplace(void* p) { return static_cast<B*>(p)->get(); }
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<B>(Kind::Box);
    o.inner = ops<T>();
    o.get = &get;
    o.emplace = &emplace;
    return o;
  }
};

// Elements are handed out by address, so `std::vector<bool>`, whose elements are packed bits,
// doesn't fit this form.
template <class T>
struct Form<std::vector<T>> {
  using V = std::vector<T>;
  static std::size_t size(const void* p) { return static_cast<const V*>(p)->size(); }
  // No bounds check: `i` must be below `size`.
  static const void* at(const void* p, std::size_t i) { return &(*static_cast<const V*>(p))[i]; }
  // The returned pointer lasts only until the list grows past its capacity, so each element should
  // be filled before the next is appended.
  static void* emplace(void* p) { return &static_cast<V*>(p)->emplace_back(); }
  static void reset(void* p) { static_cast<V*>(p)->clear(); }
  // Exactly `n`: the readers decide how far ahead of the elements they make room.
  static void reserve(void* p, std::size_t n) { static_cast<V*>(p)->reserve(n); }
  // A function, so that a record may hold a list of its own type.
  static std::size_t element_bytes() { return sizeof(T); }
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<V>(Kind::List);
    o.inner = ops<T>();
    o.element_bytes = &element_bytes;
    o.size = &size;
    o.at = &at;
    o.emplace = &emplace;
    o.reset = &reset;
    o.reserve = &reserve;
    return o;
  }
};

template <class T>
struct Form<std::map<std::string, T>> {
  using M = std::map<std::string, T>;
  static std::size_t size(const void* p) { return static_cast<const M*>(p)->size(); }
  // Reading the same key twice keeps nothing of the first value: a second "a" finds the existing
  // entry, which is set back to `T()` before it is filled again. Map nodes don't move, so the
  // pointer stays valid while other keys are added.
  static void* slot(void* p, std::string_view key) {
    auto& m = *static_cast<M*>(p);
    auto& v = m[std::string(key)];
    v = T();
    return &v;
  }
  // The order comes from `std::map` itself. Key and value are lent to `fn` for the call and point
  // into the map, so `fn` must not remove entries. There is no way to stop early.
  static void each(const void* p, EachEntryFn fn, void* ctx) {
    for (const auto& [k, v] : *static_cast<const M*>(p)) fn(ctx, k, &v);
  }
  static void reset(void* p) { static_cast<M*>(p)->clear(); }
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<M>(Kind::Map);
    o.inner = ops<T>();
    o.size = &size;
    o.slot = &slot;
    o.each = &each;
    o.reset = &reset;
    return o;
  }
};

// No access function is needed, since elements lie side by side: element `i` starts `i *
// elem_size` bytes in. For an array of three 4-byte floats the last one is at byte 8.
template <class T, std::size_t N>
struct Form<std::array<T, N>> {
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<std::array<T, N>>(Kind::Array);
    o.inner = ops<T>();
    o.extent = N;
    o.elem_size = sizeof(T);
    return o;
  }
};

namespace detail {
// The same index search as in `variant_emplace_impl`, but it only takes an address. `std::get`
// serves pairs and tuples alike; a position past the end gives null.
template <class Tup, std::size_t... I>
void* tuple_at_impl(void* p, std::size_t i, std::index_sequence<I...>) {
  auto& t = *static_cast<Tup*>(p);
  void* r = nullptr;
  ((i == I ? (r = &std::get<I>(t), 0) : 0), ...);
  return r;
}
template <class Tup>
void* tuple_at(void* p, std::size_t i) {
  return tuple_at_impl<Tup>(p, i, std::make_index_sequence<std::tuple_size_v<Tup>>{});
}
// Dropping `const` is sound here because only an address is computed, and it is returned as
// `const` again.
template <class Tup>
const void* tuple_cat(const void* p, std::size_t i) {
  return tuple_at<Tup>(const_cast<void*>(p), i);
}
// `A...` must list the element types of `Tup` in order, since `elems[i]` describes what `tuple_at`
// returns for `i`. Both tables are static members because the descriptor's span only refers to the
// array.
template <class Tup, class... A>
struct TupleForm {
  static constexpr const TypeOps* elems[] = {ops<A>()...};
  static constexpr TupleDesc desc{elems, &tuple_at<Tup>, &tuple_cat<Tup>};
  static const TupleDesc& get() { return desc; }
  static constexpr TypeOps make() {
    TypeOps o = scalar<Tup>(Kind::Tuple);
    o.tuple = &get;
    return o;
  }
};
}  // namespace detail

template <class A, class B>
struct Form<std::pair<A, B>> : detail::TupleForm<std::pair<A, B>, A, B> {};
template <class... A>
struct Form<std::tuple<A...>> : detail::TupleForm<std::tuple<A...>, A...> {};

// ---- described types: records, enumerations, variants ----
template <class T>
  requires detail::described<T>
struct Form<T> {
  // The return type of `describe` picks the kind, without calling it: an overload returning `const
  // EnumDesc&` makes the type an `Enum`. The match is exact, so a descriptor returned by value
  // reaches the last branch and stops the build there.
  static constexpr TypeOps make() {
    using R = decltype(describe(static_cast<const T*>(nullptr)));
    if constexpr (std::is_same_v<R, const RecordDesc&>) {
      TypeOps o = detail::scalar<T>(Kind::Record);
      o.record = &detail::record_of<T>;
      return o;
    } else if constexpr (std::is_same_v<R, const EnumDesc&>) {
      TypeOps o = detail::scalar<T>(Kind::Enum);
      o.enumeration = &detail::enum_of<T>;
      return o;
    } else {
      static_assert(std::is_same_v<R, const VariantDesc&>, "describe() must return a descriptor");
      TypeOps o = detail::scalar<T>(Kind::Variant);
      o.variant = &detail::variant_of<T>;
      return o;
    }
  }
};

// ---- descriptor table helpers ----

// One field of a record: `rec::field<&Transform::x>("x", rec::defaulted, "Horizontal offset.")`.
template <auto M>
constexpr FieldDesc field(std::string_view key, Presence presence,
                          std::string_view description = {}, SkipRule skip = {}) {
  using F = typename detail::member_traits<M>::field;
  // The remaining members keep their defaults; `bounded` and similar helpers then change a copy.
  // The texts are held as views, so they must outlive the table, as string literals do.
  return FieldDesc{key, ops<F>(), &detail::member_access<M>, presence, skip, description};
}

// A number field whose schema states its range: `rec::bounded(rec::field<...>(...), 0, 3)`.
constexpr FieldDesc bounded(FieldDesc f, double min, double max) {
  f.bounds = SchemaBounds{true, true, min, max};
  return f;
}

// A field whose own keys (a record's, or a tagged enumeration's) stand in the enclosing object.
template <auto M>
constexpr FieldDesc flatten(Presence presence = Presence::required) {
  using F = typename detail::member_traits<M>::field;
  // The key is empty because the field has no name of its own in the JSON object.
  FieldDesc f{{}, ops<F>(), &detail::member_access<M>, presence};
  f.flatten = true;
  return f;
}

// A field default that differs from the record's initialiser.
template <auto M, auto Value>
void set_field_default(void* p) {
  using F = typename detail::member_traits<M>::field;
  *static_cast<F*>(p) = F(Value);
}

// The descriptor itself isn't typed: `E` survives only in the two accessors. `values` is a view,
// so the array behind it needs static lifetime.
template <class E>
constexpr EnumDesc enum_desc(std::string_view name, std::span<const EnumValue> values,
                             std::string_view description = {}, std::string_view identity = {}) {
  static_assert(std::is_enum_v<E>);
  return EnumDesc{name, values, description, identity, &detail::enum_get<E>, &detail::enum_set<E>};
}

template <class T>
constexpr AltDesc unit_alt(std::string_view name, std::string_view description = {}) {
  // The ops stay null, as the name is all there is to read or write.
  return AltDesc{name, AltKind::unit, nullptr, description};
}
// An internally tagged variant whose tag may be the alternative's number in any source.
constexpr VariantDesc tag_by_index(VariantDesc v) {
  v.tag_index = true;
  return v;
}

// An alternative that readers accept and writers write, left out of the schema's choices.
constexpr AltDesc schema_hidden(AltDesc a) {
  a.schema_hidden = true;
  return a;
}
template <class T>
constexpr AltDesc newtype_alt(std::string_view name, std::string_view description = {}) {
  return AltDesc{name, AltKind::newtype, ops<T>(), description};
}
// Differs from `newtype_alt` only in the `AltKind`, which says that the fields of `T` belong to
// the variant itself. `T` should therefore be a described record.
template <class T>
constexpr AltDesc record_alt(std::string_view name, std::string_view description = {}) {
  return AltDesc{name, AltKind::record, ops<T>(), description};
}

// `alts` must have one entry per alternative, in the order of the `std::variant`, because `index`
// and `emplace` use the same positions: with the second alternative active, `index` gives 1 and
// `alts[1]` describes it.
template <class V>
constexpr VariantDesc variant_desc(std::string_view name, Tagging tagging, std::string_view tag,
                                   std::string_view content, std::span<const AltDesc> alts,
                                   std::string_view description = {},
                                   std::string_view identity = {}) {
  return VariantDesc{name,
                     tagging,
                     tag,
                     content,
                     alts,
                     description,
                     identity,
                     &detail::variant_index<V>,
                     &detail::variant_get<V>,
                     &detail::variant_emplace<V>};
}
template <class V>
constexpr VariantDesc external(std::string_view name, std::span<const AltDesc> alts,
                               std::string_view description = {}, std::string_view identity = {}) {
  return variant_desc<V>(name, Tagging::external, {}, {}, alts, description, identity);
}
template <class V>
constexpr VariantDesc internal(std::string_view name, std::string_view tag,
                               std::span<const AltDesc> alts, std::string_view description = {},
                               std::string_view identity = {}) {
  return variant_desc<V>(name, Tagging::internal, tag, {}, alts, description, identity);
}
// Needs both keys: with tag "type" and content "data", the name stands under the first and the
// value under the second. The internal form passes only a tag, and the other two pass neither.
template <class V>
constexpr VariantDesc adjacent(std::string_view name, std::string_view tag,
                               std::string_view content, std::span<const AltDesc> alts,
                               std::string_view description = {}, std::string_view identity = {}) {
  return variant_desc<V>(name, Tagging::adjacent, tag, content, alts, description, identity);
}
template <class V>
constexpr VariantDesc untagged(std::string_view name, std::span<const AltDesc> alts,
                               std::string_view description = {}, std::string_view identity = {}) {
  return variant_desc<V>(name, Tagging::untagged, {}, {}, alts, description, identity);
}

// The struct of a variant without fields.
struct Unit {
  // Any two values are equal. A variant that holds this struct needs the operator for its own
  // comparison to compile.
  bool operator==(const Unit&) const = default;
};

}  // namespace qm_core::rec
