# The built-in media catalogues are carried in the program; the files they name are made by the
# build (tools/assets) into Resources/ of the build tree, which the music folder falls back to.
qm_embed(qm_engine_base builtin_catalogues
  backgrounds ${CMAKE_CURRENT_SOURCE_DIR}/base/src/assets/data/backgrounds.json
  music ${CMAKE_CURRENT_SOURCE_DIR}/base/src/assets/data/music.json)
set(QM_BUILT_RESOURCES_DIR ${CMAKE_BINARY_DIR}/Resources CACHE INTERNAL "")
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/base/src/assets/asset_store.cpp APPEND
  PROPERTY COMPILE_DEFINITIONS QM_BUILT_MUSIC_DIR="${QM_BUILT_RESOURCES_DIR}/music")
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/assets/asset_store_test.cpp APPEND
  PROPERTY COMPILE_DEFINITIONS QM_TEST_EMOJI_DIR="${CMAKE_BINARY_DIR}/emoji")
