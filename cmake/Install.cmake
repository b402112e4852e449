# `cmake --install build` puts the plug-ins where Linux hosts look for them:
# ~/.vst3, ~/.lv2 and the standalone app in ~/.local/bin.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix" FORCE)
endif()
get_target_property(_artefacts NorvaSaturator JUCE_ARTEFACTS_DIR)
install(DIRECTORY "${_artefacts}/VST3/NORVA Saturator.vst3" DESTINATION .vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${_artefacts}/LV2/NORVA Saturator.lv2" DESTINATION .lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "${_artefacts}/Standalone/NORVA Saturator" DESTINATION .local/bin)
