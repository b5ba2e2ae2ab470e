// A file a job writes under a temporary name beside its destination and moves into place only
// when it is complete; dropped unfinished (cancelled, failed), the temporary goes and whatever
// was at the destination stays as it was.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace qm_desktop::jobs {

class PendingFile {
 public:
  explicit PendingFile(std::filesystem::path destination);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& temp_path() const { return temp_; }
  const std::filesystem::path& destination() const { return destination_; }
  // Renames the temporary over the destination; the text of the failure otherwise.
  std::expected<void, std::string> commit();

 private:
  std::filesystem::path destination_;
  std::filesystem::path temp_;
  bool committed_ = false;
};

// Temporaries are named ".<name>.part-<n>": hidden, and never taken for a finished file.
bool is_pending_name(const std::filesystem::path& path);

}  // namespace qm_desktop::jobs
