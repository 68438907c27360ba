# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads: std::thread and std::mutex).
# Libraries come from a local sysroot that scripts/build-windows.sh fills; nothing of the build
# machine's own /usr is taken, so a found library is always a Windows one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingwTriplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingwTriplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingwTriplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingwTriplet}-windres)

if(NOT QHKJ_WINDOWS_SYSROOT)
  set(QHKJ_WINDOWS_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-windows/sysroot")
endif()
get_filename_component(QHKJ_WINDOWS_SYSROOT "${QHKJ_WINDOWS_SYSROOT}" ABSOLUTE)
# try_compile projects read the toolchain again and must see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QHKJ_WINDOWS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH "${QHKJ_WINDOWS_SYSROOT}" /usr/${mingwTriplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the sysroot's .pc files, which name their real prefix.
set(ENV{PKG_CONFIG_LIBDIR} "${QHKJ_WINDOWS_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C++ runtime and winpthread are linked in, so the programs run without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and test discovery run the programs under wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QHKJ_WINE NAMES wine64 wine)
  if(QHKJ_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QHKJ_WINE}")
  endif()
endif()
