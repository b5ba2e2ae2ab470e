/*
 * Describes the seven screenshot commands as records and turns a command into a list of changes to
 * a screenshot's document. The descriptions give the schemas that agents see and the shape in
 * which a call is read. `apply_call` picks the `apply_one` for the command's type, which works on
 * a copy of the part it edits, checks the values and returns changes that hold the state before
 * and after. The document is const throughout, so a refused command leaves it as it was, and a
 * command that would alter nothing gives an empty list.
 */
#include "qm/mcp/tools/screenshot/shot_commands.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/uuid.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_mcp::screenshot {

namespace {

constexpr std::string_view kColorText = "\"#RRGGBB\".";
constexpr std::string_view kTintText = "Magnify: coloured glass tint, \"#RRGGBB\".";

}  // namespace

// The pointer parameter only selects the overload and is never read. x2 and y2 are optional in the
// schema because text and steps can do without them; `apply_one` asks for them with the other
// kinds.
const rec::RecordDesc& describe(const ShotMarkAdd*) {
  using T = ShotMarkAdd;
  static constexpr auto opt = rec::optional_defaulted;
  // These texts reach agents through the tool's schema, so the limits and defaults in them must
  // agree with `check_mark`, `default_color` and `default_width`. The width range 1–200, for one,
  // stands here and in `check_mark`.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>("kind", rec::required, "What to add."),
      rec::field<&T::id>("id", opt,
                         "Optional id to give it (default: a new one, returned in `added`)."),
      rec::field<&T::color>("color", opt,
                            "\"#RRGGBB\" (default: brand pink; yellow for highlight, near-black "
                            "for redact,\nwhite for spotlight and magnify)."),
      rec::field<&T::width>("width", opt,
                            "Stroke thickness 1–200 px (default 4, arrows 5, spotlights 2; steps "
                            "about an\n80th of the picture's short side). Text and step size "
                            "grow with it."),
      rec::field<&T::x1>("x1", rec::required, "Start corner, or a text's or step's place."),
      rec::field<&T::y1>("y1", rec::required, "Start corner, or a text's or step's place."),
      rec::field<&T::x2>("x2", opt, "End corner (default: the start, for text and steps)."),
      rec::field<&T::y2>("y2", opt, "End corner (default: the start, for text and steps)."),
      rec::field<&T::curved>("curved", opt, "Arrows: bend into a curve."),
      rec::field<&T::points>("points", opt, "Pen: the stroke's points `[[x, y], …]`."),
      rec::field<&T::text>("text", opt, "Text: the words (up to 500 characters)."),
      rec::field<&T::n>("n", opt, "Step: the number, 1–99 (default: one more than the highest)."),
      rec::field<&T::zoom>("zoom", opt, "Magnify: how much closer, 1.5–4 (default 2)."),
      rec::field<&T::tint>("tint", opt, kTintText),
      rec::field<&T::tint_amount>(
          "tint_amount", opt,
          "Magnify: how much the tint colours the glass, 0–1 (default 0, clear)."),
      rec::field<&T::dim>("dim", opt, "Spotlight: how dark the rest gets, 0–90 % (default 55)."),
      rec::field<&T::style>("style", opt,
                            "Redact: solid (a bar in `color`, the default), blur or pixelate."),
  };
  // Static like the field table it points to, since a reference to it is returned and must outlive
  // the call.
  static constexpr rec::RecordDesc desc{
      "ShotMarkAdd", fields,
      "Adds a mark to the screenshot (on top of the others). Positions are picture pixels.\n"
      "Examples: a redaction over a secret `{kind: \"redact\", x1: 820, y1: 140, x2: 1180,\n"
      "y2: 176}`; numbered steps `{kind: \"step\", x1: 300, y1: 210}` (numbers count up by\n"
      "themselves); a label `{kind: \"text\", x1: 40, y1: 40, text: \"New\"}`; an arrow from\n"
      "tail (x1, y1) to head (x2, y2).",
      "qm_mcp::screenshot::ShotMarkAdd"};
  return desc;
}

