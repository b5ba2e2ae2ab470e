// Short notices from the program's maker: a small JSON feed, each entry checked (identity,
// platform, program version, expiry, text lengths, its button's address), the survivors kept in
// memory with their pictures in the cache folder, and every change sent to the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_desktop::notices {

struct Notice {
  std::string id;
  std::string tone = "info";
  std::optional<std::string> badge;
  std::string title;
  std::string body;
  std::optional<std::string> cta_label;
  std::optional<std::string> cta_url;
  std::optional<std::string> image_path;
  std::optional<std::int64_t> expires_at;  // seconds since 1970 UTC; kept in memory only
  bool operator==(const Notice&) const = default;
};
nlohmann::json to_json(const std::vector<Notice>& list);

// "2099-01-01" (that day at 23:59:59) or "2099-01-01T10:30:00Z", as seconds since 1970 UTC.
std::optional<std::int64_t> read_expiry(std::string_view text);

// Fetches a picture's bytes; none when it can't be had.
using FetchPicture = std::function<std::optional<std::string>(const std::string& url)>;

struct FeedRules {
  std::string program_version;
  std::vector<std::string> origins;  // "https://host", nothing after it
  std::filesystem::path picture_folder;
  FetchPicture fetch_picture;
};

// The kept notices of a feed's text; an empty list when the text isn't a feed.
std::vector<Notice> read_feed(std::string_view text, std::int64_t now, const FeedRules& rules);

class Notices {
 public:
  using Changed = std::function<void(const nlohmann::json&)>;
  explicit Notices(Changed changed) : changed_(std::move(changed)) {}
  std::vector<Notice> list() const;
  // Replaces the list and announces it, unless it is the same list.
  void store(std::vector<Notice> list);
  // A failed fetch keeps the notices that haven't expired.
  void keep_unexpired(std::int64_t now);
  // Seconds until the next refresh: one second after the earliest expiry, at most six hours.
  std::int64_t next_check(std::int64_t now) const;

 private:
  mutable std::mutex lock_;
  std::vector<Notice> list_;
  Changed changed_;
};

// The feed address: QM_NOTICES_URL, else the program's own.
std::string feed_address();
// One refresh: fetch, check, store (or keep the unexpired notices when the fetch fails).
void refresh(Notices& notices, const std::string& address, std::int64_t now, FeedRules rules);
// The program's allowed origins and picture folder for `cache_folder`.
FeedRules program_rules(const std::filesystem::path& cache_folder);

namespace testing {
// Test feeds on this computer: "http://127.0.0.1" addresses count as allowed https ones.
void allow_loopback_feeds(bool allow);
}  // namespace testing

}  // namespace qm_desktop::notices
