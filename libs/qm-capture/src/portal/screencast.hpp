// The desktop portal's screen cast: asks the person (through the desktop's own chooser) for a
// screen or window and hands back a PipeWire connection and the node that streams it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "qm/capture/error.hpp"

namespace qm_capture::portal {

enum class SourceKind : std::uint32_t { monitor = 1, window = 2 };

struct CastStream {
  std::uint32_t node_id = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct PortalBus;

class ScreenCast {
 public:
  // The whole exchange: CreateSession, SelectSources, Start, OpenPipeWireRemote.
  static std::expected<std::unique_ptr<ScreenCast>, CaptureError> start(SourceKind kind,
                                                                        bool cursor_embedded);
  // Closes the portal session.
  ~ScreenCast();
  ScreenCast(const ScreenCast&) = delete;
  ScreenCast& operator=(const ScreenCast&) = delete;

  const CastStream& stream() const { return stream_; }
  // The PipeWire connection, handed over once (-1 afterwards).
  int take_fd();

 private:
  ScreenCast() = default;
  std::unique_ptr<PortalBus> bus_;
  std::string session_path_;
  CastStream stream_;
  int fd_ = -1;
};

// A still picture through the portal's Screenshot call: the file URI of the picture it wrote, or
// none when the person cancelled its dialog.
std::expected<std::optional<std::string>, CaptureError> screenshot_uri(bool interactive);
// The portal's colour picker: the picked colour's channels, or none when cancelled.
std::expected<std::optional<std::array<double, 3>>, CaptureError> picked_color();

}  // namespace qm_capture::portal
