# The emoji: the catalogue, the aliases of ids earlier catalogues had, and the moving emoji's
# artwork carried in the program. The catalogue is made by tools/catalogs/emoji/make_emoji.py from
# the pinned emoji set and Debian's Unicode and CLDR data; a test re-makes it and compares with the
# checked-in text.
qm_embed(qm_core_catalog emoji catalogue ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json
         aliases ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/aliases.json)

# The emoji set's packages (its list, its Color look's vectors and its 3D look's pictures) are
# installed from npm at build time, as tools/catalogs/emoji/package-lock.json pins them, into the
# build tree; reruns find them there and fetch nothing.
find_program(QM_NPM npm)
if(NOT QM_NPM)
  message(FATAL_ERROR "npm is needed for the emoji set; run scripts/install-deps.sh")
endif()
set(qm_emoji_tools ${PROJECT_SOURCE_DIR}/tools/catalogs/emoji)
set(qm_emoji_sources ${CMAKE_CURRENT_BINARY_DIR}/emoji-sources)
set(qm_emoji_modules ${qm_emoji_sources}/node_modules)
add_custom_command(
  OUTPUT ${qm_emoji_sources}.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${qm_emoji_tools} -DDEST=${qm_emoji_sources} -DNPM=${QM_NPM} -P
          ${PROJECT_SOURCE_DIR}/cmake/qm_npm_install.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${qm_emoji_sources}.stamp
  DEPENDS ${qm_emoji_tools}/package.json ${qm_emoji_tools}/package-lock.json
  COMMENT "Installing the emoji set"
  VERBATIM)
add_custom_target(qm_emoji_sources DEPENDS ${qm_emoji_sources}.stamp)

qm_add_python_test(qm_core.catalog.emoji_remade ${qm_emoji_tools}/make_emoji.py ${qm_emoji_modules}
                   --check ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json)

# What each pack holds, listed from the catalogue and the set.
set(qm_emoji_lines ${CMAKE_CURRENT_BINARY_DIR}/emoji-lines)
add_custom_command(
  OUTPUT ${qm_emoji_lines}/color.tsv ${qm_emoji_lines}/3d.tsv ${qm_emoji_lines}/moving.tsv
  COMMAND ${QM_PYTHON3} ${qm_emoji_tools}/emoji_packs.py ${qm_emoji_modules}
          ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json ${qm_emoji_lines}
  DEPENDS ${qm_emoji_sources}.stamp ${qm_emoji_tools}/emoji_packs.py ${qm_emoji_tools}/make_emoji.py
          ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/emoji/emoji.json
  COMMENT "Listing the emoji packs"
  VERBATIM)

# The packer stands alone: the catalogue layer carries one of its packs.
pkg_check_modules(
  QM_EMOJI_PACK
  REQUIRED
  IMPORTED_TARGET
  libbrotlienc
  librsvg-2.0
  cairo
  libwebp)
add_executable(qm_pack_emoji ${qm_emoji_tools}/pack_emoji.cc)
target_link_libraries(qm_pack_emoji PRIVATE PkgConfig::QM_EMOJI_PACK qm_warnings)

set(qm_moving_emoji_pack ${CMAKE_CURRENT_BINARY_DIR}/moving_emoji.qme)
add_custom_command(
  OUTPUT ${qm_moving_emoji_pack}
  COMMAND qm_pack_emoji text ${qm_emoji_lines}/moving.tsv ${qm_moving_emoji_pack}
  DEPENDS qm_pack_emoji ${qm_emoji_lines}/moving.tsv
  COMMENT "Packing the moving emoji"
  VERBATIM)
add_custom_target(qm_moving_emoji_pack DEPENDS ${qm_moving_emoji_pack})
qm_embed(qm_core_catalog moving_emoji pack ${qm_moving_emoji_pack})
add_dependencies(qm_core_catalog qm_moving_emoji_pack)
