/*
 * Serves the pickers: it copies the person's cursor pictures into the data folder, lists them, and
 * turns emoji artwork into data URLs. Cursor pictures reach the page as paths, so each one is
 * added to the asset scope before its path is answered. Emoji pictures travel inside the answer
 * itself and need no such step.
 */
#include "commands/assets/picker_commands.hpp"

#include <algorithm>
#include <cctype>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/vector/base64.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Goes by the extension alone, in either case: "Arrow.PNG" gives ".PNG", then ".png", and passes.
// The lambda takes an unsigned char because tolower is undefined for negative values, which bytes
// of non-ASCII names can be.
bool is_png(const fs::path& p) {
  std::string ext = p.extension().string();
  std::ranges::transform(ext, ext.begin(),
                         [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return ext == ".png";
}

// "Cursors" in the data folder, made with its parents.
std::expected<fs::path, std::string> cursor_folder() {
  const fs::path folder = qm_core::folders::data_dir() / "Cursors";
  // A folder that already exists sets no error, so this can run on every call.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  return folder;
}

}  // namespace

Result cursor_import(PickerContext& c) {
  const fs::path source = c.args.at<std::string>("path");
  if (!is_png(source))
    return reject(base::app_error_coded("cursor.notPng", {}, "Cursors are PNG images."));
  if (source.filename().empty()) return reject(base::app_error_internal("no file name"));
  auto folder = cursor_folder();
  if (!folder) return reject(base::app_error_internal(folder.error()));
  // The copy keeps the source's file name, so importing another picture of the same name replaces
  // the earlier one.
  const fs::path copy = *folder / source.filename();
  std::error_code ec;
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  c.assets.allow_file(copy);
  return Answer(json(qm_core::text::utf8::path_text(copy)));
}

Result cursor_library(PickerContext& c) {
  auto folder = cursor_folder();
  if (!folder) return reject(base::app_error_internal(folder.error()));
  std::vector<std::string> files;
  std::error_code ec;
  // An error in opening the folder or stepping through it ends the loop with ec set. The check
  // after the loop then rejects the call, so the page doesn't take a partly read folder for the
  // whole library.
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_png(it->path())) files.push_back(qm_core::text::utf8::path_text(it->path()));
  if (ec) return reject(base::app_error_internal(ec.message()));
  // The file system gives entries in no fixed order; sorting keeps the list the same from call to
  // call.
  std::ranges::sort(files);
  // Covers pictures put into the folder by other means than cursor_import as well.
  for (const auto& f : files) c.assets.allow_file(f);
  return Answer(json{{"folder", qm_core::text::utf8::path_text(*folder)}, {"files", files}});
}

Result emoji_pictures(PickerContext& c) {
  namespace emoji = qm_core::catalog;
  const auto& look_name = c.args.at<std::string>("look");
  const auto& keys = c.args.at<std::vector<std::string>>("keys");
  std::optional<emoji::EmojiLook> look;
  if (look_name == "color") look = emoji::EmojiLook::color;
  if (look_name == "3d") look = emoji::EmojiLook::three_d;
  if (!look) return reject(base::app_error_internal("no emoji look " + look_name));
  // Checked before any artwork is read, since every picture is embedded in the answer and base64
  // adds about a third to its size.
  if (keys.size() > 120) return reject(base::app_error_internal("at most 120 pictures at once"));
  const std::string type = *look == emoji::EmojiLook::color ? "image/svg+xml" : "image/webp";
  json out = json::array();
  for (const std::string& key : keys) {
    // A key is a name, or a name and a tone. For "a/b" the slash is at 1, the tone is "b" and the
    // artwork is looked up under "a". Without a slash, find gives npos and the substr below takes
    // the whole key.
    const std::size_t slash = key.find('/');
    std::optional<emoji::SkinTone> tone;
    if (slash != std::string::npos) {
      tone = emoji::tone_from_name(std::string_view(key).substr(slash + 1));
      if (!tone) {
        // A null keeps the place, so picture n always belongs to key n and one unknown key doesn't
        // fail the rest.
        out.push_back(nullptr);
        continue;
      }
    }
    const auto art = emoji::emoji_artwork(*look, std::string_view(key).substr(0, slash), tone);
    if (!art) {
      out.push_back(nullptr);
      continue;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(art->data());
    out.push_back("data:" + type + ";base64," +
                  qm_engine::vector::base64_encode(std::span(bytes, art->size())));
  }
  return Answer(std::move(out));
}

}  // namespace qm_desktop::commands
