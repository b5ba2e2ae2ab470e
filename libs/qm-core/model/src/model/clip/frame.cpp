/*
 * Builds the constant tables that describe the frame, device and content-fit types, pairing each
 * text key with a member or an enum and a line of help. Overload resolution picks a table:
 * describe() takes an unnamed pointer whose type alone matters, so its value is never read. The
 * tables are static constexpr, which lets the functions hand out references that stay valid after
 * the call and need no set-up order. finish_types() then gathers the type operations of these
 * types and of those from the grade, transition and privacy headers into a single list.
 */
#include "qm/core/model/clip/frame.hpp"

#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/model/clip/transition.hpp"

namespace qm_core::model::clip {

// Opaque white, returned as a fresh string. The help text for FrameOutline::color also says the
// default is white, so change both together.
std::string default_outline_color() { return "#FFFFFF"; }

// The cutout_top entry is more than a shape: its text ties it to the background and the subject
// matte, while the other masks only cut the frame's edge.
const rec::EnumDesc& describe(const FrameMask*) {
  // Entries hold a key and its help text but no enumerator, so the link to FrameMask is made
  // through enum_desc<FrameMask>, not in this list. Keep the list in step with the enum when
  // either changes.
  static constexpr rec::EnumValue values[] = {
      {"rectangle", "Square corners."},
      {"rounded", "Corners rounded by `corner_radius`."},
      {"circle", "A circle (a pill when the frame isn't square)."},
      {"cutout_top",
       "Top two-thirds of the background transparent (subject pops out via matte);\n"
       "bottom third keeps the full camera background."},
  };
  static constexpr auto desc = rec::enum_desc<FrameMask>(
      "FrameMask", values, "The shape a video frame is cut to (Adjust › Frame › Mask).",
      "qm_core::model::clip::FrameMask");
  return desc;
}

// These keys name the device itself; how the video sits on its screen and the colour of its body
// are separate enums, so a new device needs no new fit or finish.
const rec::EnumDesc& describe(const DeviceKind*) {
  static constexpr rec::EnumValue values[] = {
      {"phone", "A tall phone."},
      {"laptop", "A laptop, open."},
      {"tablet", "A tablet; turns to match the video."},
      {"desktop", "A desktop monitor on a stand."},
      {"browser", "A browser window."},
  };
  static constexpr auto desc = rec::enum_desc<DeviceKind>(
      "DeviceKind", values, "Which device a video plays on.", "qm_core::model::clip::DeviceKind");
  return desc;
}

// Mind the word "fill": here it crops the video to cover the screen, while in ContentFit the crop
// is called cover and fill means stretch. The "fit" choice keeps the whole picture in both.
const rec::EnumDesc& describe(const DeviceFit*) {
  static constexpr rec::EnumValue values[] = {
      {"fill", "Fills the screen, cropping what doesn't fit."},
      {"fit", "All of the video shows, with black around it."},
  };
  static constexpr auto desc =
      rec::enum_desc<DeviceFit>("DeviceFit", values, "How a video sits on a device's screen.",
                                "qm_core::model::clip::DeviceFit");
  return desc;
}

const rec::EnumDesc& describe(const DeviceFinish*) {
  static constexpr rec::EnumValue values[] = {
      {"dark", "Near black."}, {"silver", "Light metal."}, {"natural", "Warm grey metal."},
      {"gold", "Pale gold."},  {"blue", "Deep blue."},
  };
  static constexpr auto desc = rec::enum_desc<DeviceFinish>(
      "DeviceFinish", values, "A device body's colour.", "qm_core::model::clip::DeviceFinish");
  return desc;
}

// Both members are defaulted, so an outline can be given with neither colour nor width. The width
// is in pixels at 1080p, not pixels of the actual canvas.
const rec::RecordDesc& describe(const FrameOutline*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&FrameOutline::color>("color", rec::defaulted,
                                       "Colour `#RRGGBB` or `#RRGGBBAA` (default white)."),
      rec::field<&FrameOutline::width>("width", rec::defaulted, "Width, px at 1080p (default 12)."),
  };
  static constexpr rec::RecordDesc desc{"FrameOutline", fields,
                                        "A frame's outline (Adjust › Frame › Edge › Outline).",
                                        "qm_core::model::clip::FrameOutline"};
  return desc;
}

const rec::RecordDesc& describe(const DeviceFrame*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&DeviceFrame::kind>("kind", rec::required, "Which device."),
      rec::field<&DeviceFrame::fit>("fit", rec::defaulted, "How the video sits on the screen."),
      rec::field<&DeviceFrame::finish>("finish", rec::defaulted, "The body's colour."),
      rec::field<&DeviceFrame::open>(
          "open", rec::defaulted,
          "A laptop's lid: how far it is open, degrees (0 shut, 90 upright, 180 flat). The\n"
          "screen is what the clip's own position, turn and tilt place; the keyboard half\n"
          "swings from it.",
          rec::skip_near(105, 0.001)),
      rec::field<&DeviceFrame::logo>(
          "logo", rec::optional_defaulted,
          "A picture shown on the device's back (a logo), in the body's own tone: only its\n"
          "shape is used, so it wants a see-through background. None: a plain back.",
          rec::skip_none),
      rec::field<&DeviceFrame::shadow>("shadow", rec::defaulted,
                                       "A soft shadow on the ground under it.", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"DeviceFrame", fields,
                                        "A device drawn around a video (Adjust › Frame › Device).",
                                        "qm_core::model::clip::DeviceFrame"};
  return desc;
}

