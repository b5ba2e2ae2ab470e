/*
 * Connects the code worker to the page capture library: one function decodes a layer's screen
 * videos into its page, the other renders the page and returns what stops it.
 */
#include "gtk/code_capture.hpp"

#include "qm/web/capture_thread.hpp"
#include "qm/web/page_capture.hpp"

namespace qm_desktop::gtk {

code::CodeCapture page_capture() {
  return [](const code::CodeRender& job, const std::filesystem::path& folder,
            code::CaptureProgress progress, code::CaptureDone done) -> code::CaptureStop {
    auto request = qm_web::code_layer_request(job, folder, qm_web::ScreenVideos::ready);
    if (!request) {
      // A request that can't be made is reported through `done` before returning; the null result
      // means there is nothing to stop.
      done(std::unexpected(request.error()));
      return nullptr;
    }
    return qm_web::render_page(std::move(*request), std::move(progress), std::move(done));
  };
}

code::CodePreparation page_preparation() {
  return [](const code::CodeRender& job, const std::filesystem::path& folder) {
    return qm_web::code_page_with_screens(job, folder);
  };
}

}  // namespace qm_desktop::gtk
