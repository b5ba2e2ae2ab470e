/*
 * Describes the canvas backdrop to the record layer: its enums, its colour parts, one record per
 * backdrop style, and the variant that joins them. Each describe overload is picked by pointer
 * type and returns a static table of names, help texts and rules. The variant refers to the style
 * records, which in turn use the enums and colour parts. Apart from the tables, normalize_rgb_hex
 * brings typed colours into one form.
 */
#include "qm/core/model/project/backdrop.hpp"

#include <cstddef>
#include <iterator>

#include "qm/core/text/utf8.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::model::project {

namespace rec = qm_core::rec;

// Blanks around the text are dropped and the hash may be left out, so "#0b0b0f" and " 0b0b0f "
// give the same upper-case colour. One spelling per colour lets stored values be compared as plain
// text. The error quotes the text as it was given, before trimming.
std::expected<std::string, edit::CoreError> normalize_rgb_hex(std::string_view text) {
  const auto digits =
      hex_colour_digits(text::utf8::trim_white_space(text), {.hash = HashRule::any});
  if (!digits)
    return std::unexpected(
        edit::CoreError::invalid(std::string(text) + " isn't a colour like #0B0B0F"));
  return upper_hex_colour(*digits);
}

// ---- descriptors ----

constexpr std::string_view kBlurText = "Blur radius in pixels at 1080 on the short side.";

// The entries carry a name and a help text but no enumerator, so position links them to the enum.
// Keep them in the order in which BackdropGradient declares its values.
const rec::EnumDesc& describe(const BackdropGradient*) {
  static constexpr rec::EnumValue values[] = {
      {"linear", "Along a line at `angle`."},
      {"radial", "Outward from the centre."},
      {"mesh", "Soft blend of the colours from the canvas corners."},
  };
  static constexpr auto desc = rec::enum_desc<BackdropGradient>(
      "BackdropGradient", values, "How a gradient's colours spread.",
      "qm_core::model::project::BackdropGradient");
  return desc;
}

// Order matters here as it does for BackdropGradient, so a new pattern belongs at the same
// position in the enum and in this list. "mesh" appears in both enums but means two things: here
// it moves, while in a gradient it is a still blend.
const rec::EnumDesc& describe(const AnimatedPattern*) {
  static constexpr rec::EnumValue values[] = {
      {"mesh", "Soft colour lights drifting over the base (an animated mesh gradient)."},
      {"flow", "A slow, warped gradient flowing in one direction."},
      {"aurora", "Curtains of light near the top, over a dark base."},
      {"waves", "Soft bands of colour rolling across."},
      {"silk", "Folds of fabric with soft highlights."},
      {"plasma", "Bright interlocking colour cells."},
      {"dots", "A grid of dots that swell in a travelling wave."},
      {"rays", "Beams of light fanning from above."},
      {"halo",
       "One blurred band of spectrum colour bending over a pale base, like light through\n"
       "glass on paper (the colours after the base run along the band)."},
      {"tiles",
       "A grid of tiles that pinch from touching squares to circles with gaps; the base\n"
       "shows in the gaps."},
      {"needles",
       "A dense field of small needles swaying over a top-to-bottom gradient of all the\n"
       "colours, with soft rays rising from below."},
      {"spin", "Marbled paint spun round a point off the canvas: smeared colour with fine rings."},
      {"flutes",
       "Fluted glass: parallel ribs bending in a slow S, each with a bright edge and a\n"
       "darker side, over two or three tones."},
  };
  static constexpr auto desc = rec::enum_desc<AnimatedPattern>(
      "AnimatedPattern", values, "The pattern of an animated background.",
      "qm_core::model::project::AnimatedPattern");
  return desc;
}

// A stop's position is a fraction of the gradient's length, so 0.25 lies a quarter of the way
// along. The range is given in words only, whereas rec::bounded, used for the animated style,
// takes its limits as numbers.
const rec::RecordDesc& describe(const GradientStop*) {
  using T = GradientStop;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::color>("color", rec::required, "`#RRGGBB`."),
      rec::field<&T::pos>("pos", rec::required, "Where along the gradient, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"GradientStop", fields, "One colour in a gradient.",
                                        "qm_core::model::project::GradientStop"};
  return desc;
}

