/*
 * Turns file links into requests to the design service and brings back JSON or picture files.
 * parse_design_link cuts a link into a file key and a node id, which callers put into a path for
 * design_api_get; that adds the base address and the token and turns refusals into messages.
 * download_frame_pictures builds on it: it asks for picture addresses in batches, then saves each
 * picture under picture_folder. Nothing is kept here between calls, as the address and token are
 * asked for anew on each request. Text from a failed request or from the service passes through
 * without_secret before it is returned.
 */
#include "tools/figma/design_access.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "qm/ai/keys.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "tools/cloud/web_get.hpp"
#include "tools/media/fetch_download.hpp"

namespace qm_mcp::figma {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kApiBase = "https://api.figma.com";
constexpr std::string_view kWebDomain = "figma.com/";
constexpr std::string_view kNoToken =
    "Add a Figma personal access token in Settings › AI & Transcription › Providers (Figma › "
    "Settings › Security › Personal access tokens).";
// Bounds the id list in one request's address: 120 ids go out as 50, 50 and 20.
constexpr std::size_t kIdsPerRequest = 50;

// Changes ASCII letters alone, so the bytes of UTF-8 characters stay intact and the locale plays
// no part.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The search resumes after the inserted text, so a replacement that contains `from` can't loop. An
// empty `from` returns at once, because find would match it at every position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Empty pieces are kept: "a?b&&c" gives "a", "b", "" and "c". The pieces are views into `text` and
// must not outlive it.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (separators.find(text[i]) == std::string_view::npos) continue;
    out.push_back(text.substr(from, i - from));
    from = i + 1;
  }
  out.push_back(text.substr(from));
  return out;
}

void strip_repeats(std::string_view& text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
}

// Shortest decimal form that reads back as the same number; whole numbers without a fraction.
std::string shortest(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

constexpr std::size_t kMostNesting = 512;

// Whether arrays and objects nest deeper than `most`, found without recursion.
bool deeper_than(const json& root, std::size_t most) {
  // The root has depth 0, so 512 arrays inside one another pass and a 513th is refused. The
  // explicit stack keeps a deep tree from using up the call stack.
  std::vector<std::pair<const json*, std::size_t>> open{{&root, 0}};
  while (!open.empty()) {
    const auto [value, depth] = open.back();
    open.pop_back();
    if (!value->is_structured()) continue;
    if (depth >= most) return true;
    for (const json& member : *value) open.emplace_back(&member, depth + 1);
  }
  return false;
}

// A picture the local stand-in of the service ($QM_FIGMA_API_URL) serves itself; every other
// picture address is a download from the web under the download rules.
bool is_stand_in_address(std::string_view address) {
  const char* set = std::getenv("QM_FIGMA_API_URL");
  if (!set || qm_core::text::utf8::trim_white_space(set).empty()) return false;
  return address.starts_with(design_api_base() + "/");
}

}  // namespace

std::string design_api_base() {
  const char* set = std::getenv("QM_FIGMA_API_URL");
  // A blank value counts as unset, and trailing slashes go because callers append "/v1/"
  // themselves.
  std::string base(set ? qm_core::text::utf8::trim_white_space(set) : std::string_view{});
  if (base.empty()) base = kApiBase;
  while (base.ends_with('/')) base.pop_back();
  return base;
}

std::optional<std::string> design_token() {
  return qm_ai::keys::provider_key(qm_ai::keys::ProviderId::Figma);
}

std::string without_secret(std::string text, std::string_view secret) {
  replace_all(text, secret, "[token]");
  return text;
}

std::optional<DesignLink> parse_design_link(std::string_view link) {
  const std::size_t first = link.find(kWebDomain);
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view piece = link.substr(first + kWebDomain.size());
  // When the text holds the link twice, as after a double paste, the key is read from the stretch
  // before the second domain.
  if (const std::size_t second = piece.find(kWebDomain); second != std::string_view::npos)
    piece = piece.substr(0, second);
  // The order matters: each call strips repeats of its own prefix from the front, and what remains
  // must begin with the key.
  strip_repeats(piece, "design/");
  strip_repeats(piece, "file/");
  strip_repeats(piece, "proto/");
  std::size_t key_length = 0;
  while (key_length < piece.size() && is_alnum(piece[key_length])) ++key_length;
  // The key ends at the first character that isn't an ASCII letter or digit. A run under 10
  // characters is taken for an ordinary path word, not a key.
  if (key_length < 10) return std::nullopt;
  DesignLink out{std::string(piece.substr(0, key_length)), std::nullopt};
  // The whole link is split, not `piece`, and the first node-id wins. "node-id=12-345" and
  // "node-id=12%3A345" both become "12:345", the form used as a key in the API's answers.
  for (std::string_view part : split_any(link, "?&")) {
    if (!part.starts_with("node-id=")) continue;
    std::string value(part.substr(8));
    replace_all(value, "%3A", ":");
    std::replace(value.begin(), value.end(), '-', ':');
    out.node_id = std::move(value);
    break;
  }
  return out;
}

