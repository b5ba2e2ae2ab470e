#include "qm/core/model/marker.hpp"

#include <cstddef>
#include <string_view>

#include "qm/core/edit/change.hpp"

namespace qm_core::model::marker {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const MarkerKind*) {
  static constexpr rec::EnumValue values[] = {
      {"chapter", "Chapter start (exported as a chapter)."},
      {"note", "A note for yourself."},
      {"todo", "Something still to do."},
  };
  static constexpr auto desc = rec::enum_desc<MarkerKind>(
      "MarkerKind", values, "What a marker means. Chapters become MP4 chapters on export.",
      "qm_core::model::marker::MarkerKind");
  return desc;
}

const rec::RecordDesc& describe(const Marker*) {
  using T = Marker;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required),
      rec::field<&T::kind>("kind", rec::required),
      rec::field<&T::time>("time", rec::required),
      rec::field<&T::range_end>("range_end", rec::optional_defaulted),
      rec::field<&T::title>("title", rec::required),
      rec::field<&T::color>("color", rec::optional_defaulted, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"Marker", fields, {}, "qm_core::model::marker::Marker"};
  return desc;
}

}  // namespace qm_core::model::marker

namespace qm_core::commands::marker::marker_add {

namespace rec = qm_core::rec;
using edit::CoreError;

const rec::RecordDesc& describe(const MarkerAdd*) {
  using T = MarkerAdd;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>("kind", rec::required, "Chapter, note or to-do."),
      rec::field<&T::time>("time", rec::required, "Where to put it, in microseconds."),
      rec::field<&T::title>("title", rec::required, "Text on the marker."),
      rec::field<&T::range_end>("range_end", rec::optional_defaulted,
                                "End of the marked range, if it covers one."),
      rec::field<&T::color>("color", rec::optional_defaulted,
                            "Its colour as `#RRGGBB`; left out, it is the neutral marker colour.",
                            rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"MarkerAdd", fields,
                                        "Adds a marker at a time: a point to come back to.",
                                        "qm_core::commands::marker::marker_add::MarkerAdd"};
  return desc;
}

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The code point of the well-formed UTF-8 sequence s[i, i + len).
char32_t decode(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (len) {
    case 1: return b(0);
    case 2: return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
             (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Unicode white space off both ends (texts are UTF-8).
std::string_view trim(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    const std::size_t len = sequence_length(static_cast<unsigned char>(s[begin]));
    if (begin + len > end || !is_white_space(decode(s, begin, len))) break;
    begin += len;
  }
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode(s, start, end - start))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "#" and six hex digits, upper-cased; none for anything else.
std::optional<std::string> normalize_hex_color(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.size() != 7 || t[0] != '#') return std::nullopt;
  std::string out = "#";
  for (char c : t.substr(1)) {
    if (!is_hex(c)) return std::nullopt;
    out += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

std::expected<std::vector<edit::Change>, CoreError> marker_add(const MarkerAdd& args) {
  if (args.time.us < 0) return std::unexpected(CoreError::invalid("markers can't sit before 0:00"));
  if (args.range_end && *args.range_end <= args.time)
    return std::unexpected(CoreError::invalid("a marker range must end after it starts"));
  std::optional<std::string> color;
  if (args.color) {
    color = normalize_hex_color(*args.color);
    if (!color) return std::unexpected(CoreError::invalid("a marker's color is #RRGGBB, like #FFB020"));
  }
  model::marker::Marker m;
  m.id = MarkerId::random();
  m.kind = args.kind;
  m.time = args.time;
  m.range_end = args.range_end;
  m.title = std::string(trim(args.title));
  m.color = std::move(color);
  std::vector<edit::Change> changes;
  changes.push_back(edit::change::MarkerAdded{std::move(m)});
  return changes;
}

}  // namespace qm_core::commands::marker::marker_add
