/*
 * Describes the stock search's records to the rec library and turns credit lists into text and
 * back. The pointer parameter of each describe overload only selects the type and is not read. The
 * tables are constexpr statics, so a returned reference stays valid for the whole run. Writing and
 * reading credits hold no rules of their own; what the text contains follows from the field tables
 * here.
 */
#include "qm/ai/stock.hpp"

#include "qm/core/rec/desc.hpp"

namespace qm_ai::stock {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const StockKind*) {
  static constexpr rec::EnumValue values[] = {{"photo", "A photo."}, {"video", "A video."}};
  static constexpr auto desc =
      rec::enum_desc<StockKind>("StockKind", values, "Photo or video.", "qm_ai::stock::StockKind");
  return desc;
}

namespace {
// Answers the skip question, so true means "leave the field out", whatever its value.
bool never(const void*) { return true; }
}  // namespace

const rec::RecordDesc& describe(const StockItem*) {
  using T = StockItem;
  // Ties the rule to the function above, which keeps an item's "file" out of written text. For the
  // same reason that field is marked defaulted and not required: text written here doesn't hold
  // it.
  static constexpr rec::SkipRule never_written{rec::Skip::if_custom, 0, 0, {}, &never};
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The stock service's id."),
      rec::field<&T::kind>("kind", rec::required, "Photo or video."),
      rec::field<&T::width>("width", rec::required, "Width in pixels."),
      rec::field<&T::height>("height", rec::required, "Height in pixels."),
      rec::field<&T::title>("title", rec::required, "A short title."),
      rec::field<&T::by>("by", rec::required, "The author's name, shown as the credit."),
      rec::field<&T::by_url>("by_url", rec::required, "The author's page."),
      rec::field<&T::url>("url", rec::required, "The item's own page."),
      rec::field<&T::preview>("preview", rec::required, "A preview picture."),
      rec::field<&T::seconds>("seconds", rec::optional_defaulted,
                              "A video's length in whole seconds.", rec::skip_none),
      rec::field<&T::file>("file", rec::defaulted, "The media file a download fetches.",
                           never_written),
  };
  static constexpr rec::RecordDesc desc{
      "StockItem", fields, "One photo or video of the stock search.", "qm_ai::stock::StockItem"};
  return desc;
}

std::string write_credits(const CreditList& credits) {
  return rec::to_text(credits, rec::Style::pretty);
}

std::expected<CreditList, rec::ReadError> read_credits(std::string_view text) {
  return rec::from_text<CreditList>(text);
}

}  // namespace qm_ai::stock
