# The emoji catalogue, made by tools/catalogs/emoji from Debian's Unicode and CLDR data.
qm_embed(qm_core_catalog emoji catalogue ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME qm_core.catalog.emoji_remade
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/make_emoji.py
    --check ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json)
