// Test media made once for every process of a test run: ctest starts each case in a process of
// its own, so footage a fixture makes in a static would otherwise be made again by every case.
// A file is kept under the test build's work folder by a hash of its recipe (the commands that
// make it, as text), so a changed recipe makes a new file and an old one is never taken for it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "encode/media_tools.hpp"

namespace qm_test::made_once {

// FNV-1a, 64 bits: the same on every machine, which std::hash doesn't promise.
inline std::uint64_t recipe_hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The file `name` (its extension tells the maker the format) made by `make` into the path it is
// given, which returns whether it succeeded. A finished file is moved into place in one rename,
// so a process running beside this one sees either no file or the whole file; two processes
// that both find none both make it, and the second rename replaces the first's equal copy.
// An empty path when `make` fails.
inline std::filesystem::path file(const std::filesystem::path& root, const std::string& name,
                                  std::string_view recipe,
                                  const std::function<bool(const std::filesystem::path&)>& make) {
  namespace fs = std::filesystem;
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(recipe_hash(recipe)));
  const fs::path dir = root / "made-once";
  const fs::path kept = dir / (std::string(tag) + "-" + name);
  std::error_code ec;
  if (fs::is_regular_file(kept, ec) && fs::file_size(kept, ec) > 0) return kept;
  fs::create_directories(dir, ec);
  const fs::path part =
      dir / (std::string(tag) + "-" + std::to_string(::getpid()) + "-part-" + name);
  if (!make(part) || !fs::is_regular_file(part, ec)) {
    fs::remove(part, ec);
    return {};
  }
  fs::rename(part, kept, ec);
  if (ec) {
    fs::remove(part, ec);
    return {};
  }
  return kept;
}

// The file `name` made by running `argv` with the output path after it (an ffmpeg command line
// ending in "-y", say); the recipe is the command line itself. Fails the test when it fails.
inline std::filesystem::path program_output(const std::filesystem::path& root,
                                            const std::string& name,
                                            const std::vector<std::string>& argv) {
  std::string recipe;
  for (const auto& a : argv) recipe += a + '\n';
  const auto out = file(root, name, recipe, [&](const std::filesystem::path& to) {
    auto with_out = argv;
    with_out.push_back(to.native());
    const auto result = qm_engine::encode::testing::run(with_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.exit_code == 0;
  });
  EXPECT_FALSE(out.empty()) << name;
  return out;
}

}  // namespace qm_test::made_once
