/*
 * Keeps one editing session per picture path in memory and stores its document in a marks file
 * beside the picture. The three public calls at the end hand a small operation to `with_session`,
 * which takes the registry lock, loads or reuses the session, runs the operation and writes the
 * marks file if the document changed. The JSON state is built inside that operation, so it belongs
 * to the same moment as the edit. The size readers look only at header bytes, without decoding the
 * picture, and the size they find feeds the layout behind the exported size.
 */
#include "qm/mcp/tools/screenshot/registry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "qm/core/rec/api.hpp"
#include "tools/host/state_file.hpp"

namespace qm_mcp::screenshot {

namespace fs = std::filesystem;

std::string marks_path(const std::string& picture) { return picture + ".marks.json"; }

// Nanoseconds are kept with the seconds, so that two saves within one second can still be told
// apart. A file that `stat` can't reach, a missing one included, has no stamp.
std::optional<FileStamp> file_modified(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

namespace {

std::uint32_t be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
// The top byte is widened to unsigned before its shift: as a promoted `int`, a value from 0x80 up
// would reach the sign bit.
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t le24(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

std::optional<PictureSize> sized(std::uint32_t w, std::uint32_t h) {
  if (w == 0 || h == 0) return std::nullopt;
  return PictureSize{w, h};
}

// The 8-byte signature is followed by the IHDR chunk, whose name stands at byte 12 and whose width
// and height are big-endian numbers at 16 and 20, so 24 bytes are enough.
std::optional<PictureSize> png_size(std::istream& in) {
  unsigned char b[24];
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return std::nullopt;
  static constexpr unsigned char sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(std::begin(sig), std::end(sig), b) || std::memcmp(b + 12, "IHDR", 4) != 0)
    return std::nullopt;
  return sized(be32(b + 16), be32(b + 20));
}

std::optional<PictureSize> gif_size(std::istream& in) {
  unsigned char b[10];
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return std::nullopt;
  if (std::memcmp(b, "GIF87a", 6) != 0 && std::memcmp(b, "GIF89a", 6) != 0) return std::nullopt;
  return sized(le16(b + 6), le16(b + 8));
}

std::optional<PictureSize> webp_size(std::istream& in) {
  unsigned char b[30];
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return std::nullopt;
  if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WEBP", 4) != 0) return std::nullopt;
  // Lossy data: the three bytes compared are the start code of a key frame. In the two fields
  // after it only the low 14 bits are the size; the upper two are a scaling hint, hence the mask.
  if (std::memcmp(b + 12, "VP8 ", 4) == 0) {
    if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return std::nullopt;
    return sized(le16(b + 26) & 0x3FFF, le16(b + 28) & 0x3FFF);
  }
  if (std::memcmp(b + 12, "VP8L", 4) == 0) {
    if (b[20] != 0x2F) return std::nullopt;
    // Two 14-bit numbers packed low bits first, each one less than the real side: a 1200 × 628
    // picture holds 1199 and 627.
    const std::uint32_t bits = b[21] | (b[22] << 8) | (b[23] << 16) | (std::uint32_t{b[24]} << 24);
    return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (std::memcmp(b + 12, "VP8X", 4) == 0) return sized(le24(b + 24) + 1, le24(b + 27) + 1);
  return std::nullopt;
}

// Walks from marker to marker until a frame header turns up, since metadata of varying length can
// stand before it. The end of the file, the start of the image data or a broken length gives no
// size.
std::optional<PictureSize> jpeg_size(std::istream& in) {
  unsigned char b[2];
  if (!in.read(reinterpret_cast<char*>(b), 2) || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  for (;;) {
    int c = in.get();
    while (c != EOF && c != 0xFF) c = in.get();  // to the next marker
    while (c == 0xFF) c = in.get();              // fill bytes
    if (c == EOF) return std::nullopt;
    const int marker = c;
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame header before data
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    unsigned char len[2];
    if (!in.read(reinterpret_cast<char*>(len), 2)) return std::nullopt;
    const std::uint32_t length = be16(len);
    // The length counts its own two bytes; a smaller value would make `length - 2` below wrap
    // round to a huge unsigned skip.
    if (length < 2) return std::nullopt;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      unsigned char f[5];
      if (length < 7 || !in.read(reinterpret_cast<char*>(f), 5)) return std::nullopt;
      // The five bytes are the sample precision, then the height before the width.
      return sized(be16(f + 3), be16(f + 1));
    }
    in.seekg(length - 2, std::ios::cur);
    if (!in) return std::nullopt;
  }
}

std::string lower_extension(const fs::path& p) {
  std::string ext = p.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

std::optional<PictureSize> picture_size(const fs::path& picture) {
  std::ifstream in(picture, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string ext = lower_extension(picture);
  if (ext == "png") return png_size(in);
  if (ext == "jpg" || ext == "jpeg") return jpeg_size(in);
  if (ext == "gif") return gif_size(in);
  if (ext == "webp") return webp_size(in);
  return std::nullopt;
}

nlohmann::json shot_state_json(const ShotSession& session) {
  nlohmann::json out = nlohmann::json::object();
  out["doc"] = rec::to_tree(session.doc);
  out["picture"] = nullptr;
  out["output"] = nullptr;
  if (session.picture) {
    const PictureSize& p = *session.picture;
    out["picture"] = {{"width", p.width}, {"height", p.height}};
    const ShotLayout l = layout(session.doc, p.width, p.height);
    const double scale = session.doc.export_settings.scale;
    // Adding a half and cutting rounds to whole pixels: a canvas of 600.25 at zoom 1 and scale 2
    // makes 1200.5, given as 1201.
    out["output"] = {{"width", std::trunc(l.canvas_w * l.zoom * scale + 0.5)},
                     {"height", std::trunc(l.canvas_h * l.zoom * scale + 0.5)}};
  }
  out["can_undo"] = !session.undo_steps.empty();
  out["can_redo"] = !session.redo_steps.empty();
  return out;
}

namespace {

// One lock covers the map and the sessions in it, also while marks files are read and written, so
// operations on different pictures wait for each other.
struct Registry {
  std::mutex lock;
  bool unusable = false;  // an operation ended abnormally while holding the lock
  std::map<std::string, ShotSession> sessions;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Written in place, but never through a symbolic link at the marks file's name (another file
// would be overwritten) nor into anything but a plain file (a FIFO would block the call).
std::optional<std::string> write_file(const std::string& path, const std::string& text) {
  // O_TRUNC is left out on purpose: the file is emptied only once the check below shows a plain
  // one. With O_NONBLOCK, opening a FIFO that has no reader fails at once.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == ELOOP) return std::string("the marks file is a symbolic link");
    return std::string(std::strerror(errno));
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::string("the marks file isn't a plain file");
  }
  std::optional<std::string> failed;
  if (::ftruncate(fd, 0) != 0) failed = std::strerror(errno);
  // `write` may take only part of the text, so `done` moves on by what it took; a call interrupted
  // by a signal is repeated.
  for (std::size_t done = 0; !failed && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failed = std::strerror(errno);
    else
      done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !failed) failed = std::strerror(errno);
  return failed;
}

using Operation = std::function<std::expected<void, std::string>(ShotSession&)>;

// Runs one operation on the picture's session under the registry lock, loading the session when
// the marks file changed on disk and saving the document when the operation changed it.
std::expected<void, std::string> with_session(const std::string& picture,
                                              std::optional<PictureSize> size,
                                              const Operation& op) {
  std::error_code ec;
  if (!fs::is_regular_file(picture, ec))
    return std::unexpected("no picture at " + picture + ": pass a screenshot's full path");
  const std::string marks = marks_path(picture);
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  if (r.unusable) return std::unexpected(std::string("screenshots are busy; try again"));
  // Cleared only when the operation returns; an exception leaves the registry unusable.
  r.unusable = true;
  // Taken before the file is read: if the file changes in between, the stored stamp is the older
  // one and the next call loads again.
  const std::optional<FileStamp> stamp = file_modified(marks);
  auto it = r.sessions.find(picture);
  // Without a stamp there is no marks file to load from, so a session already in memory is kept.
  if (it == r.sessions.end() || (stamp && it->second.marks_time != stamp)) {
    ShotSession fresh;
    if (auto text = host::read_plain_file(marks)) fresh.doc = doc_from_json_or_default(*text);
    fresh.picture = picture_size(picture);
    fresh.marks_time = stamp;
    // The whole session is replaced, its undo and redo steps included.
    it = r.sessions.insert_or_assign(picture, std::move(fresh)).first;
  }
  ShotSession& session = it->second;
  // A size from the caller replaces the measured one and stays until the session is loaded anew.
  if (size) session.picture = size;
  const ShotDoc before = session.doc;
  auto result = op(session);
  if (!(session.doc == before)) {
    if (auto err = write_file(marks, doc_to_text(session.doc))) {
      r.unusable = false;
      return std::unexpected("couldn't save the marks: " + *err);
    }
    // Takes over the stamp of our own write; otherwise the next call would see a changed file,
    // reload it and lose the undo steps.
    session.marks_time = file_modified(marks);
  }
  r.unusable = false;
  return result;
}

}  // namespace

// The touched marks and the state are moved out through the captured `out` while the lock is held,
// so no other operation can slip between the edit and the state returned for it.
std::expected<Applied, std::string> shot_apply(const std::string& picture, const std::string& label,
                                               std::span<const ShotCall> calls,
                                               const std::optional<std::string>& merge_key) {
  Applied out;
  auto done =
      with_session(picture, std::nullopt, [&](ShotSession& s) -> std::expected<void, std::string> {
        auto touched = s.apply(calls, label, merge_key);
        if (!touched) return std::unexpected(touched.error().message());
        out.touched = std::move(*touched);
        out.state = shot_state_json(s);
        return {};
      });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<UndoneOrRedone, std::string> shot_undo_or_redo(const std::string& picture,
                                                             bool redo) {
  UndoneOrRedone out;
  auto done =
      with_session(picture, std::nullopt, [&](ShotSession& s) -> std::expected<void, std::string> {
        out.label = redo ? s.redo() : s.undo();
        out.state = shot_state_json(s);
        return {};
      });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<nlohmann::json, std::string> shot_state(const std::string& picture,
                                                      std::optional<PictureSize> size) {
  nlohmann::json out;
  auto done = with_session(picture, size, [&](ShotSession& s) -> std::expected<void, std::string> {
    out = shot_state_json(s);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

}  // namespace qm_mcp::screenshot
