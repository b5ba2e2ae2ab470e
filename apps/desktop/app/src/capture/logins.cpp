/*
 * Splits a login between the secret store, which holds site, username and password under the
 * trimmed name, and a setting that lists names and sites. Saving and removing change the store
 * first and the list second, then answer the list as written. Loading reads the store alone and
 * checks the site again with site_key, so what it hands out has the same normal form that saving
 * produced. The store is picked by login_store on each call, a test store going ahead of the
 * system's.
 */
#include "capture/logins.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "qm/ai/keys.hpp"
#include "qm/core/model/capture_text.hpp"
#include "settings/apply.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::capture {

namespace {

using nlohmann::json;
namespace keys = qm_ai::keys;

constexpr const char* rows_key = "mcp.captureLogins";

// Not owned: whoever sets it keeps the store alive until it is set back to null.
std::atomic<keys::SecretStore*> test_store{nullptr};

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result points into the caller's text, so it has to be copied before that text goes.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// The store the logins live in; none when it is switched off.
keys::SecretStore* login_store() {
  // Asked before the switch-off check, so a test store works with the keychain disabled.
  if (auto* store = test_store.load()) return store;
  if (keys::keychain_disabled()) return nullptr;
  // The system store is made at the first need and kept for the rest of the process; the flag
  // keeps two threads from making it twice.
  static std::once_flag once;
  static std::unique_ptr<keys::SecretStore> system;
  std::call_once(once,
                 [] { system = keys::make_system_store(qm_ai::capture_logins::k_secret_service); });
  return system.get();
}

base::AppError not_saved(const std::string& text) {
  return base::app_error_coded("captureLogins.notSaved", {}, text);
}

std::expected<void, base::AppError> write_login_rows(app::App& app,
                                                     const std::vector<LoginRow>& rows) {
  json list = json::array();
  for (const auto& r : rows) list.push_back(json{{"name", r.name}, {"site", r.site}});
  return settings::set_setting(app, rows_key, std::move(list));
}

}  // namespace

std::optional<std::string> site_key(std::string_view address) {
  std::string text(address);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto split = text.find("://");
  if (split == std::string::npos || text.substr(0, split) != "https") return std::nullopt;
  const std::string rest = text.substr(split + 3);
  const std::string host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty()) return std::nullopt;
  if (std::any_of(host.begin(), host.end(), [](char c) { return ascii_space(c); }))
    return std::nullopt;
  return "https://" + host;
}

std::vector<LoginRow> read_login_rows(app::App& app) {
  const auto value = app.settings().get(rows_key);
  // Reading is all or nothing: one row of the wrong shape, found below, makes the whole list
  // empty.
  if (!value || !value->is_array()) return {};
  std::vector<LoginRow> rows;
  for (const auto& item : *value) {
    if (!item.is_object()) return {};
    const auto name = item.find("name");
    const auto site = item.find("site");
    if (name == item.end() || site == item.end() || !name->is_string() || !site->is_string())
      return {};
    rows.push_back(LoginRow{name->get<std::string>(), site->get<std::string>()});
  }
  return rows;
}

std::string login_rows_json(const std::vector<LoginRow>& rows) {
  std::string out = "[";
  for (const auto& r : rows) {
    if (out.size() > 1) out += ",";
    out += R"({"name":)" + json(r.name).dump() + R"(,"site":)" + json(r.site).dump() + "}";
  }
  return out + "]";
}

std::expected<std::vector<LoginRow>, base::AppError> save_capture_login(app::App& app,
                                                                        std::string_view name,
                                                                        std::string_view site,
                                                                        std::string_view username,
                                                                        std::string_view password) {
  // Name, site and password are checked before the store is touched, so a refused login changes
  // nothing.
  const std::string trimmed_name(trimmed(name));
  if (!qm_core::model::login_name_ok(trimmed_name))
    return std::unexpected(base::app_error_coded(
        "captureLogins.badName", {},
        "Use letters, digits, spaces, dots, dashes or underscores (up to 64)."));
  const auto key = site_key(site);
  if (!key)
    return std::unexpected(base::app_error_coded(
        "captureLogins.badSite", {}, "Give the site's address, starting with https://"));
  if (password.empty())
    return std::unexpected(
        base::app_error_coded("captureLogins.noPassword", {}, "Give the password."));
  auto* store = login_store();
  if (!store) return std::unexpected(not_saved("logins can't be saved on this computer"));
  const std::string secret = qm_ai::capture_logins::write_login(
      qm_ai::capture_logins::Login{*key, std::string(username), std::string(password)});
  // A failed store returns here with the rows untouched, so the list doesn't gain a login that has
  // no secret.
  if (auto stored = store->store(trimmed_name, secret); !stored)
    return std::unexpected(not_saved(stored.error().shown()));
  auto rows = read_login_rows(app);
  // The old row goes before the new one is added, so the name stands once and a replaced login
  // moves to the end: saving A again in A, B gives B, A.
  std::erase_if(rows, [&](const LoginRow& r) { return r.name == trimmed_name; });
  rows.push_back(LoginRow{trimmed_name, *key});
  if (auto written = write_login_rows(app, rows); !written) return std::unexpected(written.error());
  return rows;
}

std::expected<std::vector<LoginRow>, base::AppError> remove_capture_login(app::App& app,
                                                                          std::string_view name) {
  auto* store = login_store();
  if (!store) return std::unexpected(not_saved("logins can't be saved on this computer"));
  // The secret goes first: if that fails, the row stays and the login is still listed.
  if (auto removed = store->remove(std::string(trimmed(name))); !removed)
    return std::unexpected(not_saved(removed.error().shown()));
  auto rows = read_login_rows(app);
  std::erase_if(rows, [&](const LoginRow& r) { return r.name == name; });
  if (auto written = write_login_rows(app, rows); !written) return std::unexpected(written.error());
  return rows;
}

std::optional<qm_ai::capture_logins::Login> load_capture_login(std::string_view name) {
  auto* store = login_store();
  if (!store) return std::nullopt;
  const auto secret = store->lookup(std::string(trimmed(name)));
  if (!secret) return std::nullopt;
  auto login = qm_ai::capture_logins::read_login(*secret);
  if (!login) return std::nullopt;
  // A login kept from before its site had to be https is never typed anywhere.
  if (!site_key(login->site) || *site_key(login->site) != login->site) return std::nullopt;
  return *login;
}

void use_login_store_for_tests(keys::SecretStore* store) { test_store.store(store); }

}  // namespace qm_desktop::capture
