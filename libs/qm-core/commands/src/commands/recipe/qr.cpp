/*
 * Encodes text as a QR symbol and returns its dark modules as one path in module units, with a
 * closed rectangle for each horizontal run. Empty text, text over 65536 bytes and a failed encode
 * give an empty QrPath.
 */
#include "commands/recipe/place.hpp"

#include <qrencode.h>

#include <memory>
#include <string>

namespace qm_core::commands::recipe {

QrPath qr_path(std::string_view text) {
  // 8-bit data mode: the text's bytes exactly as they are, NULs included.
  QRcode* raw =
      text.empty()
          ? nullptr
          : QRcode_encodeData(static_cast<int>(std::min<std::size_t>(text.size(), 1u << 16)),
                              reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
  // The clamp above keeps the int cast in range but would cut longer text short, so such a symbol
  // is freed and refused.
  if (!raw || text.size() > (1u << 16)) {
    if (raw) QRcode_free(raw);
    return {};
  }
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(raw, &QRcode_free);
  const int n = code->width;
  QrPath out;
  out.modules = static_cast<std::uint32_t>(n);
  const auto dark = [&](int r, int c) { return (code->data[r * n + c] & 1) != 0; };
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n;) {
      if (!dark(r, c)) {
        ++c;
        continue;
      }
      // Columns 3 to 5 dark in row 2 give M3 2L6 2L6 3L3 3Z.
      const int c0 = c;
      while (c < n && dark(r, c)) ++c;
      const std::string a = std::to_string(c0), z = std::to_string(c);
      const std::string top = std::to_string(r), bottom = std::to_string(r + 1);
      out.path += "M" + a + " " + top + "L" + z + " " + top + "L" + z + " " + bottom + "L" + a +
                  " " + bottom + "Z";
    }
  return out;
}

}  // namespace qm_core::commands::recipe
