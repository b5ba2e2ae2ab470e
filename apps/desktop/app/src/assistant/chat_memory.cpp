/*
 * Holds the assistant's conversation state for the running App and moves histories between memory
 * and disk. On the way out, messages lose their pictures, then the strings in them are searched
 * for keys, and the result replaces the old file through a temporary one. Reading is lenient: a
 * history that can't be used counts as an empty one. A project's id text names its folder, and no
 * folder is given when chats are not kept.
 */
#include "assistant/chat_memory.hpp"

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <memory>

#include "app/app.hpp"
#include "qm/mcp/assistant/turn_setup.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::assistant {

using nlohmann::json;

namespace {

// OpenAI-style and Stripe secret keys, Stripe live publishable and restricted keys, Google API
// keys, GitHub personal, OAuth, server and fine-grained tokens, Slack bot and user tokens, AWS
// access key ids, JSON Web Tokens and GitLab personal tokens.
constexpr std::array<std::string_view, 14> secret_prefixes = {
    "sk-",  "sk_live_",    "pk_live_", "rk_live_", "AIza", "ghp_", "gho_",
    "ghs_", "github_pat_", "xoxb-",    "xoxp-",    "AKIA", "eyJ",  "glpat-"};
// Keeps short words that merely begin like a key: "sk-learn" (8 bytes) stays, while "sk-" with 17
// more token characters (20 bytes) is removed.
constexpr std::size_t secret_least_bytes = 20;

// The dot belongs to a token so that the three dotted parts of a JSON Web Token are taken out as
// one.
bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool holds_private_key(std::string_view text) {
  // The end of a PEM marker line that names a private key ("... PRIVATE KEY-----").
  return text.find("PRIVATE KEY-----") != std::string_view::npos;
}

// One state per App: test programs make one App after another.
struct Entry {
  app::App* app = nullptr;
  std::filesystem::path config;
  std::unique_ptr<AssistantState> state;
};

}  // namespace

AssistantState& assistant_state(app::App& app) {
  static std::mutex guard;
  static Entry entry;
  std::lock_guard hold(guard);
  // The address alone can't tell Apps apart, as a later one may be made where an earlier one
  // stood, so the config folder is compared too. A replaced state is destroyed, so references
  // handed out for the earlier App end here.
  if (entry.app != &app || entry.config != app.options().config_dir || !entry.state) {
    entry.app = &app;
    entry.config = app.options().config_dir;
    entry.state = std::make_unique<AssistantState>();
  }
  return *entry.state;
}

std::uint64_t next_review_id() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1);
}

json strip_pictures(const json& value) {
  return qm_mcp::assistant::replace_pictures(
      value, json{{"type", "text"}, {"text", "[a picture was shown here]"}});
}

// Splits the text into runs of token characters and copies what lies between them unchanged. In
// "key=sk-..." the "=" ends the first run, so the key starts a run of its own and its prefix is
// seen.
std::string redact_text(std::string_view text) {
  // One marker line drops the whole text, since the key's own lines carry no prefix to find them
  // by.
  if (holds_private_key(text)) return "[removed: a private key]";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!token_char(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && token_char(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    bool secret = false;
    if (token.size() >= secret_least_bytes)
      for (const auto prefix : secret_prefixes)
        if (token.starts_with(prefix)) secret = true;
    if (secret)
      out += "[removed]";
    else
      out += token;
    i = end;
  }
  return out;
}

// Walks objects and arrays recursively and builds a copy; numbers, booleans and null come back as
// they are.
json redact_secrets(const json& value) {
  if (value.is_string()) return redact_text(value.get_ref<const std::string&>());
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      out[it.key()] = redact_secrets(it.value());
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& v : value) out.push_back(redact_secrets(v));
    return out;
  }
  return value;
}

std::filesystem::path chats_folder() { return qm_core::folders::data_dir() / "assistant-chats"; }

std::optional<std::filesystem::path> chat_folder(const settings::Settings& settings,
                                                 std::string_view key) {
  // Only an explicit false turns keeping off; a missing or non-boolean setting keeps chats.
  const auto keep = settings.get("ai.keepChats");
  if (keep && keep->is_boolean() && !keep->get<bool>()) return std::nullopt;
  if (key.empty()) return std::nullopt;
  // The key becomes a folder name, so a slash or dot, as in "../x", gives no folder.
  for (const char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
      return std::nullopt;
  return chats_folder() / std::string(key);
}

std::expected<void, std::string> make_chat_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  // Creating a folder leaves the mode of an existing one alone, so both are set each time; replace
  // drops the group's and others' rights.
  for (const auto& f : {folder, chats_folder()}) {
    std::filesystem::permissions(f, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) return std::unexpected(ec.message());
  }
  return {};
}

// `doc` lives until the id text is built, so the id is read under the document's lock.
std::expected<std::string, std::string> assistant_project_key(state::AppState& state) {
  auto doc = state.lock_document();
  return doc->project().id.to_string();
}

json load_history(const std::filesystem::path& folder) {
  std::ifstream in(folder / "history.json", std::ios::binary);
  if (!in) return json::array();
  // With exceptions off, broken text gives a discarded value instead of throwing.
  json parsed = json::parse(in, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return json::array();
  return parsed;
}

std::expected<void, std::string> write_json_file(const std::filesystem::path& file,
                                                 const json& value) {
  // Written beside the target and renamed over it, so a write that breaks off leaves the old file
  // whole.
  const std::filesystem::path part = file.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("couldn't write " + file.string());
    // Invalid UTF-8 is written as replacement characters; the default handler would throw.
    out << value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (!out.flush()) return std::unexpected("couldn't write " + file.string());
  }
  std::error_code ec;
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return std::unexpected(ec.message());
  }
  return {};
}

void save_history(const std::filesystem::path& folder, const json& messages) {
  if (!make_chat_folder(folder)) return;
  json stored = json::array();
  // Works on copies, so the conversation in memory keeps its pictures and full text.
  for (const auto& m : messages) stored.push_back(redact_secrets(strip_pictures(m)));
  (void)write_json_file(folder / "history.json", stored);
}

}  // namespace qm_desktop::assistant
