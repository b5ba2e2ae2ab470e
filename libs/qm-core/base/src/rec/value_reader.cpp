// Reading records from a parsed tree and from buffered content.
//
// Both sources go through one reader, parameterised on a small view of the node type. The views
// differ only where the two sources behave differently: a tree visits keys sorted and holds each
// once, content keeps order and repeats; null found in content is a "unit value"; leftover
// elements are reported against "fewer elements in array" (tree) or the count consumed
// (content), except in content held for an adjacent tag, which words both as the tree does;
// only content names an internally tagged variant by index; only owned content takes `{}` as
// a unit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/tuple_record.hpp"
#include "rec/engine.hpp"
#include "rec/f32_range.hpp"
#include "rec/messages.hpp"
#include "rec/presence.hpp"

namespace qm_core::rec {

using json = nlohmann::json;

namespace detail {
namespace {

// Returned by the lookups below when no entry matches; it must be tested before it is used as an
// index.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// The node kinds, in the order of Content's alternatives.
enum class NK : unsigned char { Null, Bool, U64, I64, F64, String, Seq, Map };

// Names the alternative by the exact type of the argument, so a `bool` or a signed integer cannot
// slip into another alternative by conversion.
template <class T>
Content make_content(T&& v) {
  Content c;
  c.v.template emplace<std::remove_cvref_t<T>>(std::forward<T>(v));
  return c;
}

// J is `json` (consumed: strings and containers move) or `const json` (copied).
template <class J>
Content tree_content(J& j) {
  // One body serves both uses: constness of the argument decides at compile time whether strings
  // are moved out or copied.
  constexpr bool consume = !std::is_const_v<J>;
  switch (j.type()) {
    case json::value_t::boolean:
      return make_content(j.template get<bool>());
    case json::value_t::number_unsigned:
      return make_content(j.template get<std::uint64_t>());
    case json::value_t::number_integer: {
      // Trees built in code hold non-negative ints as signed; ours keep them unsigned.
      auto i = j.template get<std::int64_t>();
      if (i >= 0) return make_content(static_cast<std::uint64_t>(i));
      return make_content(i);
    }
    case json::value_t::number_float:
      return make_content(j.template get<double>());
    case json::value_t::string:
      if constexpr (consume)
        return make_content(std::move(j.template get_ref<std::string&>()));
      else
        return make_content(std::string(j.template get_ref<const std::string&>()));
    case json::value_t::array: {
      auto& a =
          j.template get_ref<std::conditional_t<consume, json::array_t&, const json::array_t&>>();
      ContentSeq s;
      s.reserve(a.size());
      // The elements keep the constness of the array, so moving or copying carries through the
      // whole subtree.
      for (auto& e : a) s.push_back(tree_content(e));
      return make_content(std::move(s));
    }
    case json::value_t::object: {
      auto& o =
          j.template get_ref<std::conditional_t<consume, json::object_t&, const json::object_t&>>();
      ContentMap m;
      m.reserve(o.size());
      // Map keys are const inside the object and are copied even when the values are consumed.
      // Entries arrive in the object's key order.
      for (auto& [k, v] : o) m.emplace_back(k, tree_content(v));
      return make_content(std::move(m));
    }
    default:
      // Null ends here: a default `Content` is the unit value.
      return Content{};
  }
}

// C is `Content` (consumed) or `const Content` (copied). Later repeats of a key win.
template <class C>
json content_tree(C& c) {
  constexpr bool consume = !std::is_const_v<C>;
  switch (c.kind()) {
    case Content::K::Unit:
      return json();
    case Content::K::Bool:
      return json(*std::get_if<bool>(&c.v));
    case Content::K::U64:
      return json(*std::get_if<std::uint64_t>(&c.v));
    case Content::K::I64: {
      auto i = *std::get_if<std::int64_t>(&c.v);
      // Keeps non-negative integers in the unsigned kind, so 5 gives the same node whichever kind
      // the content used.
      if (i >= 0) return json(static_cast<std::uint64_t>(i));
      return json(i);
    }
    case Content::K::F64: {
      double d = *std::get_if<double>(&c.v);
      // A tree built here holds no NaN or infinity; both turn into null.
      return std::isfinite(d) ? json(d) : json();
    }
    case Content::K::String:
      if constexpr (consume)
        return json(std::move(*std::get_if<std::string>(&c.v)));
      else
        return json(*std::get_if<std::string>(&c.v));
    case Content::K::Seq: {
      json a = json::array();
      auto& out = a.get_ref<json::array_t&>();
      auto& s = *std::get_if<ContentSeq>(&c.v);
      out.reserve(s.size());
      for (auto& e : s) out.push_back(content_tree(e));
      return a;
    }
    case Content::K::Map: {
      json o = json::object();
      auto& out = o.get_ref<json::object_t&>();
      // Content may repeat a key while an object cannot: `a` = 1 followed by `a` = 2 leaves 2.
      for (auto& [k, v] : *std::get_if<ContentMap>(&c.v)) out.insert_or_assign(k, content_tree(v));
      return o;
    }
  }
  return json();
}

// Which fields an object has given so far; small records keep the flags inline.
class Seen {
 public:
  // Up to 96 fields need no allocation. From 97 on the vector is filled with zeros, and its not
  // being empty is what tells `operator[]` to use it.
  explicit Seen(std::size_t n) {
    if (n > kInline) heap_.assign(n, 0);
  }
  // Not range checked: `i` must be below the count given to the constructor.
  unsigned char& operator[](std::size_t i) { return heap_.empty() ? inline_[i] : heap_[i]; }

