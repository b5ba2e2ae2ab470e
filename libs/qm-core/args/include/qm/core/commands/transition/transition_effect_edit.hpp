// Arguments of `transition_effect_edit`: JSON-pointer operations on an effect's file form.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::transition::transition_effect_edit {

namespace effect_edit_op {

struct Set {
  std::string path{};
  rec::JsonValue value{};
  bool operator==(const Set&) const = default;
};

struct Insert {
  std::string path{};  // its last step is an index, or "-" for the end
  rec::JsonValue value{};
  bool operator==(const Insert&) const = default;
};

struct Remove {
  std::string path{};
  bool operator==(const Remove&) const = default;
};

struct Move {
  std::string from{};
  std::string path{};
  bool operator==(const Move&) const = default;
};

const rec::RecordDesc& describe(const Set*);
const rec::RecordDesc& describe(const Insert*);
const rec::RecordDesc& describe(const Remove*);
const rec::RecordDesc& describe(const Move*);

}  // namespace effect_edit_op

// One change at a JSON pointer, tagged by "op".
struct EffectEditOp : std::variant<effect_edit_op::Set, effect_edit_op::Insert,
                                   effect_edit_op::Remove, effect_edit_op::Move> {
  using variant::variant;
};

struct TransitionEffectEdit {
  EffectId effect{};
  std::vector<EffectEditOp> ops{};  // applied in order
  bool operator==(const TransitionEffectEdit&) const = default;
};

const rec::VariantDesc& describe(const EffectEditOp*);
const rec::RecordDesc& describe(const TransitionEffectEdit*);

// The body (commands/transition/transition_effect_edit_body.cpp): the changes it makes, or why it
// refuses.
Result run(const Project& project, const TransitionEffectEdit& args);

}  // namespace qm_core::commands::transition::transition_effect_edit