// The token test comes first, so a text naming both a token and a scope gets the token advice.
// Callers remove the secret from the result, not from `text`: its "[token]" placeholder would
// otherwise match the token test here.
std::string design_api_error(std::uint64_t status, std::string_view text) {
  const std::string lowered = lower_ascii(text);
  if (status == 401 || lowered.find("token") != std::string::npos)
    return fmt::format(
        "Figma: {}; paste a fresh personal access token in Settings › AI & Transcription › "
        "Providers",
        text);
  if (lowered.find("scope") != std::string::npos)
    return fmt::format(
        "Figma: {}; scopes can't be changed on an existing token — generate a new one with File "
        "content: read and paste it in Settings › AI & Transcription › Providers",
        text);
  return fmt::format("Figma: {}", text);
}

std::expected<json, std::string> design_api_get(std::string_view path) {
  const std::optional<std::string> token = design_token();
  if (!token) return std::unexpected(std::string(kNoToken));
  const std::string address = design_api_base() + "/v1/" + std::string(path);
  // The token goes only into the request's header line, never an argument vector or a file.
  auto run = web::get({.address = address,
                       .headers = {"X-Figma-Token: " + *token},
                       .max_bytes = 256u << 20,
                       .max_time = std::chrono::seconds(120),
                       .fail_on_error_status = false});
  if (!run)
    return std::unexpected(
        without_secret(fmt::format("couldn't reach Figma: {}", run.error()), *token));
  json answer;
  try {
    answer = json::parse(run->body);
  } catch (const json::parse_error& e) {
    // The reader's text quotes what it last read, which may be the service echoing the token.
    return std::unexpected(without_secret(fmt::format("Figma: {}", e.what()), *token));
  }
  // Checked before anything walks or copies the tree: both recurse.
  if (deeper_than(answer, kMostNesting))
    return std::unexpected(fmt::format(
        "Figma: the design is nested more than {} levels deep, more than can be imported",
        kMostNesting));
  // The status is read from the JSON body, not from the transfer. For that the request is sent
  // with fail_on_error_status off, so that a refusal's body still arrives to be read.
  std::uint64_t status = 0;
  if (answer.is_object()) {
    if (auto it = answer.find("status"); it != answer.end() && it->is_number_unsigned())
      status = it->get<std::uint64_t>();
    // A text in "err" is a refusal whatever the status says, even when no status is given.
    if (auto it = answer.find("err"); it != answer.end() && it->is_string())
      return std::unexpected(
          without_secret(design_api_error(status, it->get<std::string>()), *token));
  }
  if (status < 400) return answer;
  std::string message = "request failed";
  if (auto it = answer.find("message"); it != answer.end() && it->is_string())
    message = it->get<std::string>();
  return std::unexpected(without_secret(design_api_error(status, message), *token));
}

std::string picture_file_name(std::string_view node_id, double scale) {
  std::string id(node_id);
  std::replace(id.begin(), id.end(), ':', '-');
  std::replace(id.begin(), id.end(), ';', '-');
  return fmt::format("{}@{}x.png", id, shortest(scale));
}

fs::path picture_folder(std::string_view file_key) {
  return videos_dir() / "Downloads" / "figma" / std::string(file_key);
}

// An empty id list makes the folder, sends no request and answers an empty map. Pictures fetched
// before a failed request stay on disk, though the call answers just the message.
std::expected<std::map<std::string, std::string>, std::string> download_frame_pictures(
    std::string_view file_key, const std::vector<std::string>& node_ids, double scale) {
  const fs::path folder = picture_folder(file_key);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  // Clamped before both uses, so the scale in the file name is the one the picture was rendered
  // at.
  scale = std::clamp(scale, 1.0, 4.0);
  const std::string scale_text = shortest(scale);
  std::map<std::string, std::string> out;
  for (std::size_t from = 0; from < node_ids.size(); from += kIdsPerRequest) {
    std::string ids;
    const std::size_t to = std::min(node_ids.size(), from + kIdsPerRequest);
    for (std::size_t i = from; i < to; ++i) {
      if (i > from) ids += ',';
      ids += node_ids[i];
    }
    auto answer = design_api_get(
        fmt::format("images/{}?ids={}&format=png&scale={}", file_key, ids, scale_text));
    if (!answer) return std::unexpected(std::move(answer.error()));
    const json* images = nullptr;
    if (answer->is_object())
      if (auto it = answer->find("images"); it != answer->end() && it->is_object()) images = &*it;
    // An answer without an "images" object costs this batch its pictures; the later batches are
    // still asked for.
    if (!images) continue;
    // Only the ids asked for: the answer's other keys are never fetched.
    for (std::size_t i = from; i < to; ++i) {
      const std::string& node = node_ids[i];
      const auto found = images->find(node);
      // The key names a file in the folder: one that could reach outside it is passed over.
      if (found == images->end() || !found->is_string() || node.empty() ||
          node.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        continue;
      const std::string& address = found->get_ref<const std::string&>();
      const fs::path file = folder / picture_file_name(node, scale);
      if (is_stand_in_address(address)) {
        // After --url, an address that begins with a dash is never read as an option.
        if (web::get({.address = address, .max_bytes = 256u << 20, .output = file}))
          out[node] = file.string();
      } else if (fetch::checked_download(address, file)) {
        // Reached once the download succeeded, so each path in the map stands for a picture that
        // was fetched; callers take a missing id as "not rendered".
        out[node] = file.string();
      }
    }
  }
  return out;
}

}  // namespace qm_mcp::figma
