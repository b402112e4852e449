# norva-hosting: JUCE's plug-in hosting (VST3 and LV2), compiled once, for tools and tests that
# load the built plug-ins as a DAW would. Kept apart from the product, which hosts nothing;
# whatever links this must not also link the product (each carries its own JUCE).
add_library(norva-hosting STATIC)
target_link_libraries(norva-hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
    PUBLIC
        PkgConfig::NORVA_SYSLIBS
        juce::juce_recommended_config_flags)
target_compile_definitions(norva-hosting
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_MODAL_LOOPS_PERMITTED=1)
set_target_properties(norva-hosting PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

function(norva_link_hosting target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:norva-hosting,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:norva-hosting,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE norva-hosting dl pthread rt)
    if(NORVA_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
