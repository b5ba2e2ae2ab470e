/*
 * Finds where a hidden item is at a given moment, checks a magnifier lens's values, and describes
 * the privacy and lens records. PrivacyFind::box_at searches time-ordered keys and gives a box
 * that covers the move between two of them, or nothing outside their span. Lens::validate returns
 * the first broken limit as a message, or nothing when the lens passes. The describe tables state
 * such limits as text only, so a new limit has to be written in validate, in Lens and in
 * LensChange.
 */
#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/model/hex_colour.hpp"

#include <algorithm>
#include <cmath>

namespace qm_core::model::clip {

namespace {

// Both ends count as inside, so a share of exactly 0 or 1 passes. NaN and the infinities fail.
bool within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

// The parser runs only on text that hex_colour_digits accepted; refused text gives nothing.
// Lens::validate makes the same check with the same second argument, so a tint it accepts gets
// past this one too.
std::optional<std::array<float, 3>> parse_hex_rgb(std::string_view text) {
  if (!hex_colour_digits(text, {})) return std::nullopt;
  return parse_hex_rgb8(text);
}

// Takes source time, the clock PrivacyKey's t uses, and needs the keys in time order, since the
// search halves the list. The result is left, top, width and height as fractions of the picture.
std::optional<std::array<float, 4>> PrivacyFind::box_at(Time t) const {
  // The emptiness test must come first, as front and back are undefined on an empty list. Both
  // ends of the span count as covered, and a find with a single key has a box at that one instant
  // only.
  if (keys.empty() || t < keys.front().t || t > keys.back().t) return std::nullopt;
  // The last key at or before t, so of keys sharing a time the last one counts.
  const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                     [](Time at, const PrivacyKey& k) { return at < k.t; });
  // t is at or past the first key here, so upper_bound can't return begin and stepping back one
  // stays within the list.
  const PrivacyKey& a = *(next - 1);
  // On a key's own time its box is used as it is, not joined with the next one. The end test keeps
  // *next from being read past the list.
  if (a.t == t || next == keys.end()) return std::array<float, 4>{a.x, a.y, a.w, a.h};
  // Between keys the box is the one that holds both neighbours, so it doesn't depend on how far t
  // has got. With x 0.1 and w 0.2 at one key, and x 0.4 and w 0.2 at the next, left is 0.1, right
  // is 0.6 and the width is 0.5 at each moment between.
  const PrivacyKey& b = *next;
  // fmin/fmax take the other value where one is NaN.
  const float left = std::fmin(a.x, b.x);
  const float top = std::fmin(a.y, b.y);
  // The far edges are compared as x + w, because the wider box isn't always the one that reaches
  // further. If b.x is NaN its sum is NaN too, so both sides come from a.
  const float right = std::fmax(a.x + a.w, b.x + b.w);
  const float bottom = std::fmax(a.y + a.h, b.y + b.h);
  return std::array<float, 4>{left, top, right - left, bottom - top};
}

// Stops at the first failure, so one message comes back even when several values are out of range.
// look, ring, follow_cursor and line aren't checked.
std::optional<std::string> Lens::validate() const {
  // The name starts the message, as in "frost must be 0–1", so it needs to match the field's name
  // in the tables below. Another 0–1 value needs just a line here.
  const std::pair<std::string_view, float> shares[] = {
      {"edge", edge},
      {"refraction", refraction},
      {"dispersion", dispersion},
      {"reflection", reflection},
      {"highlight", highlight},
      {"shadow", shadow},
      {"frost", frost},
  };
  for (const auto& [key, v] : shares)
    if (!within(v, 0, 1)) return std::string(key) + " must be 0–1";
  if (!within(zoom, 1, 4)) return std::string("zoom must be 1–4");
  // There is no range to keep to, since angles repeat after a full turn: −45 and 315 point the
  // same way.
  if (!std::isfinite(light_angle)) return std::string("light_angle must be a number of degrees");
  if (source && !(std::isfinite((*source)[0]) && std::isfinite((*source)[1])))
    return std::string("source must be a point of the canvas");
  if (tint) {
    // The message says tint_amount, the name LensChange uses, where LensTint calls the field
    // amount.
    if (!within(tint->amount, 0, 1)) return std::string("tint_amount must be 0–1");
    if (!hex_colour_digits(tint->color, {}))
      return std::string("tint must be a colour \"#RRGGBB\"");
  }
  return std::nullopt;
}

// ---- descriptors ----

const rec::EnumDesc& describe(const FindKind*) {
  // Static storage is needed because desc is returned by reference and has to outlive the call.
  static constexpr rec::EnumValue values[] = {
      {"email", "An email address."},
      {"phone", "A phone number."},
      {"card", "A payment card number."},
      {"iban", "A bank account number (IBAN)."},
      {"key", "An API key, token or secret."},
      {"password", "A password or code next to its label."},
      {"words", "One of the person's own words (a name, a client)."},
  };
  static constexpr auto desc = rec::enum_desc<FindKind>("FindKind", values, "What a find is.",
                                                        "qm_core::model::clip::FindKind");
  return desc;
}

// The box is a corner and a size, so its right edge is x + w: x 0.25 and w 0.5 on a picture 1920
// pixels wide covers 480 to 1440. Times count in the file, so a time on the clip must be converted
// before box_at is asked.
const rec::RecordDesc& describe(const PrivacyKey*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&PrivacyKey::t>("t", rec::required, "Source time, µs."),
      rec::field<&PrivacyKey::x>("x", rec::required, "Left, 0–1 of the upright source picture."),
      rec::field<&PrivacyKey::y>("y", rec::required, "Top, 0–1."),
      rec::field<&PrivacyKey::w>("w", rec::required, "Width, 0–1."),
      rec::field<&PrivacyKey::h>("h", rec::required, "Height, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"PrivacyKey", fields,
                                        "A find's box at a moment of the file.",
                                        "qm_core::model::clip::PrivacyKey"};
  return desc;
}

// The 28 is only words here: the table carries no default value, so keep the text in step with the
// field's own default.
const rec::RecordDesc& describe(const Privacy*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Privacy::amount>(
          "amount", rec::defaulted,
          "Strength: blur radius or block size, px at 1080p (default 28)."),
      rec::field<&Privacy::pixelate>("pixelate", rec::defaulted,
                                     "Square blocks instead of a blur."),
  };
  static constexpr rec::RecordDesc desc{"Privacy", fields,
                                        "How a privacy shape hides what's under it.",
                                        "qm_core::model::clip::Privacy"};
  return desc;
}

