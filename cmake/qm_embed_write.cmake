# Build step of qm_embed: writes the assembly that carries FILES under NAMES ("|"-separated).
string(REPLACE "|" ";" names "${NAMES}")
string(REPLACE "|" ";" files "${FILES}")
set(text "/* Written by the build (qm_embed). */\n\t.section .rodata\n")
foreach(name file IN ZIP_LISTS names files)
  file(SHA256 "${file}" digest)
  set(symbol qm_embed_${GROUP}_${name})
  string(APPEND text "/* ${name}: sha256 ${digest} */\n"
         "\t.global ${symbol}_begin\n\t.global ${symbol}_end\n\t.balign 16\n"
         "${symbol}_begin:\n\t.incbin \"${file}\"\n${symbol}_end:\n\t.byte 0\n")
endforeach()
string(APPEND text "\t.section .note.GNU-stack,\"\",@progbits\n")
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
