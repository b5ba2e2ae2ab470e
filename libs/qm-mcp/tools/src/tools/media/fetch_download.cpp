/*
 * Downloads a file over https into a folder, in two ways: media_fetch_download and
 * checked_download work without progress or cancelling, while download_media_link reports progress
 * and can be cancelled. Each checks the address, claims a partial file beside the target with
 * O_EXCL, and hands it to follow, which runs one request per redirect until an answer isn't a
 * redirect. The finished partial file is then renamed to its real name, so a half-written download
 * doesn't appear there. media_fetch_download and download_media_link look at the first bytes
 * before that rename and never replace a file that is already there; checked_download does
 * neither.
 */
#include "tools/media/fetch_download.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "qm/core/text/sip_hash.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/ai/address_rules.hpp"
#include "qm/ai/http.hpp"
#include "tools/media/fetch_rules.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::fetch {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;
using Clock = std::chrono::steady_clock;

namespace {

// Five redirects are followed, so a chain makes at most six requests; the sixth answer fails if it
// redirects again.
constexpr int max_redirects = 5;
constexpr std::string_view local_refusal =
    "that address leads to this computer or the local network";

// The time covers a whole chain of redirects, while the byte limit goes to each request on its
// own.
struct Limits {
  std::chrono::seconds time;
  std::uint64_t bytes;
  const char* user_agent;
  bool progress_bar;
};
// 41,943,040 bytes are 40 MiB, the number too_big_text prints after dividing by 1024 * 1024.
constexpr Limits fetch_limits{std::chrono::seconds(60), 41'943'040, "Quillmont/2 (media_fetch)",
                              false};
// 157,286,400 bytes are 150 MiB.
constexpr Limits link_limits{std::chrono::seconds(180), 157'286'400, "Quillmont/2", true};

std::string system_text(int code) { return std::system_category().message(code); }

// The error is dropped on purpose: follow removes the partial file when it fails and its callers
// remove it again, so a missing file is normal here and must not throw.
void remove_quietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// The path as text, bytes that aren't UTF-8 replaced.
std::string path_text(const fs::path& p) { return utf8::lossy(p.native()); }

// A file shorter than n gives just the bytes it has, and one that can't be opened gives an empty
// string, so callers must check the size before they index.
std::string head_of(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// Moves the finished file into place without replacing what is there; false with EEXIST set
// when the name was taken meanwhile.
bool rename_no_replace(const fs::path& from, const fs::path& to, int& error) {
  // The kernel checks the name and renames in one step, which a separate exists test followed by a
  // rename could not promise. errno is copied at once, before another call can change it; on
  // success error stays untouched.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  error = errno;
  return false;
}

// How one request ended.
struct HopEnd {
  // follow turns refused and timed_out into a refusal text, so its callers only have to tell
  // failed, cancelled and too_big apart by kind.
  enum class Kind { finished, failed, cancelled, too_big, timed_out, refused };
  Kind kind = Kind::finished;
  std::string redirect{};  // where the answer points next, when it is a redirect
  std::string message{};   // why it failed, in the download program's words where it has them
};

// One request into the partial file through the program's one HTTP client, public addresses
// only: the host is judged, looked up and pinned there, and no proxy is used.
HopEnd run_hop(const Limits& limits, Clock::time_point deadline, const fs::path& partial,
               const std::string& address, const std::atomic<bool>* cancel,
               const std::function<void(float)>* progress) {
  // What remains of the chain's shared deadline. It is held to at least 1 ms because the deadline
  // can pass between follow's check and this line, and a zero or negative limit must not reach the
  // client.
  const auto left =
      std::max<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(1));
  qm_ai::http::Request request;
  request.method = "GET";
  request.url = address;
  request.reach = qm_ai::http::Reach::public_only;
  request.https_only = true;
  request.user_agent = limits.user_agent;
  request.output_file = partial;
  // unique_partial or claim_target has already created the file with O_EXCL, so the output exists,
  // empty, before the first request.
  request.output_claimed = true;
  request.limits.max_reply_bytes = limits.bytes;
  request.limits.max_time = std::chrono::duration_cast<std::chrono::milliseconds>(left);
  request.limits.connect_timeout = request.limits.max_time;
  qm_ai::http::Hooks hooks;
  hooks.cancel = cancel;
  // The highest fraction reported in this request. It starts at zero for each hop, so the caller's
  // fraction can begin again after a redirect.
  float shown = 0.0f;
  if (progress)
    hooks.on_progress = [&](std::uint64_t now, std::uint64_t total) {
      // Without a known total there is no fraction to report, and the division below would be by
      // zero.
      if (total == 0) return;
      const float f = std::clamp(
          static_cast<float>(static_cast<double>(now) / static_cast<double>(total)), 0.0f, 1.0f);
      // Only rising values are passed on, so repeated calls with unchanged counts don't reach the
      // caller.
      if (f <= shown) return;
      shown = f;
      (*progress)(f);
    };
  auto reply = qm_ai::http::send(request, hooks);
  using qm_ai::http::ErrorKind;
  if (!reply) {
    const auto& e = reply.error();
    switch (e.kind) {
      case ErrorKind::LocalAddress:
        return {HopEnd::Kind::refused, {}, std::string(local_refusal)};
      case ErrorKind::Cancelled:
        return {HopEnd::Kind::cancelled};
      case ErrorKind::TooLarge:
        return {HopEnd::Kind::too_big};
      case ErrorKind::TimedOut:
        return {HopEnd::Kind::timed_out};
      default:
        // Without a transfer code the client's message is taken as a refusal and shown as it
        // stands; with one, the failure is worded the way curl prints it, "curl: (code) message".
        if (e.transfer_code == 0) return {HopEnd::Kind::refused, {}, e.message};
        return {HopEnd::Kind::failed, {}, fmt::format("curl: ({}) {}", e.transfer_code, e.message)};
    }
  }
  // Still counts as finished: the non-empty redirect is what tells follow to go on.
  if (reply->status >= 300 && reply->status < 400 && !reply->redirect.empty())
    return {HopEnd::Kind::finished, reply->redirect};
  if (reply->status >= 400)
    return {
        // 22 is the exit code curl itself uses for an HTTP status of 400 or above.
        HopEnd::Kind::failed, {}, "curl: (22) " + qm_ai::http::status_error_text(reply->status)};
  return {};
}

// Where a redirect may lead: what the first address had to be, checked again.
std::optional<std::string> redirect_refusal(const std::string& next) {
  if (next.size() < 8 || !next.starts_with("https://"))
    return "it redirects to an address that isn't https";
  if (is_local_address(next))
    return "it redirects to an address on this computer or the local network";
  return std::nullopt;
}

// Follows the address through its redirects into the partial file. Answers nothing when the
// file is complete, else how it failed (the partial file is then gone).
struct Follow {
  HopEnd end;
  std::optional<std::string> refusal;  // a redirect that may not be followed, or too many
};
// The result reads the other way round from most: an empty optional means success. The first
// address isn't checked here, only redirect targets, so callers must have run the https and
// local-address checks themselves.
std::optional<Follow> follow(const Limits& limits, const fs::path& partial, std::string address,
                             const std::atomic<bool>* cancel,
                             const std::function<void(float)>* progress) {
  // One deadline for all hops: with 60 seconds, a first request that takes 20 leaves at most 40
  // for the rest.
  const auto deadline = Clock::now() + limits.time;
  for (int hop = 0;; ++hop) {
    if (Clock::now() >= deadline) {
      remove_quietly(partial);
      return Follow{{}, fmt::format("it took longer than {} seconds", limits.time.count())};
    }
    HopEnd end = run_hop(limits, deadline, partial, address, cancel, progress);
    if (end.kind == HopEnd::Kind::refused) {
      remove_quietly(partial);
      // The message has to be taken out before end is moved into the result on the next line.
      std::string why = std::move(end.message);
      return Follow{std::move(end), std::move(why)};
    }
    if (end.kind == HopEnd::Kind::timed_out) {
      remove_quietly(partial);
      return Follow{std::move(end),
                    fmt::format("it took longer than {} seconds", limits.time.count())};
    }
    if (end.kind != HopEnd::Kind::finished) {
      remove_quietly(partial);
      return Follow{std::move(end), std::nullopt};
    }
    if (end.redirect.empty()) return std::nullopt;
    std::optional<std::string> refusal = redirect_refusal(end.redirect);
    // hop counts from zero, so hops 0 to 4 may redirect and hop 5 gives 5 + 1 > 5 and is refused.
    if (!refusal && hop + 1 > max_redirects)
      refusal = fmt::format("it redirects more than {} times", max_redirects);
    if (refusal) {
      remove_quietly(partial);
      return Follow{std::move(end), std::move(refusal)};
    }
    address = std::move(end.redirect);
  }
}

std::string too_big_text(const Limits& limits) {
  return fmt::format("the file is over the {} MiB limit", limits.bytes / (1024 * 1024));
}

std::string fetch_failure_text(const Follow& failed) {
  const HopEnd& e = failed.end;
  // The refusal must be looked at first: when time runs out between two hops, end keeps its
  // default kind, finished, and an empty message.
  if (failed.refusal) return "couldn't download it: " + *failed.refusal;
  switch (e.kind) {
    case HopEnd::Kind::too_big:
      return "couldn't download it: " + too_big_text(fetch_limits);
    default:
      return "couldn't download it: " + text::trim(e.message);
  }
}

// Creates a partial file no other download in this process or another uses at the same time.
std::expected<fs::path, std::string> unique_partial(const fs::path& target) {
  // The process id keeps processes apart and the counter keeps calls within one process apart,
  // giving names such as "x.png.4100-0.part".
  static std::atomic<std::uint64_t> counter{0};
  for (;;) {
    fs::path partial(target.native() + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + ".part");
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return partial;
    }
    // A name that exists, for example left behind by an earlier process with the same id, just
    // moves on to the next counter value; any other error would repeat, so it ends the loop.
    if (errno != EEXIST) return std::unexpected(system_text(errno));
  }
}

