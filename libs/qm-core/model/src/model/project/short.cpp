/*
 * Describes a short and its parts (pieces, framing, headline and captions) to the `rec` layer. As
 * in presentation.cpp, the tables are static and picked by pointer type. Captions are a variant
 * whose alternatives are told apart by the `mode` key, and `Short` leaves them out when they are
 * the project's own.
 */
#include "qm/core/model/project/short.hpp"

#include <iterator>

namespace qm_core::model::shorts {

namespace rec = qm_core::rec;

namespace {

// The address passed in is that of the ShortCaptions field in `Short`, so the cast relies on that
// field keeping its type.
bool captions_as_project(const void* p) {
  return static_cast<const ShortCaptions*>(p)->as_project();
}

}  // namespace

const rec::EnumDesc& describe(const ShortFraming*) {
  static constexpr rec::EnumValue values[] = {
      {"fit", "Everything stays in view."},
      {"fill", "The layout grows to fill the shape; the sides may be cut."},
      {"follow_speaker",
       "The speaker's face stays in the frame (drawn as Fill until it is built)."},
      {"stacked", "Screen on top, camera below (drawn as Fit until it is built)."},
  };
  // The path strings say `short` where the C++ namespace is `shorts`, because `short` is a
  // keyword.
  static constexpr auto desc =
      rec::enum_desc<ShortFraming>("ShortFraming", values, "How the layout fits the short's shape.",
                                   "qm_core::model::short::ShortFraming");
  return desc;
}

const rec::EnumDesc& describe(const HeadlinePlace*) {
  static constexpr rec::EnumValue values[] = {
      {"top", "Near the top (clear of the captions)."},
      {"middle", "In the middle."},
      {"lower_third", "A lower third."},
  };
  static constexpr auto desc = rec::enum_desc<HeadlinePlace>(
      "HeadlinePlace", values, "Where a short's title sits on the video.",
      "qm_core::model::short::HeadlinePlace");
  return desc;
}

const rec::RecordDesc& describe(const ShortHeadline*) {
  using T = ShortHeadline;
  // Only the words are required: a headline stored with just `text` gets its place and hold time
  // from the defaults.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", rec::required, "The words."),
      rec::field<&T::place>("place", rec::defaulted, "Where they sit."),
      rec::field<&T::hold>(
          "hold", rec::defaulted,
          "How long they show from the short's start (µs, default 3 s; at most the first\n"
          "piece)."),
  };
  static constexpr rec::RecordDesc desc{
      "ShortHeadline", fields, "Words on the video at the start of a short: what it is about.",
      "qm_core::model::short::ShortHeadline"};
  return desc;
}

namespace captions {

const rec::RecordDesc& describe(const Style*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Style::style>("style", rec::required,
                                "The caption style (`captions_restyle`'s)."),
  };
  // `record_variant` sets this apart from the ordinary records: it is the body of one
  // ShortCaptions alternative.
  static constexpr rec::RecordDesc desc{"ShortCaptions::Style",
                                        fields,
                                        {},
                                        "qm_core::model::short::ShortCaptions::Style",
                                        rec::record_variant};
  return desc;
}

}  // namespace captions

const rec::VariantDesc& describe(const ShortCaptions*) {
  // Only `style` carries data, so it alone needs a record; the other two are just names.
  static constexpr rec::AltDesc alts[] = {
      rec::unit_alt<captions::AsProject>("as_project", "The project's captions as they are."),
      rec::unit_alt<captions::Off>("off", "No captions in this short."),
      rec::record_alt<captions::Style>("style", "The project's words in another caption style."),
  };
  // Adding a variant alternative without a table entry stops the build here. Only the count is
  // checked, so a wrong order or pairing is not caught by this line.
  static_assert(std::size(alts) == std::variant_size_v<ShortCaptionsBase>);
  static constexpr auto desc = rec::internal<ShortCaptions>(
      "ShortCaptions", "mode", alts,
      "A short's captions: the project's as they are, none, or in another style (laid out\n"
      "again for the short's shape).",
      "qm_core::model::short::ShortCaptions");
  return desc;
}

const rec::RecordDesc& describe(const ShortPiece*) {
  using T = ShortPiece;
  // Pieces are looked up by `id`, and a piece without a range has no content, so neither field has
  // a fallback.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required),
      rec::field<&T::range>("range", rec::required),
  };
  static constexpr rec::RecordDesc desc{
      "ShortPiece", fields, {}, "qm_core::model::short::ShortPiece"};
  return desc;
}

const rec::RecordDesc& describe(const Short*) {
  using T = Short;
  // `captions` is dropped when it is as_project, so a missing key has to read back as that;
  // changing the default would change what saved shorts mean.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required),
      rec::field<&T::title>("title", rec::required),
      rec::field<&T::pieces>("pieces", rec::required),
      rec::field<&T::aspect>("aspect", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::framing>("framing", rec::defaulted),
      rec::field<&T::included>("included", rec::defaulted,
                               "Whether it is ticked for the next export."),
      rec::field<&T::captions>("captions", rec::defaulted, {}, rec::skip_if(&captions_as_project)),
      rec::field<&T::headline>("headline", rec::optional_defaulted, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"Short", fields, {}, "qm_core::model::short::Short"};
  return desc;
}

}  // namespace qm_core::model::shorts
