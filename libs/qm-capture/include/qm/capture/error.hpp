// What can go wrong in capture, as the desktop shows it.
#pragma once

#include <string>
#include <variant>

namespace qm_capture {

// Kinds without fields carry no detail: two of the same kind are always equal.
struct NoPermission {
  bool operator==(const NoPermission&) const = default;
};
struct SourceGone {
  bool operator==(const SourceGone&) const = default;
};
// The one kind with its own text, which equality compares too.
struct SystemFailure {
  std::string text;
  bool operator==(const SystemFailure&) const = default;
};
struct Unsupported {
  bool operator==(const Unsupported&) const = default;
};
struct DeviceAccess {
  bool operator==(const DeviceAccess&) const = default;
};

using CaptureError =
    std::variant<NoPermission, SourceGone, SystemFailure, Unsupported, DeviceAccess>;

std::string to_text(const CaptureError& error);

// Takes the text by value and moves it in, so a caller's temporary isn't copied.
inline CaptureError system_failure(std::string text) { return SystemFailure{std::move(text)}; }

}  // namespace qm_capture
