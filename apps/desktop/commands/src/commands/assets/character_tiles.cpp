/*
 * Turns a character file into a folder of trimmed PNG frames and returns their paths.
 * render_frames reads the file, builds a page that plays it and derives a key from page and size;
 * if the cache has no full set under that key, it has the page captured into a staging folder,
 * trims the frames there and renames the folder into the cache. Renders share one lock, while
 * lookups that hit don't take it. The frame count in the header ties the steps together: capture,
 * trimming and lookup all expect exactly that many files.
 */
#include "commands/assets/character_tiles.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>

#include "qm/core/commands/clip/code_layer.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/picture/png_write.hpp"
#include "qm/mcp/tools/rive/rive_description.hpp"

namespace qm_desktop::character_tiles {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::mutex& render_lock() {
  static std::mutex lock;
  return lock;
}

// Padding makes the name order the frame order, which cached_frames relies on when it sorts: frame
// 7 is "00007.png" and comes before "00010.png".
std::string frame_name(std::uint32_t i) { return fmt::format("{:05}.png", i); }

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A stream needn't set errno when opening fails, so a zero is reported as a missing file.
    std::error_code ec(errno ? errno : ENOENT, std::generic_category());
    return std::unexpected(fmt::format("couldn't read {}: {}", path.string(), ec.message()));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(fmt::format("couldn't read {}", path.string()));
  return bytes;
}

std::uint32_t clamp_side(double v) {
  const double rounded = std::round(v);
  // Written as a negated test so that NaN ends up here too, along with zero and negative sizes.
  if (!(rounded > 0)) return 2;
  const double top = double(std::numeric_limits<std::uint32_t>::max());
  // Converting a double beyond the 32-bit range would be undefined, so large values stop at the
  // maximum first.
  const std::uint32_t side =
      rounded >= top ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t(rounded);
  return side < 3 ? 2 : side;
}

void put_u32(qm_core::text::SipHash13& hash, std::uint32_t v) {
  // Shifts fix the byte order, so the key doesn't depend on the machine's own.
  const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 24)};
  hash.write(bytes, 4);
}

// The character's page: a one-clip project playing the file with the character player.
std::expected<std::string, std::string> character_page(const std::string& address) {
  qm_core::edit::Document doc(qm_core::model::project::new_project("Character"));
  auto read =
      qm_core::commands::CommandCall::from_args<qm_core::commands::clip::code_layer::ClipAddCode>(
          json{{"preset", "rive-player"}, {"vars", {{"file", address}}}, {"start", 0}});
  if (!read) return std::unexpected(read.error().message);
  if (auto applied = doc.apply_single(*read); !applied)
    return std::unexpected(applied.error().message());
  // The document is new, so its first clip is the one just added.
  const auto& clips = doc.project().timeline.clips;
  if (clips.empty()) return std::unexpected(std::string("the character has no page"));
  auto inputs = qm_core::logic::code_layer::inputs(doc.project(), clips.front());
  if (!inputs) return std::unexpected(std::string("the character has no page"));
  return std::move(inputs->page);
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> tile_size(const json& description) {
  // Equal sides stay in place when no artboard qualifies, which gives the square 256 x 256 tile.
  double width = 1, height = 1;
  if (const auto boards = description.find("artboards");
      boards != description.end() && boards->is_array())
    for (const json& board : *boards) {
      const auto w = board.find("width"), h = board.find("height");
      if (w == board.end() || h == board.end() || !w->is_number() || !h->is_number()) continue;
      if (w->get<double>() > 1 && h->get<double>() > 1) {
        width = w->get<double>();
        height = h->get<double>();
        break;
      }
    }
  // A 1000 x 500 artboard gets scale 0.256 and becomes 256 x 128. For 2000 x 3 the scale is 0.128,
  // the height 0.384 rounds to 0, and clamp_side raises it to 2.
  const double scale = 256.0 / std::max(width, height);
  return {clamp_side(width * scale), clamp_side(height * scale)};
}

std::uint64_t tiles_key(std::string_view page, std::uint32_t width, std::uint32_t height) {
  qm_core::text::SipHash13 hash;
  hash.write(page);
  const unsigned char end = 0xff, one = 1;
  hash.write(&end, 1);
  // The rate and count are hashed too, so changing either constant leads to new folders and the
  // old tiles are no longer found.
  for (std::uint32_t n : {width, height, kFps, kFrames}) put_u32(hash, n);
  hash.write(&one, 1);
  return hash.finish();
}

std::optional<std::vector<std::string>> cached_frames(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".png") found.push_back(it->path());
  // A folder that is missing, unreadable or only partly filled is simply a miss, not an error.
  if (ec || found.size() != kFrames) return std::nullopt;
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const fs::path& p : found) out.push_back(qm_core::text::utf8::lossy(p.string()));
  return out;
}

