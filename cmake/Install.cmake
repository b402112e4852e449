# `cmake --install build` puts the plug-ins where Linux hosts look for them:
# ~/.vst3, ~/.lv2, ~/.clap and the standalone app in ~/.local/bin.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix" FORCE)
endif()
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:NorvaSaturator_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>" DESTINATION .vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:NorvaSaturator_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>" DESTINATION .lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:NorvaSaturator_Standalone>" DESTINATION .local/bin)
if(TARGET NorvaSaturator_CLAP)
    install(PROGRAMS "$<TARGET_FILE:NorvaSaturator_CLAP>" DESTINATION .clap)
endif()
