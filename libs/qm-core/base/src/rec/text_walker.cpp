// The descriptor walker of the JSON text source: typed values read straight from the lexer's
// tokens, records, enumerations and variants by their descriptors.
#include "rec/json_lexer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/tuple_record.hpp"
#include "rec/engine.hpp"
#include "rec/f32_range.hpp"
#include "rec/messages.hpp"
#include "rec/presence.hpp"

namespace qm_core::rec {

namespace detail {

// ---- the kind readers ----

namespace {

bool read_value(TextIn& in, const TypeOps& ops, void* out);
// Lists, records and variants nest, so their readers call back into these two, which are defined
// last.
bool read_fresh(TextIn& in, const TypeOps& ops, void* out);

// The first letter picks the value, which is stored before the rest of the word is checked. A
// misspelt word therefore fails with `out` already changed.
bool read_bool(TextIn& in, void* out) {
  const int c = in.peek_ws();
  if (c == 't' || c == 'f') {
    in.bump();
    *static_cast<bool*>(out) = c == 't';
    return in.ident(c == 't' ? "rue" : "alse");
  }
  if (c < 0) return in.fail_peek(syn::eof_value);
  return in.invalid_type(msg::kind_name(Kind::Bool));
}

// Stores an integer the lexer gave as u64, if it fits the width of `k`. Signed kinds come here
// too, as a number without a minus sign may be meant for them: 300 is refused for U8, 2147483648
// for I32. On false `out` is untouched.
bool store_unsigned(Kind k, std::uint64_t v, void* out) {
  switch (k) {
    case Kind::U8:
      if (v > 0xFF) return false;
      *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(v);
      return true;
    case Kind::U16:
      if (v > 0xFFFF) return false;
      *static_cast<std::uint16_t*>(out) = static_cast<std::uint16_t>(v);
      return true;
    case Kind::U32:
      if (v > 0xFFFFFFFFu) return false;
      *static_cast<std::uint32_t*>(out) = static_cast<std::uint32_t>(v);
      return true;
    case Kind::I32:
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
      *static_cast<std::int32_t*>(out) = static_cast<std::int32_t>(v);
      return true;
    case Kind::I64:
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
      *static_cast<std::int64_t*>(out) = static_cast<std::int64_t>(v);
      return true;
    default:  // U64, Usize
      *static_cast<std::uint64_t*>(out) = v;
      return true;
  }
}

bool store_signed(Kind k, std::int64_t v, void* out) {
  if (k == Kind::I64) {
    *static_cast<std::int64_t*>(out) = v;
    return true;
  }
  // Only the lower bound needs a test, because the numbers that come this way are negative:
  // -2147483648 fits, -2147483649 does not.
  if (k == Kind::I32 && v >= std::numeric_limits<std::int32_t>::min()) {
    *static_cast<std::int32_t*>(out) = static_cast<std::int32_t>(v);
    return true;
  }
  return false;  // negative: never an unsigned width
}

// The token is read whole before its range is judged, so a number too large for the field is
// reported as a wrong value, not as bad syntax.
bool read_int(TextIn& in, Kind k, void* out) {
  const int c = in.peek_ws();
  if (c < 0) return in.fail_peek(syn::eof_value);
  if (c != '-' && !is_digit(c)) return in.invalid_type(msg::kind_name(k));
  TextIn::Number n;
  if (!in.number(n)) return false;
  switch (n.kind) {
    case TextIn::NumKind::u64:
      if (store_unsigned(k, n.u, out)) return true;
      in.fail_data(msg::invalid_value(msg::found_u64(n.u), msg::kind_name(k)));
      break;
    case TextIn::NumKind::i64:
      if (store_signed(k, n.i, out)) return true;
      in.fail_data(msg::invalid_value(msg::found_i64(n.i), msg::kind_name(k)));
      break;
    case TextIn::NumKind::f64:
      // A number the lexer gives as f64 is a wrong type for an integer field, even when its value
      // is whole.
      in.fail_data(msg::invalid_type(msg::found_f64(n.f), msg::kind_name(k)));
      break;
  }
  return in.fix();
}

bool read_float(TextIn& in, Kind k, void* out) {
  const int c = in.peek_ws();
  if (c < 0) return in.fail_peek(syn::eof_value);
  if (c != '-' && !is_digit(c)) return in.invalid_type(msg::kind_name(k));
  TextIn::Number n;
  if (!in.number(n)) return false;
  // store_float decides whether the number can be held at the wanted width; a refusal is reported
  // as a wrong value, since the type was right.
  if (store_float(n, k == Kind::F32, out)) return true;
  in.fail_data(msg::invalid_value(msg::found_f64(n.f), msg::kind_name(k)));
  return in.fix();
}

// The string form shared by texts and ids: false with `in` failed, or the decoded text.
bool read_text_token(TextIn& in, Kind k, std::string_view& s) {
  const int c = in.peek_ws();
  if (c == '"') {
    in.bump();
    return in.string(s);
  }
  if (c < 0) return in.fail_peek(syn::eof_value);
  return in.invalid_type(msg::kind_name(k));
}

bool read_string(TextIn& in, void* out) {
  std::string_view s;
  if (!read_text_token(in, Kind::String, s)) return false;
  static_cast<std::string*>(out)->assign(s);
  return true;
}

// Parsed into a local first, so text that is no valid id leaves `out` as it was.
bool read_uuid(TextIn& in, void* out) {
  std::string_view s;
  if (!read_text_token(in, Kind::Uuid, s)) return false;
  auto u = Uuid::parse(s);
  if (!u) {
    in.fail_data(msg::uuid_failed(u.error()));
    return in.fix();
  }
  *static_cast<Uuid*>(out) = *u;
  return true;
}

// Nothing is stored: null is the only form a unit has, and the caller has already chosen what it
// stands for.
bool read_unit(TextIn& in) {
  const int c = in.peek_ws();
  if (c == 'n') {
    in.bump();
    return in.ident("ull");
  }
  if (c < 0) return in.fail_peek(syn::eof_value);
  return in.invalid_type(msg::expect_unit);
}

// The tree is built in a local and moved over once complete, so a failure part way leaves `out`
// alone.
bool read_json(TextIn& in, void* out) {
  nlohmann::json j;
  if (!in.parse_tree(j)) return false;
  *static_cast<JsonValue*>(out) = JsonValue(std::move(j));
  return true;
}

bool read_optional(TextIn& in, const TypeOps& ops, void* out) {
  // No other JSON value begins with `n`, so one character separates null from a present value.
  if (in.peek_ws() == 'n') {
    in.bump();
    if (!in.ident("ull")) return false;
    // An optional of an optional keeps a present null apart from an absent key.
    if (ops.inner->kind == Kind::Optional)
      ops.emplace(out);
    else
      ops.reset(out);
    return true;
  }
  // The new value is made before it is read, so after a failure the optional is engaged and may be
  // half filled.
  return read_fresh(in, *ops.inner, ops.emplace(out));
}

// A list of large elements (a project's clips) gets room for exactly the elements its text
// holds, counted ahead, so the list never holds the spare room and the copy that growing by
// doubling leaves at its peak. The room made stays within a mebibyte or a few times the array's
// own bytes, so a text can't ask for much more memory than it takes.
void reserve_list(const TextIn& in, const TypeOps& ops, void* out) {
  constexpr std::size_t large_element = 512;
  constexpr std::size_t bytes_per_text_byte = 8;
  constexpr std::size_t always = std::size_t{1} << 20;
  if (ops.reserve == nullptr || ops.element_bytes == nullptr) return;
  const std::size_t element = ops.element_bytes();
  if (element < large_element) return;
  // The opening bracket has been taken by now. The reader is const here, so counting ahead does
  // not move it.
  const TextIn::Extent extent = in.array_extent();
  // With fewer than two elements there is no growth to avoid.
  if (extent.elements < 2) return;
  // With elements of 1024 bytes and an array of 6000 bytes, room is the larger of 1048576 and
  // 48000, which allows 1024 elements. A count of 2000 is then not reserved, and the list grows as
  // it is filled.
  const std::size_t room = std::max(always, extent.bytes * bytes_per_text_byte);
  // Dividing the room, instead of multiplying the count by the element size, keeps the test free
  // of overflow.
  if (extent.elements > room / element) return;
  ops.reserve(out, extent.elements);
}

bool read_list(TextIn& in, const TypeOps& ops, void* out) {
  const int c = in.peek_ws();
  if (c < 0) return in.fail_peek(syn::eof_value);
  if (c != '[') return in.invalid_type(msg::kind_name(Kind::List));
  if (!in.enter()) return false;
  in.bump();
  // The text replaces what the list held, such as elements from its holder's initialiser; without
  // this the new ones would be added after them.
  ops.reset(out);
  reserve_list(in, ops, out);
  bool first = true;
  int st;
  // A failed element breaks out while `st` is still positive, and a failure in next_element makes
  // it negative. Only zero, the end of the array, is therefore passed on as success.
  while ((st = in.next_element(first)) > 0)
    if (!read_fresh(in, *ops.inner, ops.emplace(out))) break;
  // Runs on success and failure alike, to pair with enter() above.
  in.leave();
  return in.close_seq(st == 0);
}

bool read_map(TextIn& in, const TypeOps& ops, void* out) {
  const int c = in.peek_ws();
  if (c < 0) return in.fail_peek(syn::eof_value);
  if (c != '{') return in.invalid_type(msg::kind_name(Kind::Map));
  if (!in.enter()) return false;
  in.bump();
  ops.reset(out);
  bool first = true;
  int st;
  std::string_view key;
  while ((st = in.next_key(first, key)) > 0) {
    // The slot is taken while `key` still holds this member's name. Its value goes through
    // read_value, not read_fresh, since nothing here shows that the slot is new; a record in it
    // starts from its defaults again.
    void* slot = ops.slot(out, key);
    if (!in.colon() || !read_value(in, *ops.inner, slot)) {
      // `st` is positive at this point; setting it negative makes close_map see a failure.
      st = -1;
      break;
    }
  }
  in.leave();
  return in.close_map(st == 0);
}

// Fixed arrays and tuples: exactly `n` elements.
template <class At>
bool read_fixed(TextIn& in, std::size_t n, const std::string& expected, At at) {
  // `at(i)` gives the operations and address of element `i`, which lets arrays of one type and
  // tuples of several share this loop.
  const int c = in.peek_ws();
  if (c != '[') return c < 0 ? in.fail_peek(syn::eof_value) : in.invalid_type(expected);
  if (!in.enter()) return false;
  in.bump();
  bool ok = true;
  bool first = true;
  // Stops after `n` elements without looking for another, so an array that is too long is met by
  // close_seq.
  for (std::size_t i = 0; ok && i < n; ++i) {
    const int st = in.next_element(first);
    if (st > 0) {
      auto [ops, p] = at(i);
      ok = read_value(in, *ops, p);
    } else {
      // An early end is an error naming the count found: for `[1,2]` and `n` of 3, the end shows
      // at `i` equal to 2, and the length reported is 2. A negative `st` has its error already, so
      // nothing is added.
      ok = st == 0 && in.fail_data(msg::invalid_length(i, expected));
    }
  }
  in.leave();
  return in.close_seq(ok);
}

// ---- records ----

// Fields seen so far in one object; no allocation up to 256 fields.
class Seen {
 public:
  explicit Seen(std::size_t n) {
    // One bit for each field, rounded up to whole words: 300 fields take (300 + 63) / 64 = 5
    // words, which hold 320 bits.
    if (n > 256) {
      big_.assign((n + 63) / 64, 0);
      bits_ = big_.data();
    }
  }
  // `bits_` may point into the object's own `small_`, so a plain copy would go on using the bits
  // of its source.
  Seen(const Seen&) = delete;
  Seen& operator=(const Seen&) = delete;
  // Field 70 is bit 6 of word 1. The index is not checked and must be below the count given to the
  // constructor.
  bool test(std::size_t i) const { return (bits_[i / 64] >> (i % 64)) & 1; }
  void set(std::size_t i) { bits_[i / 64] |= std::uint64_t{1} << (i % 64); }

