/*
 * Puts together the text of the open-source notices, writes it to a file in the cache folder and
 * has the shell open that file. The text is built anew on each call from notices embedded in the
 * program: the components, FFmpeg with its licence, the models and the packages. A notices file
 * from the running AppImage is added at the end when there is one. A failure to make the folder,
 * write or open is answered with its message.
 */
#include "commands/system/licence_notice.hpp"
#include "shell/shell.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/embed/notices.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;

namespace {

// The parentheses matter: with braces the two values would be taken as characters, giving a string
// of two.
const std::string separator(72, '=');

std::string_view trimmed(std::string_view text) {
  return qm_core::text::utf8::trim_white_space(text);
}

}  // namespace

std::string licence_notice_text() {
  std::string out = "Quillmont uses these open-source parts. Thank you to their authors.\n\n";
  std::string_view rows = qm_embed::notices::components();
  while (!rows.empty()) {
    // Rows are parted by the ASCII record separator and their fields by the unit separator. The
    // last of either needs no separator after it, since substr then takes all that is left.
    const auto end = rows.find('\x1e');
    std::string_view row = rows.substr(0, end);
    rows.remove_prefix(end == std::string_view::npos ? rows.size() : end + 1);
    // Fields missing from a short row stay empty, and anything after a fourth one is dropped. The
    // fields "A", "1", "B" and a text give the heading "A (1), B" with the text below.
    std::string_view fields[4];
    for (auto& f : fields) {
      const auto cut = row.find('\x1f');
      f = row.substr(0, cut);
      row.remove_prefix(cut == std::string_view::npos ? row.size() : cut + 1);
    }
    out += separator + "\n" + std::string(fields[0]) + " (" + std::string(fields[1]) + "), " +
           std::string(fields[2]) + "\n\n" + std::string(trimmed(fields[3])) + "\n\n";
  }
  const std::string version = QM_FFMPEG_VERSION;
  out += separator + "\n";
  out += "FFmpeg " + version + " (video and audio decoding and encoding), https://ffmpeg.org\n";
  out +=
      "Quillmont uses libraries of the FFmpeg project under the GNU Lesser General Public "
      "License version 2.1, without GPL or non-free parts, built from the project's own "
      "source.\n";
  out += "Source: https://ffmpeg.org/releases/ffmpeg-" + version + ".tar.xz\n\n";
  out += std::string(trimmed(qm_embed::notices::lgpl21())) + "\n";
  out += "\n" + separator + "\n";
  out +=
      "Models: this build downloads no machine-learning models; the assistant and the media "
      "tools that use them name each model and its licence before it is fetched.\n";
  out += "\n" + separator + "\n" + std::string(qm_embed::notices::packages());
  // APPDIR is set by the AppImage runtime; without it, or without the file, the text simply ends
  // here.
  if (const char* appdir = std::getenv("APPDIR")) {
    std::ifstream in(fs::path(appdir) / "usr/share/doc/Quillmont/third-party/NOTICES.txt",
                     std::ios::binary);
    if (in)
      out += separator + "\n" +
             std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return out;
}

Result licenses_open(NoticeContext& c) {
  const fs::path folder = qm_core::folders::cache_dir();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return reject_text(ec.message());
  const fs::path file = folder / "Quillmont Open-Source Licences.txt";
  {
    // The stream closes at the end of this block, so the text is written out before another
    // program opens the file.
    const std::string text = licence_notice_text();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) return reject_text("couldn't write " + file.string());
  }
  auto opened = c.shell.open_uri("file://" + file.string());
  if (!opened) return reject_text(opened.error());
  return nlohmann::json(nullptr);
}

}  // namespace qm_desktop::commands
