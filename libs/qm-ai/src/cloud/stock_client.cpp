/*
 * Finds photos and videos on Pexels and downloads chosen ones together with a credit for their
 * makers. stock_search_page and stock_item fetch JSON with the stored key and pass each entry to
 * photo_item or video_item, which fill the same StockItem. stock_download takes such an item,
 * saves its file under a name built from author and id, and updates credits.json in the same
 * folder. Text or numbers absent from an entry become empty or 0; only an entry without a usable
 * id is refused.
 */
#include "qm/ai/collection.hpp"
#include "qm/ai/stock.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "qm/ai/keys.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::stock {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;
using cloud::CloudError;
using nlohmann::json;

namespace {

CloudError failed(std::string text) { return {CloudError::Kind::Failed, std::move(text)}; }

std::string query_escaped(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, so a space becomes "%20" and a UTF-8 "é" becomes "%C3%A9". The bytes must
  // be unsigned: isalnum takes no negative char, and hex would be indexed below its start.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string text_at(const json& v, const char* key) {
  if (!v.is_object()) return {};
  const auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::uint64_t number_at(const json& v, const char* key) {
  if (!v.is_object()) return 0;
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number()) return 0;
  // Unsigned comes first because is_number_integer is true for it too, and a value above the
  // signed range would be read as negative. Below, -5 gives 0 and 12.7 gives 12.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer())
    return static_cast<std::uint64_t>(std::max<std::int64_t>(it->get<std::int64_t>(), 0));
  return static_cast<std::uint64_t>(std::max(it->get<double>(), 0.0));
}

std::optional<StockItem> photo_item(const json& p) {
  // Indexing a const json by a missing member is undefined, so contains has to come before
  // p["id"]. A negative or text id is refused as well.
  if (!p.is_object() || !p.contains("id") || !p["id"].is_number_unsigned()) return std::nullopt;
  StockItem item;
  item.id = p["id"].get<std::uint64_t>();
  item.kind = StockKind::photo;
  item.width = static_cast<std::uint32_t>(number_at(p, "width"));
  item.height = static_cast<std::uint32_t>(number_at(p, "height"));
  item.title = text_at(p, "alt");
  item.by = text_at(p, "photographer");
  item.by_url = text_at(p, "photographer_url");
  item.url = text_at(p, "url");
  const json src = p.value("src", json::object());
  item.preview = text_at(src, "medium");
  item.file = text_at(src, "large2x");
  if (item.file.empty()) item.file = text_at(src, "original");
  return item;
}

// The video's file at most 1920 pixels wide, the widest such; else the narrowest of all.
std::string video_file(const json& files) {
  std::string_view best;
  std::uint64_t best_side = 0;
  std::string_view smallest;
  std::uint64_t smallest_side = UINT64_MAX;
  // For sides of 3840, 1280 and 1920, best goes from 1280 to 1920 and wins. For 3840 and 2560
  // alone best stays empty, so the 2560 file is returned.
  for (const VideoFileChoice& f : mp4_video_files(files)) {
    if (f.link.empty()) continue;
    const std::uint64_t w = f.longest_side;
    if (w <= 1920 && (best.empty() || w > best_side)) best = f.link, best_side = w;
    if (w < smallest_side) smallest = f.link, smallest_side = w;
  }
  return std::string(best.empty() ? smallest : best);
}

std::optional<StockItem> video_item(const json& v) {
  if (!v.is_object() || !v.contains("id") || !v["id"].is_number_unsigned()) return std::nullopt;
  StockItem item;
  item.id = v["id"].get<std::uint64_t>();
  item.kind = StockKind::video;
  item.width = static_cast<std::uint32_t>(number_at(v, "width"));
  item.height = static_cast<std::uint32_t>(number_at(v, "height"));
  const json user = v.value("user", json::object());
  item.by = text_at(user, "name");
  item.by_url = text_at(user, "url");
  item.url = text_at(v, "url");
  // Pexels gives a video no title of its own: its page's name says what it shows.
  item.title = title_from_page(item.url);
  item.preview = text_at(v, "image");
  item.seconds = static_cast<std::uint32_t>(number_at(v, "duration"));
  item.file = video_file(v.value("video_files", json::array()));
  return item;
}

}  // namespace

// Splits at dashes and drops pieces that are empty or all digits: "red-fox--2-snow-123" gives red,
// fox and snow. The results are views into text, so its characters must outlive them.
std::vector<std::string_view> slug_words(std::string_view text) {
  std::vector<std::string_view> words;
  while (true) {
    const auto dash = text.find('-');
    const std::string_view piece = text.substr(0, dash);
    if (std::any_of(piece.begin(), piece.end(), [](char c) { return c < '0' || c > '9'; }))
      words.push_back(piece);
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
  }
  return words;
}

// Uses the last part of the path, so one ending in "/a-dog-running-855/" gives "A dog running".
// Only a first letter from a to z is raised.
std::string title_from_page(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (const auto slash = url.rfind('/'); slash != std::string_view::npos)
    url.remove_prefix(slash + 1);
  std::string title;
  for (std::string_view word : slug_words(url)) {
    if (!title.empty()) title += ' ';
    title += word;
  }
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title;
}

