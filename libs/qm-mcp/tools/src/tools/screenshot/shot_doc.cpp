/*
 * Describes a screenshot's edits to the rec library for reading and writing as text, and works out
 * where the edited picture lands on its canvas. The describe overloads build on one another:
 * ShotDoc's fields have types with tables of their own, down to the enums.
 * doc_from_json_or_default and doc_to_text rely on those tables to turn text into a ShotDoc and
 * back. layout then takes a ShotDoc and the picture's size and works outwards, from picture to
 * device screen, device body, padding and canvas, before placing the boxes back inwards. The
 * helpers in the unnamed namespace give it the device and canvas proportions; nothing here keeps
 * state between calls.
 */
#include "qm/mcp/tools/screenshot/shot_doc.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/rec/api.hpp"

namespace qm_mcp::screenshot {

// The enum's value is used directly as an index, so the names must stand in the same order as
// MarkKind's enumerators, counted from zero. There is no bounds check: a kind added to the enum
// needs its name here too.
std::string_view display_name(MarkKind kind) {
  static constexpr std::string_view names[] = {"Arrow",     "Rect",    "Ellipse", "Highlight",
                                               "Blur",      "Pen",     "Text",    "Step",
                                               "Spotlight", "Magnify", "Redact"};
  return names[static_cast<std::size_t>(kind)];
}

// The pointer parameter has no name and is never read; its type alone picks the overload. The
// returned reference stays valid for the whole run, because the table is a constexpr static. The
// entries carry text but no enumerator, so their order has to follow the enum's. The other enum
// overloads below work the same way.
const rec::EnumDesc& describe(const MarkKind*) {
  static constexpr rec::EnumValue values[] = {
      {"arrow", "From (x1, y1) to its head at (x2, y2); `curved` bends it."},
      {"rect", "An outlined box."},
      {"ellipse", "An outlined ellipse in the box."},
      {"highlight", "A see-through marker over the box."},
      {"blur", "Blurs the picture in the box."},
      {"pen", "A freehand stroke through `points`."},
      {"text", "A label at (x1, y1) (`text`; its size follows `width`)."},
      {"step", "A numbered circle centred on (x1, y1) (`n`)."},
      {"spotlight", "Dims everything but the box (`dim`)."},
      {"magnify", "A round loupe over the box, `zoom` times closer."},
      {"redact", "Pixelates the box so it can't be read (passwords, keys, emails)."},
  };
  static constexpr auto desc = rec::enum_desc<MarkKind>("MarkKind", values, "What a mark is.",
                                                        "qm_mcp::screenshot::MarkKind");
  return desc;
}

const rec::EnumDesc& describe(const RedactStyle*) {
  static constexpr rec::EnumValue values[] = {
      {"solid", "A bar in the mark's colour."},
      {"blur", "A heavy blur, shrunk first so the words can't be recovered."},
      {"pixelate", "Large blocks."},
  };
  static constexpr auto desc =
      rec::enum_desc<RedactStyle>("RedactStyle", values, "How a redaction hides what's under it.",
                                  "qm_mcp::screenshot::RedactStyle");
  return desc;
}

const rec::EnumDesc& describe(const BackdropPreset*) {
  static constexpr rec::EnumValue values[] = {
      {"none", "No plate: the picture alone (with its device, if any)."},
      {"graphite", "Dark grey gradient."},
      {"berry", "Purple to pink."},
      {"sunset", "Orange to pink."},
      {"ocean", "Teal to blue."},
      {"color", "A solid `color`."},
      {"gradient", "A custom `gradient`."},
      {"image", "A bundled background (`image`)."},
      {"file", "A picture of the person's own (`file`)."},
  };
  static constexpr auto desc =
      rec::enum_desc<BackdropPreset>("BackdropPreset", values, "The plate behind the picture.",
                                     "qm_mcp::screenshot::BackdropPreset");
  return desc;
}

// These texts are the names used in documents, while plate_ratio holds the matching numbers. A new
// size needs an entry here and a case there, since layout divides by the ratio.
const rec::EnumDesc& describe(const PlateSize*) {
  static constexpr rec::EnumValue values[] = {
      {"auto", "The picture's own shape plus padding."},
      {"16:9", "Wide (video, slides)."},
      {"1.91:1", "Link preview (Open Graph, X, LinkedIn cards: 1200 × 628)."},
      {"3:2", "Header."},
      {"4:3", "Slide."},
      {"1:1", "Square post."},
      {"4:5", "Portrait feed post."},
      {"9:16", "Story or reel."},
  };
  static constexpr auto desc = rec::enum_desc<PlateSize>(
      "PlateSize", values, "The canvas shape; the plate grows to it, the picture is never cropped.",
      "qm_mcp::screenshot::PlateSize");
  return desc;
}

// A new kind also needs cases in bezels_of and screen_aspect. Without them it would get no frame
// and a screen of the picture's own shape.
const rec::EnumDesc& describe(const DeviceKind*) {
  static constexpr rec::EnumValue values[] = {
      {"phone", "A phone (portrait pictures)."},
      {"laptop", "A laptop with its base."},
      {"tablet", "A tablet."},
      {"desktop", "A monitor on a stand."},
      {"browser", "A browser window with its bar."},
  };
  static constexpr auto desc = rec::enum_desc<DeviceKind>(
      "DeviceKind", values, "A device drawn around the picture.", "qm_mcp::screenshot::DeviceKind");
  return desc;
}

const rec::EnumDesc& describe(const DeviceFinish*) {
  static constexpr rec::EnumValue values[] = {
      {"dark", "Space grey."}, {"silver", "Aluminium."}, {"natural", "Warm grey metal."},
      {"gold", "Pale gold."},  {"blue", "Deep blue."},
  };
  static constexpr auto desc = rec::enum_desc<DeviceFinish>(
      "DeviceFinish", values, "The device's body colour.", "qm_mcp::screenshot::DeviceFinish");
  return desc;
}

// The field that holds this is optional, and layout treats an unset one as fill.
const rec::EnumDesc& describe(const DeviceFit*) {
  static constexpr rec::EnumValue values[] = {
      {"fill", "Fills the screen, cut where it doesn't fit (at `focus`)."},
      {"fit", "All of it shows, with black round it."},
  };
  static constexpr auto desc =
      rec::enum_desc<DeviceFit>("DeviceFit", values, "How the picture meets the device's screen.",
                                "qm_mcp::screenshot::DeviceFit");
  return desc;
}

const rec::EnumDesc& describe(const ShotFormat*) {
  static constexpr rec::EnumValue values[] = {
      {"png", "PNG (lossless)."},
      {"jpeg", "JPEG."},
      {"webp", "WebP."},
      {"avif", "macOS only."},
  };
  static constexpr auto desc = rec::enum_desc<ShotFormat>(
      "ShotFormat", values, "File type of the exported picture.", "qm_mcp::screenshot::ShotFormat");
  return desc;
}

// Used for the crop. layout reads only its width and height, so moving a crop without resizing it
// leaves the canvas and the boxes as they were.
const rec::RecordDesc& describe(const ShotRect*) {
  using T = ShotRect;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::x>("x", rec::required, "Left."),
      rec::field<&T::y>("y", rec::required, "Top."),
      rec::field<&T::w>("w", rec::required, "Width."),
      rec::field<&T::h>("h", rec::required, "Height."),
  };
  static constexpr rec::RecordDesc desc{"ShotRect", fields, "A rectangle in picture pixels.",
                                        "qm_mcp::screenshot::ShotRect"};
  return desc;
}

