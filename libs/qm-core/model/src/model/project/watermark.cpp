/*
 * Describes the watermark types to the rec library: three enums, the three kinds of source, the
 * variant that joins those sources, and the Watermark record itself. Overload resolution on an
 * unused pointer argument selects the describe function, and each one returns a static constexpr
 * descriptor. The source records are flagged as variant members and are reached through the
 * WatermarkSource descriptor, which tells them apart by a "kind" tag.
 */
#include "qm/core/model/project/watermark.hpp"

#include <iterator>

namespace qm_core::model::watermark {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const LogoVariant*) {
  // The entries hold just a name and a text, with no enumerator beside them. Keep their order and
  // number in step with LogoVariant when either changes; the same goes for the two enum tables
  // below.
  static constexpr rec::EnumValue values[] = {
      {"main", "The main logo."},
      {"wordmark", "The name set as type (wide)."},
      {"mark", "The square mark (icon, avatar)."},
      {"inverted", "For the opposite background (light on dark, or dark on light)."},
  };
  static constexpr auto desc = rec::enum_desc<LogoVariant>(
      "LogoVariant", values, "One of a brand's logos.", "qm_core::model::watermark::LogoVariant");
  return desc;
}

const rec::EnumDesc& describe(const WatermarkMotion*) {
  static constexpr rec::EnumValue values[] = {
      {"still", "Stays in its corner."},
      {"hop", "Jumps to the next corner every `interval`."},
      {"drift", "Glides around the frame, bouncing off the edges."},
  };
  static constexpr auto desc =
      rec::enum_desc<WatermarkMotion>("WatermarkMotion", values, "How the watermark moves.",
                                      "qm_core::model::watermark::WatermarkMotion");
  return desc;
}

const rec::EnumDesc& describe(const WatermarkCorner*) {
  static constexpr rec::EnumValue values[] = {
      {"top_left", "Top left."},
      {"top_right", "Top right."},
      {"bottom_left", "Bottom left."},
      {"bottom_right", "Bottom right."},
  };
  static constexpr auto desc =
      rec::enum_desc<WatermarkCorner>("WatermarkCorner", values, "A corner of the frame.",
                                      "qm_core::model::watermark::WatermarkCorner");
  return desc;
}

namespace source {

// The one field is defaulted, so a logo source is complete without naming a variant. Image and
// Text differ in that their single field is required.
const rec::RecordDesc& describe(const Logo*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Logo::variant>("variant", rec::defaulted, "Which of the brand's logos."),
  };
  // The descriptor's name is written as WatermarkSource::Logo although the C++ type lives in the
  // namespace source. These strings are independent of the C++ scope, so moving or renaming the
  // type leaves them as they are.
  static constexpr rec::RecordDesc desc{"WatermarkSource::Logo",
                                        fields,
                                        {},
                                        "qm_core::model::watermark::WatermarkSource::Logo",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Image*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Image::path>("path", rec::required, "The file."),
  };
  static constexpr rec::RecordDesc desc{"WatermarkSource::Image",
                                        fields,
                                        {},
                                        "qm_core::model::watermark::WatermarkSource::Image",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Text*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Text::text>("text", rec::required, "The words."),
  };
  static constexpr rec::RecordDesc desc{"WatermarkSource::Text",
                                        fields,
                                        {},
                                        "qm_core::model::watermark::WatermarkSource::Text",
                                        rec::record_variant};
  return desc;
}

}  // namespace source

const rec::VariantDesc& describe(const WatermarkSource*) {
  // Order matters in this list, because tag_by_index below also lets the position stand for the
  // kind. Putting a new entry first would turn 0 from logo into something else, so append new
  // kinds at the end, here and in WatermarkSourceBase alike.
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<source::Logo>("logo",
                                    "The project brand's logo (falls back to the main logo)."),
      rec::record_alt<source::Image>("image", "A picture file."),
      rec::record_alt<source::Text>("text", "A line of text (a handle, \"@quillmont\")."),
  };
  // Stops the build when an alternative is added to the variant but not to this list, or the
  // reverse. It compares counts alone, so two swapped entries would still compile.
  static_assert(std::size(alts) == std::variant_size_v<WatermarkSourceBase>);
  // Its kind may also be given by number (0 logo, 1 image, 2 text) in any source.
  static constexpr auto desc = rec::tag_by_index(
      rec::internal<WatermarkSource>("WatermarkSource", "kind", alts, "What the watermark shows.",
                                     "qm_core::model::watermark::WatermarkSource"));
  return desc;
}

const rec::RecordDesc& describe(const Watermark*) {
  using T = Watermark;
  // Just the source is required. The defaults quoted in the texts (0.4, 0.18, 4 s) are plain
  // strings with no tie to the member initialisers, so change both together. As an example of the
  // size rule, 0.18 on a 1920×1080 frame is 0.18 × 1080, about 194 pixels wide. The interval has
  // two meanings, chosen by motion: a waiting time for hop and a crossing time for drift.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::source>("source", rec::required, "What it shows."),
      rec::field<&T::opacity>("opacity", rec::defaulted, "0–1 (default 0.4)."),
      rec::field<&T::size>("size", rec::defaulted,
                           "Width as a share of the frame's short side (default 0.18)."),
      rec::field<&T::motion>("motion", rec::defaulted, "How it moves."),
      rec::field<&T::corner>("corner", rec::defaulted, "Where it starts (and stays when still)."),
      rec::field<&T::interval>(
          "interval", rec::defaulted,
          "Hop: time in each corner; drift: time to cross the frame (default 4 s)."),
  };
  static constexpr rec::RecordDesc desc{"Watermark", fields, "A watermark over the whole video.",
                                        "qm_core::model::watermark::Watermark"};
  return desc;
}

}  // namespace qm_core::model::watermark
