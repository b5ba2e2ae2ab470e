# The icon set, made by tools/catalogs/icons from the pinned npm packages. The packages are
# installed into the build tree by a test fixture; the generator's test then re-makes the set and
# the converter's sample shapes and compares them with the checked-in files.
qm_embed(qm_core_catalog icons catalogue ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/icons/icons.json)

find_program(QM_NODE node)
find_program(QM_NPM npm)
if(NOT QM_NODE OR NOT QM_NPM)
  message(FATAL_ERROR "node and npm are needed to check the icon set; run scripts/install-deps.sh")
endif()
set(qm_icon_sources ${CMAKE_CURRENT_BINARY_DIR}/icon-sources)
add_test(
  NAME qm_core.catalog.icon_sources
  COMMAND
    ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/tools/catalogs/icons -DDEST=${qm_icon_sources}
    -DNPM=${QM_NPM} -P ${PROJECT_SOURCE_DIR}/cmake/qm_npm_install.cmake)
set_tests_properties(qm_core.catalog.icon_sources PROPERTIES FIXTURES_SETUP qm_icon_sources TIMEOUT
                                                             600)
add_test(
  NAME qm_core.catalog.icons_remade
  COMMAND
    ${QM_NODE} ${PROJECT_SOURCE_DIR}/tools/catalogs/icons/make_icons.mjs
    ${qm_icon_sources}/node_modules --check
    ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/icons/icons.json --shapes
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/catalog/icon_shapes.json)
set_tests_properties(qm_core.catalog.icons_remade PROPERTIES FIXTURES_REQUIRED qm_icon_sources)
# Every icon drawn by rsvg-convert from the package's shapes and from the set's one path must look
# the same (pixels read back by ffmpeg).
find_program(QM_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QM_FFMPEG ffmpeg REQUIRED)
add_test(
  NAME qm_core.catalog.icons_drawn_alike
  COMMAND
    ${QM_NODE} ${PROJECT_SOURCE_DIR}/tools/catalogs/icons/compare_drawings.mjs
    ${qm_icon_sources}/node_modules ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/icons/icons.json
    ${CMAKE_CURRENT_BINARY_DIR}/icon-drawings)
set_tests_properties(qm_core.catalog.icons_drawn_alike PROPERTIES FIXTURES_REQUIRED qm_icon_sources)