// The query and fragment are cut first, so "x/Logo.PNG?v=2.1" gives "png" and not "1". An ending
// outside the list, or none, becomes "png"; "svg" is in the list so that media_fetch_download can
// turn it down.
std::string fetch_extension(std::string_view address) {
  const std::string_view path = address.substr(0, address.find_first_of("?#"));
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "png";
  const std::string ext = text::lower(name.substr(dot + 1));
  for (const char* known :
       {"png", "jpg", "gif", "mp4", "mov", "m4v", "svg", "jpeg", "webp", "webm"})
    if (ext == known) return ext;
  return "png";
}

// "<html" and "<!doctype" count anywhere in the first 256 bytes, but "<svg" only as the first
// thing after white space. The text is lowered beforehand, so "<!DOCTYPE" matches too.
bool is_page_or_drawing(const fs::path& file) {
  const std::string head = text::lower(utf8::lossy(head_of(file, 256)));
  if (head.find("<html") != std::string::npos || head.find("<!doctype") != std::string::npos)
    return true;
  std::size_t start = 0;
  for (std::size_t at = 0; at < head.size();) {
    if (!utf8::is_white_space(utf8::next(head, at))) break;
    // start moves only once the character proves to be white space, because next has already
    // carried at past it.
    start = at;
  }
  return std::string_view(head).substr(start).starts_with("<svg");
}