 private:
  static constexpr std::size_t kInline = 96;
  unsigned char inline_[kInline] = {};
  std::vector<unsigned char> heap_;
};

// The field a key names: skipped and flattened fields have no key of their own.
std::size_t find_field(const RecordDesc& r, std::string_view key) {
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    const FieldDesc& f = r.fields[i];
    if (f.flatten || f.presence == Presence::skipped) continue;
    if (f.key == key) return i;
  }
  return npos;
}

// Asked by the record readers: a flattened field makes unknown keys worth keeping and rules out
// the array form.
bool has_flatten(const RecordDesc& r) {
  for (const auto& f : r.fields)
    if (f.flatten) return true;
  return false;
}

void apply_default(const FieldDesc& f, void* record) {
  // Without a `set_default` the field keeps the value it already has.
  if (f.set_default) f.set_default(f.access(record));
}

// After the last key: the first absent required field in declaration order fails the read;
// the others take their defaults.
bool settle_absent_fields(const RecordDesc& r, Seen& seen, void* out, std::string& err) {
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    const FieldDesc& f = r.fields[i];
    // Flattened fields have no key that could be absent; `read_flattened` settles them later.
    if (f.flatten) continue;
    if (f.presence == Presence::skipped) {
      apply_default(f, out);
      continue;
    }
    if (seen[i]) continue;
    // A false result marks the field as required. The false argument says this is the keyed form;
    // `read_positional` passes true.
    if (!settle_absent(f, r.flags & record_whole_default, false, out)) {
      err = msg::missing_field(f.key);
      return false;
    }
  }
  return true;
}

// The names of an enumeration's values or of a variant's alternatives.
struct Names {
  const EnumDesc* e = nullptr;
  const VariantDesc* v = nullptr;

  // Exactly one of the two pointers must be set: `e` is tested first and `v` is used without a
  // test. The result is the position in declaration order, or `npos`.
  std::size_t find(std::string_view name) const {
    const std::size_t n = e ? e->values.size() : v->alts.size();
    for (std::size_t i = 0; i < n; ++i)
      if ((e ? e->values[i].name : v->alts[i].name) == name) return i;
    return npos;
  }
  std::string unknown(std::string_view name) const {
    return e ? msg::unknown_enum_value(name, *e) : msg::unknown_alt(name, *v);
  }
};

// View of a tree that the read uses up: strings and buffered subtrees are moved out, so the
// caller's tree is not fit for use afterwards.
struct TreeView {
  using Node = json;

  static NK kind(const json& j) {
    switch (j.type()) {
      case json::value_t::boolean:
        return NK::Bool;
      case json::value_t::number_unsigned:
        return NK::U64;
      case json::value_t::number_integer:
        // A tree built in code may hold 5 in the signed kind. It is reported as unsigned here, and
        // `u64` below converts it to match.
        return j.get<std::int64_t>() < 0 ? NK::I64 : NK::U64;
      case json::value_t::number_float:
        return NK::F64;
      case json::value_t::string:
        return NK::String;
      case json::value_t::array:
        return NK::Seq;
      case json::value_t::object:
        return NK::Map;
      default:
        return NK::Null;
    }
  }
  static bool boolean(const json& j) { return j.get<bool>(); }
  static std::uint64_t u64(const json& j) {
    return j.is_number_unsigned() ? j.get<std::uint64_t>()
                                  : static_cast<std::uint64_t>(j.get<std::int64_t>());
  }
  static std::int64_t i64(const json& j) { return j.get<std::int64_t>(); }
  static double f64(const json& j) { return j.get<double>(); }
  static const std::string& str(const json& j) { return j.get_ref<const std::string&>(); }
  static std::string take_str(json& j) { return std::move(j.get_ref<std::string&>()); }
  static std::size_t seq_len(const json& j) { return j.size(); }
  // Returns a mutable reference, because reading an element may move its strings away.
  static json& seq_at(json& j, std::size_t i) { return j.get_ref<json::array_t&>()[i]; }
  static std::size_t map_len(const json& j) { return j.size(); }
  template <class F>
  static bool each(json& j, F&& f) {
    for (auto& [k, v] : j.get_ref<json::object_t&>())
      if (!f(k, v)) return false;
    return true;
  }
  // The object must not be empty; callers check for a length of 1 first.
  static std::pair<const std::string*, json*> first(json& j) {
    auto it = j.get_ref<json::object_t&>().begin();
    return {&it->first, &it->second};
  }
  // A non-const argument selects the consuming form of `tree_content`.
  static Content buffer(json& j) { return tree_content(j); }
  static json to_json(json& j) { return std::move(j); }
  static std::string_view null_text() { return msg::found_null; }
  static ContentMode held_mode() { return ContentMode::held; }
  static bool int_tag() { return false; }
  static bool empty_map_unit() { return false; }
  // The number of elements taken goes unused: an array of 5 read into 3 places reports the length
  // 5 either way, but only content names the 3.
  static std::string leftover(std::size_t len, std::size_t) {
    return msg::invalid_length(len, msg::expect_fewer_in_array);
  }
  // Converts the tree once, so that several alternatives can be tried on the same content. The
  // tree is used up even if none of them fits.
  template <class F>
  static bool with_content(json& j, F&& f) {
    Content c = tree_content(j);
    return f(c);
  }
};

// View of buffered content whose mode says whether it may be used up. `owned` and `held` both
// allow moving and differ in wording; `borrowed` must leave the content as it was.
struct ContentView {
  using Node = Content;
  ContentMode mode;

