// A minisign key pair made by the minisign program, without a password, and the signatures it
// makes: the outside reference every signature check is tried against.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/files.hpp"

namespace qm_desktop::testing {

struct SigningKey {
  explicit SigningKey(const std::filesystem::path& dir) : dir(dir) {
    std::filesystem::create_directories(dir);
    const auto made = run_child(
        {"minisign", "-G", "-W", "-p", (dir / "k.pub").native(), "-s", (dir / "k.key").native()});
    EXPECT_EQ(made.status, 0);
  }
  std::string public_key() const { return read_file(dir / "k.pub"); }
  // The .minisig text of `file`; `legacy` signs the bytes themselves rather than their hash.
  std::string sign(const std::filesystem::path& file, bool legacy = false) const {
    std::vector<std::string> args = {"minisign", "-S",         "-s", (dir / "k.key").native(),
                                     "-m",       file.native()};
    if (legacy) args.push_back("-l");
    EXPECT_EQ(run_child(args).status, 0);
    return read_file(file.native() + ".minisig");
  }
  std::filesystem::path dir;
};

}  // namespace qm_desktop::testing
