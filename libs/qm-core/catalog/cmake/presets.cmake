# The preset catalogue, made by tools/catalogs/presets from its family tables and checked against
# the transcribed list of ids; the test re-makes it and compares with the checked-in text.
qm_embed(qm_core_catalog presets catalogue
         ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/presets/presets.json)

qm_add_python_test(
  qm_core.catalog.presets_remade ${PROJECT_SOURCE_DIR}/tools/catalogs/presets/make_presets.py
  --check ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/presets/presets.json)
