/*
 * Downloads one media link at a time and answers with the saved file's path. Two flags shared by
 * the whole process join the commands: `busy` turns a second download away, and `cancel` is set by
 * the cancel command and watched through the downloader.
 */
#include "commands/media/media_link.hpp"
#include "services/host.hpp"

#include <atomic>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/media/link_download.hpp"
#include "state/app_state.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

namespace {

std::atomic<bool> busy{false};
std::atomic<bool> cancel{false};

base::AppError link_error(const qm_mcp::fetch::LinkFetchError& e) {
  using Kind = qm_mcp::fetch::LinkFetchError::Kind;
  const char* key = "media.link.failed";
  switch (e.kind) {
    case Kind::NotMediaLink:
      key = "media.link.notLink";
      break;
    case Kind::NotMedia:
      key = "media.link.notMedia";
      break;
    case Kind::Cancelled:
      key = "media.link.cancelled";
      break;
    case Kind::Failed:
      break;
  }
  return base::app_error_coded(key, {}, qm_mcp::fetch::link_error_text(e));
}

}  // namespace

void ProgressThrottle::operator()(float x) {
  // After 0.10 was sent, 0.11 is dropped and 0.13 goes out. Starting at -1 lets a first report of
  // 0 through.
  if (x < 1.0f && x - last_ < 0.02f) return;
  last_ = x;
  send_(x);
}

Result media_download(MediaLinkContext& c) {
  if (busy.exchange(true))
    return reject(base::app_error_coded("media.link.busy", {}, "another link is downloading"));
  // Clears `busy` on each way out, exceptions included. It is declared after the refusal above, so
  // a refused call can't free the running download's place.
  struct Idle {
    ~Idle() { busy.store(false); }
  } idle;
  // Forgets an earlier cancel. Done only once `busy` is held, or a refused call could undo the
  // running download's cancel.
  cancel.store(false);
  const std::string url = c.args.at<std::string>("url");
  const auto folder = qm_mcp::fetch::link_download_folder(c.host.state().project_path());
  ProgressThrottle progress([&](float x) {
    c.host.emit("media:download", nlohmann::json{{"url", url}, {"progress", x}});
  });
  // Passed by reference so that the reports share one `last_`.
  auto saved = qm_mcp::fetch::download_media_link(url, folder, cancel, std::ref(progress));
  if (!saved) return reject(link_error(saved.error()));
  c.host.asset_scope().allow_file(*saved);
  return nlohmann::json(qm_core::text::utf8::lossy(saved->native()));
}

Result media_download_cancel(MediaLinkContext&) {
  cancel.store(true);
  return Answer(nullptr);
}

Result media_link_ok(MediaLinkContext& c) {
  return Answer(qm_mcp::fetch::is_media_link(c.args.at<std::string>("url")));
}

}  // namespace qm_desktop::commands
