/*
 * Puts a cover picture beside an exported video and, for MP4-like files, inside it as well.
 * place_cover writes the JPEG file first and then has attach_cover_to_mp4 make a copy of the video
 * with the picture in it. Both write to a pending file's temporary path and commit only once the
 * writing has succeeded.
 */
#include "qm/engine/export/cover.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "encode/pending_file.hpp"
#include "qm/engine/encode/error.hpp"
#include "qm/engine/encode/mjpeg.hpp"

namespace qm_engine::export_ {
namespace {

namespace fs = std::filesystem;

std::unexpected<CoverError> ffmpeg(int code) {
  return std::unexpected<CoverError>(CoverFfmpeg{code});
}

std::unexpected<CoverError> file_system(const encode::EncoderError& e) {
  return std::unexpected<CoverError>(CoverFileSystem{encode::to_text(e)});
}

// Only ASCII letters are lowered: "a.MP4" gives "mp4", a name without an extension gives an empty
// string.
std::string lower_extension(const std::string& path) {
  std::string ext = fs::path(path).extension().native();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return ext;
}

}  // namespace

std::string to_text(const CoverError& error) {
  if (const auto* f = std::get_if<CoverFfmpeg>(&error)) return encode::ffmpeg_failure_text(f->code);
  if (const auto* s = std::get_if<CoverFileSystem>(&error)) return s->text;
  // std::get throws on another alternative, so a new kind of CoverError needs its own branch
  // above.
  return "cover: " + std::get<CoverOther>(error).text;
}

// "/a/clip.mp4" gives "/a/clip cover.jpg".
std::string cover_file_path(const std::string& export_path) {
  const fs::path p(export_path);
  return (p.parent_path() / (p.stem().native() + " cover.jpg")).native();
}

std::expected<void, CoverError> attach_cover_to_mp4(const std::string& export_path,
                                                    std::span<const std::uint8_t> jpeg,
                                                    std::uint32_t width, std::uint32_t height) {
  // Checked before the pending file is created, so an empty picture costs no work on the video.
  if (jpeg.empty()) return std::unexpected<CoverError>(CoverOther{"the picture is empty"});
  auto pending = encode::PendingFile::create(export_path);
  if (!pending) return file_system(pending.error());
  if (auto copied =
          encode::copy_mp4_with_cover(export_path, pending->temp_path(), jpeg, width, height);
      !copied)
    return ffmpeg(copied.error());
  if (auto done = pending->commit(); !done) return file_system(done.error());
  return {};
}

// Nothing is returned only when the picture file itself can't be written. A failed embedding is
// just logged, since the picture beside the video already stands.
std::optional<std::string> place_cover(const std::string& export_path,
                                       std::span<const std::uint8_t> jpeg, std::uint32_t width,
                                       std::uint32_t height) {
  const std::string cover = cover_file_path(export_path);
  {
    auto pending = encode::PendingFile::create(cover);
    if (!pending) {
      std::fprintf(stderr, "[export] cover: %s\n", encode::to_text(pending.error()).c_str());
      return std::nullopt;
    }
    std::ofstream file(pending->temp_path(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    file.close();
    // This one check covers opening, writing and the flush in close: a failure in any of them
    // leaves the stream in a failed state.
    if (!file) {
      std::fprintf(stderr, "[export] cover: could not write %s\n", cover.c_str());
      return std::nullopt;
    }
    if (auto done = pending->commit(); !done) {
      std::fprintf(stderr, "[export] cover: %s\n", encode::to_text(done.error()).c_str());
      return std::nullopt;
    }
  }
  const std::string ext = lower_extension(export_path);
  if (ext == "mp4" || ext == "mov" || ext == "m4v") {
    // Clearing the lowest bit rounds each side down to an even number: 1081 becomes 1080, 1080
    // stays.
    if (auto attached = attach_cover_to_mp4(export_path, jpeg, width & ~1u, height & ~1u);
        !attached)
      std::fprintf(stderr, "[export] embedding the cover: %s\n", to_text(attached.error()).c_str());
  }
  return cover;
}

}  // namespace qm_engine::export_
