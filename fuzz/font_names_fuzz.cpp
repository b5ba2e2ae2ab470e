// The font database on any bytes as a font file: it loads faces or none, and every name it keeps
// is well-formed UTF-8 (the name table's UTF-16 is outside input).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.hpp"
#include "qm/core/text/utf8.hpp"
#include "text/font_db.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qm_engine::text::FontDatabase db;
  auto bytes = std::make_shared<const std::vector<unsigned char>>(data, data + size);
  for (const auto id : db.load_bytes(bytes)) {
    const auto* face = db.face(id);
    if (!face) qm_fuzz::fail("a loaded face that isn't there");
    for (const std::string& family : face->families)
      if (!qm_core::text::utf8::valid(family))
        qm_fuzz::fail("a family name that isn't UTF-8", family);
    if (!qm_core::text::utf8::valid(face->postscript))
      qm_fuzz::fail("a PostScript name that isn't UTF-8");
    db.remove(id);
  }
  return 0;
}
