# A library built as a stack of floors, lowest first:
#
# qm_add_floors(<name> FLOORS <floor>... [EXCLUDE <regex>] [WHOLE_ARCHIVE <floor>...] [PUBLIC
# <item>...] [PRIVATE <item>...])
#
# Each floor is the library <name>_<floor>, made of the sources under <floor>/src/ of the calling
# folder (less those matching EXCLUDE). Its public include root is <floor>/include/ (where there is
# one) and its private one <floor>/src/. A floor links the floor below it publicly (as a whole
# archive when that floor is named in WHOLE_ARCHIVE: its objects register themselves) and the
# private roots of every floor below through <name>_<floor>_internal, so a floor has only its own
# roots and those of the floors below on its include path: an include of a higher floor's header,
# public or private, fails to compile. PUBLIC and PRIVATE items are linked by every floor.
# <name>_internal gathers every floor's private root, for the library's own tests and programs.
function(qm_add_floors name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXCLUDE" "FLOORS;WHOLE_ARCHIVE;PUBLIC;PRIVATE")
  if(NOT arg_FLOORS)
    message(FATAL_ERROR "qm_add_floors(${name}): give FLOORS")
  endif()
  set(below "")
  set(whole_floors "")
  add_library(${name}_internal INTERFACE)
  foreach(floor IN LISTS arg_FLOORS)
    set(target ${name}_${floor})
    file(GLOB_RECURSE floor_sources CONFIGURE_DEPENDS ${floor}/src/*.cpp)
    if(arg_EXCLUDE)
      list(FILTER floor_sources EXCLUDE REGEX "${arg_EXCLUDE}")
    endif()
    add_library(${target} ${floor_sources})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${floor}/include)
      target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${floor}/include)
    endif()
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${floor}/src)
    add_library(${target}_internal INTERFACE)
    target_include_directories(${target}_internal
                               INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/${floor}/src)
    target_link_libraries(${name}_internal INTERFACE ${target}_internal)
    if(below)
      list(GET below -1 next_lower)
      # Public: every floor's public headers hand out the records of the floors below.
      if(next_lower IN_LIST whole_floors)
        target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${next_lower}>")
      else()
        target_link_libraries(${target} PUBLIC ${next_lower})
      endif()
      foreach(lower IN LISTS below)
        target_link_libraries(${target} PRIVATE ${lower}_internal)
      endforeach()
    endif()
    if(arg_PUBLIC)
      target_link_libraries(${target} PUBLIC ${arg_PUBLIC})
    endif()
    if(arg_PRIVATE)
      target_link_libraries(${target} PRIVATE ${arg_PRIVATE})
    endif()
    list(APPEND below ${target})
    if(floor IN_LIST arg_WHOLE_ARCHIVE)
      list(APPEND whole_floors ${target})
    endif()
  endforeach()
endfunction()