 private:
  std::uint64_t small_[4] = {};
  std::vector<std::uint64_t> big_;
  std::uint64_t* bits_ = small_;
};

// The largest size_t, which no real index reaches. It also marks an alternative or enumeration
// value not yet identified.
constexpr std::size_t no_field = static_cast<std::size_t>(-1);

// Keys are short: compared in line rather than through a library call.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Keys usually come in declaration order, so the search starts after the last match.
std::size_t find_field(std::span<const FieldDesc> fields, std::string_view key, std::size_t hint) {
  const std::size_t n = fields.size();
  // After a match on the last field the hint equals `n`, and the search starts from the front
  // again.
  if (hint >= n) hint = 0;
  std::size_t i = hint;
  // Goes once round all the fields from the hint, so the order of keys in the text affects speed
  // and not the result.
  for (std::size_t k = 0; k < n; ++k) {
    const FieldDesc& f = fields[i];
    // Flattened and skipped fields can't be reached by key: a member carrying such a name is
    // treated as unknown.
    if (same_key(f.key, key) && !f.flatten && f.presence != Presence::skipped) return i;
    if (++i == n) i = 0;
  }
  return no_field;
}

// Decides two things for a record: whether unknown members must be kept, and whether the array
// form is possible.
bool has_flatten(const RecordDesc& r) {
  for (const FieldDesc& f : r.fields)
    if (f.flatten) return true;
  return false;
}

// A record's members read after its object's first member was taken by its enclosing variant
// (`tag`): a later member of that name fails, and other unknown members are checked as buffered
// content checks them.
struct AfterTag {
  std::string_view tag;
};

bool record_object(TextIn& in, const RecordDesc& r, void* out, bool flat,
                   const AfterTag* after_tag = nullptr) {
  // Works in three passes: members from the text go to their fields, absent fields are then
  // settled, and flattened fields are filled last. The caller has taken the opening brace and
  // closes the object afterwards.
  const std::span<const FieldDesc> fields = r.fields;
  Seen seen(fields.size());
  ContentMap rest;  // keys handed to the flattened fields
  // After a tag the object already has a member, so next_key must not treat the next one as its
  // first.
  bool first = after_tag == nullptr;
  std::size_t hint = 0;
  std::string_view key;
  for (;;) {
    const int st = in.next_key(first, key);
    if (st < 0) return false;
    if (st == 0) break;
    // The error carries no words because internal_tag_first, which passes `after_tag`, gives up on
    // any failure and has the object read again by the buffered road.
    if (after_tag != nullptr && same_key(key, after_tag->tag)) return in.fail_data({});
    const std::size_t i = find_field(fields, key, hint);
    if (i != no_field) {
      if (seen.test(i)) return in.fail_data(msg::duplicate_field(fields[i].key));
      seen.set(i);
      hint = i + 1;
      // read_value and not read_fresh: the holder's initialiser may have given this member
      // something other than its type's default, so a nested record has to be set back first.
      if (!in.colon() || !read_value(in, *fields[i].ops, fields[i].access(out))) return false;
    } else if (flat) {
      // `key` is a view that the next round overwrites, while `rest` is needed after the loop, so
      // the name is copied. This branch comes before the strict test: with a flattened field
      // present, an unknown member is kept, not refused here.
      std::string k(key);
      if (!in.colon()) return false;
      rest.emplace_back(std::move(k), Content{});
      if (!in.parse_content(rest.back().second)) return false;
    } else if (r.flags & record_strict) {
      return in.fail_data(msg::unknown_record_field(key, r));
    } else if (after_tag != nullptr) {
      Content dropped;
      if (!in.colon() || !in.parse_content(dropped)) return false;
    } else if (!in.colon() || !in.skip_value()) {
      return false;
    }
  }
  const bool whole = r.flags & record_whole_default;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldDesc& f = fields[i];
    // Flattened fields are passed over because their members sit in `rest`; they are dealt with
    // below.
    if (f.flatten || seen.test(i)) continue;
    if (f.presence == Presence::skipped) {
      // A skipped field was not read from the text, so it takes its own default where it has one.
      if (f.set_default) f.set_default(f.access(out));
    } else if (!settle_absent(f, whole, false, out)) {
      return in.fail_data(msg::missing_field(f.key));
    }
  }
  if (flat) {
    // Has to wait for the end of the object, since a member belonging to a flattened field may
    // stand anywhere in it. The flattened fields are read in declaration order from the same
    // `rest`.
    for (const FieldDesc& f : fields) {
      if (!f.flatten) continue;
      std::string err;
      if (!read_flattened(*f.ops, rest, f.access(out), err)) return in.fail_data(std::move(err));
    }
  }
  return true;
}

bool record_array(TextIn& in, const RecordDesc& r, void* out) {
  const bool whole = r.flags & record_whole_default;
  bool first = true;
  bool ended = false;
  std::size_t pos = 0;
  // Elements match fields by position, and a skipped field uses up no element: with the second of
  // three fields skipped, `[1,2]` fills the first and the third.
  for (const FieldDesc& f : r.fields) {
    if (f.presence == Presence::skipped) {
      if (f.set_default) f.set_default(f.access(out));
      continue;
    }
    if (!ended) {
      const int st = in.next_element(first);
      if (st < 0) return false;
      // Once the end has been seen, next_element is not called again; the remaining fields are
      // settled as absent.
      ended = st == 0;
    }
    if (!ended) {
      if (!read_value(in, *f.ops, f.access(out))) return false;
    } else if (!settle_absent(f, whole, true, out)) {
      // `pos` counts places, including those settled as absent: for `[1]`, with a second field
      // that may be absent and a third that may not, the length reported is 2.
      return in.fail_data(msg::invalid_length(pos, msg::expect_record_len(r)));
    }
    ++pos;
  }
  return true;
}

// `fresh`: `out` was just made as its type's default, so it need not be made so again.
bool read_record(TextIn& in, const TypeOps& ops, void* out, bool fresh = false) {
  // Defaults are assigned only when a brace or bracket comes next, so a value of another type
  // fails without touching `out`.
  const RecordDesc& r = ops.record();
  const int c = in.peek_ws();
  // A present record starts from its type's defaults, whatever its holder's initialiser says.
  if ((c == '{' || c == '[') && !fresh && ops.assign_default) ops.assign_default(out);
  if (c == '{' && !(r.flags & record_tuple)) {
    if (!in.enter()) return false;
    in.bump();
    const bool ok = record_object(in, r, out, has_flatten(r));
    in.leave();
    return in.close_map(ok);
  }
  // Flattened fields are matched by name, and an array has no names, so such a record is read from
  // an object only.
  if (c == '[' && !(r.flags & record_no_array) && !has_flatten(r)) {
    if (!in.enter()) return false;
    in.bump();
    const bool ok = record_array(in, r, out);
    in.leave();
    return in.close_seq(ok);
  }
  if (c < 0) return in.fail_peek(syn::eof_value);
  // Also reached by a bracket the record does not admit, such as `{` for a tuple record or `[` for
  // one with flattened fields.
  return in.invalid_type(msg::expect_record(r));
}

// ---- enumerations ----

template <class Names>
std::size_t find_name(const Names& items, std::string_view name) {
  // Serves enumeration values and variant alternatives alike; if two share a name, the first is
  // found.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].name == name) return i;
  return no_field;
}

// The `{` of the one-key object form has been taken: the key is read and identified.
template <class Lookup>
bool single_key(TextIn& in, Lookup lookup) {
  const int c = in.peek_ws();
  if (c < 0) return in.fail_peek(syn::eof_object);
  // An empty object names nothing, so it is refused before a key is looked for.
  if (c == '}') return in.fail_peek(syn::expected_value);
  if (c != '"') return in.fail_peek(syn::key_must_be_string);
  in.bump();
  std::string_view key;
  if (!in.string(key, /*member_name=*/true)) return false;
  // `lookup` has noted the error by now, so fix() only has to finish it while the reader is still
  // at the key.
  if (!lookup(key)) return in.fix();
  return in.colon();
}

// The one-key object ends right after its value.
bool close_single(TextIn& in) {
  // A second member is not allowed: after `{"a":null` a comma is an error, just as any character
  // other than the brace is.
  const int c = in.peek_ws();
  if (c == '}') {
    in.bump();
    return true;
  }
  return in.fail_here(c < 0 ? syn::eof_object : syn::expected_value);
}

// A name in quotes, the opening quote next, identified by `lookup`.
template <class Lookup>
bool read_name(TextIn& in, Lookup lookup) {
  in.bump();
  std::string_view s;
  if (!in.string(s)) return false;
  // `lookup` does double duty: it reports whether the name is known and leaves the index in a
  // variable of the caller.
  return lookup(s) || in.fix();
}

// The one-key object form, its `{` next: the key identified by `lookup`, then its value read by
// `read_value`.
template <class Lookup, class ReadValue>
bool read_single(TextIn& in, Lookup lookup, ReadValue read_value) {
  if (!in.enter()) return false;
  in.bump();
  // The parameter `read_value` hides the function of that name. It runs after the key has been
  // looked up, so it can rely on the index that `lookup` stored.
  if (!single_key(in, lookup) || !read_value()) return false;
  in.leave();
  return close_single(in);
}

bool read_enum(TextIn& in, const TypeOps& ops, void* out) {
  const EnumDesc& e = ops.enumeration();
  std::size_t index = no_field;
  // Both forms share this lookup, so `"a"` and `{"a":null}` find the same index and give the same
  // error for an unknown name.
  auto lookup = [&](std::string_view name) {
    index = find_name(e.values, name);
    return index != no_field || in.fail_data(msg::unknown_enum_value(name, e));
  };
  const int c = in.peek_ws();
  if (c == '"') {
    if (!read_name(in, lookup)) return false;
    // The index is the position in `e.values`, the same numbering by which should_skip looks up a
    // name.
    e.set(out, static_cast<int>(index));
    return true;
  }
  if (c == '{') {
    return read_single(in, lookup, [&] {
      if (!read_unit(in)) return false;
      // Set only once the null has been read, so a wrong value after the key leaves `out` as it
      // was.
      e.set(out, static_cast<int>(index));
      return true;
    });
  }
  return in.fail_peek(c < 0 ? syn::eof_value : syn::expected_value);
}

// ---- variants ----

std::size_t find_alt(const VariantDesc& v, std::string_view name) {
  return find_name(v.alts, name);
}

// `alt` names the alternative called `name`; false, with the error noted, when there is none.
bool lookup_alt(TextIn& in, const VariantDesc& v, std::string_view name, std::size_t& alt) {
  // On failure `alt` is left at no_field and not at its former value.
  alt = find_alt(v, name);
  return alt != no_field || in.fail_data(msg::unknown_alt(name, v));
}

// Names the kind of buffered content, and the value itself for scalars, for the "found" half of a
// type error.
std::string found_content(const Content& c) {
  switch (c.kind()) {
    case Content::K::Unit:
      return std::string(msg::found_unit_value);
    case Content::K::Bool:
      return msg::found_bool(std::get<bool>(c.v));
    case Content::K::U64:
      return msg::found_u64(std::get<std::uint64_t>(c.v));
    case Content::K::I64:
      return msg::found_i64(std::get<std::int64_t>(c.v));
    case Content::K::F64:
      return msg::found_f64(std::get<double>(c.v));
    case Content::K::String:
      return msg::found_str(std::get<std::string>(c.v));
    case Content::K::Seq:
      return std::string(msg::found_seq);
    case Content::K::Map:
      return std::string(msg::found_map);
  }
  return {};
}

// Alternative `i` made active and read straight from the text. The content of a unit
// alternative (adjacent tagging) is null.
bool read_alt(TextIn& in, const VariantDesc& v, std::size_t i, void* out) {
  // The alternative is made active before its content is read. A failure therefore leaves `out`
  // switched to it, whatever it held before.
  void* p = v.emplace(out, i);
  const AltDesc& a = v.alts[i];
  // The value was made on the line above, so a record in it need not have its defaults assigned
  // again.
  if (a.kind != AltKind::unit) return read_fresh(in, *a.ops, p);
  const int c = in.peek_ws();
  if (c == 'n') {
    in.bump();
    return in.ident("ull");
  }
  if (c < 0) return in.fail_peek(syn::eof_value);
  return in.invalid_type(msg::expect_unit_variant(v.name, a.name));
}

// Alternative `i` made active and read from buffered content; false with `err` set.
bool read_alt_content(const VariantDesc& v, std::size_t i, Content& c, void* out, std::string& err,
                      ContentMode mode) {
  void* p = v.emplace(out, i);
  const AltDesc& a = v.alts[i];
  // The counterpart of read_alt for content already buffered. `mode` is passed on unchanged and
  // says on what terms the content is lent to the reader.
  if (a.kind != AltKind::unit) return read_content_as(*a.ops, c, p, err, mode);
  if (c.kind() == Content::K::Unit) return true;
  err = msg::invalid_type(found_content(c), msg::expect_unit_variant(v.name, a.name));
  return false;
}

// An internal tag's value: a string naming an alternative, or its number where the variant
// takes one.
bool read_tag(TextIn& in, const VariantDesc& v, std::size_t& alt) {
  const int c = in.peek_ws();
  if (c == '"')
    return read_name(in, [&](std::string_view name) { return lookup_alt(in, v, name, alt); });
  if (c < 0) return in.fail_peek(syn::eof_value);
  // Numbers count as tags only where the variant allows it. A minus sign is no digit, so a
  // negative number falls through to the type error at the end.
  if (v.tag_index && is_digit(c)) {
    TextIn::Number n;
    if (!in.number(n)) return false;
    if (n.kind == TextIn::NumKind::u64) {
      // The number is a position in the list of alternatives, from zero: with three of them, 2
      // picks the last and 3 is refused.
      if (n.u < v.alts.size()) {
        alt = static_cast<std::size_t>(n.u);
        return true;
      }
      in.fail_data(
          msg::invalid_value(msg::found_u64(n.u), msg::expect_variant_index(v.alts.size())));
    } else {
      in.fail_data(msg::invalid_type(
          n.kind == TextIn::NumKind::i64 ? msg::found_i64(n.i) : msg::found_f64(n.f),
          msg::expect_variant_identifier));
    }
    return in.fix();
  }
  return in.invalid_type(msg::expect_variant_identifier);
}

// An adjacent tag's value: a string naming an alternative, or a one-key object whose key names
// it and whose value is null.
bool read_adjacent_tag(TextIn& in, const VariantDesc& v, std::size_t& alt) {
  // `alt` is set by the lookup in either form, so the caller sees the same result for a plain name
  // and for the one-key object.
  auto lookup = [&](std::string_view name) { return lookup_alt(in, v, name, alt); };
  const int c = in.peek_ws();
  if (c == '"') return read_name(in, lookup);
  if (c == '{') return read_single(in, lookup, [&] { return read_unit(in); });
  if (c < 0) return in.fail_peek(syn::eof_value);
  return in.invalid_type(msg::expect_string_or_map);
}

bool read_external(TextIn& in, const VariantDesc& v, void* out) {
  // The object form of a unit alternative holds null, as a plain enumeration's does.
  auto read_content = [&](std::size_t i) {
    if (v.alts[i].kind != AltKind::unit) return read_alt(in, v, i, out);
    // Not left to read_alt, whose error names the unit variant; read_unit words a wrong value as
    // it does for an enumeration.
    v.emplace(out, i);
    return read_unit(in);
  };
  std::size_t alt = no_field;
  auto lookup = [&](std::string_view name) { return lookup_alt(in, v, name, alt); };
  const int c = in.peek_ws();
  if (c == '"') {
    if (!read_name(in, lookup)) return false;
    const AltDesc& a = v.alts[alt];
    if (a.kind == AltKind::unit) {
      v.emplace(out, alt);
      return true;
    }
    // The name alone does not carry the content; the enclosing reader places this error.
    return in.fail_data(msg::invalid_type(
        msg::found_unit_variant,
        a.kind == AltKind::newtype ? msg::expect_newtype_variant : msg::expect_struct_variant));
  }
  // The inner lambda looks at `alt` when it is called, and by then the key's lookup has set it.
  if (c == '{') return read_single(in, lookup, [&] { return read_content(alt); });
  return in.fail_peek(c < 0 ? syn::eof_value : syn::expected_value);
}

// The tag may stand anywhere among the members, and until it is read their types are unknown. The
// others are therefore buffered in order for read_variant_rest.
bool internal_object(TextIn& in, const VariantDesc& v, std::size_t& alt, ContentMap& rest) {
  bool first = true;
  bool tagged = false;
  std::string_view key;
  for (;;) {
    const int st = in.next_key(first, key);
    if (st < 0) return false;
    if (st == 0) break;
    if (key == v.tag) {
      // A second tag is an error even when it repeats the same name.
      if (tagged) return in.fail_data(msg::duplicate_field(v.tag));
      if (!in.colon() || !read_tag(in, v, alt)) return false;
      tagged = true;
    } else {
      std::string k(key);
      if (!in.colon()) return false;
      rest.emplace_back(std::move(k), Content{});
      if (!in.parse_content(rest.back().second)) return false;
    }
  }
  // A text without the tag fails here, before the caller can use `alt`, which would still be
  // no_field.
  return tagged || in.fail_data(msg::missing_field(v.tag));
}

bool internal_array(TextIn& in, const VariantDesc& v, std::size_t& alt, ContentSeq& rest) {
  bool first = true;
  int st = in.next_element(first);
  if (st < 0) return false;
  // The array form has the tag as its first element, so an empty array is reported as lacking the
  // tag.
  if (st == 0) return in.fail_data(msg::missing_field(v.tag));
  if (!read_tag(in, v, alt)) return false;
  while ((st = in.next_element(first)) > 0) {
    rest.emplace_back();
    if (!in.parse_content(rest.back())) return false;
  }
  return st == 0;
}

// The form writers give: the tag first, naming an alternative whose record's members follow in
// the same object, read straight from the text. False with nothing read (the reader back where
// it began) for any other shape and for any failure: the buffered road then reads the object
// and words what it finds.
bool internal_tag_first(TextIn& in, const VariantDesc& v, void* out) {
  // Taken before anything is read, so the attempt below may stop at any step. Only the reader goes
  // back: `out` may already have been switched to the alternative.
  const TextIn::Mark start = in.mark();
  const auto read = [&] {
    if (!in.enter()) return false;
    in.bump();
    bool first = true;
    std::string_view key;
    // Covers a lexer failure, an empty object and a first member other than the tag in one test.
    if (in.next_key(first, key) <= 0 || !same_key(key, v.tag)) return false;
    std::size_t alt = no_field;
    if (!in.colon() || !read_tag(in, v, alt)) return false;
    const AltDesc& a = v.alts[alt];
    // The unit test comes first, so `a.ops` is looked at only for alternatives with content. What
    // is not a record has no fields to read members into.
    if (a.kind == AltKind::unit || a.ops->kind != Kind::Record) return false;
    const RecordDesc& r = a.ops->record();
    // Flattened fields need the unknown members gathered, which the buffered road does.
    if (has_flatten(r)) return false;
    const AfterTag after{v.tag};
    // Calls record_object directly, since the brace and tag are already taken and the new
    // alternative needs no defaults assigned.
    const bool ok = record_object(in, r, v.emplace(out, alt), false, &after);
    in.leave();
    return in.close_map(ok);
  };
  if (read()) return true;
  in.restore(start);
  return false;
}

bool read_internal(TextIn& in, const VariantDesc& v, void* out) {
  const int c = in.peek_ws();
  std::size_t alt = no_field;
  Content rest;
  // Tried first because it saves buffering the members; when it returns false the reader is back
  // at the brace and the object is read anew below.
  if (c == '{' && internal_tag_first(in, v, out)) return true;
  if (c == '{') {
    if (!in.enter()) return false;
    in.bump();
    const bool ok = internal_object(in, v, alt, rest.v.emplace<ContentMap>());
    in.leave();
    if (!in.close_map(ok)) return false;
  } else if (c == '[') {
    if (!in.enter()) return false;
    in.bump();
    const bool ok = internal_array(in, v, alt, rest.v.emplace<ContentSeq>());
    in.leave();
    if (!in.close_seq(ok)) return false;
  } else {
    if (c < 0) return in.fail_peek(syn::eof_value);
    return in.invalid_type(msg::expect_internal(v.name));
  }
  std::string err;
  // By now the text has been taken to the closing bracket, and `alt` is known. `rest` is a local
  // that nothing reads afterwards, so it is handed over as owned.
  if (!read_variant_rest(v, alt, rest, out, err, ContentMode::owned))
    return in.fail_data(std::move(err));
  return true;
}

bool adjacent_object(TextIn& in, const VariantDesc& v, void* out) {
  bool first = true;
  std::size_t alt = no_field;
  bool has_content = false;
  Content held;  // content met before the tag
  std::string_view key;
  for (;;) {
    const int st = in.next_key(first, key);
    if (st < 0) return false;
    if (st == 0) break;
    if (key == v.tag) {
      // `alt` doubles as the record of whether the tag has been seen: a successful lookup never
      // leaves it at no_field.
      if (alt != no_field) return in.fail_data(msg::duplicate_field(v.tag));
      if (!in.colon() || !read_adjacent_tag(in, v, alt)) return false;
      // Content that came before its tag was buffered in `held`, and can be read now that its
      // alternative is known.
      if (has_content) {
        std::string err;
        if (!read_alt_content(v, alt, held, out, err, ContentMode::held))
          return in.fail_data(std::move(err));
      }
    } else if (key == v.content) {
      if (has_content) return in.fail_data(msg::duplicate_field(v.content));
      has_content = true;
      if (!in.colon()) return false;
      // With the tag first, the content is read straight from the text and `held` stays unused;
      // with the content first, it is only buffered here.
      if (alt != no_field ? !read_alt(in, v, alt, out) : !in.parse_content(held)) return false;
    } else if (!in.colon() || !in.skip_value()) {
      return false;
    }
  }
  // Tested before the content, because whether content may be absent depends on the alternative.
  if (alt == no_field) return in.fail_data(msg::missing_field(v.tag));
  if (!has_content) {
    if (v.alts[alt].kind != AltKind::unit) return in.fail_data(msg::missing_field(v.content));
    // Neither reader ran for a unit alternative without content, so it has yet to be made active.
    v.emplace(out, alt);
  }
  return true;
}

bool adjacent_array(TextIn& in, const VariantDesc& v, void* out) {
  bool first = true;
  std::size_t alt = no_field;
  // Exactly tag then content, and `i` is also the length reported when the array ends early. A
  // unit alternative needs its second element too, and read_alt accepts only null for it.
  for (std::size_t i = 0; i < 2; ++i) {
    const int st = in.next_element(first);
    if (st < 0) return false;
    if (st == 0) return in.fail_data(msg::invalid_length(i, msg::expect_adjacent(v.name)));
    if (i == 0 ? !read_adjacent_tag(in, v, alt) : !read_alt(in, v, alt, out)) return false;
  }
  return true;
}

bool read_adjacent(TextIn& in, const VariantDesc& v, void* out) {
  const int c = in.peek_ws();
  if (c == '{') {
    if (!in.enter()) return false;
    in.bump();
    const bool ok = adjacent_object(in, v, out);
    in.leave();
    return in.close_map(ok);
  }
  if (c == '[') {
    if (!in.enter()) return false;
    in.bump();
    const bool ok = adjacent_array(in, v, out);
    in.leave();
    return in.close_seq(ok);
  }
  if (c < 0) return in.fail_peek(syn::eof_value);
  return in.invalid_type(msg::expect_adjacent(v.name));
}

bool read_untagged(TextIn& in, const VariantDesc& v, void* out) {
  Content c;
  if (!in.parse_content(c)) return false;
  std::string err;
  // The first alternative that accepts the content wins, so their order matters: one that accepts
  // much hides a later, narrower one. Failed attempts still make their alternative active in
  // `out`.
  for (std::size_t i = 0; i < v.alts.size(); ++i) {
    err.clear();
    // Lent as borrowed, since the same content must still serve the next alternative if this one
    // fails.
    if (read_alt_content(v, i, c, out, err, ContentMode::borrowed)) return true;
  }
  // The reasons of the single attempts are dropped; the error says only that nothing matched.
  return in.fail_data(msg::untagged_no_match(v.name));
}

bool read_variant(TextIn& in, const TypeOps& ops, void* out) {
  const VariantDesc& v = ops.variant();
  switch (v.tagging) {
    case Tagging::external:
      return read_external(in, v, out);
    case Tagging::internal:
      return read_internal(in, v, out);
    case Tagging::adjacent:
      return read_adjacent(in, v, out);
    case Tagging::untagged:
      return read_untagged(in, v, out);
  }
  return false;
}

bool read_value(TextIn& in, const TypeOps& ops, void* out) {
  switch (ops.kind) {
    case Kind::Bool:
      return read_bool(in, out);
    case Kind::U8:
    case Kind::U16:
    case Kind::U32:
    case Kind::U64:
    case Kind::Usize:
    case Kind::I32:
    case Kind::I64:
      return read_int(in, ops.kind, out);
    case Kind::F32:
    case Kind::F64:
      return read_float(in, ops.kind, out);
    case Kind::String:
      return read_string(in, out);
    case Kind::Text: {
      // The text is read as a plain string first and then handed to the type's own parser, whose
      // message becomes the error.
      std::string text;
      if (!read_string(in, &text)) return false;
      std::string err;
      if (!ops.parse(text, out, &err)) return in.fail_data(std::move(err));
      return true;
    }
    case Kind::Uuid:
      return read_uuid(in, out);
    case Kind::Json:
      return read_json(in, out);
    case Kind::Unit:
      return read_unit(in);
    case Kind::Optional:
      return read_optional(in, ops, out);
    case Kind::Box:
      // A box leaves no trace in the text: its inner value is read as if it stood there alone.
      return read_value(in, *ops.inner, ops.emplace(out));
    case Kind::List:
      return read_list(in, ops, out);
    case Kind::Map:
      return read_map(in, ops, out);
    case Kind::Array: {
      auto at = [&](std::size_t i) {
        // Elements lie `elem_size` bytes apart: with a size of 4, element 3 starts 12 bytes in.
        void* elem = static_cast<char*>(out) + i * ops.elem_size;
        return std::pair{ops.inner, elem};
      };
      return read_fixed(in, ops.extent, msg::expect_array(ops.extent), at);
    }
    case Kind::Tuple: {
      const TupleDesc& t = ops.tuple();
      auto at = [&](std::size_t i) { return std::pair{t.elems[i], t.at(out, i)}; };
      return read_fixed(in, t.elems.size(), msg::expect_tuple(t.elems.size()), at);
    }
    case Kind::Record:
      return read_record(in, ops, out);
    case Kind::Enum:
      return read_enum(in, ops, out);
    case Kind::Variant:
      return read_variant(in, ops, out);
  }
  return false;
}

// A value just made as its type's default (a list's new element, an optional's new value).
bool read_fresh(TextIn& in, const TypeOps& ops, void* out) {
  // Only records assign defaults before reading, so for other kinds being fresh makes no
  // difference.
  if (ops.kind == Kind::Record) return read_record(in, ops, out, /*fresh=*/true);
  return read_value(in, ops, out);
}

}  // namespace

// The outermost reader, so an error that was noted but not yet finished further in is finished by
// fix() here.
bool TextIn::read(const TypeOps& ops, void* out) {
  if (read_value(*this, ops, out)) return true;
  return fix();
}

}  // namespace detail

// ---- entry points ----

bool read_text(const TypeOps& ops, std::string_view text, void* out, ReadError& err) {
  detail::TextIn in(text);
  // A good value is not enough: finish() must accept what follows it as well. `err` is written
  // only on failure, when `out` may be partly filled.
  if (in.read(ops, out) && in.finish()) return true;
  err = in.error();
  return false;
}

bool read_text(const TypeOps& ops, std::string_view text, void* out, ReadError& err,
               TextRewrite rewrite) {
  // Differs from the overload above only in giving the reader `rewrite`; success and failure are
  // reported the same way.
  detail::TextIn in(text, rewrite);
  if (in.read(ops, out) && in.finish()) return true;
  err = in.error();
  return false;
}

}  // namespace qm_core::rec
