/*
 * Carries requests to the cloud services and turns their answers into text, JSON or files. get and
 * post_json build a request for run, which sends it under the caller's limits and cancel hook; the
 * reply text then goes through parse_reply, and on to reply_error_text or find_inline_image.
 * Base64 pictures pass from decode_base64 to write_picture, while download_file and post_to_file
 * receive into a .part file that gets its real name only on status 200. An HTTP error status is
 * not an error to run, so its callers must check the status themselves.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "qm/ai/collection.hpp"
#include "qm/ai/cloud.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::cloud {

namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

CloudError failed(std::string text) { return {CloudError::Kind::Failed, std::move(text)}; }
CloudError save(std::string reason) { return {CloudError::Kind::Save, std::move(reason)}; }

std::string trimmed(std::string_view s) { return std::string(utf8::trim_white_space(s)); }

}  // namespace

// What detail holds depends on the kind: for NoKey it is a provider's name put into the sentence,
// so "Pexels" gives "add your Pexels key in ...", and for the others it is a message or reason.
std::string CloudError::text() const {
  switch (kind) {
    case Kind::NoKey:
      return "add your " + detail + " key in Settings › AI & Transcription › Providers";
    case Kind::Failed:
      return detail;
    case Kind::Save:
      return "couldn't save it: " + detail;
  }
  return detail;
}

// The environment variable wins over the fallback unless it is unset or blank. Trailing slashes
// are dropped because callers append paths that begin with one: "host//" becomes "host".
std::string service_url(const char* env, std::string_view fallback) {
  std::string base(fallback);
  if (const char* v = std::getenv(env)) {
    const std::string_view t = utf8::trim_white_space(v);
    if (!t.empty()) base = t;
  }
  while (base.ends_with('/')) base.pop_back();
  return base;
}

std::string stability_api() {
  return service_url("QM_STABILITY_API_URL", "https://api.stability.ai");
}
std::string gemini_api() {
  return service_url("QM_GEMINI_API_URL", "https://generativelanguage.googleapis.com");
}

// Limits set on the request itself are replaced by those in options. The body is turned into text
// here, so an answer that is a picture has to go through output_file, as post_to_file does.
std::expected<Reply, CloudError> run(const http::Request& request, const RunOptions& options) {
  http::Request r = request;
  r.limits = options.limits;
  http::Hooks hooks;
  hooks.cancel = options.cancel;
  auto reply = http::send(r, hooks);
  if (!reply) {
    if (reply.error().kind == http::ErrorKind::Unreachable)
      return std::unexpected(failed("no connection: " + reply.error().message));
    return std::unexpected(failed(reply.error().message));
  }
  return Reply{static_cast<std::uint16_t>(reply->status), utf8::lossy(reply->body)};
}

std::expected<Reply, CloudError> get(const std::string& url, std::vector<std::string> headers,
                                     const RunOptions& options) {
  http::Request r;
  r.method = "GET";
  r.url = url;
  r.headers = std::move(headers);
  return run(r, options);
}

std::expected<Reply, CloudError> post_json(const std::string& url, std::vector<std::string> headers,
                                           const json& body, const RunOptions& options) {
  http::Request r;
  r.url = url;
  r.headers = std::move(headers);
  r.headers.push_back("Content-Type: application/json");
  r.body = qm_core::rec::dump_json(body);
  return run(r, options);
}

std::expected<std::filesystem::path, CloudError> download_file(
    const std::string& url, const std::filesystem::path& destination, const RunOptions& options) {
  // Other schemes are turned down before anything on disk is touched.
  if (!url.starts_with("https://")) return std::unexpected(failed("unexpected download link"));
  auto part = destination;
  part.replace_extension("part");
  std::error_code ec;
  // Clears what an earlier attempt may have left; a missing file is no error to remove.
  std::filesystem::remove(part, ec);
  http::Request r;
  r.method = "GET";
  r.url = url;
  r.output_file = part;
  r.limits = options.limits;
  http::Hooks hooks;
  hooks.cancel = options.cancel;
  auto reply = http::send(r, hooks);
  if (!reply) return std::unexpected(failed("download failed " + reply.error().message));
  if (reply->status != 200) {
    // With any other status the .part file holds no usable download, so it goes.
    std::filesystem::remove(part, ec);
    return std::unexpected(failed("download failed (" + std::to_string(reply->status) + ")"));
  }
  // The .part file sits in the same folder, so the rename puts a complete file in place in one
  // step and destination never shows half a download.
  std::filesystem::rename(part, destination, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return std::unexpected(save(ec.message()));
  }
  return destination;
}

std::string reply_error_text(const json& reply, unsigned status) {
  std::string detail;
  const json* first = nullptr;
  static const json::json_pointer pointers[] = {
      json::json_pointer("/error/message"), json::json_pointer("/errors/0"),
      json::json_pointer("/message"), json::json_pointer("/detail"), json::json_pointer("/error")};
  if (reply.is_object())
    for (const auto& p : pointers) {
      // The first pointer that exists wins, even if its value isn't a string. "/error/message"
      // must come before "/error", which exists whenever it does. For {"error": {"code": 5}} with
      // status 400 the match is an object, so detail stays empty and the result is "(400)".
      if (reply.contains(p)) {
        first = &reply.at(p);
        break;
      }
    }
  if (first && first->is_string()) {
    detail = first->get<std::string>();
  } else if (!first && reply.is_string()) {
    // parse_reply hands over a body that wasn't JSON as one string, which may be a whole HTML
    // page, so only its start is kept.
    detail = std::string(utf8::first_chars(reply.get_ref<const std::string&>(), 200));
  }
  std::string s;
  const std::string code = std::to_string(status);
  if (status == 401 || status == 403)
    s = "the key was refused (" + code + ") " + detail;
  else if (status == 402)
    s = "out of credits (" + code + ") " + detail;
  else if (status == 429)
    s = "rate limited, try again in a moment " + detail;
  else
    s = detail + " (" + code + ")";
  // With an empty detail the joined text has a stray space at one end, as in "the key was refused
  // (401) ".
  return trimmed(s);
}

// Joins the strings in "errors" and skips other items, so ["a", 3, "b"] gives "a; b". If that
// yields none, "message" is tried; a reply that isn't a JSON object gives nullopt.
std::optional<std::string> stability_error_text(std::string_view reply) {
  auto v = qm_core::rec::parse_json(reply);
  if (!v || !v->is_object()) return std::nullopt;
  if (const auto e = v->find("errors"); e != v->end() && e->is_array()) {
    std::string out;
    bool any = false;
    for (const auto& item : *e)
      if (item.is_string()) {
        if (any) out += "; ";
        out += item.get<std::string>();
        any = true;
      }
    if (any) return out;
  }
  if (const auto m = v->find("message"); m != v->end() && m->is_string())
    return m->get<std::string>();
  return std::nullopt;
}

// Doesn't report bad JSON: such text comes back as a JSON string, so callers must check the shape
// before they look up members.
json parse_reply(std::string_view text) {
  if (auto v = qm_core::rec::parse_json(text)) return std::move(*v);
  return json(std::string(text));
}

// Searches depth first and returns the base64 text of the first picture found, still undecoded. An
// object is tested itself, first as "type": "image" with "data" and then for an inline data
// member, before its members are searched, so the picture may sit at any depth.
std::optional<std::string> find_inline_image(const json& value) {
  if (value.is_array()) {
    for (const auto& item : value)
      if (auto hit = find_inline_image(item)) return hit;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  const auto type = value.find("type");
  const auto data = value.find("data");
  if (type != value.end() && *type == "image" && data != value.end() && data->is_string())
    return data->get<std::string>();
  for (const char* name : {"inlineData", "inline_data"}) {
    const auto inl = value.find(name);
    if (inl != value.end() && inl->is_object()) {
      const auto d = inl->find("data");
      if (d != inl->end() && d->is_string()) return d->get<std::string>();
    }
  }
  // nlohmann's objects keep their members sorted by name.
  for (const auto& [k, v] : value.items())
    if (auto hit = find_inline_image(v)) return hit;
  return std::nullopt;
}

// Takes both the standard and the URL alphabet, and skips white space and "=" wherever they stand.
// Any other character fails the whole text.
std::expected<std::string, CloudError> decode_base64(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+' || c == '-')
      v = 62;
    else if (c == '/' || c == '_')
      v = 63;
    else if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=')
      continue;
    else
      return std::unexpected(failed("the picture came back garbled"));
    // bits gathers 6 bits per character and count says how many are still unwritten. For "TQ==", T
    // is 19 and Q is 16, so bits is 1232 and count 12; 1232 >> 4 is 77, the letter M, and the 4
    // bits left over are dropped. Older bits shift off the top of the unsigned value.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

std::string encode_base64(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for every three bytes, rounded up: 4 bytes need 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts a byte above 127 could be a negative char, and its sign bits would spill
    // over the other two bytes.
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  // One or two bytes may be left, and "=" fills the group up to four: "M" gives "TQ==" and "Ma"
  // gives "TWE=".
  if (i < bytes.size()) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ascii_slug(std::string_view text, int pieces) {
  std::string slug;
  // A negative count is raised to 0 first, since -1 would turn into the largest size_t.
  for (const std::string& word :
       search_words(text, static_cast<std::size_t>(std::max(pieces, 0)))) {
    if (!slug.empty()) slug.push_back('-');
    slug += word;
  }
  return slug;
}

std::string timestamped_file_name(std::string_view text) {
  std::string slug = ascii_slug(text, 6);
  if (slug.empty()) slug = "sound";
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // A clock set before 1970 gives a negative count, which is written as 0.
  return slug + "-" + std::to_string(ms < 0 ? 0 : ms) + ".mp3";
}

// The name is only free at the moment of the check; nothing reserves it. Numbering starts at 2, so
// "cat.png" is followed by "cat 2.png". A check that fails counts as free, which also ends the
// loop.
std::filesystem::path unique_path(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return path;
  const auto folder = path.parent_path();
  const auto stem = path.stem().string();
  const auto ext = path.extension().string();
  for (unsigned k = 2;; ++k) {
    const auto candidate = folder / (stem + " " + std::to_string(k) + ext);
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

std::expected<std::filesystem::path, CloudError> write_picture(const std::filesystem::path& path,
                                                               std::string_view bytes) {
  // Made anew at a free name, so an older file is never replaced, even by a race.
  for (int tries = 0; tries < 100; ++tries) {
    const auto target = unique_path(path);
    // O_EXCL makes open fail with EEXIST if someone took the name after unique_path looked; the
    // loop then asks for another one.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(save(std::generic_category().message(errno)));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      // write may take fewer bytes than offered, so done moves on by what it took. An interrupted
      // call that wrote nothing is simply repeated.
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        // Kept at once, because close and remove may change errno before the message is made.
        const int err = errno;
        ::close(fd);
        std::error_code ec;
        std::filesystem::remove(target, ec);
        return std::unexpected(save(std::generic_category().message(err)));
      }
      done += static_cast<std::size_t>(w);
    }
    if (::close(fd) != 0) return std::unexpected(save(std::generic_category().message(errno)));
    return target;
  }
  return std::unexpected(save("no free file name"));
}

// A file already at final_path is replaced by the rename, so callers who want to keep it must pass
// a free name.
std::expected<std::filesystem::path, CloudError> post_to_file(
    http::Request request, const std::filesystem::path& final_path, const RunOptions& options) {
  auto part = final_path;
  part.replace_extension("part");
  std::error_code ec;
  std::filesystem::remove(part, ec);
  request.output_file = part;
  auto reply = run(request, options);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status == 200) {
    std::filesystem::rename(part, final_path, ec);
    if (ec) return std::unexpected(save(ec.message()));
    return final_path;
  }
  // The request sent its body to the .part file whatever the status, so the service's error
  // message has to be read from there before the file is removed.
  std::ifstream in(part, std::ios::binary);
  std::stringstream taken;
  taken << in.rdbuf();
  in.close();
  std::filesystem::remove(part, ec);
  return std::unexpected(
      failed(reply_error_text(parse_reply(utf8::lossy(taken.str())), reply->status)));
}

std::expected<std::filesystem::path, CloudError> save_base64_picture(
    std::string_view data, const std::filesystem::path& path) {
  // Decoding comes before any file is made, so garbled data leaves nothing on disk.
  auto bytes = decode_base64(data);
  if (!bytes) return std::unexpected(bytes.error());
  return write_picture(path, *bytes);
}

}  // namespace qm_ai::cloud
