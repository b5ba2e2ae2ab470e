/*
 * Judges a web address from its text alone. The host and refusal questions pass straight to
 * qm_ai::http, while link_kind reads the file name's extension and is_media_link calls it last,
 * after its own checks on scheme, white space and local hosts.
 */
#include "tools/media/fetch_rules.hpp"

#include "qm/ai/address_rules.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::fetch {

namespace utf8 = qm_core::text::utf8;

namespace {

std::string cut_at_query(std::string_view address) {
  const std::size_t cut = address.find_first_of("?#");
  return std::string(address.substr(0, cut));
}

}  // namespace

// The rules themselves live with the one HTTP client, which applies them to every download.
AddressHost address_host(std::string_view address) {
  auto parts = qm_ai::http::address_host(address);
  return {std::move(parts.host), parts.bracketed, std::move(parts.port)};
}
bool is_refused_ip(std::string_view literal) { return qm_ai::http::is_refused_ip(literal); }
bool is_local_address(std::string_view address) { return qm_ai::http::is_local_address(address); }

std::optional<std::string> link_kind(std::string_view address) {
  // The query goes first, so a dot or slash inside it can't be taken for the file name's:
  // "x/cat.GIF?s=a.b" is cut to "x/cat.GIF" and gives "gif".
  const std::string path = cut_at_query(address);
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string ext = text::lower(name.substr(dot + 1));
  if (ext == "gif" || ext == "mp4" || ext == "webp") return ext;
  return std::nullopt;
}

bool is_media_link(std::string_view typed) {
  const std::string_view link = utf8::trim_white_space(typed);
  if (link.size() < 8 || !link.starts_with("https://")) return false;
  // utf8::next moves i on by itself, so the loop has no step of its own.
  for (std::size_t i = 0; i < link.size();)
    if (utf8::is_white_space(utf8::next(link, i))) return false;
  if (is_local_address(link)) return false;
  return link_kind(link).has_value();
}

}  // namespace qm_mcp::fetch
