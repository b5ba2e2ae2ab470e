// The JSON Schema of every command's arguments, from the command envelope's own descriptor.
#include "qm/core/commands/command_call.hpp"

#include <nlohmann/json.hpp>

namespace qm_core::commands {

std::vector<std::pair<std::string_view, nlohmann::json>> command_schemas() {
  const rec::VariantDesc& calls = describe(static_cast<const CommandCall*>(nullptr));
  std::vector<std::pair<std::string_view, nlohmann::json>> out;
  out.reserve(calls.alts.size());
  for (const rec::AltDesc& a : calls.alts) {
    nlohmann::json schema;
    rec::root_schema(*a.ops, schema, rec::SchemaOptions{});  // a generator of its own each time
    out.emplace_back(a.name, std::move(schema));
  }
  return out;
}

}  // namespace qm_core::commands
