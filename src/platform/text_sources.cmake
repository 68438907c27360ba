# File names for C libraries, GBK text, the process's words and standard error: the parsers need them
# without the rest of the platform, so they go into qhkj_error_text. Sets QHKJ_TEXT_PLATFORM_SOURCES and QHKJ_TEXT_PLATFORM_LIBS.
if(WIN32)
  set(QHKJ_TEXT_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/win32/native_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/gbk_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/gbk_encoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/this_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/wide_text.cpp)
  # gbk_encoding.cpp registers its converters with libxml2; the program's words come from shell32.
  set(QHKJ_TEXT_PLATFORM_LIBS PkgConfig::LIBXML2 shell32)
else()
  set(QHKJ_TEXT_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/posix/native_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/gbk_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/this_process.cpp)
  set(QHKJ_TEXT_PLATFORM_LIBS)
endif()
