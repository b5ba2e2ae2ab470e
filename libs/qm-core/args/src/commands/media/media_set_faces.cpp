/*
 * Describes two records: StillFile, a picture path with its pixel size, and MediaSetFaces, the
 * command that stores face samples and can bring stills along. StillFile isn't a command, so
 * other_args.cpp lists it among the helper types, while MediaSetFaces is listed with the commands.
 */
#include "qm/core/commands/media/media_set_faces.hpp"

namespace qm_core::commands::media::media_set_faces {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const StillFile*) {
  using T = StillFile;
  // All three are required, so a still can't be given by path alone; its size has to come with it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "The file."),
      rec::field<&T::width>("width", rec::required, "Width in pixels."),
      rec::field<&T::height>("height", rec::required, "Height in pixels."),
  };
  static constexpr rec::RecordDesc desc{"StillFile", fields, "A still picture from a video.",
                                        "qm_core::commands::media::media_set_faces::StillFile"};
  return desc;
}

const rec::RecordDesc& describe(const MediaSetFaces*) {
  using T = MediaSetFaces;
  // The samples have to be in time order when they are passed. stills is defaulted, so a call with
  // only media_id and faces is complete.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", rec::required, "The media."),
      rec::field<&T::faces>("faces", rec::required, "The samples, in time order."),
      rec::field<&T::stills>(
          "stills", rec::defaulted,
          "Stills from the video, added to the project in a folder of their own."),
  };
  static constexpr rec::RecordDesc desc{
      "MediaSetFaces", fields,
      "Records where the main face is through a video. The host finds it on the device;\n"
      "effects that follow a person read it.",
      "qm_core::commands::media::media_set_faces::MediaSetFaces"};
  return desc;
}

}  // namespace qm_core::commands::media::media_set_faces
