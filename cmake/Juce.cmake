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
pkg_check_modules(NORVA_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg vorbis vorbisenc vorbisfile ogg)

# FLAC's library changes its name with every Debian release (libFLAC.so.12 in Debian 12, .14 in
# 13), so binaries linked to it run only where they were built. Linked in statically (Debian's
# libflac-dev has the archive; its symbols stay hidden inside our binaries), the plug-ins and
# the renderer run on later releases and other distributions too. The others keep their names.
option(NORVA_STATIC_FLAC "Link FLAC into the binaries instead of against libFLAC.so" ON)
pkg_check_modules(NORVA_FLAC REQUIRED IMPORTED_TARGET flac)
find_library(NORVA_FLAC_ARCHIVE NAMES libFLAC.a HINTS ${NORVA_FLAC_LIBRARY_DIRS})
if(NORVA_STATIC_FLAC AND NORVA_FLAC_ARCHIVE)
    add_library(norva_flac INTERFACE)
    target_include_directories(norva_flac INTERFACE ${NORVA_FLAC_INCLUDE_DIRS})
    target_link_libraries(norva_flac INTERFACE "${NORVA_FLAC_ARCHIVE}" PkgConfig::NORVA_SYSLIBS m)
    target_link_options(norva_flac INTERFACE "LINKER:--exclude-libs,libFLAC.a")
    set_property(TARGET PkgConfig::NORVA_SYSLIBS APPEND PROPERTY INTERFACE_LINK_LIBRARIES norva_flac)
else()
    set_property(TARGET PkgConfig::NORVA_SYSLIBS APPEND PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::NORVA_FLAC)
endif()
