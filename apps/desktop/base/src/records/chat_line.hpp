// One line of the Assistant panel's chat as the page saves it and reads it back: who said it,
// the words, the steps the Assistant took and the files attached. Fields stand in the order the
// saved chat is written (by key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

enum class ChatRole : std::uint8_t { user, assistant, note };

struct ChatLine {
  std::optional<std::vector<std::string>> attachments;
  ChatRole role = ChatRole::user;
  std::optional<std::vector<std::string>> steps;
  std::string text;
};

const qm_core::rec::EnumDesc& describe(const ChatRole*);
const qm_core::rec::RecordDesc& describe(const ChatLine*);

}  // namespace qm_desktop::records
