# The emoji look packs, 3d.qme (the set's 256 px WebP pictures) and color.qme (its vectors as SVG
# documents, with Brotli), packed at build time from the lists of emoji.cmake. They land in the
# build tree's emoji folder, the folder the program falls back to when nothing else names one.
set(QM_EMOJI_DIR_BUILT ${CMAKE_BINARY_DIR}/emoji)
add_custom_command(
  OUTPUT ${QM_EMOJI_DIR_BUILT}/color.qme ${QM_EMOJI_DIR_BUILT}/3d.qme
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_EMOJI_DIR_BUILT}
  COMMAND qm_pack_emoji text ${qm_emoji_lines}/color.tsv ${QM_EMOJI_DIR_BUILT}/color.qme
  COMMAND qm_pack_emoji pictures ${qm_emoji_lines}/3d.tsv ${QM_EMOJI_DIR_BUILT}/3d.qme
  DEPENDS qm_pack_emoji ${qm_emoji_lines}/color.tsv ${qm_emoji_lines}/3d.tsv
  COMMENT "Packing the emoji looks"
  VERBATIM)
add_custom_target(qm_emoji_pictures ALL DEPENDS ${QM_EMOJI_DIR_BUILT}/color.qme
                                                ${QM_EMOJI_DIR_BUILT}/3d.qme)

set_property(
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/catalog/catalog_emoji_pictures_test.cpp
  APPEND
  PROPERTY COMPILE_DEFINITIONS QM_TEST_EMOJI_DIR="${QM_EMOJI_DIR_BUILT}")
