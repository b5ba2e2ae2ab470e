/*
 * Describes the four argument structs of the review tools as tables: a field gets its name,
 * whether a call must give it, and the text that explains it. One `describe` overload serves one
 * struct and is chosen by the pointer's type alone; the pointer is unnamed and never read, so a
 * null one works. The tables are constexpr statics, so a returned reference stays valid and the
 * calls need no order.
 */
#include "tools/review/review_args.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_mcp::review {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ReviewSetArgs*) {
  using T = ReviewSetArgs;
  // Member pointers tie the entries to the struct, so renaming a member breaks the build here,
  // while the quoted name is separate text that callers write.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::review_id>("review_id", rec::required, "The review (`review_status`)."),
      rec::field<&T::change_ids>("change_ids", rec::required,
                                 "Its changes to tick or untick, at least one."),
      rec::field<&T::accepted>("accepted", rec::required,
                               "True ticks (keeps), false unticks (takes off)."),
  };
  static constexpr rec::RecordDesc desc{"ReviewSet", fields, "", "qm_core::actions::ReviewSet"};
  return desc;
}

const rec::RecordDesc& describe(const ReviewFinishArgs*) {
  using T = ReviewFinishArgs;
  // The text names three choices, though `review_finish` goes on with `none` alone and refuses the
  // others after reading them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::review_id>("review_id", rec::required, "The review (`review_status`)."),
      rec::field<&T::keep>("keep", rec::required, "`ticked`, `all` or `none`."),
  };
  static constexpr rec::RecordDesc desc{"ReviewFinish", fields, "",
                                        "qm_core::actions::ReviewFinish"};
  return desc;
}

const rec::RecordDesc& describe(const StoryboardDecide*) {
  using T = StoryboardDecide;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::storyboard_id>(
          "storyboard_id", rec::required,
          "The storyboard (`storyboard_id` from the build's answer, or `review_status`)."),
      rec::field<&T::approve>("approve", rec::required, "True builds it; false drops it."),
  };
  static constexpr rec::RecordDesc desc{"StoryboardDecide", fields, "",
                                        "qm_core::actions::StoryboardDecide"};
  return desc;
}

const rec::RecordDesc& describe(const StoryboardEdit*) {
  using T = StoryboardEdit;
  // Apart from the storyboard and the scene, the fields may be left out, so a call can carry just
  // one kind of change.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::storyboard_id>("storyboard_id", rec::required, "The storyboard."),
      rec::field<&T::scene>("scene", rec::required, "The scene, by its place from 0."),
      rec::field<&T::fields>("fields", rec::defaulted,
                             "Its words to change, by the names the storyboard lists under the "
                             "scene's\n`fields`."),
      rec::field<&T::remove>("remove", rec::defaulted, "Takes the scene out."),
      rec::field<&T::move_to>("move_to", rec::optional_defaulted,
                              "Moves the scene to this place (storyboards made from scenes only; "
                              "a template's\nscenes keep their order)."),
  };
  static constexpr rec::RecordDesc desc{"StoryboardEdit", fields, "",
                                        "qm_core::actions::StoryboardEdit"};
  return desc;
}

}  // namespace qm_mcp::review
