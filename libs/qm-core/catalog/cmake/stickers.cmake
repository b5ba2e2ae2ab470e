# The sticker catalogue (stickers.json) and its pictures: each stickers/art/<id>.svg becomes
# <id>.png at build time and is carried in the program; sticker_art_table.inc pairs ids with them.
find_program(QM_RSVG_CONVERT rsvg-convert REQUIRED)
qm_embed(qm_core_catalog stickers stickers
         ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/stickers/stickers.json)
# The drawings made of shapes and stroke letters, and the catalogue, come from a script; a test
# fails when the checked-in files differ from what it writes.
qm_add_python_test(
  qm_core.catalog.stickers_generated ${PROJECT_SOURCE_DIR}/tools/catalogs/stickers/make_stickers.py
  --check ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/stickers/art
  ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/stickers/stickers.json)

file(GLOB qm_sticker_art CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/stickers/art/*.svg)
set(qm_sticker_pairs "")
set(qm_sticker_rows "")
foreach(svg IN LISTS qm_sticker_art)
  get_filename_component(id ${svg} NAME_WE)
  # Prefixed: an id may be a C++ keyword ("new").
  string(MAKE_C_IDENTIFIER "art_${id}" name)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/sticker_art/${id}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/sticker_art
    COMMAND ${QM_RSVG_CONVERT} --format=png -o ${png} ${svg}
    DEPENDS ${svg}
    COMMENT "Drawing sticker ${id}"
    VERBATIM)
  list(APPEND qm_sticker_pairs ${name} ${png})
  string(APPEND qm_sticker_rows "    {\"${id}\", &qm_embed::sticker_art::${name}},\n")
endforeach()
qm_embed(qm_core_catalog sticker_art ${qm_sticker_pairs})
file(
  CONFIGURE
  OUTPUT
  ${CMAKE_CURRENT_BINARY_DIR}/qm_embed/qm_core_catalog/sticker_art/include/qm/embed/sticker_art_table.inc
  CONTENT
  "// Written by the build: sticker ids and their carried pictures.\n${qm_sticker_rows}"
  @ONLY)