// The time order of keys is what box_at's search relies on, and without keys it finds no box.
// box_at doesn't look at on, so its caller has to test that.
const rec::RecordDesc& describe(const PrivacyFind*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&PrivacyFind::id>("id", rec::defaulted, "Its id (made when it's added)."),
      rec::field<&PrivacyFind::kind>("kind", rec::required, "What it is."),
      rec::field<&PrivacyFind::label>(
          "label", rec::defaulted,
          "The find with its letters hidden, never the text itself (\"m•••@e••••••.com\")."),
      rec::field<&PrivacyFind::on>("on", rec::defaulted,
                                   "Blurred (off: kept in the list, not blurred)."),
      rec::field<&PrivacyFind::keys>("keys", rec::required,
                                     "Its box through the file, in time order (at least one)."),
  };
  static constexpr rec::RecordDesc desc{
      "PrivacyFind", fields, "One thing found in the picture: where it is through the clip's file.",
      "qm_core::model::clip::PrivacyFind"};
  return desc;
}

// One style serves the whole list: finds can be switched on and off singly but not styled singly.
const rec::RecordDesc& describe(const ClipPrivacy*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipPrivacy::finds>("finds", rec::required,
                                      "What was found, in the order found."),
      rec::field<&ClipPrivacy::style>("style", rec::defaulted,
                                      "How every find is hidden (a Privacy blur's look)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipPrivacy", fields, "Auto privacy blur on a video (Adjust › Privacy, `clip_set_privacy`).",
      "qm_core::model::clip::ClipPrivacy"};
  return desc;
}

