# The Windows implementation of the platform, for src/platform/CMakeLists.txt when building for
# Windows.
set(QHKJ_WIN32_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_locale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb_eject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_printers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_registry.cpp
)
set(QHKJ_WIN32_PLATFORM_LIBS advapi32 shell32 ole32 setupapi cfgmgr32 winspool user32 uuid)
# UTF-16 text, libxml2's GBK handler, file names and the process's words are in qhkj_error_text (../text_sources.cmake).
