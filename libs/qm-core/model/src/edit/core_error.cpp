/*
 * Gives the core editing error its text, log and data forms, and formats numbers for use in such
 * messages. CoreError is a variant of seven error records. message() and debug_text() visit the
 * active one, while to_json() and to_text() go through the descriptors that the describe overloads
 * supply. The codes table is shared by code() and the variant descriptor, so both name an error
 * alike. A failed batch holds another CoreError, so the message and log forms recurse into it.
 */
#include "qm/core/edit/core_error.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "edit/debug_text.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::edit {

namespace rec = qm_core::rec;

namespace {

// The shortest digits that read back as the same value, laid out without an exponent:
// 3e10f is "30000000000", not the exact "30000001024".
template <class F>
std::string float_text(F v) {
  // NaN and the infinities leave first: their text has no exponent for the parsing below to find.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  // With no precision given, to_chars writes the fewest digits that read back as the same value:
  // 1500 comes out as "1.5e+03".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;  // 64 bytes hold any float or double in scientific form
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  int exp = 0;
  // from_chars takes a minus sign but no plus sign, so a '+' after the 'e' is stepped over: "e+10"
  // is read from its "10".
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+'), sci.data() + sci.size(), exp);

  std::string out;
  // The sign is taken off first, so that the digits can be counted against the position of the
  // point.
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // digits d0 d1 d2 ... stand for d0.d1d2... x 10^exp.
  const int point = exp + 1;  // digits before the decimal point
  // The value is below 1. 0.05 is "5e-02", so exp is -2 and point is -1: "0.", one zero, then "5".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // A whole number, padded with zeros up to the point. 3e10f has the digit "3" and point 11, so
    // ten zeros follow. Zero itself is "0e+00", with point 1 and one digit, and gives "0".
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // The point falls inside the digits: 12.5 is "1.25e+01", so point is 2 and "125" splits into
    // "12" and "5".
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace

// Has its own overload because the shortest digits depend on the type: 0.1f gives "0.1", but
// widened to double first it would give "0.10000000149011612".
std::string number_text(float v) { return float_text(v); }
std::string number_text(double v) { return float_text(v); }
std::string number_text(std::int64_t v) { return std::to_string(v); }
std::string number_text(std::uint64_t v) { return std::to_string(v); }

// The inner error goes into a Box because a CoreError can't directly contain another CoreError.
CoreError CoreError::batch_failed(std::uint64_t index, CoreError inner) {
  return error::BatchFailed{index, rec::Box<CoreError>(std::move(inner))};
}

// Builds the sentence shown to people. A batch failure puts its index in front of the inner
// message, as in "command #2 in the batch failed: clip c1 not found", and nested batches chain the
// same way. Indexes are printed as stored, with nothing added.
std::string CoreError::message() const {
  struct Visit {
    std::string operator()(const error::NotFound& e) const {
      return e.kind + " " + e.id + " not found";
    }
    std::string operator()(const error::LaneLocked& e) const {
      return "lane " + std::string(model::clip::display_name(e.track)) + " #" +
             std::to_string(e.lane_index) + " is locked: unlock it with lane_set_locked";
    }
    std::string operator()(const error::OutOfRange& e) const {
      // The limits and the value are strings already, so whoever creates the error decides how the
      // numbers look.
      return e.field + " must be " + e.min + "–" + e.max + " (got " + e.got + ")";
    }
    std::string operator()(const error::Invalid& e) const { return e.reason; }
    std::string operator()(const error::PropertyLocked& e) const {
      return e.path + " is locked: unlock it in the inspector or with prop_lock";
    }
    std::string operator()(const error::OutOfScope& e) const { return e.reason; }
    std::string operator()(const error::BatchFailed& e) const {
      return "command #" + std::to_string(e.index) + " in the batch failed: " + e.error->message();
    }
  };
  return std::visit(Visit{}, static_cast<const CoreErrorBase&>(*this));
}

namespace {

// Indexed by the variant's index(), so the order must match the alternatives of CoreErrorBase. The
// same entries serve as tags in the variant descriptor below.
constexpr std::string_view codes[] = {
    "not_found",       "lane_locked",  "out_of_range", "invalid",
    "property_locked", "out_of_scope", "batch_failed",
};
// Catches an alternative added without a code. It compares counts only, so two swapped codes would
// still compile.
static_assert(std::size(codes) == std::variant_size_v<CoreErrorBase>);

// Appends to the caller's string, which lets a batch failure write its inner error into the same
// text by calling this again.
void debug_into(std::string& out, const CoreError& err) {
  struct Visit {
    std::string& out;
    // Writes one quoted field. The last field of a record closes the brace instead of adding a
    // comma.
    void text(std::string_view key, const std::string& v, bool last = false) const {
      out += key;
      out += ": ";
      detail::append_quoted(out, v);
      out += last ? " }" : ", ";
    }
    void operator()(const error::NotFound& e) const {
      out += "NotFound { ";
      text("kind", e.kind);
      text("id", e.id, true);
    }
    void operator()(const error::LaneLocked& e) const {
      out += "LaneLocked { track: ";
      out += model::clip::display_name(e.track);
      out += ", lane_index: " + std::to_string(e.lane_index) + " }";
    }
    void operator()(const error::OutOfRange& e) const {
      out += "OutOfRange { ";
      text("field", e.field);
      text("min", e.min);
      text("max", e.max);
      text("got", e.got, true);
    }
    void operator()(const error::Invalid& e) const {
      out += "Invalid { ";
      text("reason", e.reason, true);
    }
    void operator()(const error::PropertyLocked& e) const {
      out += "PropertyLocked { ";
      text("path", e.path, true);
    }
    void operator()(const error::OutOfScope& e) const {
      out += "OutOfScope { ";
      text("reason", e.reason, true);
    }
    void operator()(const error::BatchFailed& e) const {
      out += "BatchFailed { index: " + std::to_string(e.index) + ", error: ";
      debug_into(out, *e.error);
      out += " }";
    }
  };
  std::visit(Visit{out}, static_cast<const CoreErrorBase&>(err));
}

}  // namespace

// Works byte by byte. Bytes from 0x80 up are copied as they are, so UTF-8 text stays readable in
// the log.
void detail::append_quoted(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below; the unsigned copy prevents that.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20) {
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Reads the table by the active alternative, so the result points at static text and outlives the
// error.
std::string_view CoreError::code() const { return codes[index()]; }

nlohmann::json CoreError::to_json() const { return rec::to_tree(*this); }

std::string CoreError::to_text() const { return rec::to_text(*this); }

std::string CoreError::debug_text() const {
  std::string out;
  debug_into(out, *this);
  return out;
}

namespace error {

// The pointer only selects the overload and is never read. Both tables are static because the
// descriptor refers to the fields and is returned by reference. The other describe functions here
// follow the same pattern.
const rec::RecordDesc& describe(const NotFound*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&NotFound::kind>("kind", rec::required),
      rec::field<&NotFound::id>("id", rec::required),
  };
  static constexpr rec::RecordDesc desc{
      "CoreError::NotFound", fields, {}, "qm_core::edit::CoreError::NotFound", rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const LaneLocked*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LaneLocked::track>("track", rec::required),
      rec::field<&LaneLocked::lane_index>("lane_index", rec::required),
  };
  static constexpr rec::RecordDesc desc{"CoreError::LaneLocked",
                                        fields,
                                        {},
                                        "qm_core::edit::CoreError::LaneLocked",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const OutOfRange*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&OutOfRange::field>("field", rec::required),
      rec::field<&OutOfRange::min>("min", rec::required),
      rec::field<&OutOfRange::max>("max", rec::required),
      rec::field<&OutOfRange::got>("got", rec::required),
  };
  static constexpr rec::RecordDesc desc{"CoreError::OutOfRange",
                                        fields,
                                        {},
                                        "qm_core::edit::CoreError::OutOfRange",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Invalid*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Invalid::reason>("reason", rec::required),
  };
  static constexpr rec::RecordDesc desc{
      "CoreError::Invalid", fields, {}, "qm_core::edit::CoreError::Invalid", rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const PropertyLocked*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&PropertyLocked::path>("path", rec::required),
  };
  static constexpr rec::RecordDesc desc{"CoreError::PropertyLocked",
                                        fields,
                                        {},
                                        "qm_core::edit::CoreError::PropertyLocked",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const OutOfScope*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&OutOfScope::reason>("reason", rec::required),
  };
  static constexpr rec::RecordDesc desc{"CoreError::OutOfScope",
                                        fields,
                                        {},
                                        "qm_core::edit::CoreError::OutOfScope",
                                        rec::record_variant};
  return desc;
}

// The error field is itself a CoreError, so its JSON is a nested object. AppError::from_core
// leaves that object out of its string parameters.
const rec::RecordDesc& describe(const BatchFailed*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&BatchFailed::index>("index", rec::required),
      rec::field<&BatchFailed::error>("error", rec::required),
  };
  static constexpr rec::RecordDesc desc{"CoreError::BatchFailed",
                                        fields,
                                        {},
                                        "qm_core::edit::CoreError::BatchFailed",
                                        rec::record_variant};
  return desc;
}

}  // namespace error

// Ties each record to its tag. Position in codes has to agree with the record named on the same
// line, or the JSON would carry a different code from the one code() returns.
const rec::VariantDesc& describe(const CoreError*) {
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<error::NotFound>(codes[0]),
      rec::record_alt<error::LaneLocked>(codes[1]),
      rec::record_alt<error::OutOfRange>(codes[2]),
      rec::record_alt<error::Invalid>(codes[3]),
      rec::record_alt<error::PropertyLocked>(codes[4]),
      rec::record_alt<error::OutOfScope>(codes[5]),
      rec::record_alt<error::BatchFailed>(codes[6]),
  };
  // The tag sits under "code" beside the record's own fields, so no alternative may have a field
  // of that name.
  static constexpr auto desc =
      rec::internal<CoreError>("CoreError", "code", alts, {}, "qm_core::edit::CoreError");
  return desc;
}

namespace {
// Lists the seven records and the variant itself. A new alternative needs a line here too, and no
// assertion checks that.
constexpr const rec::TypeOps* all_types[] = {
    rec::ops<error::NotFound>(),       rec::ops<error::LaneLocked>(),
    rec::ops<error::OutOfRange>(),     rec::ops<error::Invalid>(),
    rec::ops<error::PropertyLocked>(), rec::ops<error::OutOfScope>(),
    rec::ops<error::BatchFailed>(),    rec::ops<CoreError>(),
};
}  // namespace

// The span views a static array, so it stays valid after the call.
std::span<const rec::TypeOps* const> core_error_types() { return all_types; }

}  // namespace qm_core::edit
