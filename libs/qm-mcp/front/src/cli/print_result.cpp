/*
 * Prints a tool result for a terminal: text blocks go to a stream, pictures are decoded from
 * base64 and saved as files whose paths are printed. A result without a content array prints
 * nothing, and one picture that can't be decoded or saved doesn't stop the blocks after it.
 */
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <ostream>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/cli/command_line.hpp"

namespace qm_mcp::cli {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Collects six bits per character and takes a byte off whenever eight are held. "TW" gives 19 and
// 22, so 12 bits holding 1238; shifted right by 4 that is 77, 'M'. Older bits run off the top of
// `bits` without harm.
std::optional<std::string> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One leftover character holds only six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// JSON objects and arrays inside the text are laid out for reading; a bare number or word is
// printed as it came.
std::string block_text(const json& block) {
  auto text = block.find("text");
  if (text == block.end() || !text->is_string()) return {};
  const auto& s = text->get_ref<const std::string&>();
  auto parsed = qm_core::rec::parse_json(s);
  if (parsed && (parsed->is_array() || parsed->is_object()))
    return qm_core::rec::dump_json(*parsed, qm_core::rec::Style::pretty);
  return s;
}

}  // namespace

void print_result(const json& result, const std::optional<fs::path>& folder, std::string_view name,
                  Streams io) {
  if (!result.is_object()) return;
  auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return;
  const bool failed = result.contains("isError") && result["isError"] == true;
  std::ostream& texts = failed ? io.err : io.out;
  std::size_t picture = 0;
  for (const json& block : *content) {
    if (!block.is_object()) continue;
    auto type = block.find("type");
    if (type == block.end() || *type != "image") {
      texts << block_text(block) << '\n';
      continue;
    }
    // Counted before the checks, so pictures saved in the same millisecond still get different
    // names.
    ++picture;
    auto data = block.find("data");
    if (data == block.end() || !data->is_string()) continue;
    auto bytes = base64_decode(data->get_ref<const std::string&>());
    if (!bytes) continue;
    std::error_code ec;
    const fs::path dir = folder ? *folder : fs::temp_directory_path(ec) / "quillmont-cli";
    const bool png = block.contains("mimeType") && block["mimeType"] == "image/png";
    const fs::path file = dir / (std::string(name) + "-" + std::to_string(now_ms()) + "-" +
                                 std::to_string(picture) + (png ? ".png" : ".jpg"));
    fs::create_directories(dir, ec);
    // Cleared so that an old error code isn't reported for this file. A folder that couldn't be
    // created shows up as the open failing.
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Flushing brings out a late write error, such as a full disk, before the path is announced.
    if (out && out.flush()) {
      io.out << "picture: " << file.string() << '\n';
    } else {
      const int cause = errno;
      io.err << "couldn't save a picture: " << file.string() << ": "
             << (cause ? std::strerror(cause) : "write failed") << '\n';
    }
  }
}

}  // namespace qm_mcp::cli
