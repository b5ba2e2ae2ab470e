# The emoji catalogue, made by tools/catalogs/emoji from Debian's Unicode and CLDR data; the test
# re-makes it from those files and compares with the checked-in text.
qm_embed(qm_core_catalog emoji catalogue ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json)

qm_add_python_test(qm_core.catalog.emoji_remade
  ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/make_emoji.py
  --check ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json)

# The moving emoji's artwork container: the texts moving_emoji.py lists for the catalogue's moving
# emoji, packed with Brotli by a small program and carried inside the catalogue layer.
add_executable(qm_pack_moving_emoji ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/pack_moving_emoji.cc)
target_link_libraries(qm_pack_moving_emoji PRIVATE PkgConfig::QM_BROTLI qm_warnings)
set(qm_moving_emoji_lines ${CMAKE_CURRENT_BINARY_DIR}/moving_emoji.tsv)
set(qm_moving_emoji_pack ${CMAKE_CURRENT_BINARY_DIR}/moving_emoji.qme)
add_custom_command(OUTPUT ${qm_moving_emoji_lines}
  COMMAND ${QM_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/moving_emoji.py
    ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json ${qm_moving_emoji_lines}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/moving_emoji.py
    ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/emoji_sequences.py
    ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/make_emoji.py
    ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json
  COMMENT "Listing the moving emoji"
  VERBATIM)
add_custom_command(OUTPUT ${qm_moving_emoji_pack}
  COMMAND qm_pack_moving_emoji ${qm_moving_emoji_lines} ${qm_moving_emoji_pack}
  DEPENDS qm_pack_moving_emoji ${qm_moving_emoji_lines}
  COMMENT "Packing the moving emoji"
  VERBATIM)
add_custom_target(qm_moving_emoji_pack DEPENDS ${qm_moving_emoji_pack})
qm_embed(qm_core_catalog moving_emoji pack ${qm_moving_emoji_pack})
add_dependencies(qm_core_catalog qm_moving_emoji_pack)
