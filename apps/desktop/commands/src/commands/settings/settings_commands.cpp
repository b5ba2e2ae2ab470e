/*
 * Carries out the settings commands and the commands that store, remove and look up provider keys.
 * Each body reads its arguments from the context, hands the work to the host or the secret store,
 * and turns a failure into a rejection. A key command first maps the given id to a provider entry;
 * storing and removing then use the entry's own id, so an unrecognised id never becomes a name in
 * the store.
 */
#include "commands/settings/settings_commands.hpp"
#include "secrets/secret_store.hpp"
#include "services/host.hpp"

#include "qm/core/rec/json_value.hpp"
#include "qm/core/text/utf8.hpp"
#include "secrets/providers.hpp"
#include "settings/apply.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

namespace {

std::unexpected<Rejection> unknown_provider() {
  return reject(base::app_error_internal("unknown provider"));
}

}  // namespace

Result settings_get(SettingsContext& c) { return c.host.settings().all(); }

Result settings_set(SettingsContext& c) {
  const auto& value = c.args.at<qm_core::rec::JsonValue>("value");
  auto set = settings::set_setting(c.host, c.args.at<std::string>("key"), value.get());
  if (!set) return reject(set.error());
  return json(nullptr);
}

Result ai_key_set(SettingsContext& c) {
  const std::string provider = c.args.at<std::string>("provider");
  // White space around a pasted key is cut before the length check, so eight spaces count as an
  // empty key and are refused.
  const std::string key(qm_core::text::utf8::trim_white_space(c.args.at<std::string>("key")));
  if (key.size() < 8)
    return reject(base::app_error_coded("aiKey.invalid", {}, "that doesn't look like an API key"));
  if (provider == "higgsfield" && key.find(':') == std::string::npos)
    return reject(base::app_error_coded(
        "aiKey.higgsfieldFormat", {},
        "paste the Higgsfield key as KEY_ID:KEY_SECRET (both parts from the console)"));
  const auto* p = secrets::provider_from_id(provider);
  if (!p) return unknown_provider();
  auto stored = c.secrets.store(std::string(p->id), key);
  if (!stored) return reject(base::app_error_internal(stored.error()));
  return json(nullptr);
}

Result ai_key_delete(SettingsContext& c) {
  const auto* p = secrets::provider_from_id(c.args.at<std::string>("provider"));
  if (!p) return unknown_provider();
  auto removed = c.secrets.remove(std::string(p->id));
  if (!removed) return reject(base::app_error_internal(removed.error()));
  return json(nullptr);
}

Result ai_key_status(SettingsContext& c) {
  const auto* p = secrets::provider_from_id(c.args.at<std::string>("provider"));
  if (!p) return unknown_provider();
  return json(secrets::has_provider_key(*p, c.secrets));
}

// An unknown id is left out here, where ai_key_status would reject the call. The answer holds the
// ids as given, in the order asked, and an id asked twice is answered twice.
Result ai_keys_status(SettingsContext& c) {
  json out = json::array();
  for (const auto& id : c.args.at<std::vector<std::string>>("providers"))
    if (const auto* p = secrets::provider_from_id(id))
      if (secrets::has_provider_key(*p, c.secrets)) out.push_back(id);
  return out;
}

}  // namespace qm_desktop::commands
