/*
 * Replaces and reads whole files, with no state shared between the functions. The writer fills a
 * temporary file and then renames it, and its return value is inverted from what an optional
 * suggests: nothing means success, a text is the error. The two readers return the content or
 * nothing, without saying why a read failed.
 */
#include "tools/host/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <iterator>
#include <system_error>

namespace qm_mcp::host {

namespace fs = std::filesystem;

std::optional<std::string> replace_file(const fs::path& file, const fs::path& temporary,
                                        std::string_view text) {
  std::error_code ec;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) return ec.message();
  }
  {
    std::ofstream o(temporary, std::ios::binary | std::ios::trunc);
    if (!o) return "can't write " + temporary.string();
    o.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed while the stream can still report a failure; the end of this block closes the file
    // before the rename.
    if (!o.flush()) return "can't write " + temporary.string();
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return "can't replace " + file.string();
  }
  return std::nullopt;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<std::string> read_plain_file(const fs::path& file) {
  // O_NONBLOCK lets the open return at once on a FIFO without a writer. The type is then checked
  // on the descriptor, not the name, so the file tested is the file read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buffer[16384];
  // A read interrupted by a signal is tried again; another error discards what was gathered.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

}  // namespace qm_mcp::host
