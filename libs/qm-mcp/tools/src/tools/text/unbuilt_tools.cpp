/*
 * Rewrites error texts that point at tools this build doesn't offer. A fixed table pairs each tool
 * with the words that point at it and the words to put there instead. The caller passes in the
 * test for what is offered; catalogue_offers, which looks a name up in the tool list, has the
 * right shape for it.
 */
#include "tools/text/unbuilt_tools.hpp"

#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/json_access.hpp"

namespace qm_mcp::text {

namespace {

struct Pointer {
  std::string_view tool;
  std::string_view pointing;  // the words that name it
  std::string_view instead;
};

// The pointing words are searched for literally, so they must match the core's error texts byte
// for byte; a reworded error passes through unchanged.
constexpr std::array pointers = {
    Pointer{tool_names::lut_import, "give the path lut_import returned for this LUT",
            "give the path of a .cube LUT saved in the project package (this build can't import "
            "LUTs yet)"},
    Pointer{tool_names::subject_prepare, ": make it with subject_prepare",
            ": this build can't make cut-outs yet"},
    Pointer{tool_names::person_prepare, ": run person_prepare on the video first",
            ", and this build can't cut people out yet: choose another effect"},
};

}  // namespace

std::string without_unoffered_tools(std::string text,
                                    const std::function<bool(std::string_view)>& offered) {
  for (const Pointer& p : pointers) {
    const auto at = text.find(p.pointing);
    if (at == std::string::npos || offered(p.tool)) continue;
    text.replace(at, p.pointing.size(), p.instead);
  }
  return text;
}

bool catalogue_offers(std::string_view name) {
  // Transparent less<> lets a string_view be looked up without building a string.
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> out;
    const nlohmann::json list = dispatch::tools_list();
    for (const auto& entry : list.at("tools")) out.insert(tools::text_or_empty(entry, "name"));
    return out;
  }();
  return names.contains(name);
}

}  // namespace qm_mcp::text
