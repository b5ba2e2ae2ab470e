// Putting a file in place so that readers see the old bytes or the new ones, never part of
// them, and a crash leaves one of the two.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qm_library::posix {

// Where putting a file in place failed.
struct PutFailure {
  enum class Step { create, write, move };
  Step step = Step::create;
  std::error_code error;
  std::string temp_name;  // empty when no temporary was made
};

// Writes `bytes` to a new temporary "<temp_prefix><six random letters>" in `dir`, flushes it to
// the device and moves it to `target` in `dir`, then flushes `dir`. With `replace` false an
// existing `target` stays (a `move` failure with `file_exists`). The temporary is removed on
// every failure. Answers what flushing `dir` said: the file is in place either way, but may not
// survive a crash when that failed.
// With `placed`, it is set to what fstat says of `target` once moved when `target` is still the
// file written, and cleared (st_nlink 0) when another took its place at once.
std::expected<std::error_code, PutFailure> put_file_at(int dir, const char* target,
                                                       std::string_view temp_prefix,
                                                       std::string_view bytes, bool replace,
                                                       struct ::stat* placed = nullptr);
// The same for bytes given as runs one after another, written without joining them.
std::expected<std::error_code, PutFailure> put_file_at(int dir, const char* target,
                                                       std::string_view temp_prefix,
                                                       std::span<const std::string_view> parts,
                                                       bool replace,
                                                       struct ::stat* placed = nullptr);

// put_file_at by path, replacing `target`; the temporary is named after `target`'s file name,
// `temp_tag`, "." and a random suffix.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes,
                                                           std::string_view temp_tag);

}  // namespace qm_library::posix
