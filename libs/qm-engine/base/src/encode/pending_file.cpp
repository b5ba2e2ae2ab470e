#include "encode/pending_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavutil/error.h>
}

// The library's POSIX file steps (unique temporary, fsync, rename); encode.cmake makes them
// visible to this file alone.
#include "fs/posix_file.hpp"

namespace qm_engine::encode {

namespace posix = qm_library::posix;
namespace fs = std::filesystem;

namespace {
std::unexpected<EncoderError> system_failure(const std::error_code& ec) {
  return std::unexpected<EncoderError>(Ffmpeg{AVERROR(ec.value())});
}
}  // namespace

std::expected<PendingFile, EncoderError> PendingFile::create(const std::string& destination) {
  const fs::path target(destination);
  const std::string folder =
      target.has_parent_path() ? target.parent_path().native() : std::string(1, '.');
  auto dir = posix::open_dir(folder);
  if (!dir) return system_failure(dir.error());
  posix::Fd fd;
  // A hidden name beside the destination: ".<name>.<six letters>".
  std::string prefix(".");
  prefix.append(target.filename().native()).push_back('.');
  auto name = posix::create_unique(dir->get(), prefix, fd);
  if (!name) return system_failure(name.error());
  return PendingFile(destination, folder, (fs::path(folder) / *name).native());
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      folder_(std::move(other.folder_)),
      temp_path_(std::exchange(other.temp_path_, {})) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    destination_ = std::move(other.destination_);
    folder_ = std::move(other.folder_);
    temp_path_ = std::exchange(other.temp_path_, {});
  }
  return *this;
}

PendingFile::~PendingFile() {
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

std::expected<void, EncoderError> PendingFile::commit() {
  {
    auto fd = posix::open_at(AT_FDCWD, temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (!fd) return system_failure(fd.error());
    if (const auto ec = posix::sync(fd->get())) return system_failure(ec);
  }
  if (::rename(temp_path_.c_str(), destination_.c_str()) != 0)
    return system_failure(posix::last_error());
  temp_path_.clear();
  // The new name survives a crash only once the folder is flushed; some file systems cannot
  // flush a folder (EINVAL), which is no news.
  if (auto dir = posix::open_dir(folder_)) {
    if (const auto ec = posix::sync(dir->get()); ec && ec != std::errc::invalid_argument)
      std::fprintf(stderr, "[export] could not flush folder %s\n", folder_.c_str());
  }
  return {};
}

}  // namespace qm_engine::encode