// "%" and two hexadecimal digits as that byte, "+" as a space.
std::string unescaped(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
               hex(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. An incomplete or invalid escape such as "%4" at
      // the end or "%zz" is kept as typed.
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return utf8::lossy(out);
}

// Letters and digits of any script, spaces, '-' and '_'; nothing that could name a folder.
std::string clean_name_chars(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = utf8::next(text, i);
    const bool keep =
        c == U' ' || c == U'-' || c == U'_' || text::is_alphabetic(c) || text::is_numeric(c);
    // A dropped character becomes a space rather than vanishing, so the words on both sides don't
    // run together; link_name then reduces runs of spaces to one.
    utf8::append(out, keep ? c : U' ');
  }
  return out;
}

// "x/My%20Cat_v1.5.gif?s=1" becomes "My Cat_v1 5": the last ending goes, and the dot left over
// turns into a space.
std::string link_name(std::string_view link) {
  std::string_view piece = link.substr(0, link.find_first_of("?#"));
  if (const std::size_t slash = piece.rfind('/'); slash != std::string_view::npos)
    piece = piece.substr(slash + 1);
  if (const std::size_t dot = piece.rfind('.'); dot != std::string_view::npos)
    piece = piece.substr(0, dot);
  // Unescaping must come before cleaning: "%2F" decodes to a slash, which would split the file
  // name into a folder and a file if it weren't replaced afterwards.
  const std::string cleaned = clean_name_chars(unescaped(piece));
  std::string joined;
  for (const std::string_view word : utf8::split_white_space(cleaned)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(word);
  }
  std::string name = text::first_chars(joined, 60);
  // A link whose last piece holds no letter or digit to keep, such as "...gif", still needs a
  // name.
  return name.empty() ? "GIF" : name;
}

