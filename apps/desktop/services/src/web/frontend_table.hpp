// The front end's files as the program serves them: one entry per file of the built front end,
// keyed by its path ("/index.html", "/assets/..."), each held Brotli-compressed and inflated
// when served.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_desktop::web {

struct FrontendEntry {
  std::string_view path;
  std::string_view content_type;
  std::uint64_t size = 0;
  std::string_view compressed;
};

class FrontendTable {
 public:
  // Reads a pack (its bytes must outlive the table); a malformed pack says where it broke.
  static std::expected<FrontendTable, std::string> read(std::string_view pack);

  const FrontendEntry* find(std::string_view path) const;
  // The file's bytes, or none when there is no such entry or it doesn't inflate.
  std::optional<std::string> contents(const FrontendEntry& entry) const;
  const std::vector<FrontendEntry>& entries() const { return entries_; }  // sorted by path
  // The hashes of the inline scripts of the pages, as the build found them ("sha256-...").
  const std::vector<std::string_view>& script_hashes() const { return script_hashes_; }

 private:
  std::vector<FrontendEntry> entries_;
  std::vector<std::string_view> script_hashes_;
};

}  // namespace qm_desktop::web