const rec::RecordDesc& describe(const Gradient*) {
  using T = Gradient;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::from>("from", rec::required, "Start colour, \"#RRGGBB\"."),
      rec::field<&T::to>("to", rec::required, "End colour, \"#RRGGBB\"."),
      rec::field<&T::angle>("angle", rec::required, "Degrees, 0 = left to right."),
  };
  static constexpr rec::RecordDesc desc{
      "Gradient", fields, "A two-colour gradient; `angle` in degrees, 0 = left to right.",
      "qm_mcp::screenshot::Gradient"};
  return desc;
}

// layout clamps both values to this range, then takes them as shares of the final canvas, after it
// has grown to its fixed shape.
const rec::RecordDesc& describe(const Offset*) {
  using T = Offset;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::x>("x", rec::required, "To the right, −100–100 % of the canvas's width."),
      rec::field<&T::y>("y", rec::required, "Down, −100–100 % of the canvas's height."),
  };
  static constexpr rec::RecordDesc desc{
      "Offset", fields, "How far the picture (or its device) sits off the middle of the canvas.",
      "qm_mcp::screenshot::Offset"};
  return desc;
}

// layout doesn't read the tilt, so the boxes it returns are those of the flat, unturned picture.
const rec::RecordDesc& describe(const Tilt*) {
  using T = Tilt;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::x>("x", rec::required, "Turn about the vertical axis, −40–40°."),
      rec::field<&T::y>("y", rec::required, "Lean about the horizontal axis, −40–40°."),
  };
  static constexpr rec::RecordDesc desc{
      "Tilt", fields,
      "Perspective: turn about the vertical (`x`) and horizontal (`y`) axes, degrees.",
      "qm_mcp::screenshot::Tilt"};
  return desc;
}

