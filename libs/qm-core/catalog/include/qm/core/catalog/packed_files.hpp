// Bundles of named text files carried in the program ("QMC1"): the code-layer support files and
// the built-in clip effects. The bytes after the 8-byte head are the entries packed with raw
// DEFLATE and then scrambled with a small keystream, so the bundle is not plain text in the binary.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm_core::catalog {

using PackedFiles = std::unordered_map<std::string, std::string>;

// The files of a bundle by name. Never fails: a damaged bundle gives no files; one whose entries
// stop short keeps those read before; an entry that is not UTF-8 is skipped; a repeated name is
// won by the later entry.
PackedFiles code_catalog_read(std::string_view bundle);

// A bundle of the entries in order (names and texts as given), as `code_catalog_read` reads it.
std::string pack_files(const std::vector<std::pair<std::string, std::string>>& entries);

// A bundle of content already laid out (entry count, then the entries), packed and scrambled.
std::string pack_content(std::string_view content);

// XORs `bytes` with the bundle keystream in place; doing it twice gives the bytes back.
void scramble(std::string& bytes);

}  // namespace qm_core::catalog
