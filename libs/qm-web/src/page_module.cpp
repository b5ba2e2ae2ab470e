// The module's entry: the page capture's thread behind the table a program loads.
#include "qm/web/page_module.hpp"

#include "qm/web/capture_thread.hpp"

namespace {

std::optional<std::string> unavailable() { return qm_web::capture_thread().unavailable(); }

std::expected<void, std::string> render(const qm_core::logic::CodeRender& job,
                                        const std::filesystem::path& folder) {
  // The job is turned into a request first, so one that can't be converted returns its error
  // without reaching the capture thread.
  auto request = qm_web::code_layer_request(job, folder);
  if (!request) return std::unexpected(request.error());
  return qm_web::capture_thread().render(std::move(*request));
}

std::expected<std::string, std::string> draw_site(const qm_web::SitePage& page) {
  // The reason the thread gives is dropped here in favour of one fixed text; `unavailable` is the
  // way to learn the actual reason.
  if (qm_web::capture_thread().unavailable())
    return std::unexpected(std::string(qm_web::k_no_display_text));
  return qm_web::draw_site(page);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const qm_web::PageModule*
qm_web_page_module_v1() {
  // Static, so the returned pointer stays valid after the call. The values are matched to the
  // struct's fields by position, so their order must follow its declaration.
  static const qm_web::PageModule table{sizeof(qm_web::PageModule),
                                        QM_WEB_MODULE_BUILD,
                                        unavailable,
                                        render,
                                        qm_web::start_live_code_layer,
                                        draw_site};
  return &table;
}
