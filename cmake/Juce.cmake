# JUCE: the tree unpacked by scripts/bootstrap, or any JUCE 8 tree named by NORVA_JUCE_DIR.
if(DEFINED ENV{NORVA_JUCE_DIR} AND NOT NORVA_JUCE_DIR)
    set(NORVA_JUCE_DIR "$ENV{NORVA_JUCE_DIR}")
endif()
set(NORVA_JUCE_DIR "${NORVA_JUCE_DIR}" CACHE PATH "JUCE 8 source tree (empty: the one scripts/bootstrap unpacks)")
if(NORVA_JUCE_DIR)
    set(_juce_dir "${NORVA_JUCE_DIR}")
else()
    set(_juce_dir "${CMAKE_CURRENT_SOURCE_DIR}/.deps/juce-8.0.6")
endif()
if(NOT EXISTS "${_juce_dir}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${_juce_dir}. Run scripts/bootstrap, or set NORVA_JUCE_DIR.")
endif()
add_subdirectory("${_juce_dir}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Debian's JUCE carries no zlib, libpng, libjpeg, FLAC or Vorbis code: use the system's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NORVA_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