  bool owned() const { return mode != ContentMode::borrowed; }
  // Rests on `NK` listing its kinds in the order of the variant's alternatives; a change to one
  // needs the same change to the other.
  static NK kind(const Content& c) { return static_cast<NK>(c.v.index()); }
  static bool boolean(const Content& c) { return *std::get_if<bool>(&c.v); }
  static std::uint64_t u64(const Content& c) { return *std::get_if<std::uint64_t>(&c.v); }
  static std::int64_t i64(const Content& c) { return *std::get_if<std::int64_t>(&c.v); }
  static double f64(const Content& c) { return *std::get_if<double>(&c.v); }
  static const std::string& str(const Content& c) { return *std::get_if<std::string>(&c.v); }
  std::string take_str(Content& c) const {
    auto& s = *std::get_if<std::string>(&c.v);
    // Borrowed content is copied, because another alternative may still have to read the same
    // string.
    if (owned()) return std::move(s);
    return s;
  }
  static std::size_t seq_len(const Content& c) { return std::get_if<ContentSeq>(&c.v)->size(); }
  static Content& seq_at(Content& c, std::size_t i) { return (*std::get_if<ContentSeq>(&c.v))[i]; }
  static std::size_t map_len(const Content& c) { return std::get_if<ContentMap>(&c.v)->size(); }
  template <class F>
  static bool each(Content& c, F&& f) {
    for (auto& [k, v] : *std::get_if<ContentMap>(&c.v))
      if (!f(k, v)) return false;
    return true;
  }
  // Needs a map that is not empty, since `front` has no answer for an empty one.
  static std::pair<const std::string*, Content*> first(Content& c) {
    auto& e = std::get_if<ContentMap>(&c.v)->front();
    return {&e.first, &e.second};
  }
  Content buffer(Content& c) const {
    // Moving leaves `c` hollow, which is fine because each entry is visited once; borrowed content
    // is copied instead.
    if (owned()) return std::move(c);
    return c;
  }
  json to_json(Content& c) const {
    if (owned()) return content_tree(c);
    // `as_const` selects the copying form of `content_tree`.
    return content_tree(std::as_const(c));
  }
  std::string_view null_text() const {
    return mode == ContentMode::held ? msg::found_null : msg::found_unit_value;
  }
  static bool int_tag() { return true; }
  bool empty_map_unit() const { return owned(); }
  // Content held inside content keeps the words of the content it came from.
  ContentMode held_mode() const {
    // What `buffer` took from borrowed content is a copy, so the reader may use it up: borrowed
    // becomes owned.
    return mode == ContentMode::held ? ContentMode::held : ContentMode::owned;
  }
  // Held content counts as the tree does; otherwise the message names how many elements were
  // taken.
  std::string leftover(std::size_t len, std::size_t consumed) const {
    if (mode == ContentMode::held) return msg::invalid_length(len, msg::expect_fewer_in_array);
    return msg::invalid_length(len, msg::expect_in_seq(consumed));
  }
  // Trying alternatives only looks at the content, so it needs no copy.
  template <class F>
  static bool with_content(Content& c, F&& f) {
    return f(c);
  }
};

// Reads a node into memory as the type descriptor directs, over either view. A failing step stores
// its message in `err_` and returns false, and callers pass that up at once, so the first message
// is the one reported. `out` must point to a live object of the described type, and a failed read
// may leave it partly changed.
template <class V>
class Reader {
 public:
  using Node = typename V::Node;

  Reader(V view, std::string& err) : v_(view), err_(err) {}

  // The node is not const, because reading may move its strings and subtrees out.
  bool read(const TypeOps& ops, Node& n, void* out);
  // An internally tagged variant's tag: a name, or in content an index.
  bool read_tag(Node& n, const VariantDesc& vd, std::size_t& alt);
  // An adjacently tagged variant's content once its tag is known.
  bool read_adjacent_content(const VariantDesc& vd, std::size_t alt, Node& n, void* out);

 private:
  // Returns false so that a caller can store the message and leave in one statement.
  bool fail(std::string m) {
    err_ = std::move(m);
    return false;
  }
  bool wrong(const Node& n, std::string_view expected) {
    return fail(msg::invalid_type(found(n), expected));
  }
  std::string found(const Node& n) const;

  bool read_uint(const Node& n, std::uint64_t max, Kind k, std::uint64_t& v);
  bool read_int(const Node& n, std::int64_t min, std::int64_t max, Kind k, std::int64_t& v);
  template <class T>
  bool read_u(const Node& n, Kind k, void* out);
  template <class T>
  bool read_i(const Node& n, Kind k, void* out);
  bool read_float(const Node& n, Kind k, void* out);
  bool read_unit(const Node& n);
  template <class Elem>
  bool read_fixed(Node& n, std::size_t count, bool tuple, Elem&& elem);
  bool read_record(const RecordDesc& r, Node& n, void* out);
  bool read_keyed(const RecordDesc& r, Node& n, void* out);
  bool read_positional(const RecordDesc& r, Node& n, void* out);
  bool read_name(Node& n, const Names& names, std::size_t& idx);
  bool read_external(const VariantDesc& vd, Node& n, void* out);
  bool read_internal(const VariantDesc& vd, Node& n, void* out);
  bool read_adjacent(const VariantDesc& vd, Node& n, void* out);
  bool read_untagged(const VariantDesc& vd, Node& n, void* out);

  V v_;
  std::string& err_;
};

template <class V>
std::string Reader<V>::found(const Node& n) const {
  switch (v_.kind(n)) {
    case NK::Null:
      return std::string(v_.null_text());
    case NK::Bool:
      return msg::found_bool(v_.boolean(n));
    case NK::U64:
      return msg::found_u64(v_.u64(n));
    case NK::I64:
      return msg::found_i64(v_.i64(n));
    case NK::F64:
      return msg::found_f64(v_.f64(n));
    case NK::String:
      return msg::found_str(v_.str(n));
    case NK::Seq:
      return std::string(msg::found_seq);
    case NK::Map:
      return std::string(msg::found_map);
  }
  return {};
}

// Tells a wrong range from a wrong type. For a `U8`, 300 and -1 are invalid values, while 1.5 or a
// string is an invalid type.
template <class V>
bool Reader<V>::read_uint(const Node& n, std::uint64_t max, Kind k, std::uint64_t& v) {
  switch (v_.kind(n)) {
    case NK::U64:
      v = v_.u64(n);
      if (v > max) return fail(msg::invalid_value(msg::found_u64(v), msg::kind_name(k)));
      return true;
    // Content reports its stored kind as it is, so a non-negative number held as signed can arrive
    // here and is accepted.
    case NK::I64: {
      const std::int64_t i = v_.i64(n);
      // The sign is tested before the cast, since -1 as unsigned would fit when `max` is the full
      // 64-bit range.
      if (i < 0 || static_cast<std::uint64_t>(i) > max)
        return fail(msg::invalid_value(msg::found_i64(i), msg::kind_name(k)));
      v = static_cast<std::uint64_t>(i);
      return true;
    }
    default:
      return wrong(n, msg::kind_name(k));
  }
}

template <class V>
bool Reader<V>::read_int(const Node& n, std::int64_t min, std::int64_t max, Kind k,
                         std::int64_t& v) {
  switch (v_.kind(n)) {
    case NK::U64: {
      const std::uint64_t u = v_.u64(n);
      // Compared as unsigned, so a number above the signed range is refused instead of wrapping to
      // a negative one. For `I32` the first value refused is 2147483648.
      if (u > static_cast<std::uint64_t>(max))
        return fail(msg::invalid_value(msg::found_u64(u), msg::kind_name(k)));
      v = static_cast<std::int64_t>(u);
      return true;
    }
    case NK::I64:
      v = v_.i64(n);
      if (v < min || v > max) return fail(msg::invalid_value(msg::found_i64(v), msg::kind_name(k)));
      return true;
    default:
      return wrong(n, msg::kind_name(k));
  }
}

// The limits of `T` are the accepted range, so the narrowing store after the test loses nothing.
template <class V>
template <class T>
bool Reader<V>::read_u(const Node& n, Kind k, void* out) {
  std::uint64_t v = 0;
  if (!read_uint(n, std::numeric_limits<T>::max(), k, v)) return false;
  *static_cast<T*>(out) = static_cast<T>(v);
  return true;
}

// Signed twin of `read_u`: both ends of the range come from `T`, for example -2147483648 to
// 2147483647.
template <class V>
template <class T>
bool Reader<V>::read_i(const Node& n, Kind k, void* out) {
  std::int64_t v = 0;
  if (!read_int(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), k, v))
    return false;
  *static_cast<T*>(out) = static_cast<T>(v);
  return true;
}

