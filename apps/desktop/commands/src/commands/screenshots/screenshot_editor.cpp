/*
 * Serves the screenshot editor: it opens a shot, applies edits, steps through its history and
 * writes the finished picture beside the source file. The shot's state stays in the registry,
 * addressed by path, and editor_view gives open, command and history answers one common form.
 * Exports the program asks for run the other way: request_editor_export emits an event with an id
 * and blocks until screenshot_export_done brings the answer for that id. The two meet in one
 * process-wide table, where each entry has its own mutex and condition variable.
 */
#include "commands/screenshots/screenshot_editor.hpp"

#include <sys/stat.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "services/host.hpp"
#include "qm/capture/file_names.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/picture/png_write.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "qm/mcp/tools/screenshot/registry.hpp"
#include "qm/mcp/tools/screenshot/shot_doc.hpp"
#include "qm/mcp/tools/screenshot/shot_commands.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;
namespace shot = qm_mcp::screenshot;

namespace {

json box_json(const shot::LayoutBox& b) {
  return json{{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}};
}

// The registry's state with the export size at the top as the editor reads it, and the output
// layout (where the picture, the screen and the device body land on the canvas, and the plate
// zoom) beside that size, so the page draws the picture where the export puts it.
json editor_view(json state) {
  json out = json::object();
  if (const auto it = state.find("output"); it != state.end() && it->is_object()) {
    out["width"] = (*it)["width"];
    out["height"] = (*it)["height"];
    const json& pic = state["picture"];
    // The reader takes over the tree it is given, so it gets a copy; the original doc is still
    // needed for the answer below.
    json doc_tree = state["doc"];
    auto doc = qm_core::rec::from_tree<shot::ShotDoc>(std::move(doc_tree));
    // If the document can't be read or there is no picture, the answer still has the export size
    // but goes out without the layout boxes.
    if (doc && pic.is_object()) {
      const auto l = shot::layout(*doc, pic["width"].get<double>(), pic["height"].get<double>());
      (*it)["canvas"] = {{"w", l.canvas_w}, {"h", l.canvas_h}};
      (*it)["zoom"] = l.zoom;
      (*it)["picture"] = box_json(l.picture);
      (*it)["screen"] = box_json(l.screen);
      (*it)["body"] = box_json(l.body);
    }
  }
  // Each of these keys is set, with null for a missing one, so the page can rely on their
  // presence. Moving the values out is fine because state is this function's own copy and isn't
  // read again.
  for (const char* key : {"doc", "picture", "output", "can_undo", "can_redo"})
    out[key] = state.contains(key) ? std::move(state[key]) : json(nullptr);
  return out;
}

Result plain(std::string text) { return reject(base::app_error_internal(std::move(text))); }

}  // namespace

Result screenshot_open(ScreenshotFileContext& c) {
  const auto width = c.args.optional<std::uint32_t>("width");
  const auto height = c.args.optional<std::uint32_t>("height");
  std::optional<shot::PictureSize> size;
  // Only a whole size replaces the one read from the picture.
  if (width && height) size = shot::PictureSize{*width, *height};
  auto state = shot::shot_state(c.args.at<std::string>("path"), size);
  if (!state) return plain(std::move(state.error()));
  return Answer{editor_view(std::move(*state))};
}

