// Downloads of links to GIF, WebP and MP4 files into the open project's "media" folder (or the
// videos folder's "Downloads" when no saved project is open), one at a time, with progress
// ("media:download") and a cancel command. The fetching is the tool server's own link
// downloader, under its address rules.
#pragma once

#include <functional>

#include "commands/bodies.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct MediaLinkContext : CallArgs {
  services::Host& host;
  static MediaLinkContext from(Context& c);
};

// Passes on the first report, then only rises of 0.02 or more, and every report of 1.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(std::function<void(float)> send) : send_(std::move(send)) {}
  void operator()(float x);

 private:
  std::function<void(float)> send_;
  float last_ = -1.0f;
};

Result media_download(MediaLinkContext& c);
Result media_download_cancel(MediaLinkContext& c);
// Whether a link may be downloaded as media, judged on its text alone (the download's rules).
Result media_link_ok(MediaLinkContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_MEDIA_LINK_BODIES                                                         \
  {"media_download",                                                                         \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_download>},            \
      {"media_download_cancel",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_download_cancel>}, \
      {"media_link_ok",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_link_ok>},
