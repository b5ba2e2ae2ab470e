/*
 * Finds, checks and downloads model files. ensure_model_file returns a file that is already there
 * if its digest matches; otherwise it has curl fetch a copy under a ".part" name, checks that and
 * renames it into place. A file under the final name has therefore passed the check when it was
 * put there by this code.
 */
#include "qm/ai/vision/models.hpp"

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "qm/core/folders.hpp"
#include "vision/child_process.hpp"

namespace qm_ai {

std::filesystem::path models_dir() {
  if (const char* set = std::getenv("QM_MODELS")) return std::filesystem::path(set);
  return qm_core::folders::data_dir() / "models";
}

// Gives nothing when the file can't be opened or read. Reading in 64 KiB pieces keeps large models
// out of memory.
std::optional<std::string> file_sha256(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and ends the loop, but its bytes still count and must
    // be hashed first.
    auto got = in.gcount();
    if (got > 0)
      crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(got));
  }
  if (in.bad()) return std::nullopt;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    // High half first: 0xb6 becomes "b6".
    text += hex[b >> 4];
    text += hex[b & 15];
  }
  return text;
}

namespace {
bool digest_matches(const ModelFile& model, const std::filesystem::path& path) {
  // A model listed without a digest accepts any file here.
  if (!model.sha256) return true;
  auto digest = file_sha256(path);
  return digest && *digest == *model.sha256;
}
}  // namespace

std::expected<std::filesystem::path, vision::VisionError> ensure_model_file(
    const ModelFile& model, const Progress& progress) {
  auto folder = models_dir();
  if (folder.empty()) return std::unexpected(vision::message("no home folder"));
  auto target = folder / model.file_name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(target, ec)) {
    if (digest_matches(model, target)) return target;
    // A damaged or replaced file is never used: it goes, and a fresh copy is fetched.
    std::filesystem::remove(target, ec);
  }
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(vision::Io{ec});
  auto part = target;
  part += ".part";
  auto failed = [&] {
    std::error_code ignore;
    std::filesystem::remove(part, ignore);
    return std::unexpected(vision::message("couldn't download the model " +
                                           std::string(model.file_name) +
                                           "; check the connection and try again"));
  };
  // With --fail an HTTP error ends curl with a failure instead of saving the error page as the
  // model.
  auto child = vision::ChildProcess::start(
      vision::find_program("curl"),
      {"--silent", "--show-error", "--fail", "--location", "--retry", "2", "--proto", "=https,http",
       "--proto-redir", "=https,http", "--output", part.string(), std::string(model.url)},
      false);
  if (!child) return std::unexpected(vision::Io{child.error()});
  while (child->running()) {
    if (progress && model.size > 0) {
      auto size = std::filesystem::file_size(part, ec);
      // Until curl has created the file its size can't be read, and that round reports nothing.
      if (!ec)
        progress(std::min(0.99f, static_cast<float>(static_cast<double>(size) /
                                                    static_cast<double>(model.size))));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (child->wait() != 0) return failed();
  auto size = std::filesystem::file_size(part, ec);
  // A coarse test that also serves models without a digest: for a listed size of 100 bytes, 49
  // fail and 50 pass.
  if (ec || size * 2 < model.size) return failed();
  if (!digest_matches(model, part)) return failed();
  std::filesystem::rename(part, target, ec);
  if (ec) return std::unexpected(vision::Io{ec});
  return target;
}

}  // namespace qm_ai