// Two settings come in pairs where the finer one replaces the simpler: padding_sides stands in for
// padding, and corners for corner_radius. The optional member being set is what makes the switch,
// so an absent value must stay distinct from zeros, which would mean no space or square corners.
const rec::RecordDesc& describe(const FrameStyle*) {
  // List orders differ and must be kept: sides run top, right, bottom, left, while corners run
  // clockwise from the top left. Units differ as well, since padding is a fraction and radii and
  // feather are pixels at 1080p. The mask's skip rule compares by text, so "rounded" has to match
  // the key spelled in the FrameMask table.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&FrameStyle::padding>(
          "padding", rec::defaulted, "Space around the video, 0–0.4 of the canvas (default 0.08)."),
      rec::field<&FrameStyle::padding_sides>(
          "padding_sides", rec::optional_defaulted,
          "Each side on its own, in place of `padding`: top, right, bottom, left, 0–0.4 of the\n"
          "clip's box each. The box is inset by them and the video fitted inside it.",
          rec::skip_none),
      rec::field<&FrameStyle::corner_radius>("corner_radius", rec::defaulted,
                                             "Rounded corners, px at 1080p."),
      rec::field<&FrameStyle::corners>(
          "corners", rec::optional_defaulted,
          "Each corner on its own, in place of `corner_radius` (rounded frames): top left,\n"
          "top right, bottom right, bottom left, px at 1080p.",
          rec::skip_none),
      rec::field<&FrameStyle::feather>("feather", rec::defaulted, "Soft edge, px at 1080p."),
      rec::field<&FrameStyle::shadow>("shadow", rec::optional_defaulted, "Shadow under the video.",
                                      rec::skip_none),
      rec::field<&FrameStyle::mask>("mask", rec::defaulted, "The frame's shape.",
                                    rec::skip_eq_text("rounded")),
      rec::field<&FrameStyle::fill>(
          "fill", rec::optional_defaulted,
          "Colour behind the video inside the frame (`#RRGGBB` or `#RRGGBBAA`).", rec::skip_none),
      rec::field<&FrameStyle::dim>(
          "dim", rec::defaulted,
          "Spotlight: dim everything outside the frame by this much, 0–1 (0 = off).",
          rec::skip_zero),
      rec::field<&FrameStyle::outline>(
          "outline", rec::optional_defaulted,
          "An outline: round the frame, or round the subject when the background is\n"
          "removed (a sticker or paper-cut border).",
          rec::skip_none),
      rec::field<&FrameStyle::device>("device", rec::optional_defaulted,
                                      "A device around the video, which plays on its screen.",
                                      rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"FrameStyle", fields,
                                        "The look of a video on the canvas (Adjust › Frame).",
                                        "qm_core::model::clip::FrameStyle"};
  return desc;
}

// The mode is required because x and y mean nothing without it. They steer the crop for cover
// only, from −1 to 1 with 0 in the middle, and the other modes have no cropped part to choose.
const rec::RecordDesc& describe(const ContentFit*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ContentFit::mode>("mode", rec::required, "Cover, contain (fit) or fill."),
      rec::field<&ContentFit::x>("x", rec::defaulted,
                                 "Cover only: which part shows, −1 (left) to 1 (right)."),
      rec::field<&ContentFit::y>("y", rec::defaulted,
                                 "Cover only: which part shows, −1 (top) to 1 (bottom)."),
  };
  static constexpr rec::RecordDesc desc{
      "ContentFit", fields,
      "How a video fills its box: cover (crop to fill, `x`/`y` pick which part), fit\n"
      "(whole picture, letterboxed) or fill (stretch).",
      "qm_core::model::clip::ContentFit"};
  return desc;
}

// A type described in one of these headers joins the list by adding a line under its header's
// group; the span takes its length from the array, so there is no count to update.
std::span<const rec::TypeOps* const> finish_types() {
  // Static storage is required here, because a span doesn't own what it points to and would dangle
  // if the array ended with the call.
  static constexpr const rec::TypeOps* types[] = {
      // grade.hpp
      rec::ops<LutRef>(),
      rec::ops<ColorWheel>(),
      rec::ops<ColorWheels>(),
      rec::ops<CurvePoint>(),
      rec::ops<ColorCurves>(),
      rec::ops<HslAdjust>(),
      rec::ops<HslBands>(),
      rec::ops<FootageKind>(),
      rec::ops<GradientMap>(),
      rec::ops<Posterize>(),
      rec::ops<FilmGrain>(),
      rec::ops<ColorGrade>(),
      rec::ops<ClipColorKey>(),
      rec::ops<RemoveKind>(),
      rec::ops<BackdropKey>(),
      // transition.hpp
      rec::ops<TransitionKind>(),
      rec::ops<TransitionEasing>(),
      rec::ops<TransitionSoundInfo>(),
      rec::ops<TransitionSound>(),
      rec::ops<ClipTransition>(),
      // privacy.hpp
      rec::ops<FindKind>(),
      rec::ops<PrivacyKey>(),
      rec::ops<Privacy>(),
      rec::ops<PrivacyFind>(),
      rec::ops<ClipPrivacy>(),
      rec::ops<LensLook>(),
      rec::ops<LensRing>(),
      rec::ops<LensTint>(),
      rec::ops<Lens>(),
      rec::ops<LensChange>(),
      // frame.hpp
      rec::ops<FrameMask>(),
      rec::ops<DeviceKind>(),
      rec::ops<DeviceFit>(),
      rec::ops<DeviceFinish>(),
      rec::ops<FrameOutline>(),
      rec::ops<DeviceFrame>(),
      rec::ops<FrameStyle>(),
      rec::ops<ContentFit>(),
  };
  return types;
}

}  // namespace qm_core::model::clip
