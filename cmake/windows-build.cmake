# The Windows programs, cross-built with MinGW-w64 beside the Linux build (in its windows/
# folder), so that the tests run them under Wine: scripts/build-windows does the same alone,
# without the tests. Here the in-process tests are built for Windows too (tests/windows-suite).
# Built every time the Linux tree is, so that the tests never meet an old .exe. The Windows
# tree makes the installer and the zip too (packaging/windows/), where makensis and zip are.
include(ExternalProject)
set(UPSFW_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(
  upsfw_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${UPSFW_WINDOWS_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
             -DCMAKE_BUILD_TYPE=Release -DUPSFW_WINDOW=ON -DUPSFW_SIM=OFF -DUPSFW_TESTS=ON
             -DUPSFW_BENCH=OFF -DUPSFW_WERROR=${UPSFW_WERROR}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${UPSFW_WINDOWS_DIR}/upsfw-cli.exe ${UPSFW_WINDOWS_DIR}/upsfw.exe
                   ${UPSFW_WINDOWS_DIR}/tests/windows-suite/upsfw-windows-tests.exe
                   ${UPSFW_WINDOWS_DIR}/upsfw-${PROJECT_VERSION}-windows-x64-setup.exe
                   ${UPSFW_WINDOWS_DIR}/upsfw-${PROJECT_VERSION}-windows-x64.zip
  USES_TERMINAL_BUILD ON)