// The defaults named in these texts are applied in layout, not here: an unset `fit` fills the
// screen and an unset `focus` counts as 50. Change the text and the code together.
const rec::RecordDesc& describe(const DeviceSpec*) {
  using T = DeviceSpec;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>("kind", rec::required, "Which device."),
      rec::field<&T::finish>("finish", rec::required, "Its colour."),
      rec::field<&T::fit>("fit", rec::optional_defaulted, "Fill (default) or fit the screen.",
                          rec::skip_none),
      rec::field<&T::focus>("focus", rec::optional_defaulted,
                            "Filling: which part shows along the side that's cut, 0–100 (default "
                            "50: the\nmiddle; 0 the top or left).",
                            rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "DeviceSpec", fields,
      "Which device, in which finish. Its screen has the real device's shape (a browser\nwindow "
      "takes the picture's).",
      "qm_mcp::screenshot::DeviceSpec"};
  return desc;
}

// One flat record serves all kinds of mark. The required fields are common to them, and the
// optional ones matter only to some, such as `points` for a pen stroke or `zoom` for a loupe.
const rec::RecordDesc& describe(const Mark*) {
  using T = Mark;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required),
      rec::field<&T::kind>("kind", rec::required),
      rec::field<&T::color>("color", rec::required),
      rec::field<&T::width>("width", rec::required),
      rec::field<&T::x1>("x1", rec::required),
      rec::field<&T::y1>("y1", rec::required),
      rec::field<&T::x2>("x2", rec::required),
      rec::field<&T::y2>("y2", rec::required),
      rec::field<&T::curved>("curved", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::points>("points", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::text>("text", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::n>("n", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::zoom>("zoom", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::tint>("tint", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::tint_amount>("tint_amount", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::dim>("dim", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::style>("style", rec::optional_defaulted, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"Mark", fields, "One mark drawn over the picture.",
                                        "qm_mcp::screenshot::Mark"};
  return desc;
}

// `padding_sides`, when set, replaces `padding` altogether. With the preset "none", layout ignores
// the padding, size, scale and offset, but still draws its boxes around a device if there is one.
const rec::RecordDesc& describe(const Backdrop*) {
  using T = Backdrop;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::preset>("preset", rec::required),
      rec::field<&T::padding>("padding", rec::required),
      rec::field<&T::padding_sides>("padding_sides", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::corners>("corners", rec::required),
      rec::field<&T::size>("size", rec::required),
      rec::field<&T::image>("image", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::file>("file", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::color>("color", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::gradient>("gradient", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::blur>("blur", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::scale>("scale", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::offset>("offset", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::shadow>("shadow", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::tilt>("tilt", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::device>("device", rec::optional_defaulted, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"Backdrop", fields,
                                        "The plate and canvas behind the picture.",
                                        "qm_mcp::screenshot::Backdrop"};
  return desc;
}

// `scale` here is separate from the backdrop's `scale`: layout reads the backdrop's one and none
// of these export settings.
const rec::RecordDesc& describe(const ShotExport*) {
  using T = ShotExport;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::format>("format", rec::required),
      rec::field<&T::quality>("quality", rec::required),
      rec::field<&T::lossless>("lossless", rec::required),
      rec::field<&T::optimize>("optimize", rec::required),
      rec::field<&T::scale>("scale", rec::required),
  };
  static constexpr rec::RecordDesc desc{"ShotExport", fields, "How the edited picture is exported.",
                                        "qm_mcp::screenshot::ShotExport"};
  return desc;
}

const rec::RecordDesc& describe(const ShotDoc*) {
  using T = ShotDoc;
  // The member is called export_settings because `export` is a C++ keyword; in the text its key is
  // plain "export".
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::version>("version", rec::defaulted),
      rec::field<&T::marks>("marks", rec::defaulted),
      rec::field<&T::crop>("crop", rec::optional_defaulted),
      rec::field<&T::backdrop>("backdrop", rec::defaulted),
      rec::field<&T::export_settings>("export", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{"ShotDoc", fields, "A screenshot's edits.",
                                        "qm_mcp::screenshot::ShotDoc", rec::record_no_array};
  return desc;
}

// Text that can't be read gives a default document rather than an error, so the caller can't tell
// a failed read from a document with no edits. Saving the result over the old text would then lose
// what was there.
ShotDoc doc_from_json_or_default(std::string_view text) {
  auto doc = rec::from_text<ShotDoc>(text);
  return doc ? std::move(*doc) : ShotDoc{};
}

std::string doc_to_text(const ShotDoc& doc) { return rec::to_text(doc); }

namespace {

// Half up: the largest whole number not above the value plus a half.
double round_half_up(double v) { return std::floor(v + 0.5); }

// Width divided by height, so 4:5 is 0.8 and 9:16 is 0.5625. The automatic size has no ratio and
// gives 0, which layout must rule out before it divides by the result.
double plate_ratio(PlateSize size) {
  switch (size) {
    case PlateSize::wide:
      return 16.0 / 9.0;
    case PlateSize::link:
      return 1.91;
    case PlateSize::header:
      return 1.5;
    case PlateSize::slide:
      return 4.0 / 3.0;
    case PlateSize::square:
      return 1.0;
    case PlateSize::portrait:
      return 0.8;
    case PlateSize::story:
      return 0.5625;
    case PlateSize::automatic:
      break;
  }
  return 0;
}

// Frame thickness on each side as a share of the screen's width. That holds for `top` and `bottom`
// too, so they must not be multiplied by the height.
struct Bezels {
  double side = 0;
  double top = 0;
  double bottom = 0;
};

// Expects the size of the device's screen, not of the picture, and a width above zero.
Bezels bezels_of(DeviceKind kind, double screen_w, double screen_h) {
  switch (kind) {
    case DeviceKind::phone:
      return {0.034, 0.034, 0.034};
    case DeviceKind::laptop:
      return {0.26, 0.028, 0.47};
    case DeviceKind::tablet: {
      // Keeps the frame at 3.3 % of the longer side, though the result is a share of the width. A
      // 900 × 1200 screen gives 0.033 × 1.333 = 0.044, and 0.044 × 900 is 39.6, the same as 0.033
      // × 1200.
      const double b = 0.033 * std::max(1.0, screen_h / screen_w);
      return {b, b, b};
    }
    case DeviceKind::desktop:
      return {0.022, 0.022, 0.19};
    case DeviceKind::browser:
      return {0, 0.05, 0};
  }
  return {};
}

// Width over height of the device's screen, for a picture of w × h. Phone, laptop and desktop have
// a fixed shape whatever the picture; a tablet turns with it and a browser copies it.
double screen_aspect(DeviceKind kind, double w, double h) {
  switch (kind) {
    case DeviceKind::phone:
      return 9 / 19.5;
    case DeviceKind::laptop:
      return 1.6;
    case DeviceKind::tablet:
      // Only a picture wider than it is high gets the landscape tablet; a square one gets the
      // portrait.
      return w / h > 1 ? 4.0 / 3.0 : 3.0 / 4.0;
    case DeviceKind::desktop:
      return 16.0 / 9.0;
    case DeviceKind::browser:
      return w / h;
  }
  return w / h;
}

}  // namespace

// `width` and `height` are the uncropped picture's size in pixels. The sizes used must be above
// zero, as the ratios divide by them. The order of the steps matters: padding depends on the body,
// the canvas on the padding, and the offset on the finished canvas.
ShotLayout layout(const ShotDoc& doc, double width, double height) {
  const Backdrop& b = doc.backdrop;
  const double W = doc.crop ? doc.crop->w : width;
  const double H = doc.crop ? doc.crop->h : height;

  ShotLayout out;
  double screen_w = W;
  double screen_h = H;
  double inner_x = 0;  // the picture inside the screen
  double inner_y = 0;
  double screen_in_body_x = 0;
  double screen_in_body_y = 0;
  // Without a device the body is just the picture, rounded to whole pixels, and the screen's
  // offsets within it stay at zero.
  double body_w = round_half_up(W);
  double body_h = round_half_up(H);
  if (b.device) {
    const DeviceSpec& d = *b.device;
    const double a = screen_aspect(d.kind, W, H);
    const bool fill = d.fit != DeviceFit::fit;
    // The picture keeps its pixel size and the screen is sized to it. Filling makes the screen the
    // largest that fits inside the picture, fitting the smallest that holds all of it. For 1000 ×
    // 1000 on a laptop (1.6), filling takes the first branch and gives 1000 × 625, while fitting
    // takes the second and gives 1600 × 1000.
    if (fill == (W / H <= a)) {
      screen_w = round_half_up(W);
      screen_h = round_half_up(W / a);
    } else {
      screen_w = round_half_up(a * H);
      screen_h = round_half_up(H);
    }
    // The focus counts only when filling; a fitted picture is centred between its bars.
    const double e = fill ? std::clamp(d.focus.value_or(50.0), 0.0, 100.0) / 100 : 0.5;
    // Negative when filling, as the picture starts outside the screen, and positive when fitting.
    // A 1600 × 900 picture filling a 1440 × 900 screen gives 0 at focus 0 (left edge shown) and
    // −160 at focus 100 (right edge shown). The other axis has no slack beyond rounding.
    inner_x = round_half_up(e * (screen_w - W));
    inner_y = round_half_up(e * (screen_h - H));
    const Bezels z = bezels_of(d.kind, screen_w, screen_h);
    body_w = round_half_up(screen_w + 2 * z.side * screen_w);
    // Top and bottom are multiplied by the screen's width on purpose, as bezels are shares of it.
    // A 1600 × 1000 laptop screen gives 1000 + 44.8 + 752, rounded to 1797.
    body_h = round_half_up(screen_h + z.top * screen_w + z.bottom * screen_w);
    screen_in_body_x = z.side * screen_w;
    screen_in_body_y = z.top * screen_w;
  }

  double left = 0, top = 0, right = 0, bottom = 0;
  double k = 1;
  const bool plate = b.preset != BackdropPreset::none;
  if (plate) {
    // Padding is a percentage of the body's shorter side, device included, so 10 on a 2432 × 1797
    // body is 180 pixels on every side.
    const double short_side = std::min(body_w, body_h);
    const auto px = [&](double percent) { return round_half_up(percent * short_side / 100); };
    if (b.padding_sides) {
      // The four sides come in CSS order: top, right, bottom, left.
      top = px((*b.padding_sides)[0]);
      right = px((*b.padding_sides)[1]);
      bottom = px((*b.padding_sides)[2]);
      left = px((*b.padding_sides)[3]);
    } else {
      left = top = right = bottom = px(b.padding);
    }
    // Scaling changes the canvas, not the body, which keeps its pixels. If body and padding are
    // 2000 wide, a scale of 50 gives a canvas of 4000 and 200 gives one of 1000, which the body
    // may overflow.
    k = std::clamp(b.scale.value_or(100.0), 40.0, 200.0) / 100;
  }

  double canvas_w = round_half_up((body_w + left + right) / k);
  double canvas_h = round_half_up((body_h + top + bottom) / k);
  if (plate && b.size != PlateSize::automatic) {
    const double r = plate_ratio(b.size);
    // Only the side that is too short for the ratio is lengthened, so nothing gets cut. A 1000 ×
    // 1000 canvas at 16:9 becomes 1778 × 1000, and a 2000 × 1000 one at 1:1 becomes 2000 × 2000.
    if (r > canvas_w / canvas_h)
      canvas_w = round_half_up(canvas_h * r);
    else
      canvas_h = round_half_up(canvas_w / r);
  }

  // Has to come after the canvas has its final size: an offset of 20 on a canvas 2000 wide moves
  // the body 400 pixels to the right.
  double off_x = 0, off_y = 0;
  if (plate && b.offset) {
    off_x = std::clamp(b.offset->x, -100.0, 100.0) / 100 * canvas_w;
    off_y = std::clamp(b.offset->y, -100.0, 100.0) / 100 * canvas_h;
  }

  // The body is centred, then shifted by half the difference between opposite paddings. When the
  // canvas is exactly body plus padding, this comes out as the left and top padding; any extra
  // room is shared equally between both sides.
  out.body = {round_half_up((canvas_w - body_w) / 2 + (left - right) / 2 + off_x),
              round_half_up((canvas_h - body_h) / 2 + (top - bottom) / 2 + off_y), body_w, body_h};
  // Rounded again because the offsets within the body can be fractions, such as 44.8 for the
  // laptop's top edge.
  out.screen = {round_half_up(out.body.x + screen_in_body_x),
                round_half_up(out.body.y + screen_in_body_y), screen_w, screen_h};
  // Both parts of the position are already whole numbers, so it needs no rounding. The size stays
  // as given, even for a crop with fractions.
  out.picture = {out.screen.x + inner_x, out.screen.y + inner_y, W, H};
  out.canvas_w = canvas_w;
  out.canvas_h = canvas_h;
  // Above 1 only when the scale made the canvas smaller. The canvas times this zoom is then, but
  // for rounding, its size at scale 100; at scale 200 that is 1000 × 2 = 2000.
  out.zoom = std::max(k, 1.0);
  return out;
}

}  // namespace qm_mcp::screenshot