// `kind` is left out, so a mark keeps the kind it was added with; another kind takes a removal and
// a new mark.
const rec::RecordDesc& describe(const ShotMarkModify*) {
  using T = ShotMarkModify;
  static constexpr auto opt = rec::optional_defaulted;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The mark (from screenshot_get)."),
      rec::field<&T::color>("color", opt, kColorText),
      rec::field<&T::width>("width", opt, "Stroke thickness 1–200 px."),
      rec::field<&T::x1>("x1", opt, "Start corner."),
      rec::field<&T::y1>("y1", opt, "Start corner."),
      rec::field<&T::x2>("x2", opt, "End corner."),
      rec::field<&T::y2>("y2", opt, "End corner."),
      rec::field<&T::curved>("curved", opt, "Arrows: bend into a curve."),
      rec::field<&T::points>("points", opt, "Pen: the stroke's points."),
      rec::field<&T::text>("text", opt, "Text: the words."),
      rec::field<&T::n>("n", opt, "Step: the number, 1–99."),
      rec::field<&T::zoom>("zoom", opt, "Magnify: 1.5–4."),
      rec::field<&T::tint>("tint", opt, kTintText),
      rec::field<&T::tint_amount>("tint_amount", opt,
                                  "Magnify: how much the tint colours the glass, 0–1."),
      rec::field<&T::dim>("dim", opt, "Spotlight: 0–90 %."),
      rec::field<&T::style>("style", opt, "Redact: solid, blur or pixelate."),
  };
  static constexpr rec::RecordDesc desc{
      "ShotMarkModify", fields,
      "Changes a mark: only the fields given. Move one by setting its corners.",
      "qm_mcp::screenshot::ShotMarkModify"};
  return desc;
}

const rec::RecordDesc& describe(const ShotMarkRemove*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ShotMarkRemove::ids>("ids", rec::required, "The marks to remove."),
  };
  static constexpr rec::RecordDesc desc{"ShotMarkRemove", fields, "Removes marks by id.",
                                        "qm_mcp::screenshot::ShotMarkRemove"};
  return desc;
}

// The ranges given here are enforced in the `apply_one` for this type, not by the description, so
// a changed limit has to be changed in both places.
const rec::RecordDesc& describe(const ShotSetBackdrop*) {
  using T = ShotSetBackdrop;
  static constexpr auto opt = rec::optional_defaulted;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::preset>("preset", opt,
                             "Plate look: none, graphite, berry, sunset, ocean, color (needs "
                             "`color`),\ngradient (needs `gradient`), image (a bundled background "
                             "id), file (a path)."),
      rec::field<&T::padding>(
          "padding", opt,
          "Space around the picture, 0–30 % of its short side (clears each side's own)."),
      rec::field<&T::padding_sides>(
          "padding_sides", opt,
          "Each side on its own: top, right, bottom, left, 0–30 % each. In place of `padding`."),
      rec::field<&T::corners>("corners", opt, "The picture's corner radius, 0–48 px."),
      rec::field<&T::size>("size", opt, "Canvas shape."),
      rec::field<&T::image>("image", opt, "Preset image: a bundled background's id."),
      rec::field<&T::file>("file", opt, "Preset file: a picture's path."),
      rec::field<&T::color>("color", opt, "Preset color: \"#RRGGBB\"."),
      rec::field<&T::gradient>(
          "gradient", opt,
          "Preset gradient: `{from, to, angle}` (colours \"#RRGGBB\", angle 0–360°)."),
      rec::field<&T::blur>("blur", opt, "Blur on a background picture, 0–40."),
      rec::field<&T::scale>("scale", opt,
                            "The picture's size in the plate, 40–200 %. Over 100 the canvas "
                            "keeps its size\nand it (or its device) grows on it, cut where it "
                            "runs past."),
      rec::field<&T::offset>("offset", opt,
                             "Moves it off the middle: `{x, y}`, −100–100 % of the canvas each "
                             "(x right, y\ndown), so a device can show only half."),
      rec::field<&T::shadow>("shadow", opt, "Shadow under the picture, 0–100."),
      rec::field<&T::tilt>(
          "tilt", opt, "Perspective, −40–40° each: `x` turns about the vertical axis, `y` leans."),
  };
  static constexpr rec::RecordDesc desc{
      "ShotSetBackdrop", fields,
      "Sets the plate behind the picture and the canvas: only the fields given. A preset\n"
      "other than `none` makes a plate (needed for padding, size, scale and shadow).\n"
      "`size` \"1.91:1\" is a link preview (1200 × 628 cards), \"1:1\" a square post, \"9:16\"\n"
      "a story; the plate grows to it and the picture is never cropped.",
      "qm_mcp::screenshot::ShotSetBackdrop"};
  return desc;
}