// Integers are accepted for floating-point fields, so 3 is good input for an `F64`. The number
// goes to `store_float` in its own kind, so this function rounds nothing itself.
template <class V>
bool Reader<V>::read_float(const Node& n, Kind k, void* out) {
  JsonNumber num;
  switch (v_.kind(n)) {
    case NK::U64:
      num.kind = JsonNumber::Kind::u64;
      num.u = v_.u64(n);
      break;
    case NK::I64:
      num.kind = JsonNumber::Kind::i64;
      num.i = v_.i64(n);
      break;
    case NK::F64:
      // Sets no kind, so it relies on the kind a new `JsonNumber` starts with.
      num.f = v_.f64(n);
      break;
    default:
      return wrong(n, msg::kind_name(k));
  }
  if (store_float(num, k == Kind::F32, out)) return true;
  return fail(msg::invalid_value(msg::found_f64(num.f), msg::kind_name(k)));
}

template <class V>
bool Reader<V>::read_unit(const Node& n) {
  const NK k = v_.kind(n);
  if (k == NK::Null) return true;
  // The view decides whether `{}` counts as a unit; the tree view refuses it.
  if (k == NK::Map && v_.map_len(n) == 0 && v_.empty_map_unit()) return true;
  return wrong(n, msg::expect_unit);
}

// Reads exactly `count` elements, for arrays and tuples alike. Elements are read before a surplus
// is noticed, so an error inside an element is reported ahead of the leftover ones.
template <class V>
template <class Elem>
bool Reader<V>::read_fixed(Node& n, std::size_t count, bool tuple, Elem&& elem) {
  // A lambda, so that the text is built only when an error needs it.
  auto expected = [&] { return tuple ? msg::expect_tuple(count) : msg::expect_array(count); };
  if (v_.kind(n) != NK::Seq) return wrong(n, expected());
  const std::size_t len = v_.seq_len(n);
  for (std::size_t i = 0; i < count; ++i) {
    // At this point `i` equals the number of elements present: `[1,2]` read into three places
    // reports the length 2.
    if (i >= len) return fail(msg::invalid_length(i, expected()));
    if (!elem(i, v_.seq_at(n, i))) return false;
  }
  if (len > count) return fail(v_.leftover(len, count));
  return true;
}