// The first free "name.kind", "name 2.kind", ... whose partial file this call could claim.
std::expected<std::pair<fs::path, fs::path>, std::string> claim_target(const fs::path& folder,
                                                                       const std::string& name,
                                                                       const std::string& kind) {
  for (std::uint64_t n = 1;; ++n) {
    const std::string file = n == 1 ? name + "." + kind : fmt::format("{} {}.{}", name, n, kind);
    const fs::path target = folder / file;
    std::error_code ec;
    // symlink_status doesn't follow links, so a link that points nowhere also counts as a taken
    // name.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    const fs::path partial = folder / (file + ".part");
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Another download holds this name through its partial file, so the next number is tried:
      // "cat.gif", then "cat 2.gif".
      if (errno == EEXIST) continue;
      return std::unexpected(system_text(errno));
    }
    ::close(fd);
    return std::pair{target, partial};
  }
}

}  // namespace

namespace testing {
void serve_names(const std::vector<std::string>& names, const std::string& judged,
                 const std::string& reached) {
  qm_ai::http::testing::serve_names(names, judged, reached);
}
}  // namespace testing

fs::path downloads_folder() { return videos_dir() / "Downloads"; }

std::expected<std::string, std::string> media_fetch_download(std::string_view address) {
  if (address.size() < 8 || !address.starts_with("https://"))
    return std::unexpected(std::string("only https addresses can be fetched"));
  if (is_local_address(address))
    return std::unexpected(
        std::string("addresses on this computer or the local network can't be fetched"));
  const std::string ext = fetch_extension(address);
  // This goes by the address alone, before anything is downloaded; drawings under another ending
  // are looked for in the content later.
  if (ext == "svg")
    return std::unexpected(
        std::string("SVG files aren't supported; find a PNG of the logo (or the og:image)"));

  const fs::path folder = downloads_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());

  // The file name is a hash of the address, which makes the folder a cache: the same address finds
  // its earlier file and returns without a request. Changing the hash, the closing byte or the
  // format would leave the files already saved unfound.
  qm_core::text::SipHash13 h;
  h.write(address);
  const unsigned char end = 0xff;
  h.write(&end, 1);
  const fs::path target = folder / fmt::format("{:016x}.{}", h.finish(), ext);
  if (fs::is_regular_file(target, ec)) return path_text(target);

  const auto claimed = unique_partial(target);
  if (!claimed) return std::unexpected(claimed.error());
  const fs::path& partial = *claimed;
  if (auto failed = follow(fetch_limits, partial, std::string(address), nullptr, nullptr)) {
    remove_quietly(partial);
    return std::unexpected(fetch_failure_text(*failed));
  }
  if (is_page_or_drawing(partial)) {
    remove_quietly(partial);
    return std::unexpected(
        std::string("that address is a web page or SVG, not a picture or video file"));
  }
  int error = 0;
  if (!rename_no_replace(partial, target, error)) {
    remove_quietly(partial);
    // Another call saved the same address meanwhile: its file serves.
    if (error != EEXIST) return std::unexpected(system_text(error));
  }
  return path_text(target);
}

// Unlike the other two downloads, this replaces an existing output file and doesn't look at the
// content. The old file stays as it was until the new one is complete, since only the final rename
// touches it.
std::expected<void, std::string> checked_download(std::string_view address,
                                                  const fs::path& output) {
  if (address.size() < 8 || !address.starts_with("https://"))
    return std::unexpected(std::string("only https addresses can be fetched"));
  if (is_local_address(address))
    return std::unexpected(
        std::string("addresses on this computer or the local network can't be fetched"));
  // The partial file lies beside the output, which keeps the rename within one folder.
  const auto claimed = unique_partial(output);
  if (!claimed) return std::unexpected(claimed.error());
  if (auto failed = follow(fetch_limits, *claimed, std::string(address), nullptr, nullptr)) {
    remove_quietly(*claimed);
    return std::unexpected(fetch_failure_text(*failed));
  }
  std::error_code ec;
  fs::rename(*claimed, output, ec);
  if (ec) {
    remove_quietly(*claimed);
    return std::unexpected(ec.message());
  }
  return {};
}

