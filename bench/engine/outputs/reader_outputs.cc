// Writes hashes of what the engine's media readers make of the files in a folder, for comparing
// two builds byte for byte: still and video pictures of the sprite pass, animated pictures'
// frames, code frames, thumbnails, proxies, covers, and sound read plain and denoised.
//
// usage: qm_engine_reader_outputs MEDIA_DIR OUT_DIR   (one line per reading on standard output)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qm/engine/audio/reader.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "qm/engine/export/cover.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/preview/proxy.hpp"

namespace fs = std::filesystem;
using namespace qm_engine;

namespace {

// FNV-1a, 64 bits: the same on every build.
struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  // Carries on from the current `h`, so several calls hash their data as one run of bytes and
  // their order matters. The multiplication wraps at 64 bits, which is well defined for unsigned
  // numbers. Adding no bytes leaves `h` as it was.
  void add(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
};

std::string hex(std::uint64_t v) {
  // Sixteen digits and the closing zero byte. The padding keeps small values at full width.
  char b[17];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

// The size goes into the hash ahead of the pixels, so a 2x3 and a 3x2 picture with the same bytes
// still differ. A null picture gives "none".
std::string of_picture(const sprite::Picture* p) {
  if (!p) return "none";
  Hash h;
  h.add(&p->width, sizeof p->width);
  h.add(&p->height, sizeof p->height);
  h.add(p->pixels.data(), p->pixels.size());
  return std::to_string(p->width) + "x" + std::to_string(p->height) + " " + hex(h.h);
}

std::string of_bytes(const std::vector<std::uint8_t>& bytes) {
  Hash h;
  h.add(bytes.data(), bytes.size());
  return std::to_string(bytes.size()) + " " + hex(h.h);
}

std::string of_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives "missing"; an empty one gives a length of 0 and a hash.
  if (!in) return "missing";
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return of_bytes(bytes);
}

std::string of_samples(const std::vector<float>& s) {
  Hash h;
  // Hashes the bits of the floats, so even a rounding difference in one sample, or 0.0 against
  // -0.0, changes the result. The number printed in front counts samples, not bytes.
  h.add(s.data(), s.size() * sizeof(float));
  return std::to_string(s.size()) + " " + hex(h.h);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MEDIA_DIR OUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[2];
  fs::create_directories(out);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(argv[1]))
    if (e.is_regular_file()) files.push_back(e.path());
  // A directory iterator promises no order; sorting puts the lines of two runs in the same order,
  // so they can be compared directly.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    const std::string path = f.string(), name = f.filename().string();
    // Prints the bare file name, not the path, so runs over copies of the folder in different
    // places give the same lines.
    auto line = [&](const std::string& what, const std::string& hash) {
      std::printf("%s %s %s\n", name.c_str(), what.c_str(), hash.c_str());
    };
    const auto still = sprite::load_picture(path, 96);
    // A failed load is passed on as null and shows as "none", without its error text.
    line("load_picture", of_picture(still ? &*still : nullptr));
    // Forward in small steps, back, far ahead and past the end: each reader move there is.
    for (const std::int64_t t : {0LL, 40000LL, 80000LL, 1500000LL, 300000LL, 2500000LL, 60000000LL})
      line("video_frame t=" + std::to_string(t),
           of_picture(picture_cache::video_frame(path, 120, t).get()));
    if (const auto frames = picture_cache::frames(path, 100)) {
      // Tries forty indexes with the same path and size as the `frames` call above. An index that
      // gives no picture prints no line.
      for (std::size_t i = 0; i < 40; ++i)
        if (const auto fr = picture_cache::frame(path, 100, i))
          line("animated " + std::to_string(i), of_picture(fr.get()));
    } else {
      line("animated", "none");
    }
    for (const std::int64_t t : {0LL, 700000LL}) {
      auto jpeg = thumbnail::media_jpeg_at(path, t, 160);
      line("thumbnail t=" + std::to_string(t),
           jpeg ? of_bytes(*jpeg) : "error " + thumbnail::fmt_error(jpeg.error()));
    }
    // The proxy goes to OUT_DIR and is hashed from disk once `make_proxy` has returned, so the
    // line covers the finished file as well as the returned value.
    const fs::path proxy = out / (name + ".proxy.mp4");
    auto made = preview::make_proxy(f, proxy, false, nullptr, [] { return true; });
    line("proxy",
         made ? std::to_string(int(*made)) + " " + of_file(proxy) : "error " + made.error());
    // One reader serves both readings. The denoiser is attached between them, so the plain samples
    // are taken before it can affect them; swapping the steps would change both lines.
    if (auto reader = audio::AudioReader::open(f, qm_core::Time{})) {
      line("sound", of_samples(reader->read(48000)));
      reader->attach_denoiser(0.8f);
      line("sound denoised", of_samples(reader->read_with_carry(48000)));
    } else {
      line("sound", "none");
    }
    if (name.ends_with("frames.webm")) {
      // Has to run before the lookups below, which ask for frames by key and print "none" for one
      // that isn't there. They go out of order, and 5 repeats the last argument here, so the
      // output also shows how that bound is treated.
      code::fill_code_frames(f, 0, 5);
      for (std::uint32_t i : {0u, 3u, 1u, 5u}) {
        const auto fr = code::code_frame(code::frames_key(path, i));
        line("code frame " + std::to_string(i), fr ? of_picture(&*fr) : "none");
      }
    }
    if (name.ends_with(".mp4")) {
      const fs::path copy = out / (name + ".cover.mp4");
      // The cover is attached to a copy, which leaves MEDIA_DIR as it was for the next run.
      // Overwriting lets the same OUT_DIR be used again, where `copy_file` would otherwise throw
      // on the existing file.
      fs::copy_file(f, copy, fs::copy_options::overwrite_existing);
      auto jpeg = thumbnail::media_jpeg_at(path, 0, 160);
      // Without a JPEG there is no cover line; the "thumbnail t=0" line above comes from the same
      // call and carries the error.
      if (jpeg) {
        auto done = export_::attach_cover_to_mp4(copy.string(), *jpeg, 160, 90);
        line("cover", done ? of_file(copy) : "error " + export_::to_text(done.error()));
      }
    }
  }
  return 0;
}