// Position and size use different measures. On a 1920 by 1080 canvas, x 0.25 is 480 pixels from
// the left and y 0.25 is 270 from the top, while size 0.5 is a radius of 960. As size goes by the
// long edge, it stays 960 when the canvas is turned to 1080 by 1920.
const rec::RecordDesc& describe(const MeshBlob*) {
  using T = MeshBlob;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::color>("color", rec::required, "`#RRGGBB`."),
      rec::field<&T::x>("x", rec::required, "Centre, canvas fractions 0–1."),
      rec::field<&T::y>("y", rec::required, "Centre, canvas fractions 0–1."),
      rec::field<&T::size>("size", rec::required,
                           "Radius as a fraction of the canvas's long edge (0.18–1.6)."),
      rec::field<&T::intensity>("intensity", rec::required, "How strongly it shows, 0.05–1."),
  };
  static constexpr rec::RecordDesc desc{"MeshBlob", fields,
                                        "A soft colour light in a mesh gradient.",
                                        "qm_core::model::project::MeshBlob"};
  return desc;
}

namespace backdrop {

// The overloads for the styles sit in the same namespace as their types, so an unqualified call
// finds them by argument-dependent lookup. In this record `stops` is required for each kind, even
// for a mesh that draws `blobs` over `base` instead. Angles turn clockwise on screen: 0 points
// right and 90 points down, so 45 runs towards the lower right.
const rec::RecordDesc& describe(const Gradient*) {
  using T = Gradient;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>("kind", rec::defaulted, "Linear, radial or mesh."),
      rec::field<&T::stops>("stops", rec::required, "Colours in order of `pos`."),
      rec::field<&T::angle>(
          "angle", rec::defaulted,
          "Direction for linear gradients, degrees (0 = left to right, 90 = top to bottom)."),
      rec::field<&T::grain>("grain", rec::defaulted, "Film grain over it, 0–1 (hides banding)."),
      rec::field<&T::blobs>(
          "blobs", rec::defaulted,
          "Mesh: soft lights over `base`, drawn in order (up to 8). Without any, a mesh\n"
          "blends the stops from points around the canvas.",
          rec::skip_empty),
      rec::field<&T::base>("base", rec::optional_defaulted,
                           "Mesh: the colour under the blobs (`#RRGGBB`).", rec::skip_none),
  };
  // The description is left empty on purpose in the style records; the help text for a style is
  // given with its alternative in the Backdrop variant.
  static constexpr rec::RecordDesc desc{"Backdrop::Gradient",
                                        fields,
                                        {},
                                        "qm_core::model::project::Backdrop::Gradient",
                                        rec::record_variant};
  return desc;
}

// The blur is measured on a canvas whose short side is 1080, so a radius of 20 means 40 pixels
// when the short side is 2160. This keeps the look the same at any export size. `wallpaper` only
// records where the picture came from; the file is still named by `path`.
const rec::RecordDesc& describe(const Image*) {
  using T = Image;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "Image file (absolute path)."),
      rec::field<&T::blur>("blur", rec::defaulted, kBlurText),
      rec::field<&T::wallpaper>("wallpaper", rec::defaulted,
                                "It's the Mac's wallpaper (the panel shows Wallpaper).",
                                rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"Backdrop::Image",
                                        fields,
                                        {},
                                        "qm_core::model::project::Backdrop::Image",
                                        rec::record_variant};
  return desc;
}

// Names its file through a `media` entry, unlike an image, which holds a path. The entry must
// therefore stay in the project for as long as the backdrop uses it. The blur has the same unit as
// an image's.
const rec::RecordDesc& describe(const Video*) {
  using T = Video;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", rec::required,
                               "The video (a `media` entry of kind video)."),
      rec::field<&T::blur>("blur", rec::defaulted, kBlurText),
  };
  static constexpr rec::RecordDesc desc{"Backdrop::Video",
                                        fields,
                                        {},
                                        "qm_core::model::project::Backdrop::Video",
                                        rec::record_variant};
  return desc;
}