// The whole device is given each time: `apply_one` replaces the old one and doesn't merge fields,
// and an empty value takes the device away.
const rec::RecordDesc& describe(const ShotSetDevice*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ShotSetDevice::device>("device", rec::optional_defaulted,
                                         "`{kind, finish, fit?, focus?}`, or null for none."),
  };
  static constexpr rec::RecordDesc desc{
      "ShotSetDevice", fields,
      "Puts the picture in a device (browser window, laptop, phone, tablet, desktop\nmonitor), "
      "dark or silver, or takes it out with `device: null`. Each screen has the\nreal device's "
      "shape (a phone 9:19.5, a laptop 16:10; a browser window takes the\npicture's): the "
      "picture fills it, cut at `focus` (0–100 along the side that's cut,\n50 the middle), or "
      "with `fit: \"fit\"` shows whole with black round it. Works with or\nwithout a plate.",
      "qm_mcp::screenshot::ShotSetDevice"};
  return desc;
}

// As with the device, an empty value has a meaning of its own: it takes the crop away and doesn't
// mean "leave as it is".
const rec::RecordDesc& describe(const ShotSetCrop*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ShotSetCrop::crop>("crop", rec::optional_defaulted,
                                     "The part kept, inside the picture; null for all of it."),
  };
  static constexpr rec::RecordDesc desc{
      "ShotSetCrop", fields,
      "Keeps part of the picture (`{x, y, w, h}` in picture pixels), or all of it with\n"
      "`crop: null`. Marks keep their picture positions.",
      "qm_mcp::screenshot::ShotSetCrop"};
  return desc;
}

const rec::RecordDesc& describe(const ShotSetExport*) {
  using T = ShotSetExport;
  static constexpr auto opt = rec::optional_defaulted;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::format>("format", opt, "png, jpeg, webp or avif (macOS only)."),
      rec::field<&T::quality>("quality", opt, "JPEG, WebP and AVIF quality, 10–100."),
      rec::field<&T::lossless>("lossless", opt, "WebP: keep every pixel."),
      rec::field<&T::optimize>("optimize", opt, "PNG: smaller file, same pixels."),
      rec::field<&T::scale>("scale", opt, "1 or 2 output pixels per picture pixel."),
  };
  static constexpr rec::RecordDesc desc{
      "ShotSetExport", fields, "How screenshot_export writes the picture: only the fields given.",
      "qm_mcp::screenshot::ShotSetExport"};
  return desc;
}

namespace {

// The order is that of the alternatives in `ShotCallBase`, because `command_name` uses the
// variant's index as the position here. The same names are the keys of the step labels in the
// tools' code.
constexpr std::string_view kCommandNames[] = {
    "screenshot_mark_add",     "screenshot_mark_modify", "screenshot_mark_remove",
    "screenshot_set_backdrop", "screenshot_set_device",  "screenshot_set_crop",
    "screenshot_set_export",
};

}  // namespace

std::string_view ShotCall::command_name() const { return kCommandNames[index()]; }

// Describes a call as an object with two keys, the command's name under "command" and its fields
// under "args", which is the form the tools build before reading one.
const rec::VariantDesc& describe(const ShotCall*) {
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<ShotMarkAdd>(kCommandNames[0]),
      rec::record_alt<ShotMarkModify>(kCommandNames[1]),
      rec::record_alt<ShotMarkRemove>(kCommandNames[2]),
      rec::record_alt<ShotSetBackdrop>(kCommandNames[3]),
      rec::record_alt<ShotSetDevice>(kCommandNames[4]),
      rec::record_alt<ShotSetCrop>(kCommandNames[5]),
      rec::record_alt<ShotSetExport>(kCommandNames[6]),
  };
  // Stops the build when a command is added to the variant but not here. It compares the counts
  // only, so the order has to be kept by hand.
  static_assert(std::size(alts) == std::variant_size_v<ShotCallBase>);
  static constexpr auto desc = rec::adjacent<ShotCall>(
      "ShotCall", "command", "args", alts, "One screenshot edit.", "qm_mcp::screenshot::ShotCall");
  return desc;
}