// Lens keeps the look beside values that can change afterwards, so the look's name doesn't tell
// what a lens's present values are.
const rec::EnumDesc& describe(const LensLook*) {
  static constexpr rec::EnumValue values[] = {
      {"clear", "A magnifying glass: a thin glass edge, a gentle bend and fringe."},
      {"liquid", "A thick, soft edge with strong bending and reflection."},
      {"loupe", "A clear lens in a thin metal ring."},
      {"bubble", "A fish-eye bulge with no flat middle."},
      {"frosted", "A sharp middle and a blurred, milky edge."},
  };
  static constexpr auto desc = rec::enum_desc<LensLook>(
      "LensLook", values, "A Magnifier's starting look.", "qm_core::model::clip::LensLook");
  return desc;
}

// The word none is also spelled out in Lens's skip rule for ring, so renaming it here means
// renaming it there.
const rec::EnumDesc& describe(const LensRing*) {
  static constexpr rec::EnumValue values[] = {
      {"none", "Glass only."},
      {"metal", "A thin brushed-metal ring."},
  };
  static constexpr auto desc = rec::enum_desc<LensRing>(
      "LensRing", values, "A ring round a Magnifier's glass.", "qm_core::model::clip::LensRing");
  return desc;
}

// Both fields are required, so a tint can't be a colour without an amount. Their limits are
// checked in Lens::validate.
const rec::RecordDesc& describe(const LensTint*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LensTint::color>("color", rec::required, "The glass's colour, \"#RRGGBB\"."),
      rec::field<&LensTint::amount>("amount", rec::required,
                                    "How much it colours the view, 0–1 (0: clear)."),
  };
  static constexpr rec::RecordDesc desc{"LensTint", fields, "A Magnifier's coloured glass.",
                                        "qm_core::model::clip::LensTint"};
  return desc;
}

// The skip rules leave out fields at their resting value, such as frost 0 or ring none. Each
// skipped value has to equal the field's default, or a lens written without it would read back
// different. line has a meaning only together with source.
const rec::RecordDesc& describe(const Lens*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Lens::look>("look", rec::defaulted,
                              "The look it started from (its values can be changed after)."),
      rec::field<&Lens::zoom>("zoom", rec::required, "How much bigger the middle shows, 1–4."),
      rec::field<&Lens::edge>(
          "edge", rec::required,
          "How wide the curved glass edge is, 0–1 of the lens's half size (1: all curve, a\n"
          "fish-eye with no flat middle)."),
      rec::field<&Lens::refraction>("refraction", rec::required,
                                    "How much the edge bends the picture, 0–1."),
      rec::field<&Lens::dispersion>("dispersion", rec::required,
                                    "Colour fringes where the glass bends, 0–1."),
      rec::field<&Lens::reflection>("reflection", rec::required,
                                    "How much the edge mirrors what's around the lens, 0–1."),
      rec::field<&Lens::highlight>("highlight", rec::required,
                                   "The light on the glass: how bright its highlight is, 0–1."),
      rec::field<&Lens::light_angle>("light_angle", rec::defaulted,
                                     "Where the light comes from, degrees (−45: top left)."),
      rec::field<&Lens::shadow>("shadow", rec::required, "The soft shadow it casts, 0–1."),
      rec::field<&Lens::frost>("frost", rec::defaulted,
                               "A frosted, milky edge, 0–1 (the middle stays sharp).",
                               rec::skip_zero),
      rec::field<&Lens::ring>("ring", rec::defaulted, "A ring round the glass.",
                              rec::skip_eq_text("none")),
      rec::field<&Lens::follow_cursor>(
          "follow_cursor", rec::defaulted,
          "Keeps the lens on the recorded pointer (screen recordings).", rec::skip_false),
      rec::field<&Lens::source>(
          "source", rec::optional_defaulted,
          "Show another spot: the point of the canvas (0–1) whose magnified view the lens\n"
          "shows instead of what's under it, like a callout. None: what's under it.",
          rec::skip_none),
      rec::field<&Lens::line>(
          "line", rec::defaulted,
          "With Show another spot: a line from the spot to the lens, and the spot outlined,\n"
          "drawn by the renderer (so it shows in export too).",
          rec::skip_false),
      rec::field<&Lens::tint>("tint", rec::optional_defaulted,
                              "Coloured glass: the colour and how much of it. None: clear glass.",
                              rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "Lens", fields,
      "A magnifying lens (Magnifier): a shape made of glass. It\n"
      "magnifies what's under it; toward its rim the glass bends, squeezing and wrapping the\n"
      "picture from just outside it, splits light into faint fringes and mirrors its\n"
      "surroundings; it catches a highlight and casts a soft shadow. All drawn in the shared\n"
      "renderer from what's below it, so preview = export.",
      "qm_core::model::clip::Lens"};
  return desc;
}

