// Characters of pack scripts inside serif runs take the matching serif pack's family, when that
// pack is installed, instead of whatever the general fallback would pick.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qm/core/logic/writing_systems.hpp"
#include "qm/engine/text/text_spec.hpp"
#include "qm/engine/text/text_system.hpp"

namespace qm_engine::text {

struct SerifFallbackPlan {
  const std::set<std::string>* families = nullptr;
  const qm_core::logic::scripts::ScriptPack* han_script = nullptr;
  bool active = false;
};

SerifFallbackPlan plan_serif_fallback(const TextSpec& spec,
                                      const std::set<std::string>& serif_pack_families);
std::vector<TextRunSpan> apply_serif_fallback(const SerifFallbackPlan& plan, std::string_view text,
                                              std::vector<TextRunSpan> runs);

}  // namespace qm_engine::text
