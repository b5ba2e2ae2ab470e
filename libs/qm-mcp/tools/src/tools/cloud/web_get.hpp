// A GET through the program's one HTTP client for the modules that used to run the curl
// program (font catalogues and files, design imports): redirects followed up to a count, a size
// and a time limit, the body kept or written to a file, and failures in the words the curl
// program used ("curl: (22) The requested URL returned error: 404"), which those modules show.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm_mcp::web {

struct Get {
  std::string address{};
  std::vector<std::string> headers{};  // "Name: value", never written anywhere but the request
  bool https_only = false;           // every hop
  unsigned max_redirects = 0;
  std::uint64_t max_bytes = 20'000'000;
  std::chrono::seconds max_time{60};
  bool fail_on_error_status = true;  // a 4xx or 5xx answer is a failure
  std::optional<std::filesystem::path> output{};  // the body goes here (made anew) instead
  std::function<void(std::uint64_t)> on_bytes{};  // bytes received so far
};

struct Got {
  unsigned status = 0;
  std::string body;  // empty when it went to `output`
};

std::expected<Got, std::string> get(const Get& request);

}  // namespace qm_mcp::web
