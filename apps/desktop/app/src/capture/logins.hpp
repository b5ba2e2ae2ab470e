// Capture logins: a name, a site, a username and a password the person saves once so that a
// scripted capture can sign in without the agent ever seeing them. The username and password
// live in the system's secret store (service "Quillmont Capture Logins", the trimmed name as
// the account); setting "mcp.captureLogins" keeps only the names and sites, for display.
//
// A login's site must be an https address: a login is typed only into pages of its own site,
// and over plain http it would cross the network readable by anyone on the way.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.hpp"
#include "qm/ai/capture_login.hpp"

namespace qm_ai::keys {
class SecretStore;
}

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::capture {

struct LoginRow {
  std::string name;
  std::string site;
  bool operator==(const LoginRow&) const = default;
};

// "https://{host part}" with ASCII letters lower-cased: the host part is what follows "://" up
// to the first "/", "?" or "#", kept with its port or user part. None for any other scheme
// (plain http included), an empty host part or one holding white space.
std::optional<std::string> site_key(std::string_view address);

std::vector<LoginRow> read_login_rows(app::App& app);
std::string login_rows_json(const std::vector<LoginRow>& rows);

// Saves (or replaces) a login and answers the rows written; the secret store first, the rows
// second.
std::expected<std::vector<LoginRow>, base::AppError> save_capture_login(app::App& app,
                                                                        std::string_view name,
                                                                        std::string_view site,
                                                                        std::string_view username,
                                                                        std::string_view password);
std::expected<std::vector<LoginRow>, base::AppError> remove_capture_login(app::App& app,
                                                                          std::string_view name);

// The saved login of that (trimmed) name; none when the secret store is switched off, has no
// such entry, or holds a secret that doesn't read as a login.
std::optional<qm_ai::capture_logins::Login> load_capture_login(std::string_view name);

// Puts `store` in place of the system's for the logins until called again with null.
void use_login_store_for_tests(qm_ai::keys::SecretStore* store);

}  // namespace qm_desktop::capture
