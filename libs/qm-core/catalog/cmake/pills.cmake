# The pill looks, transcribed (see catalog/data/NOTICE.md).
qm_embed(qm_core_catalog pills pills ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/pills/pills.json)
