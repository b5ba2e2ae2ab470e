/*
 * Gives each kind of vision error its wording, with one lambda per alternative of the variant;
 * Message text passes through unchanged, and an alternative that no lambda accepts stops the
 * build.
 */
#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai::vision {

namespace {
// Inherits from the lambdas and brings their call operators together as overloads, so std::visit
// picks one by the alternative's type.
template <class... F>
struct Visit : F... {
  using F::operator()...;
};
}  // namespace

std::string error_text(const VisionError& error) {
  return std::visit(
      Visit{[](const Unavailable&) {
              return std::string("background removal isn't available on this computer");
            },
            [](const Message& m) { return m.text; },
            [](const Io& io) { return "couldn't run background removal: " + io.error.message(); }},
      error);
}

std::string error_text(const TextReadError& error) {
  return std::visit(Visit{[](const ReadUnavailable&) {
                            return std::string("text reading isn't available on this computer");
                          },
                          [](const Stopped&) { return std::string("stopped"); },
                          [](const Message& m) { return m.text; }},
                    error);
}

}  // namespace qm_ai::vision
