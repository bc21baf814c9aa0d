# The plug-in's shared code target is the one static core library: the processor, the engine and the
# editor live in it, and the plug-in wrappers, the tests, the benchmarks and the render tool link it.

# The LV2 URI hosts store in their sessions: it must never change.
set(CORVILANE_LV2_URI "https://corvilane.org/plugins/corvilane")

juce_add_plugin(corvilane
    PRODUCT_NAME "corvilane"
    COMPANY_NAME "corvilane"
    BUNDLE_ID "org.corvilane.corvilane"
    PLUGIN_MANUFACTURER_CODE Crvl
    PLUGIN_CODE Crvl
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "${CORVILANE_LV2_URI}"
    FORMATS VST3 LV2 Standalone)

file(GLOB CORVILANE_CORE_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/support/*.cpp
    ${PROJECT_SOURCE_DIR}/library/*.cpp
    ${PROJECT_SOURCE_DIR}/plugin/*.cpp
    ${PROJECT_SOURCE_DIR}/engine/*.cpp
    ${PROJECT_SOURCE_DIR}/engine/sfz/*.cpp
    ${PROJECT_SOURCE_DIR}/editor/*.cpp)
target_sources(corvilane PRIVATE ${CORVILANE_CORE_SOURCES})

target_include_directories(corvilane PUBLIC ${PROJECT_SOURCE_DIR})

# Debian's JUCE leaves the codec and image libraries out of its sources: link the system ones.
target_compile_definitions(corvilane
    PUBLIC
        # Debian's JUCE falls back to the bare product name (a relative URI hosts cannot match)
        # unless the URI is defined for every translation unit of the plug-in.
        JucePlugin_LV2URI="${CORVILANE_LV2_URI}"
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Saved sessions and the library state file are read by pugixml (support/UntrustedXml).
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

target_link_libraries(corvilane
    PRIVATE
        PkgConfig::PUGIXML
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_cryptography
        juce::juce_gui_extra
        juce::juce_recommended_config_flags
    PUBLIC
        corvilane_sf2
        PkgConfig::CODECS
        PkgConfig::IMAGECODECS)

# Everything else that links the core needs the same module headers and configuration macros.
function(corvilane_link_core target)
    target_link_libraries(${target} PRIVATE corvilane)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:corvilane,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:corvilane,COMPILE_DEFINITIONS>)
endfunction()
