// Helpers of the text tests: Debian's font files, child processes run with argument vectors,
// a fresh work folder per test, and one text system per test process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/engine/text/text_system.hpp"

namespace qm_text_test {

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kDejaVuSansBold =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const std::filesystem::path kDejaVuSerif =
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const std::filesystem::path kNotoArabic =
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
inline const std::filesystem::path kNotoDevanagari =
    "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
inline const std::filesystem::path kNotoHebrew =
    "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
inline const std::filesystem::path kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// Standard output of the program, or none when it could not run or failed.
std::optional<std::string> run_program(const std::vector<std::string>& argv);

// A new empty folder under the build's test work folder, named after the running test.
std::filesystem::path work_dir();

// A text system whose fonts folder is `fonts` (an empty folder of its own by default).
qm_engine::text::TextSystem system_with_fonts(
    std::optional<std::filesystem::path> fonts = std::nullopt);

// The units per em of a font file.
int units_per_em(const std::filesystem::path& font);

void place_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qm_text_test
