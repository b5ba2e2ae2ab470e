#include "jobs/pending_file.hpp"

#include <atomic>
#include <system_error>

#include <unistd.h>

namespace qm_desktop::jobs {

namespace fs = std::filesystem;

namespace {
std::atomic<unsigned long long> counter{0};
}

PendingFile::PendingFile(fs::path destination) : destination_(std::move(destination)) {
  temp_ = destination_.parent_path() /
          ("." + destination_.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)));
}

PendingFile::~PendingFile() {
  if (committed_) return;
  std::error_code ec;
  fs::remove(temp_, ec);
}

std::expected<void, std::string> PendingFile::commit() {
  std::error_code ec;
  fs::rename(temp_, destination_, ec);
  if (ec) return std::unexpected(ec.message());
  committed_ = true;
  return {};
}

bool is_pending_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.starts_with(".") && name.find(".part-") != std::string::npos;
}

}  // namespace qm_desktop::jobs