// The amount is required because this style has no other setting, while image and video treat
// their blur as an extra with a default. The shared help text keeps the unit the same for all
// three.
const rec::RecordDesc& describe(const Blur*) {
  using T = Blur;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::amount>("amount", rec::required, kBlurText),
  };
  static constexpr rec::RecordDesc desc{
      "Backdrop::Blur", fields, {}, "qm_core::model::project::Backdrop::Blur", rec::record_variant};
  return desc;
}

// The first colour has a special role as the base, so reordering `colors` changes more than the
// order of the bands. `loop_length` is in microseconds: the default of 10 s is 10000000, and the
// longest loop of 60 s is 60000000.
const rec::RecordDesc& describe(const Animated*) {
  using T = Animated;
  // Limits given to rec::bounded are repeated in the help text beside them. Change both together,
  // or the text will promise a range that the field doesn't have.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::pattern>("pattern", rec::defaulted, "Which pattern."),
      rec::field<&T::colors>("colors", rec::required,
                             "2–6 colours `#RRGGBB`; the first is the base the pattern sits on."),
      rec::bounded(rec::field<&T::speed>("speed", rec::defaulted,
                                         "How fast it moves, 0–3 (1 = default, 0 = still)."),
                   0, 3),
      rec::bounded(rec::field<&T::scale>("scale", rec::defaulted,
                                         "Size of its shapes, 0.25–4 (bigger = larger)."),
                   0.25, 4),
      rec::bounded(rec::field<&T::intensity>("intensity", rec::defaulted,
                                             "How strongly the pattern shows over the base, 0–1."),
                   0, 1),
      rec::field<&T::angle>("angle", rec::defaulted,
                            "Direction it moves, degrees (0 = left to right, 90 = top to bottom)."),
      rec::field<&T::loop_length>("loop_length", rec::defaulted,
                                  "Loop length in microseconds, 1–60 s (default 10 s)."),
      rec::bounded(rec::field<&T::seed>("seed", rec::defaulted,
                                        "A different arrangement of the same pattern, 0–9999."),
                   0, 9999),
      rec::bounded(rec::field<&T::grain>("grain", rec::defaulted, "Film grain over it, 0–1."), 0,
                   1),
  };
  static constexpr rec::RecordDesc desc{"Backdrop::Animated",
                                        fields,
                                        {},
                                        "qm_core::model::project::Backdrop::Animated",
                                        rec::record_variant};
  return desc;
}

}  // namespace backdrop

// Joins the styles into one value, with `style` as the key that tells which alternative it holds.
// A new style needs its own record above, an entry in this list and an alternative in
// BackdropBase.
const rec::VariantDesc& describe(const Backdrop*) {
  // The order should follow the alternatives of BackdropBase. The transparent style has no fields
  // and is hidden from the schema, but it keeps its place in the list so that the entries still
  // line up with the variant.
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<backdrop::Gradient>("gradient", "A gradient (2–6 stops)."),
      rec::record_alt<backdrop::Image>("image",
                                       "A picture, cover-fitted (also the desktop wallpaper)."),
      rec::record_alt<backdrop::Video>(
          "video",
          "A video from the project's media, playing on repeat behind every layer, cover-fitted\n"
          "and without its sound. Decoded like any video layer (proxies, posters while it\n"
          "loads), so the preview degrades instead of stalling and export matches it."),
      rec::record_alt<backdrop::Blur>("blur", "A blurred, enlarged copy of the recording."),
      rec::schema_hidden(rec::unit_alt<backdrop::Transparent>("transparent")),
      rec::record_alt<backdrop::Animated>(
          "animated",
          "A looping pattern drawn by the engine: a pure function of time, so every seek\n"
          "and export frame matches, and `t` and `t + loop_length` look the same."),
  };
  // Stops the build when an alternative is added on one side only. It compares counts, so two
  // swapped entries would still pass.
  static_assert(std::size(alts) == std::variant_size_v<BackdropBase>);
  static constexpr auto desc = rec::internal<Backdrop>(
      "Backdrop", "style", alts,
      "What fills the canvas behind the layers, when it isn't the plain canvas colour.",
      "qm_core::model::project::Backdrop");
  return desc;
}

}  // namespace qm_core::model::project
