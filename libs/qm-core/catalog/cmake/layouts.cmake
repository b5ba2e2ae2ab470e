# The recipe layout catalogues, carried as JSON texts and read on first use.
set(qm_layouts_dir ${CMAKE_CURRENT_LIST_DIR}/../data/layouts)
qm_embed(
  qm_core_catalog
  layouts
  twin_layouts
  ${qm_layouts_dir}/twin_layouts.json
  board_designs
  ${qm_layouts_dir}/board_designs.json
  wall_designs
  ${qm_layouts_dir}/wall_designs.json
  comment_overlay_styles
  ${qm_layouts_dir}/comment_overlay_styles.json
  audio_player_styles
  ${qm_layouts_dir}/audio_player_styles.json
  ticker_styles
  ${qm_layouts_dir}/ticker_styles.json)

# The board catalogue's elements and scenes are made by tools/catalogs/layouts; the test re-makes
# them and compares with the checked-in text.
qm_add_python_test(
  qm_core.catalog.board_elements_remade
  ${PROJECT_SOURCE_DIR}/tools/catalogs/layouts/make_board_elements.py --check
  ${qm_layouts_dir}/board_designs.json)

# The comment, audio-card, small-element and before-and-after designs are made the same way.
qm_add_python_test(
  qm_core.catalog.widget_designs_remade
  ${PROJECT_SOURCE_DIR}/tools/catalogs/layouts/make_widgets.py --check ${qm_layouts_dir})
