# The layers of the program, from the bottom up: one entry per tier, the folders of a tier side
# by side. A folder's library may link, and its sources may include, only folders of lower
# tiers; folders of one tier use neither each other nor anything above them.
#
# Included by src/CMakeLists.txt, where ut_folder_library checks every library's links and its
# sources' includes when the build is configured; run as a script (cmake -P src/layers.cmake,
# the test LayerIncludes) it checks the includes of every folder's sources as they stand.
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

set(UT_LAYERS
    # 0: arrays, units, readers and writers, records, formatter, messages, stops, clocks
    "common"
    # 1: the message-passing layer, domain lists, halo exchange, gather and scatter
    "parallel"
    # 1-2: the case's control values and constants; the run's bookkeeping of files, clocks and
    # residuals
    "control bookkeeping"
    # The canopy's shared state (canopy/core), the tree canopy and the surface-temperature model:
    # layers 0, 1 and 1-2 only
    "canopy/core surface/data"
    "surface/series surface/driver/files"
    "surface/comm"
    "canopy/trees"
    # 2: the region table and the ghost cells at the domain faces; the coupling files, read by
    # the fraction set-up; the flow geometry; the region kernels (and the grid canopies, which
    # fill their ghost cells by the flow run's rule)
    "boundary/base"
    "coupling/input canopy/grid"
    # The surface model's heat-balance and radiation steps, which take the direct sun and the
    # radiation of a grid canopy
    "surface/physics"
    "geometry"
    "boundary"
    # 3: turbulence kernels used by the momentum step; pressure; transport; turbulence models
    "turbulence/base"
    "pressure"
    "transport"
    "turbulence"
    # 4: optional models (wall heat, water mist), coupling set-up and outputs, term budgets
    "coupling budget wallheat mist"
    # 5: the flow run; the surface model's program, and the file table of a coupled run of the
    # two, which reads the coupling layer's hourly-mode group
    "run surface/driver surface/driver/coupled")

# The tier (0 for the bottom) of `folder` (a path below src/, "boundary/base" say) in `out`;
# a folder missing from the table is an error.
function(ut_layer_tier folder out)
    set(tier 0)
    foreach(entry IN LISTS UT_LAYERS)
        string(REPLACE " " ";" folders "${entry}")
        if(folder IN_LIST folders)
            set(${out} ${tier} PARENT_SCOPE)
            return()
        endif()
        math(EXPR tier "${tier} + 1")
    endforeach()
    message(FATAL_ERROR "src/${folder}: not in the layer table UT_LAYERS of src/layers.cmake; "
                        "add the folder to the tier where it belongs")
endfunction()

# Appends to the list named `list_var` in the caller's scope every "#include "dir/file"" of the
# sources of src/`folder` whose dir is neither the folder itself nor a folder of a lower tier.
function(ut_check_includes src_dir folder list_var)
    ut_layer_tier(${folder} own_tier)
    set(found ${${list_var}})
    file(GLOB files ${src_dir}/${folder}/*.hpp ${src_dir}/${folder}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[^\"]*\"([^\"]*)/[^/\"]*\".*$" "\\1" dir "${line}")
            if(dir STREQUAL folder)
                continue()
            endif()
            set(dir_tier "")
            set(tier 0)
            foreach(entry IN LISTS UT_LAYERS)
                string(REPLACE " " ";" folders "${entry}")
                if(dir IN_LIST folders)
                    set(dir_tier ${tier})
                endif()
                math(EXPR tier "${tier} + 1")
            endforeach()
            file(RELATIVE_PATH where ${src_dir}/.. ${file})
            if(dir_tier STREQUAL "")
                list(APPEND found "${where}: ${line}: ${dir} is not a folder of the layer table")
            elseif(NOT dir_tier LESS own_tier)
                list(APPEND found "${where}: ${line}: ${dir} is not below ${folder}")
            endif()
        endforeach()
    endforeach()
    set(${list_var} ${found} PARENT_SCOPE)
endfunction()

# Stops with the list of violations, if there are any.
function(ut_report_violations found)
    if(found)
        list(JOIN found "\n  " text)
        message(FATAL_ERROR "includes that do not point down the layers (src/layers.cmake):\n"
                            "  ${text}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    get_filename_component(src_dir ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
    set(violations "")
    set(count 0)
    foreach(entry IN LISTS UT_LAYERS)
        string(REPLACE " " ";" folders "${entry}")
        foreach(folder IN LISTS folders)
            ut_check_includes(${src_dir} ${folder} violations)
            math(EXPR count "${count} + 1")
        endforeach()
    endforeach()
    # Every folder of src/ with sources has its tier.
    file(GLOB_RECURSE sources RELATIVE ${src_dir} ${src_dir}/*.hpp ${src_dir}/*.cpp)
    foreach(source IN LISTS sources)
        get_filename_component(folder ${source} DIRECTORY)
        ut_layer_tier(${folder} tier)
    endforeach()
    ut_report_violations("${violations}")
    message(STATUS "every include of the ${count} folders points down the layers")
endif()
