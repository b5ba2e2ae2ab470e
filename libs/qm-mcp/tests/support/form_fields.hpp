// Reading what a web service was sent: the fields of a multipart/form-data body, and the
// argument lists of every `curl` the code under test ran, through a logging stand-in for curl
// put first on PATH.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm_mcp_test {

// Field name -> value of a multipart body (files and fields alike).
inline std::map<std::string, std::string> form_fields(const std::string& body) {
  std::map<std::string, std::string> fields;
  const std::string marker = "name=\"";
  for (std::size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at)) {
    at += marker.size();
    const std::size_t name_end = body.find('"', at);
    const std::size_t value_at = body.find("\r\n\r\n", name_end);
    if (name_end == std::string::npos || value_at == std::string::npos) break;
    const std::size_t value_end = body.find("\r\n--", value_at + 4);
    fields[body.substr(at, name_end - at)] =
        body.substr(value_at + 4,
                    value_end == std::string::npos ? std::string::npos : value_end - value_at - 4);
    at = value_at;
  }
  return fields;
}

// A "curl" in `folder` that logs its arguments, one a line, and then runs the real curl with
// the same arguments and standard input. Prepend `folder` to PATH to use it.
class CurlLog {
 public:
  explicit CurlLog(const std::filesystem::path& folder) : log_(folder / "curl-args.log") {
    std::string real;
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (std::size_t from = 0; from <= rest.size();) {
      const std::size_t colon = rest.find(':', from);
      const std::string dir =
          rest.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
      if (!dir.empty() && ::access((std::filesystem::path(dir) / "curl").c_str(), X_OK) == 0) {
        real = (std::filesystem::path(dir) / "curl").string();
        break;
      }
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
    if (real.empty()) ADD_FAILURE() << "no curl on PATH";
    std::filesystem::create_directories(folder);
    const std::filesystem::path script = folder / "curl";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '--- run' \"$@\" >> '" << log_.string()
                          << "'\nexec '" << real << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("PATH", (folder.string() + ":" + rest).c_str(), 1);
  }

  // Each run's arguments, in order.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      if (line == "--- run")
        out.emplace_back();
      else if (!out.empty())
        out.back().push_back(line);
    }
    return out;
  }

 private:
  std::filesystem::path log_;
};

}  // namespace qm_mcp_test
