# Builds the JUCE modules Curvix uses into one static library, `curvix_juce`.
#
# JUCE's module targets are interface libraries that add the module sources to whatever links
# them. Linking them privately into this static library compiles each module exactly once; the
# include path, the module-availability flags and the configuration flags are re-exported so
# that every consumer sees the same configuration.

set(CURVIX_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats
    juce_audio_processors
    juce_audio_utils)

add_library(curvix_juce STATIC)

set(curvix_juce_definitions
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_APPLICATION_NAME_STRING="Curvix"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}"
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Curvix"
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

foreach(module IN LISTS CURVIX_JUCE_MODULES)
    target_link_libraries(curvix_juce PRIVATE juce::${module})
    list(APPEND curvix_juce_definitions JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

get_target_property(curvix_juce_includes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)

target_compile_definitions(curvix_juce PUBLIC ${curvix_juce_definitions})
target_include_directories(curvix_juce SYSTEM PUBLIC ${curvix_juce_includes})
target_compile_features(curvix_juce PUBLIC cxx_std_17)
# Debian builds JUCE against the system PNG and zlib libraries.
target_link_libraries(curvix_juce PUBLIC juce::juce_recommended_config_flags juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
set_target_properties(curvix_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Flags for the project's own code (not the framework's).
add_library(curvix_warnings INTERFACE)
target_compile_options(curvix_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-unused-parameter)