// Pairs each command's name with the schema of its record, by the same positions as in
// `kCommandNames`. The tool list is built from this, so the order here is the order agents see.
std::vector<std::pair<std::string, nlohmann::json>> shot_call_schemas() {
  std::vector<std::pair<std::string, nlohmann::json>> out;
  out.emplace_back(kCommandNames[0], rec::root_schema<ShotMarkAdd>());
  out.emplace_back(kCommandNames[1], rec::root_schema<ShotMarkModify>());
  out.emplace_back(kCommandNames[2], rec::root_schema<ShotMarkRemove>());
  out.emplace_back(kCommandNames[3], rec::root_schema<ShotSetBackdrop>());
  out.emplace_back(kCommandNames[4], rec::root_schema<ShotSetDevice>());
  out.emplace_back(kCommandNames[5], rec::root_schema<ShotSetCrop>());
  out.emplace_back(kCommandNames[6], rec::root_schema<ShotSetExport>());
  return out;
}

// ---- Shared checks ----

namespace {

// Puts the text in quotes for an error message, with a backslash before quotes and backslashes
// inside it, so that the end of the quoted text stays clear: a"b becomes "a\"b".
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Counts characters and not bytes: in UTF-8 each character has one lead byte, so "é", two bytes
// long, counts as 1.
std::size_t scalar_count(std::string_view text) {
  return qm_core::text::utf8::lead_byte_count(text);
}

// Bounds corners and pen points on both sides of zero, since a mark may reach past the picture's
// edge, and is the upper bound for the crop's numbers.
constexpr double kCoordLimit = 100000;

}  // namespace

// Hands back the colour in upper case, and callers that store a colour store that form. So
// "#e7226c" given for a mark that has "#E7226C" isn't seen as a change.
std::expected<std::string, CoreError> check_color(std::string_view field, std::string_view text) {
  if (const auto digits = qm_core::model::hex_colour_digits(text, {}))
    return qm_core::model::upper_hex_colour(*digits);
  return std::unexpected(CoreError::invalid(
      std::string(field) + " must be a colour like \"#E7226C\" (got " + quoted(text) + ")"));
}

std::expected<double, CoreError> check_number(std::string_view field, double value, double min,
                                              double max) {
  // Both ends belong to the range. Infinities and NaN are refused by the first test, before they
  // can get into the document.
  if (std::isfinite(value) && value >= min && value <= max) return value;
  return std::unexpected(CoreError::out_of_range(std::string(field), min, max, value));
}

// Checks a finished mark, after defaults and given fields have been put together, so adding and
// modifying share one set of limits. It returns the first problem found. An optional field is
// checked whenever it's set, whatever the mark's kind: a zoom of 9 is refused on an arrow too.
std::optional<CoreError> check_mark(const Mark& m) {
  if (m.id.empty() || m.id.size() > 64)
    return CoreError::invalid("a mark id must be 1–64 characters");
  if (auto c = check_color("color", m.color); !c) return c.error();
  if (auto w = check_number("width", m.width, 1, 200); !w) return w.error();
  const std::pair<const char*, double> corners[] = {
      {"x1", m.x1}, {"y1", m.y1}, {"x2", m.x2}, {"y2", m.y2}};
  for (const auto& [field, v] : corners)
    if (auto c = check_number(field, v, -kCoordLimit, kCoordLimit); !c) return c.error();
  if (m.points) {
    // The number of points is checked before the points themselves, so an oversized stroke is
    // refused without walking through it.
    if (m.points->size() > 20000)
      return CoreError::out_of_range("points", 0, 20000,
                                     static_cast<std::uint64_t>(m.points->size()));
    for (const Point& p : *m.points)
      for (double v : p)
        if (auto c = check_number("points", v, -kCoordLimit, kCoordLimit); !c) return c.error();
  }
  if (m.text) {
    const std::size_t count = scalar_count(*m.text);
    if (count > 500)
      return CoreError::out_of_range("text", 0, 500, static_cast<std::uint64_t>(count));
  }
  if (m.n && (*m.n < 1 || *m.n > 99))
    return CoreError::out_of_range("n", 1, 99, static_cast<std::uint64_t>(*m.n));
  if (m.zoom)
    if (auto c = check_number("zoom", *m.zoom, 1.5, 4); !c) return c.error();
  if (m.tint)
    if (auto c = check_color("tint", *m.tint); !c) return c.error();
  if (m.tint_amount)
    if (auto c = check_number("tint_amount", *m.tint_amount, 0, 1); !c) return c.error();
  if (m.dim)
    if (auto c = check_number("dim", *m.dim, 0, 90); !c) return c.error();
  return std::nullopt;
}

