/*
 * Describes the command that puts videos in a device frame or takes them out, and the two enums
 * for how the frame leans and how it arrives. Most of the look settings act as a patch, where a
 * field left out keeps its value. The device itself does not work that way, so a call has to name
 * it each time the frame is to stay.
 */
#include "qm/core/commands/clip/clip_set_device.hpp"

namespace qm_core::commands::clip::clip_set_device {

namespace rec = qm_core::rec;
using rec::optional_defaulted;
using rec::skip_none;

const rec::EnumDesc& describe(const DeviceTilt*) {
  // `none` is a choice of its own and differs from leaving `tilt` out: `none` stands the device
  // straight, while a missing `tilt` keeps the lean it has.
  static constexpr rec::EnumValue values[] = {
      {"none", "Straight on."},
      {"left", "Turned towards the left."},
      {"right", "Turned towards the right."},
      {"back", "Leaning back."},
  };
  static constexpr auto desc =
      rec::enum_desc<DeviceTilt>("DeviceTilt", values, "How a device frame leans.",
                                 "qm_core::commands::clip::clip_set_device::DeviceTilt");
  return desc;
}

const rec::EnumDesc& describe(const DeviceEntrance*) {
  // The same holds here: `none` gives a device that is in place from the start, while a missing
  // `entrance` keeps the present one.
  static constexpr rec::EnumValue values[] = {
      {"none", "Already there."},
      {"rise", "Rises into place."},
      {"scale", "Grows from a little smaller."},
      {"swing", "Swings round to face the viewer."},
  };
  static constexpr auto desc =
      rec::enum_desc<DeviceEntrance>("DeviceEntrance", values, "How a device frame arrives.",
                                     "qm_core::commands::clip::clip_set_device::DeviceEntrance");
  return desc;
}

const rec::RecordDesc& describe(const ClipSetDevice*) {
  using T = ClipSetDevice;
  // `device` is the one entry marked `rec::optional`. A call meant only to change `finish` still
  // has to repeat the device, since a missing one reads as none, which removes the frame. `logo`
  // is kept when left out, so `remove_logo` is there to take it off. `open` is measured from shut,
  // so the default of 105 leans the lid 15 degrees past upright.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Video clips to change."),
      // Absent or null reads as none, but the array form must hold it.
      rec::field<&T::device>("device", rec::optional, "Which device; null removes the frame."),
      rec::field<&T::fit>("fit", optional_defaulted,
                          "Fill the screen (default) or fit all of the video on it.", skip_none),
      rec::field<&T::finish>("finish", optional_defaulted,
                             "Body colour: dark (default), silver, natural, gold or blue.",
                             skip_none),
      rec::field<&T::open>(
          "open", optional_defaulted,
          "A laptop's lid: how far it is open, degrees (0 shut, 90 upright, 180 flat; default\n"
          "105). Left out keeps what it has.",
          skip_none),
      rec::field<&T::logo>(
          "logo", optional_defaulted,
          "A picture in the project to show on the device's back as a logo, in the body's\n"
          "own tone (its shape only: use one with a see-through background). Left out keeps\n"
          "what it has.",
          skip_none),
      rec::field<&T::remove_logo>("remove_logo", rec::defaulted, "Take the logo off the back.",
                                  rec::skip_false),
      rec::field<&T::shadow>(
          "shadow", optional_defaulted,
          "A soft shadow on the ground under it (default off). Left out keeps what it has.",
          skip_none),
      rec::field<&T::tilt>("tilt", optional_defaulted, "How it leans; left out keeps what it has.",
                           skip_none),
      rec::field<&T::entrance>("entrance", optional_defaulted,
                               "How it arrives; left out keeps what it has.", skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetDevice", fields,
      "Puts videos in a device frame, the video playing on its screen, or takes them out.\n"
      "Preview and export draw it the same way.",
      "qm_core::commands::clip::clip_set_device::ClipSetDevice"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_device
