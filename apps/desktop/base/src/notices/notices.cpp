/*
 * Fetches a JSON list of notices, keeps the entries that suit this program's version, platform and
 * the current time, and holds them behind a lock for readers. refresh drives the path: it
 * downloads the feed, read_feed checks the shape of the whole list and then filters entry by
 * entry, and store swaps in the result and reports a change. When the download fails,
 * keep_unexpired prunes the held list instead. next_check tells the caller how many seconds to
 * wait before looking again.
 */
#include "notices/notices.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "net/http_client.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/version.hpp"
#include "updates/semver.hpp"
#include "updates/versions.hpp"

namespace qm_desktop::notices {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

std::atomic<bool> loopback_feeds{false};

constexpr const char* k_feed = "https://download.quillmont.app/notices.json";
constexpr const char* k_site = "https://quillmont.app";
constexpr const char* k_downloads = "https://download.quillmont.app";

bool secure(std::string_view address) {
  return address.starts_with("https://") ||
         (loopback_feeds.load() && address.starts_with("http://127.0.0.1:"));
}

std::string trimmed(std::string_view s) { return std::string(utf8::trim_white_space(s)); }
std::string cut(std::string_view s, std::size_t chars) {
  return std::string(utf8::first_chars(s, chars));
}

// Accepts one leading plus and then ASCII digits: "+07" gives 7, while "", "+" and "-1" give
// nothing. A number too large for 64 bits is caught by the from_chars check, not by the loop.
std::optional<std::int64_t> digits(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (const char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty parts are kept, so "1--2" split by '-' gives three parts and an empty text gives one. The
// parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = s.find(by);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month lengths before it the same in every year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, and 719468 moves day zero to 1970-01-01. For 2000-03-01, era
  // is 5 and doe is 0, so the result is 730485 - 719468 = 11017.
  return era * 146097 + doe - 719468;
}

// The character after the origin has to be a slash, so an origin followed by ".example" does not
// pass as the same site. With exact_ok the bare origin and an origin followed by '?' pass too.
bool allowed_origin(std::string_view address, const std::vector<std::string>& origins,
                    bool exact_ok) {
  for (const std::string& o : origins) {
    if (exact_ok && address == o) return true;
    if (address.starts_with(o) && address.size() > o.size() &&
        (address[o.size()] == '/' || (exact_ok && address[o.size()] == '?')))
      return true;
  }
  return false;
}

// A missing key and a null mean the same. Any other type that is not a string throws, which
// read_feed's first pass turns into an empty feed.
std::optional<std::string> optional_text(const json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(key);
  return it->get<std::string>();
}

// Goes by the leading bytes, not by the address or a declared type. The result doubles as the file
// extension, so it must match the list that picture_of looks through.
std::string picture_kind(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "png";
  if (bytes.starts_with("\xff\xd8\xff")) return "jpg";
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
    return "webp";
  return {};
}

// The id alone is the cache key: a file already stored under it is returned without a fetch,
// whatever url says. Each failure gives no picture rather than an error.
std::optional<std::string> picture_of(const std::string& id, const std::string& url,
                                      const FeedRules& rules) {
  std::error_code ec;
  fs::create_directories(rules.picture_folder, ec);
  if (ec) return std::nullopt;
  for (const char* ext : {"png", "jpg", "webp"}) {
    const fs::path file = rules.picture_folder / (id + "." + ext);
    if (fs::exists(file, ec)) return utf8::path_text(file);
  }
  if (!rules.fetch_picture) return std::nullopt;
  const auto bytes = rules.fetch_picture(url);
  if (!bytes) return std::nullopt;
  const std::string ext = picture_kind(*bytes);
  if (ext.empty()) return std::nullopt;
  // The bytes go to a name ending in ".tmp", which the lookup above cannot match, and get their
  // final name once written. A half-written picture is therefore not taken for a cached one.
  const fs::path temporary = rules.picture_folder / ("." + id + "." + ext + ".tmp");
  const fs::path file = rules.picture_folder / (id + "." + ext);
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    if (!out) return std::nullopt;
  }
  fs::rename(temporary, file, ec);
  if (ec) return std::nullopt;
  return utf8::path_text(file);
}

// Relies on read_feed having checked the types of the fields first, since at() and get() throw
// otherwise. The picture comes last, so nothing is downloaded for an entry that the filters drop.
std::optional<Notice> checked(const json& entry, std::int64_t now, const FeedRules& rules,
                              const updates::SemVer& program) {
  Notice n;
  n.id = trimmed(entry.at("id").get<std::string>());
  const std::size_t id_chars = utf8::char_count(n.id);
  if (id_chars < 1 || id_chars > 64) return std::nullopt;
  // The id becomes part of a file name in picture_of, so a path separator must not get through.
  for (const char c : n.id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_')
      return std::nullopt;
  if (auto tone = optional_text(entry, "tone"); tone && *tone == "warning") n.tone = "warning";
  // No platforms, or null, means every platform, but an empty array matches none and drops the
  // entry. Case is ignored: "Linux" has five characters and matches once lowered.
  if (auto it = entry.find("platforms"); it != entry.end() && !it->is_null()) {
    bool ours = false;
    for (const json& p : *it)
      if (p.is_string() && p.get<std::string>().size() == 5) {
        std::string low = p.get<std::string>();
        for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ours = ours || low == "linux";
      }
    if (!ours) return std::nullopt;
  }
  // Both version bounds are inclusive. A bound that cannot be read drops the entry instead of
  // being ignored.
  if (auto min = optional_text(entry, "minVersion")) {
    const auto v = updates::read_version(trimmed(*min));
    if (!v || updates::compare_versions(program, *v) < 0) return std::nullopt;
  }
  if (auto max = optional_text(entry, "maxVersion")) {
    const auto v = updates::read_version(trimmed(*max));
    if (!v || updates::compare_versions(program, *v) > 0) return std::nullopt;
  }
  // An expiry that cannot be read drops the entry, and one equal to now counts as expired, as it
  // does in keep_unexpired.
  if (auto expires = optional_text(entry, "expiresAt")) {
    n.expires_at = read_expiry(trimmed(*expires));
    if (!n.expires_at || *n.expires_at <= now) return std::nullopt;
  }
  n.title = cut(trimmed(entry.at("title").get<std::string>()), 120);
  n.body = cut(trimmed(entry.at("body").get<std::string>()), 280);
  if (n.title.empty() || n.body.empty()) return std::nullopt;
  if (auto badge = optional_text(entry, "badge"); badge && !trimmed(*badge).empty())
    n.badge = cut(trimmed(*badge), 32);
  if (auto label = optional_text(entry, "ctaLabel"); label && !trimmed(*label).empty())
    n.cta_label = cut(trimmed(*label), 40);
  // A link outside the allowed origins drops the whole notice, whereas a picture outside them is
  // just left out below.
  if (auto url = optional_text(entry, "ctaUrl"); url && !trimmed(*url).empty()) {
    const std::string address = trimmed(*url);
    if (!allowed_origin(address, rules.origins, true)) return std::nullopt;
    n.cta_url = address;
  }
  if (auto image = optional_text(entry, "imageUrl"); image && !trimmed(*image).empty()) {
    const std::string address = trimmed(*image);
    if (allowed_origin(address, rules.origins, false))
      n.image_path = picture_of(n.id, address, rules);
  }
  return n;
}

}  // namespace

json to_json(const std::vector<Notice>& list) {
  const auto optional = [](const std::optional<std::string>& v) {
    return v ? json(*v) : json(nullptr);
  };
  json out = json::array();
  for (const Notice& n : list) {
    nlohmann::ordered_json o;
    o["id"] = n.id;
    o["kind"] = "notice";
    o["tone"] = n.tone;
    o["badge"] = optional(n.badge);
    o["title"] = n.title;
    o["body"] = n.body;
    o["ctaLabel"] = optional(n.cta_label);
    o["ctaUrl"] = optional(n.cta_url);
    o["imagePath"] = optional(n.image_path);
    // The trip through text turns the ordered object into a plain json, which sorts its keys by
    // name, so the order of the assignments above does not reach the caller.
    out.push_back(json::parse(o.dump()));
  }
  return out;
}

// Reads a date, or a date and time ending in 'Z', as seconds since 1970 in UTC. A date alone lasts
// to the end of its day: "1970-01-02" gives 86400 + 86399 = 172799.
std::optional<std::int64_t> read_expiry(std::string_view text) {
  std::string_view date = text;
  std::string_view time = "23:59:59";
  if (const std::size_t t = text.find('T'); t != std::string_view::npos) {
    if (!text.ends_with('Z')) return std::nullopt;
    date = text.substr(0, t);
    // Takes off the 'T' and the closing 'Z'. Since 'Z' comes after 'T', the size is at least t + 2
    // and the subtraction cannot wrap.
    time = text.substr(t + 1, text.size() - t - 2);
  }
  const auto d = split(date, '-');
  const auto h = split(time, ':');
  if (d.size() != 3 || h.size() != 3) return std::nullopt;
  const auto year = digits(d[0]);
  const auto month = digits(d[1]);
  const auto day = digits(d[2]);
  const auto hours = digits(h[0]);
  const auto minutes = digits(h[1]);
  // A fraction is dropped, so "07.250" reads as 7. Without a dot, find returns npos and the whole
  // part is kept.
  const auto seconds = digits(h[2].substr(0, h[2].find('.')));
  if (!year || !month || !day || !hours || !minutes || !seconds) return std::nullopt;
  // A second of 60 is let through for leap seconds and lands on the start of the next minute.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hours >= 24 || *minutes >= 60 ||
      *seconds >= 61)
    return std::nullopt;
  if (*year > 292277026596ll / 2) return std::nullopt;  // past where seconds fit
  const std::int64_t days = days_from_civil(*year, *month, 1) + (*day - 1);
  return days * 86400 + *hours * 3600 + *minutes * 60 + *seconds;
}

