# The header-only libraries of a cross build, taken from the build host: CLI11 and
# nlohmann-json are the same headers for every target, and a cross toolchain seldom has
# packages of its own for them (on Debian: libcli11-dev, nlohmann-json3-dev). The host's
# include folder itself never goes on the cross include path, where its C library's headers
# would shadow the target's: a folder of the build tree holds links to the two libraries'
# folders only. The targets have the names that the libraries' own CMake packages give.
set(UPSFW_HOST_INCLUDE_DIR "/usr/include" CACHE PATH
    "The build host's include folder, where CLI/ and nlohmann/ are found for a cross build")

set(upsfw_host_headers ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${upsfw_host_headers})
foreach(library_folder CLI nlohmann)
  if(NOT IS_DIRECTORY ${UPSFW_HOST_INCLUDE_DIR}/${library_folder})
    message(FATAL_ERROR "${UPSFW_HOST_INCLUDE_DIR}/${library_folder} is missing: install the "
                        "host's CLI11 and nlohmann-json headers (libcli11-dev, "
                        "nlohmann-json3-dev) or set UPSFW_HOST_INCLUDE_DIR")
  endif()
  file(CREATE_LINK ${UPSFW_HOST_INCLUDE_DIR}/${library_folder}
       ${upsfw_host_headers}/${library_folder} SYMBOLIC)
endforeach()

# Imported targets' include folders are system ones: their headers are not warned about.
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 INTERFACE ${upsfw_host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${upsfw_host_headers})
