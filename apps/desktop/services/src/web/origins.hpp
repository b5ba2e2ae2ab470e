// The program's own origins: the page's custom scheme, the command bridge and the asset
// protocol, each in its scheme form and (for the last two) its http form on a local host name,
// and the content policy that names them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm_desktop::web {

inline constexpr std::string_view app_scheme = "quillmont";
inline constexpr std::string_view app_origin = "quillmont://app";
inline constexpr std::string_view bridge_scheme = "ipc";
inline constexpr std::string_view bridge_http_origin = "http://ipc.localhost";
inline constexpr std::string_view asset_scheme = "asset";
inline constexpr std::string_view asset_http_origin = "http://asset.localhost";
// Where the stock search's preview pictures come from.
inline constexpr std::string_view stock_picture_origin = "https://images.pexels.com";

// The first page of the main window.
inline constexpr std::string_view main_page = "quillmont://app/index.html#/library";

// Whether an address lies on the app origin itself ("quillmont://app" and what is below it).
bool on_app_origin(std::string_view url);
// Whether a request to the bridge or the asset protocol may be answered: it must come from a web
// view the program made for its own pages, showing a page of the app origin. The reason when not.
std::optional<std::string> page_refusal(bool from_our_view, std::string_view page_url);

// The content-security policy of every page the program serves: scripts and everything else
// only from the page's own files; fetches only to the page's origin and the bridge; local files
// only through the asset protocol; remote pictures only from the stock host.
std::string_view content_policy();
// The policy of the pages of a front end whose inline scripts have these hashes ("sha256-..."):
// the policy above, with only those inline scripts let run beside the page's own files.
std::string page_policy(std::span<const std::string_view> script_hashes);

}  // namespace qm_desktop::web
