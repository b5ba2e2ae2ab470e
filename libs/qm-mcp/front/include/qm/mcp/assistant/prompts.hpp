// The assistant's fixed system texts: the intro for full models, the lite prompt for small
// ones, and the guide text that follows the intro (also the guide tool's answer without a topic).
#pragma once

#include <string>
#include <string_view>

namespace qm_mcp::assistant {

std::string_view intro_prompt();
std::string_view lite_prompt();
std::string assistant_guide_text();
// The intro, a blank line and the guide text.
std::string full_prompt();

// Every `from` in `text` replaced by `to`.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace qm_mcp::assistant
