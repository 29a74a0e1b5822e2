# Cross-compiling for 64-bit Windows with MinGW-w64 (the POSIX thread model, so that
# std::thread and std::mutex work), e.g. from Debian's g++-mingw-w64-x86-64-posix:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically: libstdc++, libgcc and winpthread are inside each .exe,
# which then needs nothing but Windows itself. Built programs run under Wine on the build host
# (the test runner's emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(UPSFW_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${UPSFW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UPSFW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${UPSFW_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW-w64 tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${UPSFW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Windows 7 and later; wide-character (UTF-16) API; <windows.h> without its rarely used parts
# and without the min and max macros that break std::min and std::max.
set(UPSFW_WINDOWS_DEFINITIONS
    "-DWINVER=0x0601 -D_WIN32_WINNT=0x0601 -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX")
set(CMAKE_C_FLAGS_INIT "${UPSFW_WINDOWS_DEFINITIONS}")
set(CMAKE_CXX_FLAGS_INIT "${UPSFW_WINDOWS_DEFINITIONS}")
set(CMAKE_RC_FLAGS_INIT "${UPSFW_WINDOWS_DEFINITIONS}")

find_program(UPSFW_WINE NAMES wine wine64)
if(UPSFW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${UPSFW_WINE})
endif()
