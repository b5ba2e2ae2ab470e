// A file written under a temporary name beside its destination and moved into place only when
// complete, so a failed export never destroys an earlier file at that path.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "qm/engine/encode/error.hpp"

namespace qm_engine::encode {

class PendingFile {
 public:
  // Creates the (empty) temporary file in the destination's folder.
  static std::expected<PendingFile, EncoderError> create(const std::string& destination);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~PendingFile();

  const std::string& temp_path() const { return temp_path_; }
  // Flushes the finished file to disk and renames it over the destination.
  std::expected<void, EncoderError> commit();

 private:
  PendingFile(std::string destination, std::string folder, std::string temp_path)
      : destination_(std::move(destination)),
        folder_(std::move(folder)),
        temp_path_(std::move(temp_path)) {}
  std::string destination_;
  std::string folder_;
  std::string temp_path_;  // empty once committed or moved from
};

}  // namespace qm_engine::encode
