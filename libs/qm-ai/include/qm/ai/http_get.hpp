// The one GET client every outside service of both programs goes through (the window's updates,
// notices, language packs and web fonts, the website brand reader): a GET with a time limit, a size
// limit, a cancel flag and byte progress, following redirects itself so each new address is judged
// first. It stands on the program's one HTTP client (qm/ai/http.hpp), which holds the address
// rules.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace qm_ai::net {

enum class Reach {
  // Addresses the program's own settings name (update, notices and language servers).
  configured,
  // Addresses a person or a page typed: the host is looked up once, every address it has must be
  // public (the tool server's fetch rules), the connection is pinned to it, and every redirect is
  // judged the same way before it is followed.
  public_only,
};

struct Request {
  std::string url;
  Reach reach = Reach::configured;
  std::chrono::milliseconds timeout{30'000};
  std::uint64_t max_bytes = 512ull << 20;
  int max_redirects = 5;
  const std::atomic<bool>* cancel = nullptr;
  // Bytes so far and the announced total (0 when the answer named none), after every piece.
  std::function<void(std::uint64_t, std::uint64_t)> progress{};
  // Extra header lines ("Name: value"), such as a service's key; sent only to the first
  // address: a redirect is not followed while there are any.
  std::vector<std::string> headers{};
};

struct Response {
  long status = 0;
  std::string body;
  std::string url;  // the address that answered, after redirects
  std::string content_type;  // as the server sent it; empty when it sent none
};

struct HttpError {
  enum class Kind { bad_address, refused, failed, cancelled, too_big };
  Kind kind = Kind::failed;
  std::string message;
};

// Answers every status the server gives (the caller judges it); errors are transport failures,
// refused addresses, cancellation and size overruns.
std::expected<Response, HttpError> get(const Request& request);

// The refusal text of an address a public-only request won't reach.
inline constexpr const char* k_refused_text =
    "that address is on this computer or the local network, and isn't fetched";

namespace testing {
// Test servers on this computer stand in for public ones: a public-only request looks `name` up
// as `judged` and connects to `reached` instead. Only test programs call this.
void serve_name(const std::string& name, const std::string& judged, const std::string& reached);
void clear_served_names();
}  // namespace testing

}  // namespace qm_ai::net
