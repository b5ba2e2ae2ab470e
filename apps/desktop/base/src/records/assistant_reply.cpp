/*
 * Describes the answer that ends an Assistant turn as two constant tables: AssistantReply, and the
 * AssistantUsage it holds by value in usage. Both are built at compile time, and describe only
 * hands out references to them.
 */
#include "records/assistant_reply.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

// unpriced qualifies cost_usd: the cost starts at 0, so a reader has to look at unpriced before
// taking 0 to mean that the turn cost nothing.
const rec::RecordDesc& describe(const AssistantUsage*) {
  using R = AssistantUsage;
  // The two cache-write counts are kept apart by how long they last: 200 tokens for five minutes
  // and 50 for an hour stay two figures, and no row sums them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::cache_read>("cache_read", rec::required, "Input tokens read from the cache."),
      rec::field<&R::cache_write_1h>("cache_write_1h", rec::required, "Tokens cached for an hour."),
      rec::field<&R::cache_write_5m>("cache_write_5m", rec::required,
                                     "Tokens cached for five minutes."),
      rec::field<&R::cost_usd>("cost_usd", rec::required, "What the turn cost, in US dollars."),
      rec::field<&R::input>("input", rec::required, "Input tokens."),
      rec::field<&R::output>("output", rec::required, "Output tokens."),
      rec::field<&R::unpriced>("unpriced", rec::required, "The model has no known price."),
  };
  static constexpr rec::RecordDesc desc{"AssistantUsage", fields, "What one Assistant turn used.",
                                        "qm_desktop::records::AssistantUsage"};
  return desc;
}

// review_id is the one field that may be missing; changes is required, so a turn that changed
// nothing says so with 0.
const rec::RecordDesc& describe(const AssistantReply*) {
  using R = AssistantReply;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::changes>("changes", rec::required, "How many changes the turn made."),
      rec::field<&R::model>("model", rec::required, "The model that answered."),
      rec::field<&R::refused>("refused", rec::required, "The model refused the request."),
      rec::field<&R::review_id>("review_id", rec::optional, "The review holding the changes."),
      rec::field<&R::steps>("steps", rec::required, "The steps the Assistant took, in order."),
      rec::field<&R::stopped>("stopped", rec::required, "The person stopped the turn."),
      rec::field<&R::text>("text", rec::required, "The Assistant's answer."),
      rec::field<&R::usage>("usage", rec::required, "What the turn used."),
  };
  static constexpr rec::RecordDesc desc{"AssistantReply", fields, "The end of an Assistant turn.",
                                        "qm_desktop::records::AssistantReply"};
  return desc;
}

}  // namespace qm_desktop::records