// Central dispatch: the descriptor says what is wanted, the node says what is there, and a
// mismatch is reported with the wanted kind's name. Nested types come back here through
// `ops.inner` or their own descriptors.
template <class V>
bool Reader<V>::read(const TypeOps& ops, Node& n, void* out) {
  const NK k = v_.kind(n);
  switch (ops.kind) {
    case Kind::Bool:
      if (k != NK::Bool) return wrong(n, msg::kind_name(ops.kind));
      *static_cast<bool*>(out) = v_.boolean(n);
      return true;
    case Kind::U8:
      return read_u<std::uint8_t>(n, ops.kind, out);
    case Kind::U16:
      return read_u<std::uint16_t>(n, ops.kind, out);
    case Kind::U32:
      return read_u<std::uint32_t>(n, ops.kind, out);
    case Kind::U64:
    case Kind::Usize:
      return read_u<std::uint64_t>(n, ops.kind, out);
    case Kind::I32:
      return read_i<std::int32_t>(n, ops.kind, out);
    case Kind::I64:
      return read_i<std::int64_t>(n, ops.kind, out);
    case Kind::F32:
    case Kind::F64:
      return read_float(n, ops.kind, out);
    case Kind::String:
      if (k != NK::String) return wrong(n, msg::kind_name(ops.kind));
      *static_cast<std::string*>(out) = v_.take_str(n);
      return true;
    case Kind::Text: {
      if (k != NK::String) return wrong(n, msg::kind_name(ops.kind));
      std::string text = v_.take_str(n);
      // `parse` receives `err_` directly, so a failure already has its message.
      return ops.parse(text, out, &err_);
    }
    case Kind::Uuid: {
      if (k != NK::String) return wrong(n, msg::kind_name(ops.kind));
      auto u = Uuid::parse(v_.str(n));
      if (!u) return fail(msg::uuid_failed(u.error()));
      *static_cast<Uuid*>(out) = *u;
      return true;
    }
    // Takes a node of whatever kind, null included, so this case cannot fail.
    case Kind::Json:
      *static_cast<JsonValue*>(out) = JsonValue(v_.to_json(n));
      return true;
    case Kind::Unit:
      return read_unit(n);
    case Kind::Optional:
      // Null is settled here and does not reach the inner type, except through the nested optional
      // below.
      if (k == NK::Null) {
        // An optional of an optional keeps a present null apart from an absent key.
        if (ops.inner->kind == Kind::Optional)
          ops.emplace(out);
        else
          ops.reset(out);
        return true;
      }
      // The inner value is created first and read in place, so after a failure the optional may
      // still hold a half-read value.
      return read(*ops.inner, n, ops.emplace(out));
    case Kind::Box:
      // A box has no empty state when read: null is passed to the inner type, which accepts or
      // refuses it.
      return read(*ops.inner, n, ops.emplace(out));
    case Kind::List: {
      if (k != NK::Seq) return wrong(n, msg::kind_name(ops.kind));
      const std::size_t len = v_.seq_len(n);
      // Drops earlier contents, so a read replaces the list and does not append to it.
      ops.reset(out);
      // Room made ahead stays within a mebibyte, however many elements the content holds;
      // beyond that the list grows as elements arrive.
      if (ops.reserve) {
        // With 64-byte elements the cap is 1048576 / 64 = 16384, so a list of 100000 starts with
        // room for 16384. Elements larger than a mebibyte would give 0, which `max` lifts to 1.
        const std::size_t cap =
            std::max<std::size_t>(1, (std::size_t{1} << 20) / ops.element_bytes());
        ops.reserve(out, len < cap ? len : cap);
      }
      // Each new element is filled before the next `emplace`, so its address need not survive the
      // list growing.
      for (std::size_t i = 0; i < len; ++i)
        if (!read(*ops.inner, v_.seq_at(n, i), ops.emplace(out))) return false;
      return true;
    }
    case Kind::Map:
      if (k != NK::Map) return wrong(n, msg::kind_name(ops.kind));
      // Old entries go first, so keys missing from the input do not linger.
      ops.reset(out);
      return v_.each(n, [&](const std::string& key, Node& val) {
        return read(*ops.inner, val, ops.slot(out, key));
      });
    case Kind::Array:
      return read_fixed(n, ops.extent, false, [&](std::size_t i, Node& e) {
        // Elements are contiguous, so the address is the base plus `i` times the element size.
        return read(*ops.inner, e, static_cast<char*>(out) + i * ops.elem_size);
      });
    case Kind::Tuple: {
      const TupleDesc& t = ops.tuple();
      return read_fixed(n, t.elems.size(), true,
                        [&](std::size_t i, Node& e) { return read(*t.elems[i], e, t.at(out, i)); });
    }
    case Kind::Record:
      ops.assign_default(out);  // a present record starts from its own defaults
      return read_record(ops.record(), n, out);
    case Kind::Enum: {
      const EnumDesc& e = ops.enumeration();
      std::size_t idx = 0;
      if (!read_name(n, Names{&e, nullptr}, idx)) return false;
      // The position in the declared values is what `set` expects, as the writers use the number
      // from `get` as the same kind of position.
      e.set(out, static_cast<int>(idx));
      return true;
    }
    case Kind::Variant: {
      const VariantDesc& vd = ops.variant();
      switch (vd.tagging) {
        case Tagging::external:
          return read_external(vd, n, out);
        case Tagging::internal:
          return read_internal(vd, n, out);
        case Tagging::adjacent:
          return read_adjacent(vd, n, out);
        case Tagging::untagged:
          return read_untagged(vd, n, out);
      }
      return false;
    }
  }
  return false;
}

// Chooses the keyed or the positional form by the shape of the input. A tuple record refuses
// objects. An array is refused if the record forbids it or has a flattened field, since such a
// field has no position of its own.
template <class V>
bool Reader<V>::read_record(const RecordDesc& r, Node& n, void* out) {
  switch (v_.kind(n)) {
    case NK::Map:
      if (r.flags & record_tuple) return wrong(n, msg::expect_record(r));
      return read_keyed(r, n, out);
    case NK::Seq:
      if ((r.flags & record_no_array) || has_flatten(r)) return wrong(n, msg::expect_record(r));
      return read_positional(r, n, out);
    default:
      return wrong(n, msg::expect_record(r));
  }
}

template <class V>
bool Reader<V>::read_keyed(const RecordDesc& r, Node& n, void* out) {
  // One flag per field, including skipped and flattened ones, so that indices match `r.fields`.
  Seen seen(r.fields.size());
  const bool flat = has_flatten(r);
  ContentMap others;  // the keys left to the flattened fields, in the order met
  const bool ok = v_.each(n, [&](const std::string& key, Node& val) {
    const std::size_t i = find_field(r, key);
    if (i == npos) {
      // Tested before the strict flag: with a flattened field present, an unknown key is kept for
      // it and is not an error at this point.
      if (flat) {
        // Values must be buffered, because flattened fields are read only after the last key, when
        // the set of leftovers is complete.
        others.emplace_back(key, v_.buffer(val));
        return true;
      }
      if (r.flags & record_strict) return fail(msg::unknown_record_field(key, r));
      return true;
    }
    const FieldDesc& f = r.fields[i];
    // Can occur only with content, as a tree holds each key once. Repeats of unknown keys are not
    // checked here.
    if (seen[i]) return fail(msg::duplicate_field(f.key));
    seen[i] = 1;
    return read(*f.ops, val, f.access(out));
  });
  if (!ok) return false;
  // Comes before the flattened fields, so a missing field of the record itself is reported ahead
  // of errors inside those.
  if (!settle_absent_fields(r, seen, out, err_)) return false;
  if (flat) {
    // Flattened fields share one list and are read in declaration order. A record among them
    // removes the entries it uses, so reordering the fields can change what a later one sees.
    for (const auto& f : r.fields)
      if (f.flatten && !read_flattened(*f.ops, others, f.access(out), err_)) return false;
  }
  return true;
}

// Matches array elements to fields in declaration order. `pos` counts the fields that have a
// position, so it does not advance for a skipped field.
template <class V>
bool Reader<V>::read_positional(const RecordDesc& r, Node& n, void* out) {
  const std::size_t len = v_.seq_len(n);
  std::size_t pos = 0;
  for (const auto& f : r.fields) {
    if (f.presence == Presence::skipped) {
      apply_default(f, out);
      continue;
    }
    if (pos < len) {
      if (!read(*f.ops, v_.seq_at(n, pos), f.access(out))) return false;
    } else if (!settle_absent(f, r.flags & record_whole_default, true, out)) {
      // `pos` is the place of the missing field, not the array's length. One element, a second
      // field that takes its default and a required third field report 2.
      return fail(msg::invalid_length(pos, msg::expect_record_len(r)));
    }
    ++pos;
  }
  // Surplus elements are an error, unlike unknown keys in the keyed form, which pass unless the
  // record is strict.
  if (len > pos) return fail(v_.leftover(len, pos));
  return true;
}

