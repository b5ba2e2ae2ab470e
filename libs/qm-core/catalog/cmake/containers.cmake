# The packed containers of the catalogue layer: raw DEFLATE bundles (zlib) and Brotli entries of the
# emoji picture packs.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QM_BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
target_link_libraries(qm_core_catalog PRIVATE ZLIB::ZLIB PkgConfig::QM_BROTLI)
# The emoji folder a development build falls back to when nothing else names one: the build tree's,
# where the look pack is drawn (catalog/cmake/emoji_pictures.cmake).
set_property(
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/catalog/src/catalog/emoji_artwork.cpp
  APPEND
  PROPERTY COMPILE_DEFINITIONS QM_EMOJI_SOURCE_DIR="${CMAKE_BINARY_DIR}/emoji")