// The first pass checks every entry, even those past the limit below, and one malformed entry
// empties the whole result. Filtering and picture downloads start after that.
std::vector<Notice> read_feed(std::string_view text, std::int64_t now, const FeedRules& rules) {
  auto parsed = updates::parse_strict_json(text);
  if (!parsed || !parsed->is_array()) return {};
  const auto program = updates::read_version(rules.program_version);
  std::vector<Notice> kept;
  try {
    for (const json& entry : *parsed) {
      if (!entry.is_object()) return {};
      for (const char* key : {"id", "title", "body"})
        if (!entry.contains(key) || !entry[key].is_string()) return {};
      for (const char* key : {"kind", "tone"})
        if (entry.contains(key) && !entry[key].is_string()) return {};
      for (const char* key :
           {"badge", "ctaLabel", "ctaUrl", "imageUrl", "minVersion", "maxVersion", "expiresAt"})
        (void)optional_text(entry, key);
      if (auto it = entry.find("platforms"); it != entry.end() && !it->is_null()) {
        if (!it->is_array()) return {};
        for (const json& p : *it)
          if (!p.is_string()) return {};
      }
    }
  } catch (const std::exception&) {
    return {};
  }
  std::size_t taken = 0;
  for (const json& entry : *parsed) {
    // Counts entries read, not entries kept: if the first twelve are all filtered out, a
    // thirteenth that would suit is still not looked at.
    if (taken++ >= 12) break;
    if (!program) continue;
    if (auto n = checked(entry, now, rules, *program)) kept.push_back(std::move(*n));
  }
  return kept;
}

