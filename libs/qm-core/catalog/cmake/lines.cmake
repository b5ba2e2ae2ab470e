# The line catalogue: lines.json is written by tools/catalogs/lines/make_lines.py, and a test fails
# when the checked-in text differs from what the script writes.
qm_embed(qm_core_catalog lines lines ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/lines/lines.json)
qm_add_python_test(
  qm_core.catalog.lines_generated ${PROJECT_SOURCE_DIR}/tools/catalogs/lines/make_lines.py --check
  ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/lines/lines.json)
