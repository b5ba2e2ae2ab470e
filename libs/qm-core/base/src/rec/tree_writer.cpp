/*
 * Builds a JSON tree from a value described by runtime type descriptors. `write_value` overwrites
 * the node it is given, and containers hand newly made child nodes to the recursive call, so
 * children are filled in place. `inline_members` instead adds to an object that already exists; it
 * serves flattened fields as well as whole records, maps and tagged variants. Members are stored
 * by key, so the tree keeps them in key order, not in field order.
 */
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "qm/core/rec/api.hpp"
#include "rec/engine.hpp"

namespace qm_core::rec {

namespace {

using json = nlohmann::json;

void write_value(const TypeOps& o, const void* v, json& out);

// The kind thus depends on the value alone: -7 stays signed and 7 becomes unsigned. The cast loses
// nothing because `i` is not negative.
json signed_number(std::int64_t i) {
  // A tree holds non-negative integers in the unsigned kind, whatever the field's type.
  return i < 0 ? json(i) : json(static_cast<std::uint64_t>(i));
}

// NaN and infinity become null in the tree itself, so code that tests the node's kind sees null
// and not a number.
json float_number(double d) { return std::isfinite(d) ? json(d) : json(); }

// A later member under the same key replaces the earlier one, as a stored field does.
void put(json& obj, std::string_view key, const TypeOps& o, const void* v) {
  // `operator[]` creates a null node for a new key or returns the existing one, and `write_value`
  // then replaces its content as a whole.
  write_value(o, v, obj[std::string(key)]);
}

void members(const RecordDesc& r, const void* v, json& obj);

// `obj` must already be an object; members are added beside those it holds.
void inline_members(const TypeOps& o, const void* v, json& obj) {
  switch (o.kind) {
    case Kind::Record:
      members(o.record(), v, obj);
      return;
    case Kind::Box:
    case Kind::Optional:
      // An empty box or optional leaves `obj` untouched, whereas `write_value` turns it into null.
      if (const void* in = o.get(v)) inline_members(*o.inner, in, obj);
      return;
    case Kind::Map: {
      struct Ctx {
        const TypeOps* inner;
        json* obj;
      } ctx{o.inner, &obj};
      o.each(
          v,
          [](void* c, std::string_view k, const void* e) {
            auto& x = *static_cast<Ctx*>(c);
            put(*x.obj, k, *x.inner, e);
          },
          &ctx);
      return;
    }
    case Kind::Json: {
      const json& j = static_cast<const JsonValue*>(v)->get();
      if (!j.is_object()) return;
      // Copies the entries, because the source value is const; a key already in `obj` gets the new
      // value.
      for (const auto& [k, e] : j.get_ref<const json::object_t&>()) obj[k] = e;
      return;
    }
    case Kind::Variant: {
      const VariantDesc& d = o.variant();
      const AltDesc& a = d.alts[d.index(v)];
      const void* av = d.get(v);
      switch (d.tagging) {
        case Tagging::internal:
          obj[std::string(d.tag)] = a.name;
          if (a.kind != AltKind::unit) inline_members(*a.ops, av, obj);
          return;
        case Tagging::external:
          // A unit alternative has no content, so its name is stored with null to keep the choice
          // visible in the object.
          if (a.kind == AltKind::unit)
            obj[std::string(a.name)] = json();
          else
            put(obj, a.name, *a.ops, av);
          return;
        case Tagging::adjacent:
          obj[std::string(d.tag)] = a.name;
          if (a.kind != AltKind::unit) put(obj, d.content, *a.ops, av);
          return;
        case Tagging::untagged:
          // An untagged unit alternative leaves no member at all.
          if (a.kind != AltKind::unit) inline_members(*a.ops, av, obj);
          return;
      }
      return;
    }
    default:
      return;
  }
}

void members(const RecordDesc& r, const void* v, json& obj) {
  void* rec = const_cast<void*>(v);  // `access` is shared with the readers; nothing is written
  for (const FieldDesc& f : r.fields) {
    if (f.presence == Presence::skipped) continue;
    const void* fv = f.access(rec);
    // Tested before the key is touched, so a skipped field does not leave a null member behind.
    if (detail::should_skip(f, fv)) continue;
    if (f.flatten)
      inline_members(*f.ops, fv, obj);
    else
      put(obj, f.key, *f.ops, fv);
  }
}

// Two forms are not objects and are settled first: untagged content stands as itself, and an
// externally tagged unit is its bare name. The other forms are one object whose members
// `inline_members` already knows how to write.
void write_variant(const TypeOps& o, const void* v, json& out) {
  const VariantDesc& d = o.variant();
  const AltDesc& a = d.alts[d.index(v)];
  if (d.tagging == Tagging::untagged) {
    if (a.kind == AltKind::unit)
      out = json();
    else
      write_value(*a.ops, d.get(v), out);
    return;
  }
  if (d.tagging == Tagging::external && a.kind == AltKind::unit) {
    out = a.name;
    return;
  }
  // Must come before the call, which only adds members.
  out = json::object();
  inline_members(o, v, out);
}

void write_value(const TypeOps& o, const void* v, json& out) {
  switch (o.kind) {
    case Kind::Bool:
      out = *static_cast<const bool*>(v);
      return;
    case Kind::U8:
      out = static_cast<std::uint64_t>(*static_cast<const std::uint8_t*>(v));
      return;
    case Kind::U16:
      out = static_cast<std::uint64_t>(*static_cast<const std::uint16_t*>(v));
      return;
    case Kind::U32:
      out = static_cast<std::uint64_t>(*static_cast<const std::uint32_t*>(v));
      return;
    case Kind::U64:
    case Kind::Usize:
      out = *static_cast<const std::uint64_t*>(v);
      return;
    case Kind::I32:
      out = signed_number(*static_cast<const std::int32_t*>(v));
      return;
    case Kind::I64:
      out = signed_number(*static_cast<const std::int64_t*>(v));
      return;
    case Kind::F32:
      // Tree numbers are doubles, so a float is widened and shows its exact value: 0.1f is stored
      // as about 0.10000000149.
      out = float_number(static_cast<double>(*static_cast<const float*>(v)));
      return;
    case Kind::F64:
      out = float_number(*static_cast<const double*>(v));
      return;
    case Kind::String:
      out = *static_cast<const std::string*>(v);
      return;
    case Kind::Text: {
      std::string text;
      o.format(v, &text);
      out = std::move(text);
      return;
    }
    case Kind::Uuid:
      out = static_cast<const Uuid*>(v)->to_string();
      return;
    case Kind::Json:
      out = static_cast<const JsonValue*>(v)->get();
      return;
    case Kind::Unit:
      out = json();
      return;
    case Kind::Optional:
    case Kind::Box:
      if (const void* in = o.get(v))
        write_value(*o.inner, in, out);
      else
        out = json();
      return;
    case Kind::List: {
      out = json::array();
      const std::size_t n = o.size(v);
      auto& arr = out.get_ref<json::array_t&>();
      arr.reserve(n);
      // `emplace_back` returns a reference to a new null element, which is filled before the next
      // one is added. The earlier `reserve` saves moving finished subtrees as the array grows.
      for (std::size_t i = 0; i < n; ++i) write_value(*o.inner, o.at(v, i), arr.emplace_back());
      return;
    }
    case Kind::Array: {
      out = json::array();
      auto& arr = out.get_ref<json::array_t&>();
      arr.reserve(o.extent);
      const char* base = static_cast<const char*>(v);
      for (std::size_t i = 0; i < o.extent; ++i)
        write_value(*o.inner, base + i * o.elem_size, arr.emplace_back());
      return;
    }
    case Kind::Tuple: {
      const TupleDesc& t = o.tuple();
      out = json::array();
      auto& arr = out.get_ref<json::array_t&>();
      arr.reserve(t.elems.size());
      for (std::size_t i = 0; i < t.elems.size(); ++i)
        write_value(*t.elems[i], t.cat(v, i), arr.emplace_back());
      return;
    }
    case Kind::Map:
    case Kind::Record:
      // Set even if no member follows, so an empty map or a record with its fields all skipped
      // gives `{}` and not null.
      out = json::object();
      inline_members(o, v, out);
      return;
    case Kind::Enum: {
      const EnumDesc& e = o.enumeration();
      const int i = e.get(v);
      // A number outside the enumeration has no name to store and becomes null.
      if (i >= 0 && static_cast<std::size_t>(i) < e.values.size())
        out = e.values[i].name;
      else
        out = json();
      return;
    }
    case Kind::Variant:
      write_variant(o, v, out);
      return;
  }
}

}  // namespace

// Replaces whatever the caller's tree held; nothing is merged into it.
void write_tree(const TypeOps& ops, const void* value, nlohmann::json& out) {
  out = json();
  write_value(ops, value, out);
}

}  // namespace qm_core::rec
