/*
 * Describes the record that adds an already probed media file to the project, as a constant table.
 */
#include "qm/core/commands/media/media_import.hpp"

namespace qm_core::commands::media::media_import {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MediaImport*) {
  using T = MediaImport;
  // The single field carries the whole probe result, because the command reads no file itself.
  // Probing must come first, and a caller that has only a path should use media_add, as the
  // description says.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media>("media", rec::required, "The probed media description."),
  };
  static constexpr rec::RecordDesc desc{
      "MediaImport", fields,
      "Adds a probed media file to the project. The program probes the file\n"
      "(length, size, audio) before this runs; the command itself reads no file (for a\n"
      "file on disk use media_add {path}, which probes and places it). A file the\n"
      "project already has (the same path, or a copy: the same name and size) is refused\n"
      "with the id it has: use that one.",
      "qm_core::commands::media::media_import::MediaImport"};
  return desc;
}

}  // namespace qm_core::commands::media::media_import
