# Install rules and the Debian package (cpack -G DEB in the build folder).
#
# Layout under the prefix: bin/qhkj and bin/qhkj-tool; share/qhkj/installed, the marker by which an
# installed program knows that its own folder is not writable (platform/posix/posix_platform.h); the
# desktop entry, the inquiry file type, icons and AppStream metainfo under share/; manual pages and the
# bash completion. Everything else the programs need is embedded in them.

include(GNUInstallDirs)

# The marker is looked up as ../share/qhkj next to the executable.
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(FATAL_ERROR "The programs expect bin/ and share/ side by side under the prefix")
endif()

set(QHKJ_HOMEPAGE_URL "https://qhkj.example.org/qhkj-tool" CACHE STRING
  "Project homepage; the AppStream screenshots are found under its docs/screenshots/")
set(QHKJ_APPSTREAM_ID "org.example.qhkj.tool")
set(QHKJ_SCREENSHOT_URL "${QHKJ_HOMEPAGE_URL}/docs/screenshots")
set(QHKJ_ICON_SIZES 16 24 32 48 64 128 256)
set(QHKJ_MIME_ICON "application-x-qpx-bsx")

set(packagingDir ${PROJECT_SOURCE_DIR}/packaging)
set(generatedDir ${CMAKE_BINARY_DIR}/packaging)

# Directories the install creates are world-readable whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS qhkj qhkj-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(WRITE ${generatedDir}/installed "Marks an installed copy of qhkj: working files go to the user's data folder.\n")
install(FILES ${generatedDir}/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/qhkj)

# Desktop entry, file type and metainfo.
configure_file(${packagingDir}/linux/qhkj-tool.desktop.in ${generatedDir}/${QHKJ_APPSTREAM_ID}.desktop @ONLY)
configure_file(${packagingDir}/linux/metainfo.xml.in ${generatedDir}/${QHKJ_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${generatedDir}/${QHKJ_APPSTREAM_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generatedDir}/${QHKJ_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packagingDir}/linux/qhkj-bsx.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME qhkj-tool.xml)

# Icons: drawn from the icon of the Windows file association, the program's and the file type's alike.
add_executable(render_icons ${packagingDir}/linux/render_icons.cpp)
target_link_libraries(render_icons PRIVATE Qt6::Gui)
set(iconSource ${PROJECT_SOURCE_DIR}/payload/icon/bsx.ico)
set(iconOutputs)
foreach(size IN LISTS QHKJ_ICON_SIZES)
  list(APPEND iconOutputs ${generatedDir}/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${iconOutputs}
  COMMAND render_icons ${iconSource} ${generatedDir}/icons ${QHKJ_ICON_SIZES}
  DEPENDS render_icons ${iconSource}
  COMMENT "Drawing the desktop icons"
  VERBATIM)

# Manual pages, gzipped without a name or time stamp so that the package is reproducible.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(manOutputs)
foreach(page qhkj.1 qhkj-tool.1)
  add_custom_command(OUTPUT ${generatedDir}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generatedDir}/man
    COMMAND sh -c "${GZIP_PROGRAM} -9n -c \"$0\" > \"$1\"" ${packagingDir}/man/${page} ${generatedDir}/man/${page}.gz
    DEPENDS ${packagingDir}/man/${page}
    VERBATIM)
  list(APPEND manOutputs ${generatedDir}/man/${page}.gz)
  install(FILES ${generatedDir}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${packagingDir}/completion/qhkj DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

foreach(size IN LISTS QHKJ_ICON_SIZES)
  install(FILES ${generatedDir}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${QHKJ_APPSTREAM_ID}.png)
  install(FILES ${generatedDir}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes RENAME ${QHKJ_MIME_ICON}.png)
endforeach()

# The package.
set(CPACK_PACKAGE_NAME qhkj-tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGE_VENDOR "启衡科技")
set(CPACK_PACKAGE_CONTACT "qhkj developers <qhkj@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${QHKJ_HOMEPAGE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance tool of a construction-cost pricing suite")
set(CPACK_PACKAGE_DESCRIPTION
  "The maintenance tool of the construction-cost pricing suite registers the\n\
system files the suite needs, repairs its start-up, backs up and restores\n\
pricing files, and reads, checks and compares inquiry files (*.bsx).\n\
The command line program qhkj does the same without a window.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# Each helper only enables one function: CHM help, ejecting USB disks, the Windows parts, opening files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xchm, udisks2, wine, xdg-utils")
# Desktop, MIME and icon caches are refreshed by the dpkg triggers of desktop-file-utils,
# shared-mime-info and hicolor-icon-theme: no maintainer scripts.
set(CPACK_GENERATOR DEB)
# Compression is the package's default; the package test asks for a fast one (QHKJ_DEB_COMPRESSION).
set(CPACK_PROJECT_CONFIG_FILE ${generatedDir}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
  "if(DEFINED ENV{QHKJ_DEB_COMPRESSION})\n  set(CPACK_DEBIAN_COMPRESSION_TYPE \"$ENV{QHKJ_DEB_COMPRESSION}\")\nendif()\n")

# Debian wants the copyright and a changelog in the package's doc folder (changelog.gz: a native package).
configure_file(${packagingDir}/linux/changelog.in ${generatedDir}/changelog @ONLY)
add_custom_command(OUTPUT ${generatedDir}/changelog.gz
  COMMAND sh -c "${GZIP_PROGRAM} -9n -c \"$0\" > \"$1\"" ${generatedDir}/changelog ${generatedDir}/changelog.gz
  DEPENDS ${generatedDir}/changelog
  VERBATIM)
install(FILES ${packagingDir}/linux/copyright ${generatedDir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

add_custom_target(packaging_files ALL DEPENDS ${iconOutputs} ${manOutputs} ${generatedDir}/changelog.gz)

include(CPack)
