# Files carried inside a library: qm_embed(<target> <group> <name> <file> [<name> <file>...]).
#
# Each file goes into the target's read-only data through an assembler .incbin, and the header
# "qm/embed/<group>.hpp" (on the target's private include path) declares `std::string_view
# qm_embed::<group>::<name>()` for each. Names and the group are C identifiers. The assembly is
# written at build time with each file's SHA-256 in it, so a changed file rebuilds (and misses the
# compiler cache) even though the assembler reads it behind the preprocessor's back. Files may be
# made by other build steps.
set(QM_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/qm_embed_write.cmake)

function(qm_embed target group)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "qm_embed(${target} ${group}): give <name> <file> pairs")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/qm_embed/${target}/${group})
  set(names "")
  set(files "")
  set(decls "")
  set(accessors "")
  while(pairs)
    list(POP_FRONT pairs name file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND names ${name})
    list(APPEND files ${file})
    set(symbol qm_embed_${group}_${name})
    string(APPEND decls
           "extern const char ${symbol}_begin[];\nextern const char ${symbol}_end[];\n")
    string(
      APPEND
      accessors
      "inline std::string_view ${name}() {\n  return {${symbol}_begin, static_cast<std::size_t>(${symbol}_end - ${symbol}_begin)};\n}\n"
    )
  endwhile()
  file(
    CONFIGURE
    OUTPUT
    ${out}/include/qm/embed/${group}.hpp
    CONTENT
    "// Written by the build (qm_embed): files carried in the program.
#pragma once
#include <cstddef>
#include <string_view>
extern \"C\" {
${decls}}
namespace qm_embed::${group} {
${accessors}}  // namespace qm_embed::${group}
"
    @ONLY)
  string(REPLACE ";" "|" names_arg "${names}")
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(
    OUTPUT ${out}/embedded.S
    COMMAND ${CMAKE_COMMAND} -DOUT=${out}/embedded.S -DGROUP=${group} "-DNAMES=${names_arg}"
            "-DFILES=${files_arg}" -P ${QM_EMBED_SCRIPT}
    DEPENDS ${files} ${QM_EMBED_SCRIPT}
    COMMENT "Embedding ${group} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}/embedded.S)
  target_include_directories(${target} PRIVATE ${out}/include)
endfunction()
