# The "color" emoji look pack, drawn at build time from Debian's Noto Color Emoji font (OFL): the
# sequence list says which key shows which emoji, a small program shapes and draws each one and
# packs the pictures. The pack lands in the build tree's emoji folder, the folder the program
# falls back to when nothing else names one.
set(QM_EMOJI_FONT /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf CACHE FILEPATH
  "Colour emoji font the emoji look pack is drawn from")
set(QM_EMOJI_PICTURE_SIZE 72 CACHE STRING "Side of the emoji pictures, in pixels")
set(QM_EMOJI_DIR_BUILT ${CMAKE_BINARY_DIR}/emoji)
pkg_check_modules(QM_EMOJI_DRAW REQUIRED IMPORTED_TARGET freetype2 harfbuzz cairo)

add_executable(qm_draw_emoji_pack ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/draw_emoji_pack.cc)
target_link_libraries(qm_draw_emoji_pack PRIVATE qm_core_catalog PkgConfig::QM_EMOJI_DRAW
  qm_warnings)

set(qm_emoji_sequences ${CMAKE_CURRENT_BINARY_DIR}/emoji_sequences.tsv)
add_custom_command(OUTPUT ${qm_emoji_sequences}
  COMMAND ${QM_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/emoji_sequences.py
    ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json ${qm_emoji_sequences}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/emoji_sequences.py
    ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/make_emoji.py
    ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json
  COMMENT "Listing the emoji sequences of the look pack"
  VERBATIM)
add_custom_command(OUTPUT ${QM_EMOJI_DIR_BUILT}/color.qme
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_EMOJI_DIR_BUILT}
  COMMAND qm_draw_emoji_pack ${QM_EMOJI_FONT} ${qm_emoji_sequences}
    ${QM_EMOJI_DIR_BUILT}/color.qme ${QM_EMOJI_PICTURE_SIZE}
  DEPENDS qm_draw_emoji_pack ${qm_emoji_sequences} ${QM_EMOJI_FONT}
  COMMENT "Drawing the emoji look pack"
  VERBATIM)
add_custom_target(qm_emoji_pictures ALL DEPENDS ${QM_EMOJI_DIR_BUILT}/color.qme)

set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/catalog/catalog_emoji_pictures_test.cpp APPEND
  PROPERTY COMPILE_DEFINITIONS QM_TEST_EMOJI_DIR="${QM_EMOJI_DIR_BUILT}")
