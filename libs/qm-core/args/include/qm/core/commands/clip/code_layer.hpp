// Arguments of the code layer commands.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::code_layer {

struct ClipAddCode {
  std::optional<std::string> html{};
  std::optional<std::string> preset{};
  std::map<std::string, std::string> vars{};  // over the preset's defaults
  std::vector<model::clip::CodeVar> fields{};
  Time start{};
  std::optional<Time> duration{};
  std::optional<clip_add_content::CanvasRect> rect{};
  std::optional<std::string> name{};
  bool operator==(const ClipAddCode&) const = default;
};

struct CodeEdit {
  ClipId clip_id{};
  std::optional<std::string> html{};
  std::map<std::string, std::string> vars{};  // merged in; an empty value removes one
  std::optional<std::vector<model::clip::CodeVar>> fields{};
  bool operator==(const CodeEdit&) const = default;
};

const rec::RecordDesc& describe(const ClipAddCode*);
const rec::RecordDesc& describe(const CodeEdit*);

// The body (commands/clip/code_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipAddCode& args);

// The body (commands/clip/code_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CodeEdit& args);

}  // namespace qm_core::commands::clip::code_layer
