/*
 * Describes the recording structs as tables of fields and prints a RecordOptions as debug text.
 * Each describe() overload is chosen by the pointer's type and returns a table that ties member
 * pointers to a name, a presence rule and a help text. debug_text() doesn't read those tables, so
 * a new field has to be added in both places.
 */
#include "qm/capture/record_options.hpp"

#include <fmt/format.h>

#include "qm/core/rec/forms.hpp"

namespace qm_capture {

namespace rec = qm_core::rec;

// The parameter is unnamed and unread; it serves to pick the overload, so a null pointer of the
// right type is enough.
const rec::RecordDesc& describe(const Area*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Area::x>("x", rec::required, "Left edge in the source's pixels."),
      rec::field<&Area::y>("y", rec::required, "Top edge in the source's pixels."),
      rec::field<&Area::width>("width", rec::required, "Width in the source's pixels."),
      rec::field<&Area::height>("height", rec::required, "Height in the source's pixels."),
  };
  // Static storage keeps the returned reference valid after the call, and constexpr builds the
  // table at compile time.
  static constexpr rec::RecordDesc desc{"Area", fields, "A part of a source to record.",
                                        "qm_capture::Area"};
  return desc;
}

const rec::RecordDesc& describe(const RecordOptions*) {
  // The source is the one required field. Members that may hold no value, namely area, max_width
  // and microphone_device, use optional_defaulted; the plain ones use defaulted. A new row should
  // follow its member's type.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&RecordOptions::source>("source", rec::required, "The source to record."),
      rec::field<&RecordOptions::area>("area", rec::optional_defaulted, "Part of the source."),
      rec::field<&RecordOptions::system_audio>("system_audio", rec::defaulted,
                                               "Record the system sound."),
      rec::field<&RecordOptions::microphone>("microphone", rec::defaulted,
                                             "Record the microphone."),
      rec::field<&RecordOptions::max_width>("max_width", rec::optional_defaulted,
                                            "Largest width of the picture in pixels."),
      rec::field<&RecordOptions::include_self>("include_self", rec::defaulted,
                                               "Leave the program's own windows in the picture."),
      rec::field<&RecordOptions::shows_cursor>("shows_cursor", rec::defaulted,
                                               "Draw the pointer into the picture."),
      rec::field<&RecordOptions::microphone_device>("microphone_device", rec::optional_defaulted,
                                                    "The microphone to use."),
      rec::field<&RecordOptions::fps>("fps", rec::defaulted, "Frame rate."),
  };
  static constexpr rec::RecordDesc desc{"RecordOptions", fields, "The options of one recording.",
                                        "qm_capture::RecordOptions"};
  return desc;
}

const rec::RecordDesc& describe(const RecordingDefaults*) {
  // All three are marked required, unlike the switches of RecordOptions, so the table declares no
  // default for them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&RecordingDefaults::click_sounds>("click_sounds", rec::required,
                                                   "Play click sounds in the project."),
      rec::field<&RecordingDefaults::typing_sounds>("typing_sounds", rec::required,
                                                    "Play typing sounds in the project."),
      rec::field<&RecordingDefaults::draw_cursor>("draw_cursor", rec::required,
                                                  "Draw the pointer in the project."),
  };
  static constexpr rec::RecordDesc desc{"RecordingDefaults", fields,
                                        "How a new recording's project presents input.",
                                        "qm_capture::RecordingDefaults"};
  return desc;
}

std::string debug_text(const RecordOptions& o) {
  // Built apart from the main text because the nested area has its own format. A missing area
  // stays None; one at 0, 0 of 640 by 480 becomes Some(Area { x: 0, y: 0, width: 640, height: 480
  // }). Doubled braces in the format print as single ones.
  std::string area = "None";
  if (o.area)
    area = fmt::format("Some(Area {{ x: {}, y: {}, width: {}, height: {} }})", o.area->x, o.area->y,
                       o.area->width, o.area->height);
  // Arguments are matched to the placeholders by position, so swapping two flags would still
  // compile but print them under the wrong names. A max_width of 1600 prints as Some(1600), while
  // {:?} adds quotes, so a device called mic0 prints as Some("mic0").
  return fmt::format(
      "RecordOptions {{ source: {:?}, area: {}, system_audio: {}, microphone: {}, max_width: {}, "
      "include_self: {}, shows_cursor: {}, microphone_device: {}, fps: {} }}",
      o.source, area, o.system_audio, o.microphone,
      o.max_width ? fmt::format("Some({})", *o.max_width) : "None", o.include_self, o.shows_cursor,
      o.microphone_device ? fmt::format("Some({:?})", *o.microphone_device) : "None", o.fps);
}

}  // namespace qm_capture
