// `capture_script`: a scripted walk through a web page or an app window that the desktop
// application records. The script is read and checked here; a host without the person's window
// refuses it with its sentence.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::capture {

// Where a step acts: visible text (a label, a placeholder) or a CSS selector.
struct CaptureTarget {
  std::optional<std::string> text;
  std::optional<std::string> selector;
  bool operator==(const CaptureTarget&) const = default;
};

enum class CaptureSecret : std::uint8_t { username, password };

namespace step {
struct Goto {
  std::string url;
  bool operator==(const Goto&) const = default;
};
struct Click {
  std::optional<std::string> text;
  std::optional<std::string> selector;
  bool operator==(const Click&) const = default;
};
struct Type {
  std::optional<std::string> text;
  std::optional<CaptureSecret> secret;
  std::optional<bool> enter;
  bool operator==(const Type&) const = default;
};
struct Press {
  std::string key;
  bool operator==(const Press&) const = default;
};
struct Scroll {
  std::optional<std::string> text;
  std::optional<std::string> selector;
  std::optional<double> by;
  bool operator==(const Scroll&) const = default;
};
struct Drag {
  CaptureTarget from;
  CaptureTarget to;
  bool operator==(const Drag&) const = default;
};
struct Wait {
  std::optional<std::uint64_t> ms;
  std::optional<std::string> text;
  bool operator==(const Wait&) const = default;
};
struct Hover {
  std::optional<std::string> text;
  std::optional<std::string> selector;
  bool operator==(const Hover&) const = default;
};
struct Highlight {
  std::optional<std::string> text;
  std::optional<std::string> selector;
  bool operator==(const Highlight&) const = default;
};
struct Prompt {
  std::string text;
  bool operator==(const Prompt&) const = default;
};
}  // namespace step

using CaptureStepBase =
    std::variant<step::Goto, step::Click, step::Type, step::Press, step::Scroll, step::Drag,
                 step::Wait, step::Hover, step::Highlight, step::Prompt>;

// The line a list of steps shows for one step: a fixed word for its kind and what it acts on.
struct StepSummary {
  std::string label;   // "goto", "click", "type", "type_secret", "scroll_up", "drag", ...
  std::string detail;  // at most 120 characters
  bool operator==(const StepSummary&) const = default;
};

// Tagged by "do".
struct CaptureStep : CaptureStepBase {
  using CaptureStepBase::CaptureStepBase;
  // `login` is the name of the capture login a typed secret comes from (may be empty).
  StepSummary summary(std::string_view login) const;
  friend bool operator==(const CaptureStep& a, const CaptureStep& b) {
    return static_cast<const CaptureStepBase&>(a) == static_cast<const CaptureStepBase&>(b);
  }
};

struct CaptureScript {
  std::optional<std::string> url;
  std::optional<std::string> app;
  std::vector<CaptureStep> steps;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint32_t> fps;
  std::optional<std::string> credentials;
  bool operator==(const CaptureScript&) const = default;

  // The first problem of the script as an Invalid error, or nothing when the desktop may run
  // it. Nothing is recorded before the script passes.
  std::expected<void, qm_core::edit::CoreError> check() const;

  // The capture window's width and height in points: a given width held to 640..2560 and a
  // given height to 400..1600; 1280 by 800 when not given.
  std::pair<std::uint32_t, std::uint32_t> window_size() const;
};

inline constexpr std::size_t max_steps = 60;

const qm_core::rec::RecordDesc& describe(const CaptureTarget*);
const qm_core::rec::EnumDesc& describe(const CaptureSecret*);
namespace step {
const qm_core::rec::RecordDesc& describe(const Goto*);
const qm_core::rec::RecordDesc& describe(const Click*);
const qm_core::rec::RecordDesc& describe(const Type*);
const qm_core::rec::RecordDesc& describe(const Press*);
const qm_core::rec::RecordDesc& describe(const Scroll*);
const qm_core::rec::RecordDesc& describe(const Drag*);
const qm_core::rec::RecordDesc& describe(const Wait*);
const qm_core::rec::RecordDesc& describe(const Hover*);
const qm_core::rec::RecordDesc& describe(const Highlight*);
const qm_core::rec::RecordDesc& describe(const Prompt*);
}  // namespace step
const qm_core::rec::VariantDesc& describe(const CaptureStep*);
const qm_core::rec::RecordDesc& describe(const CaptureScript*);

Answer capture_script(ToolHost& host, const nlohmann::json& args);
nlohmann::json capture_script_entry();

}  // namespace qm_mcp::capture