// Accepts a bare name or an object with that name as its one key and a unit as its value, so `"A"`
// and `{"A":null}` give the same index.
template <class V>
bool Reader<V>::read_name(Node& n, const Names& names, std::size_t& idx) {
  switch (v_.kind(n)) {
    case NK::String: {
      const std::string& s = v_.str(n);
      idx = names.find(s);
      if (idx == npos) return fail(names.unknown(s));
      return true;
    }
    case NK::Map: {
      // `first` needs an entry, and more than one key would leave the choice open, so the length
      // is tested before it.
      if (v_.map_len(n) != 1)
        return fail(msg::invalid_value(msg::found_map, msg::expect_single_key));
      auto [key, val] = v_.first(n);
      idx = names.find(*key);
      if (idx == npos) return fail(names.unknown(*key));
      return read_unit(*val);
    }
    default:
      return wrong(n, msg::expect_string_or_map);
  }
}

// A bare string can only choose a unit alternative; the others need the form `{"name": content}`.
template <class V>
bool Reader<V>::read_external(const VariantDesc& vd, Node& n, void* out) {
  const Names names{nullptr, &vd};
  switch (v_.kind(n)) {
    case NK::String: {
      const std::string& s = v_.str(n);
      const std::size_t idx = names.find(s);
      if (idx == npos) return fail(names.unknown(s));
      const AltDesc& a = vd.alts[idx];
      // The name is known but its content is missing, so the message says which form was expected
      // instead of calling the name unknown.
      if (a.kind != AltKind::unit)
        return fail(msg::invalid_type(msg::found_unit_variant, a.kind == AltKind::newtype
                                                                   ? msg::expect_newtype_variant
                                                                   : msg::expect_struct_variant));
      vd.emplace(out, idx);
      return true;
    }
    case NK::Map: {
      if (v_.map_len(n) != 1)
        return fail(msg::invalid_value(msg::found_map, msg::expect_single_key));
      auto [key, val] = v_.first(n);
      const std::size_t idx = names.find(*key);
      if (idx == npos) return fail(names.unknown(*key));
      const AltDesc& a = vd.alts[idx];
      // The alternative is created before its content is read into it, so a failure below leaves
      // `out` on the new alternative.
      void* p = vd.emplace(out, idx);
      switch (a.kind) {
        case AltKind::unit:
          return read_unit(*val);
        case AltKind::newtype:
          return read(*a.ops, *val, p);
        case AltKind::record: {
          const NK vk = v_.kind(*val);
          // Checked here so that a number or string is reported in terms of the variant, and not
          // in the words of the inner record.
          if (vk != NK::Map && vk != NK::Seq) return wrong(*val, msg::expect_struct_variant);
          return read(*a.ops, *val, p);
        }
      }
      return false;
    }
    default:
      return wrong(n, msg::expect_string_or_map);
  }
}

// An index is accepted if the source is content or the descriptor sets `tag_index`. With three
// alternatives 0 to 2 are good, 3 is an invalid value, and where indices are not allowed any
// number is an invalid type.
template <class V>
bool Reader<V>::read_tag(Node& n, const VariantDesc& vd, std::size_t& alt) {
  switch (v_.kind(n)) {
    case NK::String:
      return alt_by_name(vd, v_.str(n), alt, err_);
    case NK::U64:
      if (v_.int_tag() || vd.tag_index) {
        const std::uint64_t u = v_.u64(n);
        // Compared in 64 bits before the cast, so a large number cannot shrink into a valid index.
        if (u >= vd.alts.size())
          return fail(
              msg::invalid_value(msg::found_u64(u), msg::expect_variant_index(vd.alts.size())));
        alt = static_cast<std::size_t>(u);
        return true;
      }
      break;
    default:
      break;
  }
  return wrong(n, msg::expect_variant_identifier);
}

// The tag may stand at any place among the keys, so the other entries are buffered until the
// object has been walked. They are then read as the content of the chosen alternative.
template <class V>
bool Reader<V>::read_internal(const VariantDesc& vd, Node& n, void* out) {
  std::size_t alt = 0;
  switch (v_.kind(n)) {
    case NK::Map: {
      bool tagged = false;
      ContentMap rest;
      const bool ok = v_.each(n, [&](const std::string& key, Node& val) {
        if (key == vd.tag) {
          // A repeated tag is refused here, while other repeated keys are passed on for the
          // alternative's own reader to judge.
          if (tagged) return fail(msg::duplicate_field(vd.tag));
          tagged = true;
          return read_tag(val, vd, alt);
        }
        rest.emplace_back(key, v_.buffer(val));
        return true;
      });
      if (!ok) return false;
      if (!tagged) return fail(msg::missing_field(vd.tag));
      // The tag is not among these entries, so a strict record inside the alternative does not
      // trip over it.
      Content c = make_content(std::move(rest));
      return read_variant_rest(vd, alt, c, out, err_, ContentMode::owned);
    }
    case NK::Seq: {
      // Array form: the first element is the tag and the rest are the content, so `["A",1,2]`
      // reads alternative A from `[1,2]`.
      const std::size_t len = v_.seq_len(n);
      if (len == 0) return fail(msg::missing_field(vd.tag));
      if (!read_tag(v_.seq_at(n, 0), vd, alt)) return false;
      ContentSeq rest;
      // Cannot wrap around, because an empty array has already been refused.
      rest.reserve(len - 1);
      for (std::size_t i = 1; i < len; ++i) rest.push_back(v_.buffer(v_.seq_at(n, i)));
      Content c = make_content(std::move(rest));
      return read_variant_rest(vd, alt, c, out, err_, ContentMode::owned);
    }
    default:
      return wrong(n, msg::expect_internal(vd.name));
  }
}

