#include "records/agent_answers.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const SharedFolder*) {
  using R = SharedFolder;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::added>("added", rec::required, "When it was shared (s since 1970)."),
      rec::field<&R::missing>("missing", rec::required,
                              "It is no longer a folder on this computer."),
      rec::field<&R::path>("path", rec::required, "The folder."),
      rec::field<&R::shown>(
          "shown", rec::required,
          "The folder as the settings show it, under ~ when inside the home folder."),
      rec::field<&R::write>("write", rec::required, "Agents may write in it."),
  };
  static constexpr rec::RecordDesc desc{"SharedFolder", fields, "A folder shared with agents.",
                                        "qm_desktop::records::SharedFolder"};
  return desc;
}

const rec::RecordDesc& describe(const CliStatus*) {
  using R = CliStatus;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::installed>("installed", rec::required,
                                "The link is there and leads to this copy's program."),
      rec::field<&R::on_path>("on_path", rec::required,
                              "The login shell finds the link by its name."),
      rec::field<&R::path>("path", rec::required, "Where the link stands."),
      rec::field<&R::path_line>(
          "path_line", rec::optional,
          "The line to add to the shell's start file, when installed but not found."),
  };
  static constexpr rec::RecordDesc desc{"CliStatus", fields,
                                        "The command-line program's link on this computer.",
                                        "qm_desktop::records::CliStatus"};
  return desc;
}

const rec::RecordDesc& describe(const FontFile*) {
  using R = FontFile;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::family>("family", rec::required, "The family, named by its folder."),
      rec::field<&R::italic>("italic", rec::required, "An italic face."),
      rec::field<&R::path>("path", rec::required, "The file."),
      rec::field<&R::weight>("weight", rec::required,
                             "The weight its name says (400 when it says none)."),
  };
  static constexpr rec::RecordDesc desc{"FontFile", fields,
                                        "A font file of the agents' font folder.",
                                        "qm_desktop::records::FontFile"};
  return desc;
}

}  // namespace qm_desktop::records
