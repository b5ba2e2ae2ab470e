// Modules a loader must refuse, one per build of this file: QM_STAND_IN_BUILD names the build its
// table claims; without it the file has no entry at all.
#include "qm/web/page_module.hpp"

#ifdef QM_STAND_IN_BUILD
namespace {
std::optional<std::string> unavailable() { return std::string("stand-in"); }
std::expected<void, std::string> render(const qm_core::logic::CodeRender&,
                                        const std::filesystem::path&) {
  return {};
}
}  // namespace

extern "C" __attribute__((visibility("default"))) const qm_web::PageModule*
qm_web_page_module_v1() {
  static const qm_web::PageModule table{sizeof(qm_web::PageModule), QM_STAND_IN_BUILD, unavailable,
                                        render, nullptr};
  return &table;
}
#else
extern "C" __attribute__((visibility("default"))) int qm_web_stand_in_without_entry() { return 0; }
#endif
