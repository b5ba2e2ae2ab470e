# Writes OUT, a linker script that makes a program keep every function of ours the page module
# MODULE takes from it (the module's undefined symbols of the engine and the core): a program links
# those libraries from archives, which would otherwise leave out what it doesn't call itself. Run
# with -DNM=<nm> -DMODULE=<file> -DOUT=<file>.
execute_process(
  COMMAND "${NM}" -D --undefined-only --format=posix "${MODULE}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "module_needs: ${NM} could not read ${MODULE}")
endif()
string(REGEX MATCHALL "(^|\n)_Z[A-Za-z0-9_]*(9qm_engine|7qm_core)[A-Za-z0-9_]*" found "${listing}")
set(text "/* What the page module takes from the program (written by the build). */\n")
foreach(symbol IN LISTS found)
  string(STRIP "${symbol}" symbol)
  string(APPEND text "EXTERN(${symbol})\n")
endforeach()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