template <class V>
bool Reader<V>::read_adjacent_content(const VariantDesc& vd, std::size_t alt, Node& n, void* out) {
  const AltDesc& a = vd.alts[alt];
  void* p = vd.emplace(out, alt);
  // Content for a unit alternative must be null; an empty object is refused here, even where
  // `read_unit` would take it.
  if (a.kind == AltKind::unit) {
    if (v_.kind(n) == NK::Null) return true;
    return wrong(n, msg::expect_unit_variant(vd.name, a.name));
  }
  return read(*a.ops, n, p);
}

// Accepts an array of tag and content, or an object with both keys in either order. The array
// needs both elements even for a unit alternative; the object may leave a unit's content out.
template <class V>
bool Reader<V>::read_adjacent(const VariantDesc& vd, Node& n, void* out) {
  const Names names{nullptr, &vd};
  std::size_t alt = 0;
  if (v_.kind(n) == NK::Seq) {
    const std::size_t len = v_.seq_len(n);
    if (len == 0) return fail(msg::invalid_length(0, msg::expect_adjacent(vd.name)));
    // The name is read before the missing second element is reported, so an unknown name is the
    // error that shows.
    if (!read_name(v_.seq_at(n, 0), names, alt)) return false;
    if (len == 1) return fail(msg::invalid_length(1, msg::expect_adjacent(vd.name)));
    if (!read_adjacent_content(vd, alt, v_.seq_at(n, 1), out)) return false;
    if (len > 2) return fail(v_.leftover(len, 2));
    return true;
  }
  if (v_.kind(n) != NK::Map) return wrong(n, msg::expect_adjacent(vd.name));

  // Tag first: the content is read where it stands. Content first: it waits, buffered, for
  // the tag, and is then read as owned content.
  enum class Stage { none, tag, held, done } stage = Stage::none;
  Content held;
  const bool ok = v_.each(n, [&](const std::string& key, Node& val) {
    const bool is_tag = key == vd.tag;
    // Other keys are ignored here without an error.
    if (!is_tag && key != vd.content) return true;
    switch (stage) {
      case Stage::none:
        if (is_tag) {
          stage = Stage::tag;
          return read_name(val, names, alt);
        }
        // Without the tag the type of the content is unknown, so it can only be set aside.
        held = v_.buffer(val);
        stage = Stage::held;
        return true;
      case Stage::tag:
        if (is_tag) return fail(msg::duplicate_field(vd.tag));
        stage = Stage::done;
        return read_adjacent_content(vd, alt, val, out);
      case Stage::held:
        if (!is_tag) return fail(msg::duplicate_field(vd.content));
        if (!read_name(val, names, alt)) return false;
        stage = Stage::done;
        // Buffered content is read by a reader over content even if the source is a tree.
        // `held_mode` makes its messages keep the wording of that source.
        return Reader<ContentView>(ContentView{v_.held_mode()}, err_)
            .read_adjacent_content(vd, alt, held, out);
      case Stage::done:
        // Both keys have been seen, so another one of either name is a repeat.
        return fail(msg::duplicate_field(is_tag ? vd.tag : vd.content));
    }
    return false;
  });
  if (!ok) return false;
  // Without the tag the read fails whether or not content was found. The tag alone is enough only
  // for a unit alternative.
  switch (stage) {
    case Stage::none:
    case Stage::held:
      return fail(msg::missing_field(vd.tag));
    case Stage::tag:
      if (vd.alts[alt].kind != AltKind::unit) return fail(msg::missing_field(vd.content));
      // No content was read, so the alternative has not been created yet.
      vd.emplace(out, alt);
      return true;
    case Stage::done:
      return true;
  }
  return false;
}

// Tries the alternatives in declaration order and the first that reads wins, so a wide one hides
// narrower ones after it. With a floating-point alternative ahead of an integer one, 3 is read as
// floating point.
template <class V>
bool Reader<V>::read_untagged(const VariantDesc& vd, Node& n, void* out) {
  return v_.with_content(n, [&](Content& c) {
    for (std::size_t i = 0; i < vd.alts.size(); ++i) {
      const AltDesc& a = vd.alts[i];
      // Each attempt replaces what the previous one left, so a failed half-read does not leak into
      // the next.
      void* p = vd.emplace(out, i);
      // Why a single alternative failed is dropped; if none fits, one general message names the
      // variant.
      std::string ignored;
      const bool ok = a.kind == AltKind::unit
                          ? c.kind() == Content::K::Unit
                          : read_content_as(*a.ops, c, p, ignored, ContentMode::borrowed);
      if (ok) return true;
    }
    return fail(msg::untagged_no_match(vd.name));
  });
}

// Explicit instantiation compiles the members for both views, so a view that lacks something shows
// up here.
template class Reader<TreeView>;
template class Reader<ContentView>;

// A flattened record takes the entries that name its fields out of the list, so that a later
// flattened field does not see them; their values are read as owned content.
bool read_flat_record(const RecordDesc& r, ContentMap& entries, void* out, std::string& err) {
  Seen seen(r.fields.size());
  for (std::size_t k = 0; k < entries.size();) {
    const std::size_t i = find_field(r, entries[k].first);
    // The index moves on only past an entry that stays. Erasing entry 1 of a, b, c puts c at index
    // 1, which must be looked at next.
    if (i == npos) {
      ++k;
      continue;
    }
    const FieldDesc& f = r.fields[i];
    // The earlier entry of the same name is already gone from the list, so only the flag can
    // reveal the repeat.
    if (seen[i]) {
      err = msg::duplicate_field(f.key);
      return false;
    }
    seen[i] = 1;
    // Moved out before the erase, which destroys the entry.
    Content value = std::move(entries[k].second);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
    if (!read_content_as(*f.ops, value, f.access(out), err, ContentMode::owned)) return false;
  }
  // Absent fields follow the same rules as in a record that is not flattened.
  return settle_absent_fields(r, seen, out, err);
}

