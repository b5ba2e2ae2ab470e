/*
 * Turns a value described by runtime type descriptors into JSON text, appended to a caller's
 * string in one forward pass. `value` picks the form by kind and recurses into elements and
 * members. Objects are filled through `inline_members`, which adds to an object that is already
 * open, so flattened fields and tagged content share their parent's braces. An `Open` per
 * container settles the commas and the shared depth settles the indentation. Text already written
 * is not looked at again, so a key contributed twice appears twice.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "qm/core/rec/api.hpp"
#include "rec/engine.hpp"
#include "rec/json_text.hpp"
#include "rec/messages.hpp"

namespace qm_core::rec {

namespace {

class TextWriter {
 public:
  // Keeps a reference, so the string must outlive the writer; text is added after whatever it
  // already holds.
  TextWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  void value(const TypeOps& o, const void* v);

 private:
  // An open object or array: whether anything was written into it yet.
  struct Open {
    // Set by `element` and read by `close`, which keeps an empty container as `{}` or `[]` even in
    // pretty style.
    bool any = false;
  };

  // The depth rises before the first element, so elements indent one level below the bracket. The
  // result must go to the matching `close`.
  Open open(char c) {
    out_ += c;
    ++depth_;
    return {};
  }
  // The depth drops before the line break, so the closing bracket lines up with the line that
  // opened the container.
  void close(const Open& s, char c) {
    --depth_;
    if (pretty_ && s.any) detail::append_newline_indent(out_, depth_);
    out_ += c;
  }
  // The comma goes before an element, not after it, so none trails: three calls on one `Open`
  // write two commas.
  void element(Open& s) {
    if (s.any) out_ += ',';
    s.any = true;
    if (pretty_) detail::append_newline_indent(out_, depth_);
  }
  // The comma belongs to the key, so the value that follows must be written without an `element`
  // call of its own.
  void key(Open& s, std::string_view k) {
    element(s);
    detail::append_quoted(out_, k);
    if (pretty_)
      out_.append(": ", 2);
    else
      out_ += ':';
  }

  template <class I>
  void integer(I v) {
    // The longest results are 18446744073709551615 and -9223372036854775808, 20 characters each,
    // so `to_chars` cannot run out of room and its error code needs no test.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    // `to_chars` writes no terminating zero; the end comes from `r.ptr`.
    out_.append(buf, r.ptr);
  }

  void members(const RecordDesc& r, const void* v, Open& s);
  void inline_members(const TypeOps& o, const void* v, Open& s);
  void variant(const VariantDesc& d, const void* v);

  std::string& out_;
  bool pretty_;
  int depth_ = 0;
};

void TextWriter::members(const RecordDesc& r, const void* v, Open& s) {
  void* rec = const_cast<void*>(v);  // `access` is shared with the readers; nothing is written
  for (const FieldDesc& f : r.fields) {
    if (f.presence == Presence::skipped) continue;
    const void* fv = f.access(rec);
    // Decided on the field's current value, so the same record type can give different sets of
    // keys.
    if (detail::should_skip(f, fv)) continue;
    if (f.flatten) {
      // A flattened field's own key is not written; its members continue the comma state in `s`.
      inline_members(*f.ops, fv, s);
    } else {
      key(s, f.key);
      value(*f.ops, fv);
    }
  }
}

// The members that `v` contributes to an enclosing object: a flattened field, or the content
// of an internally tagged alternative.
void TextWriter::inline_members(const TypeOps& o, const void* v, Open& s) {
  switch (o.kind) {
    case Kind::Record:
      members(o.record(), v, s);
      return;
    case Kind::Box:
    case Kind::Optional:
      // An empty box or optional adds nothing here, not even null, since there is no key to put a
      // null under.
      if (const void* in = o.get(v)) inline_members(*o.inner, in, s);
      return;
    case Kind::Map: {
      // The callback captures nothing, so what it needs travels through the `void*` argument.
      // `ctx` lives on this stack frame, which is enough because it is used during the `each`
      // call.
      struct Ctx {
        TextWriter* w;
        const TypeOps* inner;
        Open* s;
      } ctx{this, o.inner, &s};
      o.each(
          v,
          [](void* c, std::string_view k, const void* e) {
            auto& x = *static_cast<Ctx*>(c);
            x.w->key(*x.s, k);
            x.w->value(*x.inner, e);
          },
          &ctx);
      return;
    }
    case Kind::Json: {
      const nlohmann::json& j = static_cast<const JsonValue*>(v)->get();
      // Only an object has members to give; another JSON value in a flattened field leaves no
      // trace in the text.
      if (!j.is_object()) return;
      for (const auto& [k, e] : j.get_ref<const nlohmann::json::object_t&>()) {
        key(s, k);
        detail::append_json(out_, e, pretty_, depth_);
      }
      return;
    }
    case Kind::Variant: {
      const VariantDesc& d = o.variant();
      // `index(v)` must be a valid position in `alts`, as it is used without a range test.
      const AltDesc& a = d.alts[d.index(v)];
      const void* av = d.get(v);
      switch (d.tagging) {
        case Tagging::internal:
          // The tag comes first and the content's members follow in the same object, as in
          // `{"tag":"A","x":1}`.
          key(s, d.tag);
          detail::append_quoted(out_, a.name);
          if (a.kind != AltKind::unit) inline_members(*a.ops, av, s);
          return;
        case Tagging::external:
          // Inside an object a unit alternative needs a key, so it becomes `"A":null`; standing
          // alone, `variant` writes just `"A"`.
          key(s, a.name);
          if (a.kind == AltKind::unit)
            out_ += "null";
          else
            value(*a.ops, av);
          return;
        case Tagging::adjacent:
          key(s, d.tag);
          detail::append_quoted(out_, a.name);
          if (a.kind != AltKind::unit) {
            key(s, d.content);
            value(*a.ops, av);
          }
          return;
        case Tagging::untagged:
          if (a.kind != AltKind::unit) inline_members(*a.ops, av, s);
          return;
      }
      return;
    }
    default:
      return;  // no members of its own
  }
}

// Writes a variant that stands as a value of its own, so this method supplies the braces that
// `inline_members` takes for granted.
void TextWriter::variant(const VariantDesc& d, const void* v) {
  const AltDesc& a = d.alts[d.index(v)];
  const void* av = d.get(v);
  switch (d.tagging) {
    case Tagging::external: {
      if (a.kind == AltKind::unit) {
        detail::append_quoted(out_, a.name);
        return;
      }
      Open s = open('{');
      key(s, a.name);
      value(*a.ops, av);
      close(s, '}');
      return;
    }
    case Tagging::internal:
    case Tagging::adjacent: {
      Open s = open('{');
      key(s, d.tag);
      detail::append_quoted(out_, a.name);
      if (a.kind != AltKind::unit) {
        if (d.tagging == Tagging::internal) {
          inline_members(*a.ops, av, s);
        } else {
          key(s, d.content);
          value(*a.ops, av);
        }
      }
      close(s, '}');
      return;
    }
    case Tagging::untagged:
      if (a.kind == AltKind::unit)
        out_ += "null";
      else
        value(*a.ops, av);
      return;
  }
}

void TextWriter::value(const TypeOps& o, const void* v) {
  switch (o.kind) {
    case Kind::Bool:
      out_ += *static_cast<const bool*>(v) ? "true" : "false";
      return;
    case Kind::U8:
      integer(*static_cast<const std::uint8_t*>(v));
      return;
    case Kind::U16:
      integer(*static_cast<const std::uint16_t*>(v));
      return;
    case Kind::U32:
      integer(*static_cast<const std::uint32_t*>(v));
      return;
    // Both kinds are read through a 64-bit pointer, so a `Usize` field must be 64 bits wide.
    case Kind::U64:
    case Kind::Usize:
      integer(*static_cast<const std::uint64_t*>(v));
      return;
    case Kind::I32:
      integer(*static_cast<const std::int32_t*>(v));
      return;
    case Kind::I64:
      integer(*static_cast<const std::int64_t*>(v));
      return;
    case Kind::F32: {
      const float f = *static_cast<const float*>(v);
      // JSON has no notation for NaN or infinity, so both become null.
      if (std::isfinite(f))
        msg::append_f32(out_, f);
      else
        out_ += "null";
      return;
    }
    case Kind::F64: {
      const double f = *static_cast<const double*>(v);
      if (std::isfinite(f))
        msg::append_f64(out_, f);
      else
        out_ += "null";
      return;
    }
    case Kind::String:
      detail::append_quoted(out_, *static_cast<const std::string*>(v));
      return;
    case Kind::Text: {
      std::string text;
      o.format(v, &text);
      detail::append_quoted(out_, text);
      return;
    }
    // The text is made of hex digits and hyphens, which need no escaping, so plain quotes are
    // enough.
    case Kind::Uuid: {
      out_ += '"';
      out_ += static_cast<const Uuid*>(v)->to_string();
      out_ += '"';
      return;
    }
    case Kind::Json:
      detail::append_json(out_, static_cast<const JsonValue*>(v)->get(), pretty_, depth_);
      return;
    case Kind::Unit:
      out_ += "null";
      return;
    case Kind::Optional:
    case Kind::Box:
      if (const void* in = o.get(v))
        value(*o.inner, in);
      else
        out_ += "null";
      return;
    case Kind::List: {
      Open s = open('[');
      const std::size_t n = o.size(v);
      for (std::size_t i = 0; i < n; ++i) {
        element(s);
        value(*o.inner, o.at(v, i));
      }
      close(s, ']');
      return;
    }
    case Kind::Array: {
      Open s = open('[');
      const char* base = static_cast<const char*>(v);
      // Elements lie side by side: with `elem_size` 8, element 3 starts at byte 24.
      for (std::size_t i = 0; i < o.extent; ++i) {
        element(s);
        value(*o.inner, base + i * o.elem_size);
      }
      close(s, ']');
      return;
    }
    case Kind::Tuple: {
      const TupleDesc& t = o.tuple();
      Open s = open('[');
      for (std::size_t i = 0; i < t.elems.size(); ++i) {
        element(s);
        value(*t.elems[i], t.cat(v, i));
      }
      close(s, ']');
      return;
    }
    case Kind::Map:
    case Kind::Record: {
      Open s = open('{');
      inline_members(o, v, s);
      close(s, '}');
      return;
    }
    case Kind::Enum: {
      const EnumDesc& e = o.enumeration();
      const int i = e.get(v);
      // The sign is tested before the cast, because a negative `int` would turn into a huge
      // unsigned index.
      if (i >= 0 && static_cast<std::size_t>(i) < e.values.size())
        detail::append_quoted(out_, e.values[i].name);
      else
        out_ += "null";  // a value outside the enumeration has no name
      return;
    }
    case Kind::Variant:
      variant(o.variant(), v);
      return;
  }
}

}  // namespace

// A fresh writer per call starts at depth 0; `out` is appended to and not cleared.
void write_text(const TypeOps& ops, const void* value, Style style, std::string& out) {
  TextWriter(out, style == Style::pretty).value(ops, value);
}

}  // namespace qm_core::rec
