# Compiles one help project: cmake -P build_chm.cmake with
#   CHMCMD, ICONV     the compiler and the converter
#   SOURCE_DIR        payload/help
#   TEXT_FILES        '|'-separated paths below SOURCE_DIR: the .hhp project first, then its contents
#                     file, style sheet and pages (UTF-8, staged in GBK)
#   IMAGE_DIR         docs/screenshots
#   IMAGES            '|'-separated paths below IMAGE_DIR, staged below images/
#   STAGE_DIR         a folder of its own, emptied first
#   OUTPUT            where the compiled help goes
#
# chmcmd answers 0 for a missing project and only warns about pages or pictures it cannot find, so
# any warning fails the build here instead of leaving a help file with holes.

foreach(var CHMCMD ICONV SOURCE_DIR TEXT_FILES IMAGE_DIR STAGE_DIR OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "build_chm.cmake: ${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" textFiles "${TEXT_FILES}")
string(REPLACE "|" ";" images "${IMAGES}")
list(GET textFiles 0 project)
get_filename_component(projectName "${project}" NAME)

file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}/utf8")

# The help is Chinese (language 0x804): its viewers read the pages and the contents in GBK.
foreach(text IN LISTS textFiles)
  get_filename_component(name "${text}" NAME)
  file(READ "${SOURCE_DIR}/${text}" content)
  string(REPLACE "charset=utf-8" "charset=gb2312" content "${content}")
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE "${STAGE_DIR}/utf8/${name}" "${content}")
  execute_process(COMMAND "${ICONV}" -f UTF-8 -t GBK
                  INPUT_FILE "${STAGE_DIR}/utf8/${name}"
                  OUTPUT_FILE "${STAGE_DIR}/${name}"
                  ERROR_VARIABLE iconvError
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${text}: not convertible to GBK: ${iconvError}")
  endif()
endforeach()
file(REMOVE_RECURSE "${STAGE_DIR}/utf8")

foreach(image IN LISTS images)
  get_filename_component(folder "${STAGE_DIR}/images/${image}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${IMAGE_DIR}/${image}" "${STAGE_DIR}/images/${image}")
endforeach()

file(STRINGS "${SOURCE_DIR}/${project}" compiledLine REGEX "^Compiled file=")
string(REGEX REPLACE "^Compiled file=" "" compiledName "${compiledLine}")
if(compiledName STREQUAL "")
  message(FATAL_ERROR "${project}: no 'Compiled file=' line")
endif()

execute_process(COMMAND "${CHMCMD}" "${projectName}"
                WORKING_DIRECTORY "${STAGE_DIR}"
                OUTPUT_VARIABLE log
                ERROR_VARIABLE log
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR log MATCHES "Warning|Error|Can't|exception" OR NOT EXISTS "${STAGE_DIR}/${compiledName}")
  message(FATAL_ERROR "chmcmd failed on ${project} (exit ${rc}):\n${log}")
endif()
get_filename_component(outputDir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${outputDir}")
file(COPY_FILE "${STAGE_DIR}/${compiledName}" "${OUTPUT}")
