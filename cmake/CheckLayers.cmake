# Checks that no layer of the product includes from a layer above it, that the lower layers
# keep out of the framework's user-interface modules, and that every file is built into the
# layer the table below gives it.
#
#   cmake -DLAYERS_FILE=<build>/layers.txt -DSOURCE_DIR=<source> -DGENERATED_DIR=<build>/source/generated
#         -P CheckLayers.cmake
#
# LAYERS_FILE has one line per layer, lowest first: "name=file,file,...", as the build writes
# it from each layer's library target; a file made by the build (under GENERATED_DIR) is
# included by its path below that folder. A file may include files of its own layer and of the
# layers below; an include of the program's own that no layer holds is an error too.

cmake_minimum_required(VERSION 3.22)

#==============================================================================
# Which file belongs to which layer. Most folders are one layer; source/plots and source/meters
# hold the curve data and the level statistics (model) beside the views that draw them (ui), so
# their files are named one by one. An entry ending in "/" takes a whole folder; any other is a
# file without its extension (header and source alike). A file the table does not place, or
# places in another layer than the build does, fails the check.
#
#   layer      files
set(layer_table_analysis
    analysis/)
set(layer_table_measurement
    measurement/)
set(layer_table_model
    plots/PlotData plots/PlotExchange plots/PlotUuid plots/XmlReader plots/PlotFile plots/CsvExport
    plots/CurveFileImport plots/CurveTextFile plots/CalibrationFile plots/ImpedanceFile plots/ImageFile plots/SessionFile
    meters/LevelMeterSource)
set(layer_table_engine
    engine/)
set(layer_table_ui
    editor/
    plots/Plotter plots/FrequencyScale plots/LevelScale plots/OhmScale plots/ResonanceTable plots/PlotSlot
    meters/LevelMeter meters/LevelMeterLookAndFeel)
set(layer_table_app
    app/)

# tableLayer(VAR RELATIVE): the layer the table gives a file (by its path below the source or
# generated folder), or an empty text.
function(tableLayer var relative)
    string(REGEX REPLACE "\\.[^./]*(\\.in)?$" "" stem "${relative}")
    get_filename_component(folder "${relative}" DIRECTORY)
    set(found "")

    foreach(layer analysis measurement model engine ui app)
        if("${stem}" IN_LIST layer_table_${layer})
            set(${var} ${layer} PARENT_SCOPE)
            return()
        endif()

        if("${folder}/" IN_LIST layer_table_${layer})
            set(found ${layer})
        endif()
    endforeach()

    set(${var} "${found}" PARENT_SCOPE)
endfunction()

# includedAs(VAR FILE): the path by which the program's files include FILE.
function(includedAs var file)
    if(DEFINED GENERATED_DIR AND file MATCHES "^${GENERATED_DIR}/")
        file(RELATIVE_PATH relative "${GENERATED_DIR}" "${file}")
    else()
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    endif()
    set(${var} "${relative}" PARENT_SCOPE)
endfunction()

file(STRINGS "${LAYERS_FILE}" lines)
set(rank 0)
set(names "")

foreach(line IN LISTS lines)
    string(REGEX MATCH "^([a-z]+)=(.*)$" _ "${line}")
    set(layer ${CMAKE_MATCH_1})
    string(REPLACE "," ";" files "${CMAKE_MATCH_2}")
    list(APPEND names ${layer})
    set(files_${layer} ${files})
    set(rank_${layer} ${rank})

    foreach(file IN LISTS files)
        includedAs(relative "${file}")
        set(owner_${relative} ${layer})
    endforeach()

    math(EXPR rank "${rank} + 1")
endforeach()

# Modules a layer may not include: no framework at all in the analysis and the measurement, no
# user interface in the model and the engine.
set(forbidden_analysis "^juce_")
set(forbidden_measurement "^juce_")
set(forbidden_model "^juce_gui_|^juce_audio_utils")
set(forbidden_engine "^juce_gui_|^juce_audio_utils")

set(problems "")

foreach(layer IN LISTS names)
    foreach(file IN LISTS files_${layer})
        includedAs(relative "${file}")
        tableLayer(placed "${relative}")

        if(NOT placed)
            list(APPEND problems "${relative} (${layer}) has no layer in the table of CheckLayers.cmake")
        elseif(NOT placed STREQUAL layer)
            list(APPEND problems "${relative} is built into the ${layer} layer, but the table places it in ${placed}")
        endif()

        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")

        foreach(include IN LISTS includes)
            if(include MATCHES "\"([^\"]+)\"")
                set(target "${CMAKE_MATCH_1}")

                if(NOT DEFINED owner_${target})
                    list(APPEND problems "${relative} includes \"${target}\", which no layer holds")
                elseif(rank_${owner_${target}} GREATER rank_${layer})
                    list(APPEND problems "${relative} (${layer}) includes \"${target}\" from the ${owner_${target}} layer above it")
                endif()
            elseif(include MATCHES "<([^>/]+)/" AND DEFINED forbidden_${layer})
                if(CMAKE_MATCH_1 MATCHES "${forbidden_${layer}}")
                    list(APPEND problems "${relative} (${layer}) includes the framework module ${CMAKE_MATCH_1}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Files out of their layers:\n  ${text}")
endif()

list(JOIN names " < " order)
message(STATUS "Layers in order, each including only from itself and below: ${order}")
