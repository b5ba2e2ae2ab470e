# The transition sound catalogue, transcribed. The clip model reads sound ids against it, so it is
# carried by the model layer.
qm_embed(qm_core_model transition_sounds transition_sounds
         ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/transition_sounds/transition_sounds.json)
