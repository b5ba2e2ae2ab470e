/*
 * Hands the tool server's status function a key test that matches providers by name with the
 * window's own; a provider unknown to the window counts as having no key.
 */
#include "commands/media/ai_media_status.hpp"
#include "secrets/secret_store.hpp"

#include "qm/mcp/tools/cloud/media_status.hpp"
#include "secrets/providers.hpp"

namespace qm_desktop::commands {

Result ai_media_status(AiMediaContext& c) {
  auto& store = c.secrets;
  return Answer(qm_mcp::generate::ai_media_status([&](qm_ai::keys::ProviderId id) {
    const auto* provider = secrets::provider_from_id(qm_ai::keys::provider_name(id));
    return provider && secrets::has_provider_key(*provider, store);
  }));
}

}  // namespace qm_desktop::commands
