/*
 * Describes a saved chat line and the enum of who said it, as constant tables for writing the chat
 * and reading it back.
 */
#include "records/chat_line.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const ChatRole*) {
  // Entries name no enumerator, so position is the tie: user is 0, assistant 1, note 2. Reorder
  // the enum and this table together.
  static constexpr rec::EnumValue values[] = {
      {"user", "The person."},
      {"assistant", "The Assistant."},
      {"note", "The panel's own note."},
  };
  static constexpr auto desc = rec::enum_desc<ChatRole>(
      "ChatRole", values, "Who a chat line is from.", "qm_desktop::records::ChatRole");
  return desc;
}

const rec::RecordDesc& describe(const ChatLine*) {
  using R = ChatLine;
  // Static and placed before the table because the constexpr rows take it as an argument; it
  // covers the two std::optional lists, attachments and steps.
  static constexpr rec::SkipRule if_none{rec::Skip::if_none};
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::attachments>("attachments", rec::optional_defaulted, "Files attached.",
                                  if_none),
      rec::field<&R::role>("role", rec::required, "Who it is from."),
      rec::field<&R::steps>("steps", rec::optional_defaulted, "The steps the Assistant took.",
                            if_none),
      rec::field<&R::text>("text", rec::required, "The words."),
  };
  static constexpr rec::RecordDesc desc{"ChatLine", fields, "One line of the Assistant's chat.",
                                        "qm_desktop::records::ChatLine"};
  return desc;
}

}  // namespace qm_desktop::records