// The result is the mark's position in the document's list, which is its stacking order. It holds
// only as long as that list doesn't change.
std::expected<std::size_t, CoreError> find_mark(const ShotDoc& doc, std::string_view id) {
  for (std::size_t i = 0; i < doc.marks.size(); ++i)
    if (doc.marks[i].id == id) return i;
  return std::unexpected(CoreError::not_found("mark", std::string(id)));
}

// Keeps the order and the repeats of the ids given; a caller that needs each mark once has to sort
// them out itself. One unknown id fails the whole request.
std::expected<std::vector<std::size_t>, CoreError> mark_indices_by_ids(
    std::span<const std::string> ids, const ShotDoc& doc) {
  std::vector<std::size_t> indices;
  indices.reserve(ids.size());
  for (const std::string& id : ids) {
    auto index = find_mark(doc, id);
    if (!index) return std::unexpected(index.error());
    indices.push_back(*index);
  }
  return indices;
}

namespace {

using Result = std::expected<ShotChanges, CoreError>;

bool has_mark_id(const ShotDoc& doc, std::string_view id) {
  return std::any_of(doc.marks.begin(), doc.marks.end(), [&](const Mark& m) { return m.id == id; });
}

// Takes the first 8 characters of a random UUID, short enough for an agent to repeat, and draws
// again if a mark in this document already has them.
std::string new_mark_id(const ShotDoc& doc) {
  for (;;) {
    std::string id = rec::Uuid::random().to_string().substr(0, 8);
    if (!has_mark_id(doc, id)) return id;
  }
}

std::string default_color(MarkKind kind) {
  switch (kind) {
    case MarkKind::spotlight:
    case MarkKind::magnify:
      return "#FFFFFF";
    case MarkKind::highlight:
      return "#FFE14D";
    case MarkKind::redact:
      return "#111111";
    default:
      return "#E7226C";
  }
}

// A step's width also sets its size, so it follows the picture: a short side of 1080 gives 13.5,
// rounded to 14, while 400 gives 5, raised to the minimum of 6. An unknown picture size gives 6 as
// well.
double default_width(MarkKind kind, std::optional<PictureSize> picture) {
  switch (kind) {
    case MarkKind::arrow:
      return 5;
    case MarkKind::spotlight:
      return 2;
    case MarkKind::step: {
      if (!picture) return 6;
      const double short_side = std::min(picture->width, picture->height);
      return std::max(6.0, std::round(short_side / 80));  // std::round: half away from zero
    }
    default:
      return 4;
  }
}

// Builds the new mark field by field, filling in the defaults of its kind, and checks it as a
// whole at the end. Ids must be unique in the document because the other commands find marks by
// them.
Result apply_one(const ShotMarkAdd& a, const ShotDoc& doc, std::optional<PictureSize> picture) {
  Mark m;
  m.kind = a.kind;
  if (a.id) {
    if (has_mark_id(doc, *a.id))
      return std::unexpected(
          CoreError::invalid("a mark with id " + *a.id +
                             " is already there: pick another id or use screenshot_mark_modify"));
    m.id = *a.id;
  } else {
    m.id = new_mark_id(doc);
  }
  if (a.color) {
    auto c = check_color("color", *a.color);
    if (!c) return std::unexpected(c.error());
    m.color = std::move(*c);
  } else {
    m.color = default_color(a.kind);
  }
  // A given width is taken over unchecked here; `check_mark` below tests its range.
  m.width = a.width ? *a.width : default_width(a.kind, picture);
  m.x1 = a.x1;
  m.y1 = a.y1;
  const bool placed = a.kind == MarkKind::text || a.kind == MarkKind::step;
  // The end corner counts only when both of its numbers are given. Without it, text and steps fall
  // back to their start point, and the other kinds are refused.
  if (a.x2 && a.y2) {
    m.x2 = *a.x2;
    m.y2 = *a.y2;
  } else if (placed) {
    m.x2 = a.x1;
    m.y2 = a.y1;
  } else {
    return std::unexpected(CoreError::invalid("a " + std::string(display_name(a.kind)) +
                                              " mark needs x2 and y2 (its other corner)"));
  }
  m.curved = a.curved;
  m.points = a.points;
  // A pen mark always has points from here on: without any given it becomes a straight stroke of
  // two points, from the start corner to the end corner.
  if (a.kind == MarkKind::pen && !m.points)
    m.points = std::vector<Point>{Point{m.x1, m.y1}, Point{m.x2, m.y2}};
  // A text mark always holds a text, if need be an empty one; other kinds keep the field as it was
  // given.
  m.text = a.kind == MarkKind::text ? std::optional<std::string>(a.text.value_or("")) : a.text;
  if (a.kind == MarkKind::step && !a.n) {
    std::uint32_t highest = 0;
    bool any = false;
    for (const Mark& other : doc.marks)
      if (other.kind == MarkKind::step) {
        any = true;
        highest = std::max(highest, other.n.value_or(0));
      }
    // One more than the highest number and not the number of steps, so gaps stay: steps 1, 2 and 5
    // are followed by 6. The first step gets 1.
    m.n = any ? highest + 1 : 1;
  } else {
    m.n = a.n;
  }
  // Tint and its amount are taken only for a magnifier. For other kinds they are dropped without
  // an error, and so is `style` below for anything but a redaction.
  if (a.kind == MarkKind::magnify) {
    if (a.tint) {
      auto c = check_color("tint", *a.tint);
      if (!c) return std::unexpected(c.error());
      m.tint = std::move(*c);
    }
    m.tint_amount = a.tint_amount;
  }
  if (a.kind == MarkKind::redact) m.style = a.style;
  m.zoom = a.zoom;
  m.dim = a.dim;
  if (auto bad = check_mark(m)) return std::unexpected(std::move(*bad));
  // No state before means an added mark, and the position after the last one puts it on top of the
  // others.
  return ShotChanges{MarkChange{std::nullopt, std::move(m), doc.marks.size()}};
}

Result apply_one(const ShotMarkModify& a, const ShotDoc& doc, std::optional<PictureSize>) {
  auto index = find_mark(doc, a.id);
  if (!index) return std::unexpected(index.error());
  const Mark& before = doc.marks[*index];
  // Works on a copy, so that fields not given keep their values and `before` stays intact for the
  // comparison and the change below.
  Mark m = before;
  if (a.color) {
    auto c = check_color("color", *a.color);
    if (!c) return std::unexpected(c.error());
    m.color = std::move(*c);
  }
  if (a.x1) m.x1 = *a.x1;
  if (a.y1) m.y1 = *a.y1;
  if (a.x2) m.x2 = *a.x2;
  if (a.y2) m.y2 = *a.y2;
  if (a.width) m.width = *a.width;
  if (a.curved) m.curved = a.curved;
  if (a.points) m.points = a.points;
  if (a.text) m.text = a.text;
  if (a.n) m.n = a.n;
  if (a.zoom) m.zoom = a.zoom;
  if (a.dim) m.dim = a.dim;
  // The stored mark's kind decides, as the command carries none. A tint sent for another kind has
  // no effect.
  if (m.kind == MarkKind::magnify) {
    if (a.tint) {
      auto c = check_color("tint", *a.tint);
      if (!c) return std::unexpected(c.error());
      m.tint = std::move(*c);
    }
    if (a.tint_amount) m.tint_amount = a.tint_amount;
  }
  if (m.kind == MarkKind::redact && a.style) m.style = a.style;
  // The merged mark is checked, not just the fields that were sent.
  if (auto bad = check_mark(m)) return std::unexpected(std::move(*bad));
  // An empty list, so that setting a mark to the values it already has isn't reported as a change.
  if (m == before) return ShotChanges{};
  return ShotChanges{MarkChange{before, std::move(m), *index}};
}

Result apply_one(const ShotMarkRemove& a, const ShotDoc& doc, std::optional<PictureSize>) {
  auto found = mark_indices_by_ids(a.ids, doc);
  if (!found) return std::unexpected(found.error());
  std::vector<std::size_t> indices = std::move(*found);
  std::sort(indices.begin(), indices.end());
  // An id given twice would otherwise remove two marks: the one meant and the one that moves into
  // its place. `unique` only drops neighbours, which is why the positions are sorted first.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  ShotChanges out;
  // From the highest position down, so that each position still fits when the changes are carried
  // out in turn. For positions 1 and 3 the list is 3, then 1; the other way round, removing 1
  // would shift the mark at 3 to 2.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    out.emplace_back(MarkChange{doc.marks[*it], std::nullopt, *it});
  return out;
}

// Shared by the background and the device command, since the device is stored in the backdrop. The
// change holds the whole backdrop before and after, not single fields.
ShotChanges backdrop_change(const Backdrop& before, Backdrop after) {
  if (before == after) return {};
  return ShotChanges{BackdropChange{before, std::move(after)}};
}

Result apply_one(const ShotSetBackdrop& a, const ShotDoc& doc, std::optional<PictureSize>) {
  Backdrop b = doc.backdrop;
  // Checks a number and writes it to its slot only when it's in range. The slot's type is left
  // open so that the same helper serves the different fields.
  const auto number = [](std::string_view field, double v, double lo, double hi,
                         auto& slot) -> std::optional<CoreError> {
    auto c = check_number(field, v, lo, hi);
    if (!c) return c.error();
    slot = *c;
    return std::nullopt;
  };
  if (a.preset) b.preset = *a.preset;
  if (a.padding) {
    if (auto e = number("padding", *a.padding, 0, 30, b.padding)) return std::unexpected(*e);
    // One padding for all sides replaces the separate ones. Because `padding_sides` is handled
    // after this, it wins when a command gives both.
    b.padding_sides.reset();
  }
  if (a.padding_sides) {
    for (double v : *a.padding_sides)
      if (auto c = check_number("padding_sides", v, 0, 30); !c) return std::unexpected(c.error());
    b.padding_sides = a.padding_sides;
  }
  if (a.corners)
    if (auto e = number("corners", *a.corners, 0, 48, b.corners)) return std::unexpected(*e);
  if (a.size) b.size = *a.size;
  if (a.image) b.image = a.image;
  if (a.file) b.file = a.file;
  if (a.color) {
    auto c = check_color("color", *a.color);
    if (!c) return std::unexpected(c.error());
    b.color = std::move(*c);
  }
  if (a.gradient) {
    // Filled apart and stored only when both colours and the angle have passed, so a gradient is
    // replaced as a whole.
    Gradient g;
    auto from = check_color("gradient.from", a.gradient->from);
    if (!from) return std::unexpected(from.error());
    auto to = check_color("gradient.to", a.gradient->to);
    if (!to) return std::unexpected(to.error());
    g.from = std::move(*from);
    g.to = std::move(*to);
    if (auto e = number("gradient.angle", a.gradient->angle, 0, 360, g.angle))
      return std::unexpected(*e);
    b.gradient = std::move(g);
  }
  if (a.blur)
    if (auto e = number("blur", *a.blur, 0, 40, b.blur)) return std::unexpected(*e);
  if (a.scale)
    if (auto e = number("scale", *a.scale, 40, 200, b.scale)) return std::unexpected(*e);
  // Both axes are set together, as with the tilt below; the command has no way to change x and
  // leave y alone.
  if (a.offset) {
    Offset o;
    if (auto e = number("offset.x", a.offset->x, -100, 100, o.x)) return std::unexpected(*e);
    if (auto e = number("offset.y", a.offset->y, -100, 100, o.y)) return std::unexpected(*e);
    b.offset = o;
  }
  if (a.shadow)
    if (auto e = number("shadow", *a.shadow, 0, 100, b.shadow)) return std::unexpected(*e);
  if (a.tilt) {
    Tilt t;
    if (auto e = number("tilt.x", a.tilt->x, -40, 40, t.x)) return std::unexpected(*e);
    if (auto e = number("tilt.y", a.tilt->y, -40, 40, t.y)) return std::unexpected(*e);
    b.tilt = t;
  }
  // Looks at the merged backdrop and not at the command: choosing the image preset is fine without
  // `image` if an earlier command has set one. The file preset works the same way.
  if (b.preset == BackdropPreset::image && !b.image)
    return std::unexpected(
        CoreError::invalid("preset image needs `image` (a bundled background id)"));
  if (b.preset == BackdropPreset::file && !b.file)
    return std::unexpected(CoreError::invalid("preset file needs `file` (a picture's path)"));
  return backdrop_change(doc.backdrop, std::move(b));
}

Result apply_one(const ShotSetDevice& a, const ShotDoc& doc, std::optional<PictureSize>) {
  if (a.device && a.device->focus)
    if (auto c = check_number("device.focus", *a.device->focus, 0, 100); !c)
      return std::unexpected(c.error());
  // Only the device differs from the stored backdrop. Giving the same device again, or none where
  // there is none, comes out as no change.
  Backdrop b = doc.backdrop;
  b.device = a.device;
  return backdrop_change(doc.backdrop, std::move(b));
}

Result apply_one(const ShotSetCrop& a, const ShotDoc& doc, std::optional<PictureSize> picture) {
  if (a.crop) {
    const ShotRect& c = *a.crop;
    // Each entry pairs a value with its lowest allowed number: x and y may be 0, but w and h must
    // be at least 1, so a crop is never empty.
    const std::pair<const char*, std::pair<double, double>> checks[] = {
        {"crop.x", {c.x, 0}}, {"crop.y", {c.y, 0}}, {"crop.w", {c.w, 1}}, {"crop.h", {c.h, 1}}};
    for (const auto& [field, v] : checks)
      if (auto r = check_number(field, v.first, v.second, kCoordLimit); !r)
        return std::unexpected(r.error());
    // Half a pixel of slack lets fractional crops through: in a picture 800 wide, x 300 with w
    // 500.4 passes and w 500.6 doesn't. When the picture's size is unknown, this test is left out
    // and just the fixed limits hold.
    if (picture && (c.x + c.w > picture->width + 0.5 || c.y + c.h > picture->height + 0.5)) {
      const std::string w = std::to_string(picture->width);
      const std::string h = std::to_string(picture->height);
      return std::unexpected(CoreError::invalid("the crop must fit in the " + w + "×" + h +
                                                " picture (x + w ≤ " + w + ", y + h ≤ " + h + ")"));
    }
  }
  // Compares the optional values, so taking the crop away where there is none also counts as no
  // change.
  if (a.crop == doc.crop) return ShotChanges{};
  return ShotChanges{CropChange{doc.crop, a.crop}};
}

Result apply_one(const ShotSetExport& a, const ShotDoc& doc, std::optional<PictureSize>) {
  // Starts from the stored settings, so fields not given stay as they are; a quality can be set
  // while PNG is chosen and is kept for a later change of format.
  ShotExport e = doc.export_settings;
  if (a.quality) {
    auto q = check_number("quality", *a.quality, 10, 100);
    if (!q) return std::unexpected(q.error());
    e.quality = *q;
  }
  if (a.scale) {
    if (*a.scale < 1 || *a.scale > 2)
      return std::unexpected(
          CoreError::out_of_range("scale", 1, 2, static_cast<std::uint64_t>(*a.scale)));
    e.scale = *a.scale;
  }
  if (a.format) e.format = *a.format;
  if (a.lossless) e.lossless = *a.lossless;
  if (a.optimize) e.optimize = *a.optimize;
  if (e == doc.export_settings) return ShotChanges{};
  return ShotChanges{ExportChange{doc.export_settings, std::move(e)}};
}

}  // namespace

std::expected<ShotChanges, CoreError> apply_call(const ShotCall& call, const ShotDoc& doc,
                                                 std::optional<PictureSize> picture) {
  // The cast to the base variant lets `std::visit` see the plain alternatives. Overload resolution
  // then picks the matching `apply_one`, so a command type added without one doesn't compile. The
  // picture's size goes to every overload, though only adding and cropping use it.
  return std::visit([&](const auto& args) { return apply_one(args, doc, picture); },
                    static_cast<const ShotCallBase&>(call));
}

}  // namespace qm_mcp::screenshot
