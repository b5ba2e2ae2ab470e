// JSON Schema (draft 2020-12) of any described type. One generator per root schema: it names
// the named types (records, enumerations, variants, typed ids, `Time`), files their
// definitions under "$defs" and writes every other form in place.
#include "rec/schema.hpp"

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_core::rec {

namespace {

using json = nlohmann::json;

constexpr std::string_view meta_schema = "https://json-schema.org/draft/2020-12/schema";

// A box adds nothing to a schema, so the type inside stands for it. Nested boxes are all removed,
// but the walk stops at an Optional, which does change the schema.
const TypeOps& unbox(const TypeOps& t) {
  const TypeOps* p = &t;
  while (p->kind == Kind::Box) p = p->inner;
  return *p;
}

// A type that is referenced through "$defs" rather than written in place.
bool is_named(const TypeOps& t) {
  switch (t.kind) {
    case Kind::Record:
    case Kind::Enum:
    case Kind::Variant:
      return true;
    case Kind::Optional:
    case Kind::Box:
    case Kind::List:
    case Kind::Map:
    case Kind::Array:
    case Kind::Tuple:
      return false;
    default:
      // A scalar or text type counts as named only when it carries a name, while the containers
      // above are written in place even if they have one.
      return !t.name.empty();
  }
}

// Records, enumerations and variants keep their name in their own descriptor, the other kinds in
// the TypeOps.
std::string_view name_of(const TypeOps& t) {
  switch (t.kind) {
    case Kind::Record:
      return t.record().name;
    case Kind::Enum:
      return t.enumeration().name;
    case Kind::Variant:
      return t.variant().name;
    default:
      return t.name;
  }
}

// What tells two named types apart: the identity when one is given, else the descriptor
// itself, so that two unrelated types that merely share a name stay two.
std::string key_of(const TypeOps& t) {
  std::string_view identity;
  // For records, enumerations and variants this becomes the address of the inner descriptor, so
  // two TypeOps that share one descriptor also share a key.
  const void* desc = &t;
  switch (t.kind) {
    case Kind::Record:
      identity = t.record().identity, desc = &t.record();
      break;
    case Kind::Enum:
      identity = t.enumeration().identity, desc = &t.enumeration();
      break;
    case Kind::Variant:
      identity = t.variant().identity, desc = &t.variant();
      break;
    default:
      break;
  }
  // The descriptor's identity goes first, then that of the TypeOps; the address is used only when
  // both are empty.
  if (identity.empty()) identity = t.identity;
  if (!identity.empty()) return std::string(identity);
  // A leading NUL keeps these apart from every identity text.
  std::string key(1, '\0');
  key += std::to_string(reinterpret_cast<std::uintptr_t>(desc));
  return key;
}

// The title of a root schema for a type that has no name of its own.
std::string type_name(const TypeOps& t) {
  // Builds the name from the inside out: a list of optional U8 gives "Array_of_Nullable_uint8",
  // and a tuple of Bool and U8 gives "Tuple_of_boolean_and_uint8". Boxes leave no trace in it.
  switch (t.kind) {
    case Kind::Bool:
      return "boolean";
    case Kind::U8:
      return "uint8";
    case Kind::U16:
      return "uint16";
    case Kind::U32:
      return "uint32";
    case Kind::U64:
      return "uint64";
    case Kind::Usize:
      return "uint";
    case Kind::I32:
      return t.name.empty() ? "int32" : std::string(t.name);
    case Kind::I64:
      return t.name.empty() ? "int64" : std::string(t.name);
    case Kind::F32:
      return "float";
    case Kind::F64:
      return "double";
    case Kind::String:
      return "string";
    case Kind::Text:
      return t.name.empty() ? "string" : std::string(t.name);
    case Kind::Uuid:
      return t.name.empty() ? "Uuid" : std::string(t.name);
    case Kind::Json:
      return "AnyValue";
    case Kind::Unit:
      return "null";
    case Kind::Optional:
      return "Nullable_" + type_name(*t.inner);
    case Kind::Box:
      return type_name(*t.inner);
    case Kind::List:
      return "Array_of_" + type_name(*t.inner);
    case Kind::Map:
      return "Map_of_" + type_name(*t.inner);
    case Kind::Array:
      return "Array_size_" + std::to_string(t.extent) + "_of_" + type_name(*t.inner);
    case Kind::Tuple: {
      std::string s = "Tuple_of_";
      bool first = true;
      for (const TypeOps* e : t.tuple().elems) {
        if (!first) s += "_and_";
        first = false;
        s += type_name(*e);
      }
      return s;
    }
    case Kind::Record:
    case Kind::Enum:
    case Kind::Variant:
      return std::string(name_of(t));
  }
  return {};
}

// "#/$defs/<name>" with the name escaped as a JSON pointer segment inside a URI fragment.
std::string ref_text(std::string_view name) {
  // Characters that stand in a URI fragment as they are. The tilde and the slash are kept out
  // because a JSON pointer gives them a meaning and needs its own escapes for them. The name "A/B
  // C" becomes "#/$defs/A~1B%20C".
  static constexpr std::string_view plain = "!$&'()*+,-.:;=?@_";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string s = "#/$defs/";
  for (char ch : name) {
    // The value must be unsigned: with a negative char, the shift below would index outside the
    // hex table.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        plain.find(ch) != std::string_view::npos) {
      s += ch;
    } else if (ch == '~') {
      s += "~0";
    } else if (ch == '/') {
      s += "~1";
    } else {
      s += '%';
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s;
}

// Keywords can only be added to an object schema: true becomes {}, false {"not": {}}.
// Whole bounds are written as integers ("minimum": 0, not 0.0).
json bound_number(double v) {
  // Below 2^53 in magnitude every whole double converts to int64 exactly: 255.0 becomes 255, while
  // 0.5 stays a double. Larger values, infinities and NaN fail the test and are never cast.
  if (std::trunc(v) == v && std::fabs(v) < 9007199254740992.0) return static_cast<std::int64_t>(v);
  return v;
}

json& as_object(json& s) {
  if (s.is_boolean()) {
    // The flag has to be read before the next line overwrites the node it comes from.
    const bool any = s.get<bool>();
    s = json::object();
    if (!any) s["not"] = json::object();
  }
  return s;
}

void set_text(json& s, std::string_view key, std::string_view text) {
  // An empty text leaves the schema alone, so a plain true is not turned into an object for
  // nothing.
  if (!text.empty()) as_object(s)[std::string(key)] = std::string(text);
}

bool is_false_at(const json& s, const char* key) {
  auto it = s.find(key);
  return it != s.end() && it->is_boolean() && !it->get<bool>();
}

// Looks at the "type" keyword alone: {"type": ["string", "null"]} counts, but null allowed through
// a reference, "enum" or "const" is not noticed.
bool admits_null(const json& s) {
  if (!s.is_object()) return false;
  auto it = s.find("type");
  if (it == s.end()) return false;
  if (it->is_string()) return it->get<std::string>() == "null";
  if (it->is_array())
    for (const json& t : *it)
      if (t == "null") return true;
  return false;
}

// A `max` of 0 means that no "maximum" is written; only U8 and U16 pass one, and the wider kinds
// state just their format and the minimum.
json unsigned_form(const char* format, std::uint64_t max = 0) {
  json s{{"type", "integer"}, {"format", format}, {"minimum", std::uint64_t{0}}};
  if (max != 0) s["maximum"] = max;
  return s;
}

// The in-place form of a scalar kind (for a named scalar: its definition without the text).
json scalar_form(Kind k) {
  switch (k) {
    case Kind::Bool:
      return json{{"type", "boolean"}};
    case Kind::U8:
      return unsigned_form("uint8", 255);
    case Kind::U16:
      return unsigned_form("uint16", 65535);
    case Kind::U32:
      return unsigned_form("uint32");
    case Kind::U64:
      return unsigned_form("uint64");
    case Kind::Usize:
      return unsigned_form("uint");
    case Kind::I32:
      return json{{"type", "integer"}, {"format", "int32"}};
    case Kind::I64:
      return json{{"type", "integer"}, {"format", "int64"}};
    case Kind::F32:
      return json{{"type", "number"}, {"format", "float"}};
    case Kind::F64:
      return json{{"type", "number"}, {"format", "double"}};
    case Kind::String:
      return json{{"type", "string"}};
    case Kind::Uuid:
      return json{{"type", "string"}, {"format", "uuid"}};
    case Kind::Json:
      return json(true);
    case Kind::Unit:
      return json{{"type", "null"}};
    default:
      return json(true);
  }
}

// A value with its own text form states its own schema.
json text_form(const TypeOps& t) {
  if (!t.schema_json) return json{{"type", "string"}};
  // parse throws when the type's text is not valid JSON, and the exception leaves through
  // root_schema.
  return json::parse(t.schema_json());
}

json const_string(std::string_view value) {
  return json{{"type", "string"}, {"const", std::string(value)}};
}

// Joins an embedded (flattened) schema into the schema of the record that embeds it.
void merge_flattened(json& outer, json inner) {
  // A boolean schema has no keywords to hand over, so it adds nothing to the record.
  if (!inner.is_object()) return;
  for (auto& [key, value] : inner.items()) {
    if (key == "properties" && value.is_object()) {
      json& props = outer["properties"];
      // An embedded property replaces one of the same name that the outer record already has.
      for (auto& [k, v] : value.items()) props[k] = std::move(v);
    } else if ((key == "required" || key == "allOf") && value.is_array()) {
      json& list = outer[key];
      for (json& v : value) list.push_back(std::move(v));
    } else if ((key == "oneOf" || key == "anyOf") && outer.contains(key)) {
      // A schema can hold each of these keywords only once, yet both lists must apply. Each
      // therefore moves into its own entry of "allOf": oneOf A and oneOf B become {"allOf":
      // [{"oneOf": A}, {"oneOf": B}]}. The keyword is then free again, so a third list lands
      // directly in the outer schema.
      json mine = std::move(outer[key]);
      outer.erase(key);
      json& all = outer["allOf"];
      all.push_back(json{{key, std::move(mine)}});
      all.push_back(json{{key, std::move(value)}});
    } else if (!outer.contains(key)) {
      // For the other keywords, such as "type" or "description", the outer record's value wins.
      outer[key] = std::move(value);
    }
  }
}

// Sets the tag of an internally tagged alternative beside its own keywords.
void apply_tag(json& s, std::string_view tag, std::string_view alt) {
  // The alternative may be a bare true, which has no place for the keywords below.
  as_object(s);
  const std::string key(tag);
  s["type"] = "object";
  s["properties"][key] = const_string(alt);
  // The tag leads the list and is dropped from the old one, so it appears once: with the tag
  // "kind", ["a", "kind"] becomes ["kind", "a"].
  json required = json::array({key});
  if (auto it = s.find("required"); it != s.end() && it->is_array())
    for (json& r : *it)
      if (r != key) required.push_back(std::move(r));
  s["required"] = std::move(required);
}

// True for a schema that refuses keys it does not know, and so would refuse a tag key placed
// outside it.
bool closed(const json& s) {
  return s.is_object() &&
         (is_false_at(s, "additionalProperties") || is_false_at(s, "unevaluatedProperties"));
}

// Owns the default record that record_schema makes on demand. `p` is null until then, and the
// destructor also runs when writing a default throws.
struct Instance {
  const TypeOps* ops;
  void* p;
  ~Instance() {
    if (p) ops->destroy(p);
  }
};

// Builds schemas by mutual recursion: field_schema handles a use of a type, body a definition, and
// reference links the two by filing each named type under "$defs" once. The maps make a type keep
// one name for the generator's whole life, so one generator serves one root. set_root must come
// before body, and take_definitions after all building. The options are held by reference and must
// outlive the generator.
class Generator {
 public:
  explicit Generator(const SchemaOptions& options) : options_(options) {}

  // Uses of the root type inside itself become "#" rather than a second copy under "$defs".
  void set_root(const TypeOps& t) { root_key_ = key_of(t); }
  json take_definitions() { return std::move(defs_); }

  // The schema of a field of type `t`: a reference for a named type, else the in-place form.
  json field_schema(const TypeOps& t) {
    switch (t.kind) {
      case Kind::Optional: {
        json s = field_schema(*t.inner);
        // Done on the use, not on the definition, so a shared definition stays non-null for its
        // other users.
        detail::make_nullable(s);
        return s;
      }
      case Kind::Box:
        return field_schema(*t.inner);
      case Kind::List:
        return json{{"type", "array"}, {"items", field_schema(*t.inner)}};
      case Kind::Map:
        return json{{"type", "object"}, {"additionalProperties", field_schema(*t.inner)}};
      case Kind::Array: {
        json s{{"type", "array"}, {"items", field_schema(*t.inner)}};
        // Equal lower and upper limits fix the length; "items" alone would accept an array of any
        // size.
        s["minItems"] = static_cast<std::uint64_t>(t.extent);
        s["maxItems"] = static_cast<std::uint64_t>(t.extent);
        return s;
      }
      case Kind::Tuple: {
        json items = json::array();
        for (const TypeOps* e : t.tuple().elems) items.push_back(field_schema(*e));
        // The count is taken before `items` is moved into the schema.
        const auto n = static_cast<std::uint64_t>(items.size());
        json s{{"type", "array"}, {"prefixItems", std::move(items)}};
        s["minItems"] = n;
        s["maxItems"] = n;
        return s;
      }
      case Kind::Text:
        return is_named(t) ? reference(t) : text_form(t);
      default:
        return is_named(t) ? reference(t) : scalar_form(t.kind);
    }
  }

  // A named type's own schema: what its definition holds (and a root schema starts from).
  json body(const TypeOps& t) {
    switch (t.kind) {
      case Kind::Record:
        return record_schema(t, true);
      case Kind::Enum:
        return enum_schema(t.enumeration());
      case Kind::Variant:
        return variant_schema(t.variant());
      default: {
        json s = t.kind == Kind::Text ? text_form(t) : scalar_form(t.kind);
        set_text(s, "description", t.description);
        return s;
      }
    }
  }

  // Writes even a named type out in full. flatten_field needs this, since a reference has no
  // keywords to merge.
  json in_place(const TypeOps& t) { return is_named(t) ? body(t) : field_schema(t); }

 private:
  json reference(const TypeOps& t) {
    std::string key = key_of(t);
    if (key == root_key_) return json{{"$ref", "#"}};
    // The name is chosen on first sight of the key and reused afterwards, so later uses point to
    // the same definition.
    auto [it, fresh] = name_by_key_.try_emplace(std::move(key));
    if (fresh) it->second = free_name(name_of(t));
    const std::string name = it->second;
    if (!defs_.contains(name)) {
      // The placeholder answers requests made while the body is built (recursive types).
      defs_[name] = false;
      json def = body(t);
      // body may add further definitions while it runs, so this one replaces its placeholder only
      // when complete.
      defs_[name] = std::move(def);
    }
    return json{{"$ref", ref_text(name)}};
  }

  std::string free_name(std::string_view base) {
    std::string name(base);
    // A second type called "User" becomes "User2" and a third "User3". Which one keeps the bare
    // name depends on the order in which the types are first reached.
    for (unsigned n = 2; names_in_use_.contains(name); ++n)
      name = std::string(base) + std::to_string(n);
    names_in_use_.insert(name);
    return name;
  }

  // `own_description` is false for the record inside a variant alternative, where alt_schema
  // writes the alternative's text instead.
  json record_schema(const TypeOps& t, bool own_description) {
    const RecordDesc& r = t.record();
    json s{{"type", "object"}};
    if (r.flags & record_strict) s["additionalProperties"] = false;
    const bool whole_default = (r.flags & record_whole_default) != 0;
    Instance defaults{&t, nullptr};  // made on the first field that shows its default
    for (const FieldDesc& f : r.fields) {
      if (f.presence == Presence::skipped) continue;
      if (f.flatten) {
        flatten_field(s, f);
        continue;
      }
      Presence p = f.presence;
      // The same rule as effective_presence applies to reading, so the schema and the readers
      // agree on which fields may be absent.
      if (whole_default && p == Presence::required) p = Presence::defaulted;
      if (whole_default && p == Presence::optional) p = Presence::optional_defaulted;

      json fs = field_schema(*f.ops);
      set_text(fs, "description", f.description);
      // as_object is needed because the field's schema may be a plain true, which cannot take
      // keywords.
      if (f.bounds.has_min) as_object(fs)["minimum"] = bound_number(f.bounds.min);
      if (f.bounds.has_max) as_object(fs)["maximum"] = bound_number(f.bounds.max);
      // A field the writer may leave out shows no default: what it writes is not the default.
      if (p == Presence::defaulted && f.skip.kind == Skip::never && f.ops->kind != Kind::Optional) {
        if (!defaults.p) defaults.p = t.create();
        void* field = f.access(defaults.p);
        // A default of the field's own overrides what create() put there; without one, the value
        // from the fresh record is shown.
        if (f.set_default) f.set_default(field);
        json d;
        write_tree(*f.ops, field, d);
        as_object(fs)["default"] = std::move(d);
      }
      const std::string key(f.key);
      s["properties"][key] = std::move(fs);
      // When reading, only a field without a default must be present. In the writing form each
      // field that is never left out is required as well, defaulted or not. The list comes into
      // being with its first key, so a record with no such field has no "required".
      if (p == Presence::required || (options_.writing_form && f.skip.kind == Skip::never))
        s["required"].push_back(key);
    }
    if (own_description) set_text(s, "description", r.description);
    return s;
  }

  void flatten_field(json& outer, const FieldDesc& f) {
    const TypeOps* t = f.ops;
    bool optional = false;
    // Optional and Box may be nested in any order; one Optional on the way makes the whole
    // embedded value optional.
    while (t->kind == Kind::Box || t->kind == Kind::Optional) {
      optional = optional || t->kind == Kind::Optional;
      t = t->inner;
    }
    json inner = in_place(*t);
    if (!inner.is_object()) return;
    // The embedded value may be missing altogether, so none of its keys can be demanded.
    if (optional) inner.erase("required");
    // Kept, this would refuse the outer record's own keys once merged. Only a literal false goes:
    // the value schema of an embedded map stays and describes the outer object's remaining keys.
    if (is_false_at(inner, "additionalProperties")) inner.erase("additionalProperties");
    if (is_false_at(inner, "unevaluatedProperties")) inner.erase("unevaluatedProperties");
    merge_flattened(outer, std::move(inner));
  }

  json enum_schema(const EnumDesc& e) {
    // Only a separate arm can carry a description. With values a, b and c where b alone is
    // described, the result is "oneOf" with an "enum" of a and c first and a "const" for b after
    // it; with no descriptions at all, one "enum" is enough.
    json plain = json::array();
    json described = json::array();
    for (const EnumValue& v : e.values) {
      if (v.description.empty()) {
        plain.push_back(std::string(v.name));
      } else {
        json arm = const_string(v.name);
        arm["description"] = std::string(v.description);
        described.push_back(std::move(arm));
      }
    }
    json s;
    if (described.empty()) {
      s = json{{"type", "string"}, {"enum", std::move(plain)}};
    } else {
      json arms = json::array();
      if (!plain.empty()) arms.push_back(json{{"type", "string"}, {"enum", std::move(plain)}});
      for (json& a : described) arms.push_back(std::move(a));
      s = json::object();
      s["oneOf"] = std::move(arms);
    }
    set_text(s, "description", e.description);
    return s;
  }

  // The content of a data alternative, as it stands under its name or content key.
  json alt_content(const AltDesc& a) {
    // A record alternative has its fields written in place rather than referenced; a newtype goes
    // through field_schema and may become a reference.
    if (a.kind == AltKind::record) return record_schema(unbox(*a.ops), false);
    return field_schema(*a.ops);
  }

  // An internally tagged newtype alternative: a reference with the tag beside it, unless
  // the wrapped schema would refuse the tag key (or is null), when it is written in place.
  json internal_newtype(const TypeOps& ops) {
    const TypeOps& t = unbox(ops);
    if (!is_named(t)) return field_schema(t);
    // The body is built to inspect it, even when a reference is returned in the end.
    json s = body(t);
    // A closed schema behind a reference sees only its own properties and would reject the tag;
    // written in place, the tag joins those properties. A null type must also be in place, because
    // apply_tag replaces its "type" with "object".
    bool keep = s.is_object() && (s.value("type", json()) == "null" || closed(s));
    for (const char* k : {"allOf", "anyOf", "oneOf"}) {
      if (keep || !s.is_object()) break;
      // The arms of a combined schema are checked one level deep, and one closed arm is enough.
      if (auto it = s.find(k); it != s.end() && it->is_array())
        for (const json& arm : *it) keep = keep || closed(arm);
    }
    return keep ? s : reference(t);
  }

  json alt_schema(const VariantDesc& v, const AltDesc& a) {
    json s;
    // For an alternative A with content C, the external form is {"A": C}, the internal one puts
    // the tag among the keys of C, the adjacent one has a tag key and a content key, and the
    // untagged one is C alone. A unit alternative is the string "A", an object with only the tag
    // (internal and adjacent), or null.
    switch (v.tagging) {
      case Tagging::external:
        if (a.kind == AltKind::unit) {
          s = const_string(a.name);
        } else {
          const std::string name(a.name);
          s = json{{"type", "object"}};
          s["properties"][name] = alt_content(a);
          s["required"] = json::array({name});
          s["additionalProperties"] = false;
        }
        break;
      case Tagging::internal:
        if (a.kind == AltKind::unit)
          s = json{{"type", "object"}};
        else if (a.kind == AltKind::record)
          s = record_schema(unbox(*a.ops), false);
        else
          s = internal_newtype(*a.ops);
        apply_tag(s, v.tag, a.name);
        break;
      case Tagging::adjacent: {
        const std::string tag(v.tag);
        s = json{{"type", "object"}};
        s["properties"][tag] = const_string(a.name);
        s["required"] = json::array({tag});
        if (a.kind != AltKind::unit) {
          const std::string content(v.content);
          s["properties"][content] = alt_content(a);
          s["required"].push_back(content);
        }
        break;
      }
      case Tagging::untagged:
        s = a.kind == AltKind::unit ? json{{"type", "null"}} : alt_content(a);
        break;
    }
    set_text(s, "description", a.description);
    return s;
  }

  json variant_schema(const VariantDesc& v) {
    json arms = json::array();
    for (const AltDesc& a : v.alts)
      if (!a.schema_hidden) arms.push_back(alt_schema(v, a));
    json s = json::object();
    // Untagged alternatives can overlap, and "oneOf" would reject a value that fits two of them.
    // With tags, the name tells the alternatives apart.
    s[v.tagging == Tagging::untagged ? "anyOf" : "oneOf"] = std::move(arms);
    set_text(s, "description", v.description);
    return s;
  }

  const SchemaOptions& options_;
  json defs_ = json::object();
  std::map<std::string, std::string> name_by_key_;
  std::set<std::string> names_in_use_;
  std::string root_key_;  // empty when the root is not a named type (no key is empty)
};

}  // namespace

namespace detail {

void make_nullable(json& s) {
  if (s.is_boolean()) {
    // A true schema already accepts null, and a false one is left with null as its only value.
    if (!s.get<bool>()) s = json{{"type", "null"}};
    return;
  }
  if (!s.is_object()) return;
  // An "anyOf" that already has a null arm stays as it is, so an optional inside an optional is
  // not wrapped twice.
  if (s.size() == 1 && s.contains("anyOf") && s["anyOf"].is_array()) {
    for (const json& arm : s["anyOf"])
      if (admits_null(arm)) return;
  }
  // These keywords limit the value whatever "type" says, so null needs an arm of its own: {"$ref":
  // R} becomes {"anyOf": [{"$ref": R}, {"type": "null"}]}.
  for (const char* k : {"if", "allOf", "anyOf", "oneOf", "$ref"}) {
    if (s.contains(k)) {
      json arms = json::array();
      arms.push_back(std::move(s));
      arms.push_back(json{{"type", "null"}});
      s = json::object();
      s["anyOf"] = std::move(arms);
      return;
    }
  }
  if (auto it = s.find("type"); it != s.end()) {
    if (it->is_string()) {
      if (it->get<std::string>() != "null") *it = json::array({it->get<std::string>(), "null"});
    } else if (it->is_array() && !admits_null(s)) {
      it->push_back("null");
    }
  }
  // Widening "type" is not enough when the values are listed, since both keywords must hold. A
  // "const" of "a" becomes the "enum" ["a", null], and an existing "enum" gains null unless it has
  // it.
  if (auto it = s.find("const"); it != s.end()) {
    json v = std::move(*it);
    s.erase(it);
    if (!v.is_null()) s["enum"] = json::array({std::move(v), nullptr});
  } else if (auto e = s.find("enum"); e != s.end() && e->is_array()) {
    bool has_null = false;
    for (const json& v : *e) has_null = has_null || v.is_null();
    if (!has_null) e->push_back(nullptr);
  }
}

}  // namespace detail

void root_schema(const TypeOps& ops, nlohmann::json& out, const SchemaOptions& options) {
  Generator gen(options);
  const TypeOps& t = unbox(ops);
  json s;
  if (is_named(t)) {
    // The root key must be known before the body is built, or recursive uses would not find it.
    gen.set_root(t);
    s = gen.body(t);
  } else {
    s = gen.field_schema(t);
  }
  as_object(s);
  // A text type that states its own schema may bring a title, which is kept.
  if (!s.contains("title")) s["title"] = type_name(t);
  s["$schema"] = std::string(meta_schema);
  // Taken only now, since building the schema above is what fills the definitions.
  json defs = gen.take_definitions();
  if (!defs.empty()) {
    // The schema may already hold "$defs" from a type's own text; the generated ones are added and
    // win on equal names.
    json& target = s["$defs"];
    if (!target.is_object()) target = json::object();
    for (auto& [name, def] : defs.items()) target[name] = std::move(def);
  }
  // Assigned last, so `out` is unchanged if anything above throws.
  out = std::move(s);
}

}  // namespace qm_core::rec