// Unset means unchanged, so false and 0 are real changes: line false turns the line off. tint and
// tint_amount are separate here, unlike in LensTint, so either can change alone. For source, null
// is a request to go back to the normal view and has to stay distinct from leaving the field out.
const rec::RecordDesc& describe(const LensChange*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LensChange::zoom>("zoom", rec::optional_defaulted,
                                    "How much bigger the middle shows, 1–4.", rec::skip_none),
      rec::field<&LensChange::edge>(
          "edge", rec::optional_defaulted,
          "The curved glass edge's width, 0–1 of the half size (1: a fish-eye).", rec::skip_none),
      rec::field<&LensChange::refraction>("refraction", rec::optional_defaulted,
                                          "How much the edge bends the picture, 0–1.",
                                          rec::skip_none),
      rec::field<&LensChange::dispersion>("dispersion", rec::optional_defaulted,
                                          "Colour fringes where the glass bends, 0–1.",
                                          rec::skip_none),
      rec::field<&LensChange::reflection>("reflection", rec::optional_defaulted,
                                          "How much the edge mirrors what's round the lens, 0–1.",
                                          rec::skip_none),
      rec::field<&LensChange::highlight>("highlight", rec::optional_defaulted,
                                         "The highlight on the glass, 0–1.", rec::skip_none),
      rec::field<&LensChange::light_angle>("light_angle", rec::optional_defaulted,
                                           "Where the light comes from, degrees (−45: top left).",
                                           rec::skip_none),
      rec::field<&LensChange::shadow>("shadow", rec::optional_defaulted, "The soft shadow, 0–1.",
                                      rec::skip_none),
      rec::field<&LensChange::frost>("frost", rec::optional_defaulted, "A frosted edge, 0–1.",
                                     rec::skip_none),
      rec::field<&LensChange::ring>("ring", rec::optional_defaulted, "none or metal.",
                                    rec::skip_none),
      rec::field<&LensChange::follow_cursor>("follow_cursor", rec::optional_defaulted,
                                             "Keep it on the recorded pointer.", rec::skip_none),
      rec::field<&LensChange::source>(
          "source", rec::optional_defaulted,
          "Show another spot: the canvas point (0–1) it magnifies instead of what's under it;\n"
          "null goes back to what's under it.",
          rec::skip_none),
      rec::field<&LensChange::line>(
          "line", rec::optional_defaulted,
          "With another spot: a line from the spot to the lens, the spot outlined.",
          rec::skip_none),
      rec::field<&LensChange::tint>(
          "tint", rec::optional_defaulted,
          "Coloured glass: its colour, \"#RRGGBB\" (amount 0.25 if none set yet).", rec::skip_none),
      rec::field<&LensChange::tint_amount>(
          "tint_amount", rec::optional_defaulted,
          "How much the tint colours the view, 0–1 (0: clear glass).", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "LensChange", fields, "Changes to a lens's values: each one left out keeps its value.",
      "qm_core::model::clip::LensChange"};
  return desc;
}

}  // namespace qm_core::model::clip