Result screenshot_read(ScreenshotFileContext& c) {
  const std::string& path = c.args.at<std::string>("path");
  std::ifstream in(path, std::ios::binary);
  if (!in) return plain(path + ": " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return plain(path + ": " + std::strerror(errno));
  Answer a;
  // A raw body carries the file's bytes to the page as they are, without a detour through JSON.
  a.bytes = base::RawBody{std::move(bytes), {}};
  return a;
}

// The whole list is read before any of it is applied, so one malformed edit rejects the request
// and leaves the shot as it was. The edits then go to shot_apply together under one label.
Result screenshot_command(ScreenshotFileContext& c) {
  const json& given = c.args.at<qm_core::rec::JsonValue>("calls").get();
  if (!given.is_array()) return plain("calls: expected a list of screenshot edits");
  std::vector<shot::ShotCall> calls;
  calls.reserve(given.size());
  for (const json& one : given) {
    // The arguments are const and the reader consumes its input, hence a copy of each edit.
    json copy = one;
    auto read = qm_core::rec::from_tree<shot::ShotCall>(std::move(copy));
    if (!read) return plain("calls: " + read.error().message);
    calls.push_back(std::move(*read));
  }
  auto applied = shot::shot_apply(c.args.at<std::string>("path"), c.args.at<std::string>("label"),
                                  calls, c.args.optional<std::string>("merge"));
  if (!applied) return plain(std::move(applied.error()));
  json out = json::object();
  out["change"] = shot::touched_json(applied->touched);
  out["state"] = editor_view(std::move(applied->state));
  return Answer{std::move(out)};
}

Result screenshot_history(ScreenshotFileContext& c) {
  auto done = shot::shot_undo_or_redo(c.args.at<std::string>("path"), c.args.at<bool>("redo"));
  if (!done) return plain(std::move(done.error()));
  json out = json::object();
  // A null label tells the page that the call gave no name for a step.
  out["label"] = done->label ? json(*done->label) : json(nullptr);
  out["state"] = editor_view(std::move(done->state));
  return Answer{std::move(out)};
}

// ---- Export ----

namespace screenshot {

namespace {

// Visible ASCII and tabs only; anything else counts as not given.
std::optional<std::string> header(const base::RawBody& body, const char* name) {
  const auto it = body.headers.find(name);
  if (it == body.headers.end()) return std::nullopt;
  // As unsigned values the bytes of non-ASCII text lie above 126, so a raw "é" makes the header
  // count as missing. Paths therefore have to arrive percent-encoded.
  for (unsigned char ch : it->second)
    if (ch != '\t' && (ch < 32 || ch > 126)) return std::nullopt;
  return it->second;
}

std::optional<float> read_float(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtof reports an out-of-range number only through errno, which it never clears itself. The
  // end pointer must also reach the end of the text: "90" is read, "90%" isn't. "nan" does get
  // through and is dealt with where the quality is used.
  errno = 0;
  const float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
  return v;
}

// An unknown format gets "png" here, but encode_edited_picture refuses it before a file is
// written; the same holds for avif and heic.
std::string extension_for(std::string_view format) {
  if (format == "jpeg" || format == "jpg") return "jpg";
  if (format == "webp" || format == "avif" || format == "heic") return std::string(format);
  return "png";
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

std::expected<qm_engine::sprite::Picture, base::AppError> decode(std::string_view png) {
  auto picture = qm_engine::sprite::decode_png(
      std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  if (!picture)
    return std::unexpected(base::app_error_internal("the picture isn't a PNG that can be read"));
  return std::move(*picture);
}

int quality_percent(float quality) {
  // Handled first because clamping and rounding give nothing usable for NaN. Otherwise 0.4 becomes
  // 1, 84.5 becomes 85 and 250 becomes 100.
  if (!std::isfinite(quality)) return 90;
  return static_cast<int>(std::lround(std::clamp(quality, 1.0f, 100.0f)));
}

// Empty when the encoder failed.
std::string webp_bytes(const qm_engine::sprite::Picture& p, bool lossless, float quality) {
  std::uint8_t* out = nullptr;
  // Four bytes per RGBA pixel with no padding: a picture 1600 wide has rows of 6400 bytes.
  const int stride = static_cast<int>(p.width * 4);
  const std::size_t size =
      lossless ? WebPEncodeLosslessRGBA(p.pixels.data(), static_cast<int>(p.width),
                                        static_cast<int>(p.height), stride, &out)
               : WebPEncodeRGBA(
                     p.pixels.data(), static_cast<int>(p.width), static_cast<int>(p.height), stride,
                     std::clamp(std::isfinite(quality) ? quality : 90.0f, 1.0f, 100.0f), &out);
  std::string bytes;
  // The encoder allocated the output, so it is copied into the string before WebPFree releases it.
  if (out && size > 0) bytes.assign(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

}  // namespace

// The input is a PNG whatever the target format. WebP is encoded from the decoded pixels with
// their alpha, JPEG is flattened onto white first, and PNG is handed back unless optimising is
// asked for. Any other format ends in the coded error at the bottom.
std::expected<std::string, base::AppError> encode_edited_picture(std::string_view png,
                                                                 const EncodeRequest& request) {
  const std::string& format = request.format;
  if (format == "webp") {
    auto picture = decode(png);
    if (!picture) return std::unexpected(picture.error());
    std::string bytes = webp_bytes(*picture, request.lossless, request.quality);
    if (bytes.empty()) return std::unexpected(base::app_error_internal("the WebP encoder failed"));
    return bytes;
  }
  if (format == "jpeg" || format == "jpg") {
    auto picture = decode(png);
    if (!picture) return std::unexpected(picture.error());
    // Over white: c·a + 255·(255 − a), over 255, whole numbers.
    for (std::size_t i = 0; i + 3 < picture->pixels.size(); i += 4) {
      // The formula takes straight alpha, not premultiplied. With c = 100 and a = 128 it gives
      // (12800 + 32385) / 255 = 177; a = 0 gives white and a = 255 leaves c alone.
      const unsigned a = picture->pixels[i + 3];
      for (std::size_t k = 0; k < 3; ++k)
        picture->pixels[i + k] =
            static_cast<std::uint8_t>((picture->pixels[i + k] * a + 255u * (255u - a)) / 255u);
      picture->pixels[i + 3] = 255;
    }
    // The JPEG path has no lossless mode, so the flag means quality 100 and the requested quality
    // is ignored.
    auto jpeg =
        qm_engine::preview::encode_jpeg(picture->pixels, picture->width, picture->height,
                                        request.lossless ? 100 : quality_percent(request.quality));
    if (!jpeg) return std::unexpected(base::app_error_internal(jpeg.error()));
    return std::string(jpeg->begin(), jpeg->end());
  }
  if (format == "png") {
    // Without optimising the bytes are returned exactly as they came, not even decoded.
    if (!request.optimize) return std::string(png);
    // Packed again with the writer's filters and full compression; the smaller of the two is
    // kept, so optimising never grows a file or changes a pixel.
    auto picture = decode(png);
    if (!picture) return std::unexpected(picture.error());
    auto packed = qm_engine::sprite::encode_png(
        {picture->pixels, picture->width, picture->height, qm_engine::sprite::PngChannels::rgba});
    if (!packed) return std::unexpected(base::app_error_internal(packed.error()));
    if (packed->size() >= png.size()) return std::string(png);
    return std::string(packed->begin(), packed->end());
  }
  // The upper-case form is for the person reading the message: "avif" is shown as "AVIF".
  const std::string upper = upper_ascii(format);
  return std::unexpected(base::app_error_coded(
      "screenshot.formatUnavailable", {{"format", upper}},
      upper + " export isn't available on this computer yet. Choose PNG, JPEG or WebP."));
}

// Exporting an edited picture again lands on the same name instead of piling up endings: "Shot
// edited edited.png" is cut back to "Shot", and as jpeg it becomes "Shot edited.jpg".
std::expected<fs::path, base::AppError> edited_target(const fs::path& source,
                                                      std::string_view format) {
  std::string stem = qm_core::text::utf8::lossy(source.stem().string());
  if (stem.empty()) stem = "Screenshot";
  constexpr std::string_view suffix = " edited";
  while (stem.size() >= suffix.size() && std::string_view(stem).ends_with(suffix))
    stem.resize(stem.size() - suffix.size());
  // A bare file name has no parent, so there is no folder to write beside it.
  if (!source.has_parent_path()) return std::unexpected(base::app_error_internal("no folder"));
  return source.parent_path() / (stem + " edited." + extension_for(format));
}

namespace {

// Where one request and its answer meet. The answer stays empty until it is delivered, and that
// emptiness is what the waiting side tests. Both sides hold the object by shared_ptr, so the mutex
// outlives whichever of them finishes first.
struct Waiting {
  std::mutex lock;
  std::condition_variable answered;
  std::optional<std::expected<json, std::string>> answer;
};

// The export requests waiting for the editor, by id; the lock is held only to add or take one.
struct PendingExports {
  std::mutex lock;
  std::map<std::uint64_t, std::shared_ptr<Waiting>> waiting;
  // Ids only count up, so a late answer can't be taken for one to a newer request.
  std::atomic<std::uint64_t> next{1};
};

PendingExports& pending() {
  static PendingExports p;
  return p;
}

}  // namespace

// Blocks the calling thread for up to the given time, so it must not run on the thread that has to
// deliver screenshot_export_done; the answer could then not arrive before the wait ran out.
std::expected<json, std::string> request_editor_export(services::Host& host,
                                                       const std::string& picture,
                                                       std::chrono::milliseconds wait) {
  PendingExports& p = pending();
  const std::uint64_t id = p.next.fetch_add(1);
  auto waiting = std::make_shared<Waiting>();
  {
    // The entry goes in before the event is emitted; otherwise a quick answer would find no one
    // waiting and be dropped.
    std::lock_guard guard(p.lock);
    p.waiting[id] = waiting;
  }
  host.emit("screenshot:export", json{{"id", id}, {"path", picture}}, "main");
  std::expected<json, std::string> result =
      std::unexpected(std::string("the editor didn't answer in a minute; try again"));
  {
    std::unique_lock hold(waiting->lock);
    // The predicate is tested before sleeping, so an answer that arrived between the event and
    // this lock isn't missed, and a spurious wake-up doesn't end the wait. On a timeout the error
    // set above stands.
    if (waiting->answered.wait_for(hold, wait, [&] { return waiting->answer.has_value(); }))
      result = std::move(*waiting->answer);
  }
  std::lock_guard guard(p.lock);
  // Needed after a timeout, when the entry is still in the table; after an answer it has already
  // been taken out and this does nothing.
  p.waiting.erase(id);
  return result;
}

}  // namespace screenshot

Result screenshot_export_done(ScreenshotFileContext& c) {
  auto& p = screenshot::pending();
  std::shared_ptr<screenshot::Waiting> waiting;
  {
    std::lock_guard guard(p.lock);
    const auto it = p.waiting.find(c.args.at<std::uint64_t>("id"));
    // The request timed out or was answered before. Nobody needs this answer any more, so it is
    // dropped without an error.
    if (it == p.waiting.end()) return Answer{};
    // Taking the entry out under the table's lock makes the first answer the only one; a second
    // with the same id ends at the check above.
    waiting = std::move(it->second);
    p.waiting.erase(it);
  }
  // This text stands only if the page sent neither a file nor an error; a file that isn't null
  // wins over an error.
  std::expected<json, std::string> answer = std::unexpected(std::string("export failed"));
  if (const auto* file = c.args.get<qm_core::rec::JsonValue>("file");
      file && !file->get().is_null())
    answer = file->get();
  else if (const auto* error = c.args.get<std::string>("error"))
    answer = std::unexpected(*error);
  {
    // The answer is written under the mutex the waiting side tests it with. The notification
    // follows after the release, so the woken thread can take the lock at once.
    std::lock_guard guard(waiting->lock);
    waiting->answer = std::move(answer);
  }
  waiting->answered.notify_all();
  return Answer{};
}

namespace {

// The request's bytes: a raw body as it is, or a JSON list of byte values.
std::expected<std::string, base::AppError> picture_bytes_from_body(const base::Payload& payload) {
  const auto refuse = [] {
    return std::unexpected(base::app_error_internal("expected the picture as raw bytes"));
  };
  if (const auto* raw = std::get_if<base::RawBody>(&payload)) return raw->bytes;
  const auto& list = std::get<json>(payload);
  if (!list.is_array()) return refuse();
  std::string bytes;
  bytes.reserve(list.size());
  for (const json& v : list) {
    // One bad element refuses the whole list: [137, 80] becomes two bytes, while 256, -1 or 1.5 is
    // turned down.
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255)
      return refuse();
    bytes.push_back(static_cast<char>(v.get<std::int64_t>()));
  }
  return bytes;
}

json entry_json(const fs::path& target, const struct stat& st) {
  // Whole milliseconds since 1970: 5 s and 250'900'000 ns give 5250. Earlier times become 0
  // because the field is unsigned.
  const std::uint64_t ms = st.st_mtim.tv_sec < 0
                               ? 0
                               : static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000u +
                                     static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000u;
  json out = json::object();
  out["path"] = qm_core::text::utf8::lossy(target.string());
  out["name"] = qm_core::text::utf8::lossy(target.filename().string());
  out["modified_ms"] = ms;
  out["size_bytes"] = static_cast<std::uint64_t>(st.st_size);
  out["annotated"] = true;
  return out;
}

}  // namespace

Result screenshot_export(ScreenshotFileContext& c) {
  auto bytes = picture_bytes_from_body(c.call.payload);
  if (!bytes) return reject(bytes.error());
  // A JSON body has no headers, so it gets this empty set and is then refused for lack of a
  // source.
  static const base::RawBody no_headers{};
  const auto* raw = std::get_if<base::RawBody>(&c.call.payload);
  const base::RawBody& headers = raw ? *raw : no_headers;
  const auto source_text = screenshot::header(headers, "x-source");
  if (!source_text) return reject(base::app_error_coded("screenshot.noSource", {}, "no source"));
  const fs::path source = qm_capture::percent_decode_text(*source_text);
  screenshot::EncodeRequest request;
  // A header that is missing or can't be read leaves the request's default in place.
  if (auto f = screenshot::header(headers, "x-format")) request.format = *f;
  if (auto q = screenshot::header(headers, "x-quality"))
    if (auto v = screenshot::read_float(*q)) request.quality = *v;
  request.lossless = screenshot::header(headers, "x-lossless") == "1";
  request.optimize = screenshot::header(headers, "x-optimize") == "1";

  auto target = screenshot::edited_target(source, request.format);
  if (!target) return reject(target.error());
  // Encoding comes before the target is opened, because opening truncates it; a failed encoding
  // leaves an earlier export untouched.
  auto encoded = screenshot::encode_edited_picture(*bytes, request);
  if (!encoded) return reject(encoded.error());
  {
    std::ofstream out(*target, std::ios::binary | std::ios::trunc);
    if (!out) return plain(target->string() + ": " + std::strerror(errno));
    out.write(encoded->data(), static_cast<std::streamsize>(encoded->size()));
    // Closing flushes what is still buffered, so a full disk may show only now; that is why the
    // stream is checked after it.
    out.close();
    if (!out) return plain(target->string() + ": " + std::strerror(errno));
  }
  struct stat st{};
  // Read after closing, so the size and time in the answer are those of the finished file.
  if (::stat(target->c_str(), &st) != 0)
    return plain(target->string() + ": " + std::strerror(errno));
  return Answer{entry_json(*target, st)};
}

Result screenshot_copy(ScreenshotFileContext& c) {
  // The body is checked first, so a malformed picture gets its own error rather than the one about
  // copying.
  if (auto bytes = picture_bytes_from_body(c.call.payload); !bytes) return reject(bytes.error());
  return reject(base::app_error_coded("screenshot.copyUnavailable", {},
                                      "copying pictures isn't available on this platform yet"));
}

}  // namespace qm_desktop::commands
