// The program's updates and its record of versions, one per program: the update status and the
// pending package, the go-back record, and where releases are looked for.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "updates/updater.hpp"
#include "updates/versions.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::commands {

class UpdateService {
 public:
  // Merges the version record with the running version (once, here).
  UpdateService(services::Host& host, std::filesystem::path data_folder,
                std::string running_version);

  updates::Updates& updates() { return updates_; }
  updates::Versions versions_snapshot() const;
  // The endpoint list: QM_UPDATE_URL alone, else the setting "updates.endpoint" alone, else the
  // program's own servers for the channel.
  std::vector<std::string> endpoints() const;
  void check_and_download(bool manual, const std::atomic<bool>* cancel = nullptr);
  bool resume_updates();
  // Records the package just downloaded (replacing an earlier record) and saves "versions.json";
  // a failed save keeps the record in memory.
  void set_downloaded(std::string version, std::string url, std::string signature);
  const std::string& running_version() const { return running_; }

  std::atomic<bool> go_back_busy{false};
  std::atomic<bool> go_back_cancel{false};

 private:
  services::Host& host_;
  const std::filesystem::path data_folder_;
  const std::string running_;
  updates::Updates updates_;
  mutable std::mutex versions_lock_;
  updates::Versions versions_;
};

std::string update_channel(services::Host& host);

}  // namespace qm_desktop::commands
