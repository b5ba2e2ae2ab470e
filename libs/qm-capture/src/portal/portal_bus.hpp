// A connection of our own to the desktop portal on the session bus, whose signals come to the
// calling thread's own loop: the requests that answer by a Response signal, and the tokens and
// paths they are matched by.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <string>

#include "qm/capture/error.hpp"

namespace qm_capture::portal {

inline constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";

// A fresh handle token for this process.
std::string next_token();
CaptureError gerror_failure(const char* what, GError* error);

struct PortalBus {
  GDBusConnection* connection = nullptr;
  GMainContext* context = nullptr;
  PortalBus() = default;
  ~PortalBus();
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;

  // The object path of the request that a call with `token` makes.
  std::string request_path(const std::string& token) const;
  // Calls `method` (whose options carry `token` as their handle_token) and waits for the
  // Response signal of its request: its results, NoPermission when the person cancelled.
  std::expected<GVariant*, CaptureError> request(const char* method, GVariant* parameters,
                                                 const std::string& token,
                                                 const char* interface = kScreenCast);
};

// The bus's own loop context as this thread's default while the exchange runs.
struct ThreadContext {
  explicit ThreadContext(PortalBus& bus);
  ~ThreadContext();
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  GMainContext* context;
};

// Connects `bus` to the session bus.
std::expected<void, CaptureError> connect_bus(PortalBus& bus);

}  // namespace qm_capture::portal