std::string link_error_text(const LinkFetchError& error) {
  switch (error.kind) {
    case LinkFetchError::Kind::NotMediaLink:
      return "only https links to a .gif, .webp or .mp4 file can be added";
    case LinkFetchError::Kind::NotMedia:
      return "that link didn't lead to a GIF, WebP or MP4 file";
    case LinkFetchError::Kind::Cancelled:
      return "cancelled";
    case LinkFetchError::Kind::Failed:
      break;
  }
  return "couldn't download it: " + error.message;
}

fs::path link_download_folder(const std::optional<fs::path>& project) {
  if (project) return *project / "media";
  return downloads_folder();
}

// Blocks until the download ends. progress must hold a callable function, as it is called without
// a check for an empty one.
std::expected<fs::path, LinkFetchError> download_media_link(
    std::string_view typed, const fs::path& folder, const std::atomic<bool>& cancel,
    const std::function<void(float)>& progress) {
  using Kind = LinkFetchError::Kind;
  const std::string link(utf8::trim_white_space(typed));
  if (!is_media_link(link)) return std::unexpected(LinkFetchError{Kind::NotMediaLink});
  // Relies on the check above: link_kind has to give a kind for each link that is_media_link
  // accepts.
  const std::string kind = *link_kind(link);

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(LinkFetchError{Kind::Failed, ec.message()});

  // The claim keeps other calls off this name while the download runs, but not other programs, so
  // the final rename can still find it taken.
  auto claimed = claim_target(folder, link_name(link), kind);
  if (!claimed) return std::unexpected(LinkFetchError{Kind::Failed, std::move(claimed.error())});
  auto [target, partial] = std::move(*claimed);

  for (;;) {
    if (auto failed = follow(link_limits, partial, link, &cancel, &progress)) {
      const HopEnd& e = failed->end;
      remove_quietly(partial);
      if (failed->refusal) return std::unexpected(LinkFetchError{Kind::Failed, *failed->refusal});
      switch (e.kind) {
        case HopEnd::Kind::cancelled:
          return std::unexpected(LinkFetchError{Kind::Cancelled});
        case HopEnd::Kind::too_big:
          return std::unexpected(LinkFetchError{Kind::Failed, too_big_text(link_limits)});
        default:
          return std::unexpected(LinkFetchError{Kind::Failed, e.message});
      }
    }
    // The ending in the link proves nothing about the answer, which may be a web page, so the
    // first bytes decide.
    if (!has_media_signature(partial)) {
      remove_quietly(partial);
      return std::unexpected(LinkFetchError{Kind::NotMedia});
    }
    int error = 0;
    if (rename_no_replace(partial, target, error)) break;
    if (error != EEXIST) return std::unexpected(LinkFetchError{Kind::Failed, system_text(error)});
    // The name was taken while this download ran: the next free one, never over it.
    auto again = claim_target(folder, link_name(link), kind);
    if (!again) {
      remove_quietly(partial);
      return std::unexpected(LinkFetchError{Kind::Failed, std::move(again.error())});
    }
    std::error_code moved;
    // The new claim made an empty partial file, and this rename replaces it with the finished
    // download, so nothing is fetched twice.
    fs::rename(partial, again->second, moved);
    if (moved) {
      remove_quietly(partial);
      remove_quietly(again->second);
      return std::unexpected(LinkFetchError{Kind::Failed, moved.message()});
    }
    target = again->first;
    partial = again->second;
    // A second attempt only: if this name is taken as well, the download fails.
    if (rename_no_replace(partial, target, error)) break;
    remove_quietly(partial);
    return std::unexpected(LinkFetchError{Kind::Failed, system_text(error)});
  }
  // Sent only once the file is in place, and also covers a server that gave no total size.
  progress(1.0f);
  return target;
}

// "GIF8" covers both GIF87a and GIF89a. WebP has "RIFF", four size bytes, then "WEBP" at byte 8;
// MP4 has "ftyp" at byte 4, after the box size. Other formats built on the same boxes, such as
// MOV, pass as well.
bool has_media_signature(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string head = head_of(file, 12);
  const std::size_t n = head.size();
  if (n < 4) return false;
  if (head.starts_with("GIF8")) return true;
  if (n >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return true;
  return n >= 8 && head.substr(4, 4) == "ftyp";
}

}  // namespace qm_mcp::fetch
