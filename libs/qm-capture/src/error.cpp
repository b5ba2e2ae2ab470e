/*
 * Turns a capture error into one sentence for the user by visiting the variant with an overload
 * for each kind.
 */
#include "qm/capture/error.hpp"

namespace qm_capture {

std::string to_text(const CaptureError& error) {
  struct Text {
    std::string operator()(const NoPermission&) const {
      return "Quillmont needs Screen Recording permission. Allow it in System Settings "
             "\xE2\x80\xBA "
             "Privacy & Security \xE2\x80\xBA Screen & System Audio Recording, then try again.";
    }
    std::string operator()(const SourceGone&) const {
      return "That screen or window isn't available any more.";
    }
    // This text was composed where the failure arose, as gerror_failure does, and passes through
    // unchanged.
    std::string operator()(const SystemFailure& s) const { return s.text; }
    std::string operator()(const Unsupported&) const {
      return "Recording isn't available on this platform yet.";
    }
    std::string operator()(const DeviceAccess&) const {
      return "Quillmont needs Camera access to record an iPhone or iPad. Allow it in System "
             "Settings \xE2\x80\xBA Privacy & Security \xE2\x80\xBA Camera, then try again.";
    }
  };
  // Text has no catch-all, so a new alternative that none of its overloads accepts stops the build
  // here.
  return std::visit(Text{}, error);
}

}  // namespace qm_capture
