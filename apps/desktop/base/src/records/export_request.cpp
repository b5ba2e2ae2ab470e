/*
 * Ties the JSON keys of the export requests to the members of their structs. Each `describe`
 * overload is picked by its pointer's type alone: the parameter has no name and isn't read. What
 * comes back is a reference to a static table, so it outlives the call and the caller frees
 * nothing. QueueRequest holds QueueItem records, and QueueItem and ExportRequest both hold a
 * ReframeMode, so a change to that enum's names reaches single and batch exports alike.
 */
#include "records/export_request.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const ReframeMode*) {
  // The entries carry names but no enumerators, so a name and its mode are matched by position:
  // "follow_cursor" stands third here and is value 2 in the enum. Adding or moving a mode means
  // changing both lists together.
  static constexpr rec::EnumValue values[] = {{"fit"}, {"fill"}, {"follow_cursor"}};
  static constexpr rec::EnumDesc desc = rec::enum_desc<ReframeMode>("ReframeMode", values);
  return desc;
}

// In the array form everything after `play_area_only` may be left off.
const rec::RecordDesc& describe(const ExportRequest*) {
  using R = ExportRequest;
  // The order counts, because the array form goes by position. A new field belongs at the end,
  // marked as one that may be left off, or shorter arrays stop being readable. `looped` starts as
  // true in the struct, unlike the other flags, so leaving it out is not the same as sending
  // false.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::name>("name", rec::required, "File name of the default output path."),
      rec::field<&R::width>("width", rec::required, "Output width in pixels."),
      rec::field<&R::height>("height", rec::required, "Output height in pixels."),
      rec::field<&R::match_source_aspect>("match_source_aspect", rec::defaulted,
                                          "Size follows the shape of the source recording."),
      rec::field<&R::fps>("fps", rec::required, "Frames per second."),
      rec::field<&R::quality>("quality", rec::required, "\"web\", \"high\", \"max\" or standard."),
      rec::field<&R::bitrate>("bitrate", rec::optional, "Video bitrate in bits per second."),
      rec::field<&R::codec>("codec", rec::required, "Video codec by name."),
      rec::field<&R::format>("format", rec::optional, "Output format; MP4 when none."),
      rec::field<&R::play_area_only>("play_area_only", rec::required,
                                     "Export only the timeline's play area."),
      rec::field<&R::path>("path", rec::optional_defaulted, "Output file, when absolute."),
      rec::field<&R::looped>("looped", rec::defaulted, "Loop flag of a vector output."),
      rec::field<&R::cover_at_start>("cover_at_start", rec::defaulted,
                                     "Show the cover for the first moment."),
      rec::field<&R::stems>("stems", rec::defaulted, "Stems of a sound export."),
      rec::field<&R::web_copy>("web_copy", rec::defaulted, "Also write a web copy."),
      rec::field<&R::aspect>("aspect", rec::optional_defaulted, "Shape to reframe the video to."),
      rec::field<&R::reframe>("reframe", rec::defaulted, "How the video fills that shape."),
  };
  static constexpr rec::RecordDesc desc{"ExportRequest", fields, "One export of the open project.",
                                        "qm_desktop::records::ExportRequest"};
  return desc;
}

const rec::RecordDesc& describe(const QueueItem*) {
  using R = QueueItem;
  // Only `name` is marked required. An item that leaves out `reframe` keeps the struct's `fit`.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::short_id>("short_id", rec::optional, "The short this output shows."),
      rec::field<&R::aspect>("aspect", rec::optional, "Shape of this output."),
      rec::field<&R::reframe>("reframe", rec::defaulted, "How the video fills that shape."),
      rec::field<&R::name>("name", rec::required, "Name of this output's file."),
  };
  static constexpr rec::RecordDesc desc{"QueueItem", fields, "One output of a batch export.",
                                        "qm_desktop::records::QueueItem"};
  return desc;
}

const rec::RecordDesc& describe(const QueueRequest*) {
  using R = QueueRequest;
  // Each item brings its own `aspect`, so the batch gives one `short_side` where a single export
  // gives width and height.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::items>("items", rec::required, "The outputs, in order."),
      rec::field<&R::short_side>("short_side", rec::required,
                                 "Shorter side of each output in pixels."),
      rec::field<&R::fps>("fps", rec::required, "Frames per second of every output."),
      rec::field<&R::quality>("quality", rec::required, "\"web\", \"high\", \"max\" or standard."),
      rec::field<&R::codec>("codec", rec::required, "Video codec by name."),
      rec::field<&R::folder>("folder", rec::optional, "Output folder, when absolute."),
      rec::field<&R::folder_name>("folder_name", rec::required, "Name of the batch's folder."),
  };
  static constexpr rec::RecordDesc desc{"QueueRequest", fields,
                                        "A batch of exports of the open project.",
                                        "qm_desktop::records::QueueRequest"};
  return desc;
}

}  // namespace qm_desktop::records
