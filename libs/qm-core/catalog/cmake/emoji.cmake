# The emoji catalogue, made by tools/catalogs/emoji from Debian's Unicode and CLDR data; the test
# re-makes it from those files and compares with the checked-in text.
qm_embed(qm_core_catalog emoji catalogue ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json)

qm_add_python_test(qm_core.catalog.emoji_remade
  ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji/make_emoji.py
  --check ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json)
