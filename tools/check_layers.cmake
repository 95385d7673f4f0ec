# Checks the include direction between the folders of src/: a file may include headers of its own
# folder and of the folders its layer may use, nothing above it. The build runs this before it
# compiles anything (target trundlo_layer_check); by hand:
#   cmake -DSRC=src -P tools/check_layers.cmake
# Keep the lists in step with README.md, "Architecture".
cmake_minimum_required(VERSION 3.25)
if(NOT SRC)
    message(FATAL_ERROR "usage: cmake -DSRC=<the src folder> -P tools/check_layers.cmake")
endif()
get_filename_component(SRC "${SRC}" ABSOLUTE)

# What each folder may include. Game components (flow to ads_store) use the engine only through
# platform/; the local services, the scenes and the executables may also reach runtime/.
set(game platform flow player world)
set(may_platform platform)
set(may_runtime platform runtime)
set(may_flow ${game})
set(may_player ${game})
set(may_world ${game})
set(may_screens ${game} screens)
set(may_wallet platform wallet)
set(may_bridge ${game} screens wallet bridge)
set(may_ads_store ${may_bridge} ads_store)
set(may_services ${may_ads_store} runtime services)
set(may_scenes ${may_services} scenes)
set(may_app ${may_scenes} app)

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
set(broken 0)
foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" folder "${file}")
    if(NOT DEFINED may_${folder})
        if(IS_DIRECTORY ${SRC}/${folder})
            message(SEND_ERROR "Layer rules: src/${folder}/ is a new folder; add it to tools/check_layers.cmake "
                               "and to README.md, \"Architecture\", with the folders it may include.")
            math(EXPR broken "${broken} + 1")
        endif()
        continue()
    endif()
    file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
        string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "^([^/]+)/")
            continue()
        endif()
        set(used "${CMAKE_MATCH_1}")
        if(NOT IS_DIRECTORY ${SRC}/${used} OR used IN_LIST may_${folder})
            continue()
        endif()
        string(REPLACE ";" " " allowed "${may_${folder}}")
        message(SEND_ERROR "Layer rules: src/${file} includes \"${header}\", but ${folder}/ may include only: "
                           "${allowed}.\n  A lower layer reaches a higher one through a seam (platform/seam.h); "
                           "see README.md, \"Architecture\".")
        math(EXPR broken "${broken} + 1")
    endforeach()
endforeach()
if(broken GREATER 0)
    message(FATAL_ERROR "Layer rules: ${broken} include(s) point the wrong way (see above).")
endif()