std::expected<void, std::string> trim_frames(const fs::path& folder) {
  // All frames are decoded before any is written, because the common box is known only after the
  // last one has been looked at.
  std::vector<qm_engine::sprite::Picture> frames;
  frames.reserve(kFrames);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    auto bytes = read_file(folder / frame_name(i));
    if (!bytes) return std::unexpected(bytes.error());
    // The head's colour type (byte 25 of the file): 6 is RGBA.
    if (bytes->size() > 25 && static_cast<unsigned char>((*bytes)[25]) != 6)
      return std::unexpected(std::string("the frame has no transparency"));
    auto picture = qm_engine::sprite::decode_png(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!picture)
      return std::unexpected(fmt::format("{} isn't a readable PNG picture", frame_name(i)));
    frames.push_back(std::move(*picture));
  }
  // The minimums start at the top and the maximums at zero, so the first visible pixel sets all
  // four.
  std::uint32_t min_x = std::numeric_limits<std::uint32_t>::max(), min_y = min_x, max_x = 0,
                max_y = 0;
  bool any = false;
  for (const auto& f : frames)
    for (std::uint32_t y = 0; y < f.height; ++y)
      for (std::uint32_t x = 0; x < f.width; ++x)
        if (f.pixels[(std::size_t(y) * f.width + x) * 4 + 3] > 7) {
          any = true;
          min_x = std::min(min_x, x);
          max_x = std::max(max_x, x);
          min_y = std::min(min_y, y);
          max_y = std::max(max_y, y);
        }
  // Without a visible pixel the minimums would still be at their start value and the box would be
  // meaningless.
  if (!any) return std::unexpected(std::string("the character drew nothing"));
  // The comparison comes before the subtraction because these are unsigned: 10 gives 8, while 1
  // gives 0 and doesn't wrap around.
  const std::uint32_t left = min_x >= 2 ? min_x - 2 : 0, top = min_y >= 2 ? min_y - 2 : 0;
  // Right and bottom are exclusive, so 3 means one past the last visible pixel plus the margin of
  // 2: a max_x of 100 gives 103, or less if the first frame is narrower.
  const std::uint32_t right = std::min(max_x + 3, frames.front().width);
  const std::uint32_t bottom = std::min(max_y + 3, frames.front().height);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const auto& f = frames[i];
    // Every frame is cut by the same box; a smaller frame keeps what of the box it has.
    const std::uint32_t r = std::min(right, f.width), b = std::min(bottom, f.height);
    // This must come before the subtractions below, which would wrap around for a frame that ends
    // before the box begins.
    if (r <= left || b <= top)
      return std::unexpected(fmt::format("{} is smaller than the others", frame_name(i)));
    std::vector<std::uint8_t> cut;
    cut.reserve(std::size_t(r - left) * (b - top) * 4);
    for (std::uint32_t y = top; y < b; ++y) {
      const auto* row = f.pixels.data() + (std::size_t(y) * f.width + left) * 4;
      cut.insert(cut.end(), row, row + std::size_t(r - left) * 4);
    }
    // Overwrites the frame in place, so a failure midway leaves a mix of cut and uncut frames;
    // render_frames avoids keeping one by trimming in staging and deleting that on error.
    auto wrote =
        qm_engine::sprite::write_png_file(folder / frame_name(i), {cut, r - left, b - top});
    if (!wrote) return std::unexpected(wrote.error());
  }
  return {};
}

std::expected<std::vector<std::string>, std::string> render_frames(const std::string& path,
                                                                   const fs::path& cache_folder,
                                                                   const Capture& capture) {
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  // A file that can't be described as a character is turned away here, before it is imported or
  // drawn.
  auto description = qm_mcp::rive::rive_json(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!description) return std::unexpected(description.error());
  auto address = qm_engine::code::store_code_picture(path);
  if (!address) return std::unexpected(address.error());
  auto page = character_page(*address);
  if (!page) return std::unexpected(page.error());

  const auto [width, height] = tile_size(*description);
  // The key needs the page's text, so even a cache hit has to read the file, import it and build
  // the page first.
  const std::uint64_t key = tiles_key(*page, width, height);
  const fs::path tiles = cache_folder / "character-tiles" / fmt::format("{:016x}", key);
  if (auto found = cached_frames(tiles)) return std::move(*found);

  std::scoped_lock guard(render_lock());
  // Looked up again under the lock: another call may have finished the same character while this
  // one waited.
  if (auto found = cached_frames(tiles)) return std::move(*found);
  std::error_code ec;
  // Whatever is here isn't a full set, and a folder with files in it would stop the rename below.
  fs::remove_all(tiles, ec);
  const auto code_folder = qm_engine::code::code_cache_dir();
  if (!code_folder) return std::unexpected(std::string("the code layer cache isn't set"));
  const fs::path staging = *code_folder / fmt::format("character-{:016x}", key);

  // Failures from here on go through this, so no half-made staging folder is left behind.
  auto fail = [&](std::string why) -> std::expected<std::vector<std::string>, std::string> {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return std::unexpected(std::move(why));
  };
  // An earlier run that was cut short may have left frames here. The error of this call is
  // overwritten by the next one, which decides.
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) return fail(ec.message());
  // Rate and count aren't given, so they take the defaults kFps and kFrames that the key was made
  // with.
  CaptureRequest request{qm_engine::code::with_code_fonts(*page, staging.parent_path()), staging,
                         width, height};
  if (auto drawn = capture(request); !drawn) return fail(drawn.error());
  if (auto trimmed = trim_frames(staging); !trimmed) return fail(trimmed.error());
  // Failing to remove the page does no harm, since cached_frames counts only ".png" files.
  fs::remove(staging / "page.html", ec);
  fs::create_directories(tiles.parent_path(), ec);
  if (ec) return fail(ec.message());
  // The frames are moved as a whole folder after trimming, so a lookup that runs without the lock
  // doesn't find untrimmed ones.
  fs::rename(staging, tiles, ec);
  if (ec) return fail(ec.message());
  // The answer is read back from the final folder, so the paths point there and not into staging.
  if (auto found = cached_frames(tiles)) return std::move(*found);
  return std::unexpected(std::string("the character's frames went missing"));
}

}  // namespace qm_desktop::character_tiles
