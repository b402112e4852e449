# Rebuilds from a clean clone are cheap when ccache is on the machine.
find_program(NORVA_CCACHE ccache)
if(NORVA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${NORVA_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${NORVA_CCACHE}")
endif()
