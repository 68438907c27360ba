# Fails when a source file includes a folder above its own layer, a logic folder includes Qt, or
# anything but the platform and the programs' main files includes the POSIX implementation.
#   cmake -DSOURCE_DIR=<src folder> -P CheckLayers.cmake
#
# Layers from the bottom; a folder may include its own layer and those below. Sub-folders not
# listed belong to the folder above them.
set(layers
  "platform 0" "core 1" "bsx 2" "analysis 3" "maintenance 3" "review 4"
  "widgets 5" "bsx/ui 6" "analysis/ui 6" "maintenance/ui 6" "review/ui 6"
  "shell 7" "cli 7")
# Folders that hold logic only: no Qt header at all.
set(qtFree platform core bsx analysis analysis/report maintenance review cli)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
file(REAL_PATH "${SOURCE_DIR}" SOURCE_DIR BASE_DIRECTORY "$ENV{PWD}")

# Sets ${out} to the listed folder that holds path (relative to SOURCE_DIR), or "" when none does.
function(folder_of path out)
  set(best "")
  foreach(entry IN LISTS layers)
    separate_arguments(pair UNIX_COMMAND "${entry}")
    list(GET pair 0 folder)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER bestLength)
      set(best "${folder}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(level_of folder out)
  set(level "")
  foreach(entry IN LISTS layers)
    separate_arguments(pair UNIX_COMMAND "${entry}")
    list(GET pair 0 name)
    if(name STREQUAL folder)
      list(GET pair 1 level)
    endif()
  endforeach()
  set(${out} "${level}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
set(problems "")
foreach(source IN LISTS sources)
  folder_of("${source}" folder)
  if(folder STREQUAL "")
    string(APPEND problems "  ${source}: in no layer; add its folder to cmake/CheckLayers.cmake\n")
    continue()
  endif()
  level_of("${folder}" level)
  list(FIND qtFree "${folder}" qtFreeIndex)
  get_filename_component(name "${source}" NAME)
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
    if(line MATCHES "\"" AND EXISTS "${SOURCE_DIR}/${included}")
      folder_of("${included}" target)
      if(NOT target STREQUAL "")
        level_of("${target}" targetLevel)
        if(targetLevel GREATER level)
          string(APPEND problems "  ${source} (${folder}) includes ${included} (${target}), a layer above\n")
        endif()
      endif()
      if(included MATCHES "^platform/posix/" AND NOT folder STREQUAL "platform" AND NOT name STREQUAL "main.cpp")
        string(APPEND problems "  ${source} includes ${included}: only the platform and main use it\n")
      endif()
    elseif(qtFreeIndex GREATER -1 AND included MATCHES "^Q[A-Za-z]*(/|$)")
      string(APPEND problems "  ${source} (${folder}) includes <${included}>: this folder holds logic without Qt\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that break the layers:\n${problems}")
endif()
list(LENGTH sources count)
message(STATUS "Layers kept by ${count} files")