// A flattened internally tagged variant finds its tag among all the entries, which stay.
bool read_flat_internal(const VariantDesc& vd, ContentMap& entries, void* out, std::string& err) {
  // Borrowed, because the tag's entry stays in the list for later flattened fields. As this is a
  // reader over content, an index is accepted as the tag.
  Reader<ContentView> tags(ContentView{ContentMode::borrowed}, err);
  bool tagged = false;
  std::size_t alt = 0;
  ContentMap rest;
  for (auto& [key, value] : entries) {
    if (key == vd.tag) {
      if (tagged) {
        err = msg::duplicate_field(vd.tag);
        return false;
      }
      tagged = true;
      if (!tags.read_tag(value, vd, alt)) return false;
    } else {
      // Copied, not moved, for the same reason: the entries must remain whole.
      rest.emplace_back(key, value);
    }
  }
  if (!tagged) {
    err = msg::missing_field(vd.tag);
    return false;
  }
  Content c = make_content(std::move(rest));
  return read_variant_rest(vd, alt, c, out, err, ContentMode::owned);
}

// A flattened externally tagged value takes the first entry that names one of its variants.
bool read_flat_external(const TypeOps& ops, std::string_view name, const Names& names,
                        ContentMap& entries, void* out, std::string& err) {
  for (std::size_t k = 0; k < entries.size(); ++k) {
    // Keys that name no variant are left in place for other flattened fields.
    if (names.find(entries[k].first) == npos) continue;
    // A map with one entry is the ordinary `{"name": content}` form, so the usual reader can
    // finish the job.
    ContentMap one;
    one.push_back(std::move(entries[k]));
    // The function returns after this read, so the shifted indices do not matter.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
    Content c = make_content(std::move(one));
    return read_content_as(ops, c, out, err, ContentMode::owned);
  }
  err = msg::no_flattened_variant(name);
  return false;
}

}  // namespace

// Bridge for code that holds content but no reader. With `borrowed`, `c` is unchanged afterwards;
// with the other modes its strings and subtrees may be moved away.
bool read_content_as(const TypeOps& ops, Content& c, void* out, std::string& err,
                     ContentMode mode) {
  return Reader<ContentView>(ContentView{mode}, err).read(ops, c, out);
}

// Second half of reading an internally tagged variant: `rest` is the object without the tag, or
// the array without its first element.
bool read_variant_rest(const VariantDesc& v, std::size_t alt, Content& rest, void* out,
                       std::string& err, ContentMode mode) {
  // Done for unit alternatives too, since choosing the alternative is their whole result.
  void* p = v.emplace(out, alt);
  const AltDesc& a = v.alts[alt];
  if (a.kind == AltKind::unit) {
    // A unit alternative ignores the other keys, but takes no further elements.
    if (const auto* seq = std::get_if<ContentSeq>(&rest.v); seq && !seq->empty()) {
      err = msg::invalid_length(seq->size(), msg::expect_in_seq(0));
      return false;
    }
    return true;
  }
  return read_content_as(*a.ops, rest, p, err, mode);
}

// Reads a flattened field from the keys its record did not claim. Kinds that look for particular
// keys have their own routes; the remaining ones get the whole list as an object.
bool read_flattened(const TypeOps& ops, ContentMap& entries, void* out, std::string& err) {
  switch (ops.kind) {
    case Kind::Box:
      return read_flattened(*ops.inner, entries, ops.emplace(out), err);
    case Kind::Optional: {
      // Whatever the inner value cannot make of the entries leaves the field empty.
      std::string ignored;
      // A required inner field that is absent therefore gives an empty optional and no error for
      // the enclosing record.
      if (!read_flattened(*ops.inner, entries, ops.emplace(out), ignored)) ops.reset(out);
      return true;
    }
    case Kind::Record: {
      const RecordDesc& r = ops.record();
      // A record that has flattened fields itself may need all the entries for them, so it takes
      // the general route at the end and removes nothing.
      if (!has_flatten(r)) return read_flat_record(r, entries, out, err);
      break;
    }
    case Kind::Enum: {
      const EnumDesc& e = ops.enumeration();
      return read_flat_external(ops, e.name, Names{&e, nullptr}, entries, out, err);
    }
    case Kind::Variant: {
      const VariantDesc& vd = ops.variant();
      // Adjacent and untagged variants have no special route and also go to the general one.
      if (vd.tagging == Tagging::internal) return read_flat_internal(vd, entries, out, err);
      if (vd.tagging == Tagging::external)
        return read_flat_external(ops, vd.name, Names{nullptr, &vd}, entries, out, err);
      break;
    }
    default:
      break;
  }
  // Anything else sees all the entries as one object, without taking them.
  Content c = make_content(std::move(entries));
  // Borrowed mode is what makes the next line possible: the content is still a map with its
  // entries intact and can be moved back for later flattened fields, also after a failure.
  const bool ok = read_content_as(ops, c, out, err, ContentMode::borrowed);
  entries = std::move(*std::get_if<ContentMap>(&c.v));
  return ok;
}

// Unlike `Names::find`, this also words the error. On failure `alt` keeps its old value.
bool alt_by_name(const VariantDesc& v, std::string_view name, std::size_t& alt, std::string& err) {
  for (std::size_t i = 0; i < v.alts.size(); ++i) {
    if (v.alts[i].name == name) {
      alt = i;
      return true;
    }
  }
  err = msg::unknown_alt(name, v);
  return false;
}

}  // namespace detail

// Uses up `value`, even when the read fails. `err` is written only on failure.
bool read_tree(const TypeOps& ops, json& value, void* out, ReadError& err) {
  std::string m;
  if (detail::Reader<detail::TreeView>(detail::TreeView{}, m).read(ops, value, out)) return true;
  err = ReadError{std::move(m), 0, 0};
  return false;
}

// Same contract as `read_tree`: owned mode lets strings move out of `value`, so a caller that
// still needs the content must keep a copy.
bool read_content(const TypeOps& ops, Content& value, void* out, ReadError& err) {
  std::string m;
  if (detail::read_content_as(ops, value, out, m, detail::ContentMode::owned)) return true;
  err = ReadError{std::move(m), 0, 0};
  return false;
}

// The const argument selects the copying form, so `c` stays intact; repeated keys collapse to the
// last one.
json content_to_tree(const Content& c) { return detail::content_tree(c); }

// Copies as well. Going to content and back keeps the JSON value, with non-negative integers
// ending up in the unsigned kind.
Content tree_to_content(const json& j) { return detail::tree_content(j); }

}  // namespace qm_core::rec