namespace {

std::expected<std::vector<std::string>, CloudError> headers() {
  const auto key = keys::provider_key(keys::ProviderId::Pexels);
  // Callers pass this error on unchanged, and CloudError::text puts the name into its "add your
  // ... key" sentence.
  if (!key) return std::unexpected(CloudError{CloudError::Kind::NoKey, "Pexels"});
  return std::vector<std::string>{"Authorization: " + *key};
}

std::string author_slug(std::string_view by) {
  std::string slug = cloud::ascii_slug(by, 6);
  // Without a usable author the file name still has a middle part, as in "pexels-pexels-123.jpg".
  return slug.empty() ? "pexels" : slug;
}

}  // namespace

std::string pexels_api() {
  return cloud::service_url("QM_PEXELS_API_URL", "https://api.pexels.com");
}

bool stock_key_available() { return keys::has_provider_key(keys::ProviderId::Pexels); }

std::expected<StockPage, CloudError> stock_search_page(
    std::string_view query, StockKind kind, const std::optional<std::string>& orientation,
    std::uint32_t page, std::uint32_t per_page) {
  const std::string_view asked = utf8::trim_white_space(query);
  if (asked.empty()) return std::unexpected(failed("say what to look for"));
  auto head = headers();
  if (!head) return std::unexpected(head.error());
  // Page 0 is sent as 1, and per_page is held between 1 and 80, so 200 becomes 80.
  std::string url = pexels_api() + (kind == StockKind::photo ? "/v1/search" : "/videos/search") +
                    "?query=" + query_escaped(asked) +
                    "&page=" + std::to_string(std::max<std::uint32_t>(page, 1)) +
                    "&per_page=" + std::to_string(std::clamp<std::uint32_t>(per_page, 1, 80));
  // Any other orientation is dropped without an error. The value goes into the URL unescaped, so a
  // new one added here must need no escaping.
  if (orientation &&
      (*orientation == "square" || *orientation == "portrait" || *orientation == "landscape"))
    url += "&orientation=" + *orientation;
  auto reply = cloud::get(url, *head);
  if (!reply) return std::unexpected(reply.error());
  const json body = cloud::parse_reply(reply->text);
  if (reply->status != 200)
    return std::unexpected(failed(cloud::reply_error_text(body, reply->status)));
  const char* list = kind == StockKind::photo ? "photos" : "videos";
  // The body may be a plain string from parse_reply, so its shape is checked before the list is
  // indexed.
  if (!body.is_object() || !body.contains(list) || !body[list].is_array())
    return std::unexpected(failed("Pexels sent nothing usable"));
  StockPage out;
  // Entries that can't be used are skipped, so a page may hold fewer items than were asked for.
  for (const json& entry : body[list])
    if (auto item = kind == StockKind::photo ? photo_item(entry) : video_item(entry))
      out.items.push_back(*item);
  out.total = number_at(body, "total_results");
  // The next_page link itself isn't followed; it only shows that there is more, and callers ask
  // again with a higher page number.
  out.more = body.contains("next_page") && body["next_page"].is_string();
  return out;
}

std::expected<StockItem, CloudError> stock_item(std::uint64_t id, StockKind kind) {
  auto head = headers();
  if (!head) return std::unexpected(head.error());
  const std::string url = pexels_api() +
                          (kind == StockKind::photo ? "/v1/photos/" : "/videos/videos/") +
                          std::to_string(id);
  auto reply = cloud::get(url, *head);
  if (!reply) return std::unexpected(reply.error());
  const json body = cloud::parse_reply(reply->text);
  if (reply->status != 200)
    return std::unexpected(failed(cloud::reply_error_text(body, reply->status)));
  auto item = kind == StockKind::photo ? photo_item(body) : video_item(body);
  if (!item) return std::unexpected(failed("Pexels sent nothing usable"));
  return *item;
}

std::expected<fs::path, CloudError> stock_download(const StockItem& item, const fs::path& folder) {
  if (item.file.empty()) return std::unexpected(failed("Pexels sent no file for it"));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(CloudError{CloudError::Kind::Save, ec.message()});
  // The id keeps two items by the same author apart, and the same item gets the same name on a
  // later download.
  const std::string name = "pexels-" + author_slug(item.by) + "-" + std::to_string(item.id) +
                           (item.kind == StockKind::photo ? ".jpg" : ".mp4");
  const fs::path target = folder / name;
  // A file already under this name isn't fetched again, but its credit is still renewed below.
  if (!fs::exists(target)) {
    auto saved = cloud::download_file(item.file, target);
    if (!saved) return std::unexpected(saved.error());
  }
  // The credit list beside the downloads: one that can't be read counts as empty.
  const fs::path credits_file = folder / "credits.json";
  CreditList credits;
  {
    std::ifstream in(credits_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (auto read = read_credits(text.str())) credits = std::move(*read);
  }
  // The earlier entry for this name goes first, so a repeated download doesn't credit the file
  // twice.
  credits_without_file(credits, name);
  credits.emplace_back(name, item);
  // The new list is written beside the old one, so credits.json isn't cut short while writing. The
  // inner scope closes the stream, and so flushes it, before the rename.
  const fs::path part = folder / "credits.json.part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << write_credits(credits);
    if (!out)
      return std::unexpected(CloudError{CloudError::Kind::Save, "couldn't write the credit list"});
  }
  fs::rename(part, credits_file, ec);
  if (ec) return std::unexpected(CloudError{CloudError::Kind::Save, ec.message()});
  return target;
}

}  // namespace qm_ai::stock
