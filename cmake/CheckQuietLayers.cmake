# Fails when a file of the layers that do the work (tables, jpk, import, ksef, check, validate)
# includes the user port: they hand back a report and see only progress and "Przerwij"; the
# Workspace and the front ends are the ones that speak, ask and choose files.
#   cmake -DDIR=<src/core> -P CheckQuietLayers.cmake
set(found "")
foreach(layer tables jpk import ksef check validate)
    file(GLOB_RECURSE sources "${DIR}/${layer}/*.h" "${DIR}/${layer}/*.cpp")
    foreach(source ${sources})
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"base/(user_port|quiet_port)\\.h\"|class UserPort;")
        foreach(line ${lines})
            list(APPEND found "${source}: ${line}")
        endforeach()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n" text)
    message(FATAL_ERROR "a working layer reaches the user port:\n${text}")
endif()
message(STATUS "the working layers reach no user port (${DIR})")