std::vector<Notice> Notices::list() const {
  std::lock_guard hold(lock_);
  return list_;
}

void Notices::store(std::vector<Notice> list) {
  {
    std::lock_guard hold(lock_);
    if (list == list_) return;
    list_ = list;
  }
  // Called after the lock is released, so the callback can call list() or next_check(), which take
  // the same lock. An unchanged list returns earlier and reports nothing.
  if (changed_) changed_(to_json(list));
}

void Notices::keep_unexpired(std::int64_t now) {
  std::vector<Notice> kept;
  for (Notice& n : list())
    if (!n.expires_at || *n.expires_at > now) kept.push_back(std::move(n));
  store(std::move(kept));
}

// Gives a wait from 1 second to six hours. The added second makes the check fall after the expiry:
// 100 seconds ahead gives 101.
std::int64_t Notices::next_check(std::int64_t now) const {
  constexpr std::int64_t six_hours = 21600;
  std::optional<std::int64_t> earliest;
  {
    std::lock_guard hold(lock_);
    for (const Notice& n : list_)
      if (n.expires_at && (!earliest || *n.expires_at < *earliest)) earliest = n.expires_at;
  }
  if (!earliest) return six_hours;
  if (*earliest < now) return 1;
  return std::min(six_hours, *earliest - now + 1);
}

// The environment can replace the address, but refresh still puts the result through secure.
std::string feed_address() {
  if (const char* env = std::getenv("QM_NOTICES_URL"); env && utf8::valid(env)) return env;
  return k_feed;
}

FeedRules program_rules(const fs::path& cache_folder) {
  FeedRules rules;
  rules.program_version = std::string(qm_core::version());
  rules.origins = {k_site, k_downloads};
  rules.picture_folder = cache_folder / "notices";
  rules.fetch_picture = [](const std::string& url) -> std::optional<std::string> {
    if (!secure(url)) return std::nullopt;
    net::Request r;
    r.url = url;
    r.timeout = std::chrono::seconds(20);
    r.max_bytes = 2097152;
    auto got = net::get(r);
    if (!got || got->status != 200) return std::nullopt;
    return std::move(got->body);
  };
  return rules;
}

// A failed download, a status other than 200 or invalid UTF-8 keeps the notices already held, less
// the expired ones. A feed that arrives but is malformed reads as empty and so clears the list.
// Pictures are fetched inside read_feed, so the new list is stored after they are done.
void refresh(Notices& notices, const std::string& address, std::int64_t now, FeedRules rules) {
  if (!secure(address)) return notices.keep_unexpired(now);
  net::Request r;
  r.url = address;
  r.timeout = std::chrono::seconds(15);
  r.max_bytes = 32768;
  auto got = net::get(r);
  if (!got || got->status != 200 || !utf8::valid(got->body)) return notices.keep_unexpired(now);
  notices.store(read_feed(got->body, now, rules));
}

namespace testing {
void allow_loopback_feeds(bool allow) { loopback_feeds.store(allow); }
}  // namespace testing

}  // namespace qm_desktop::notices
