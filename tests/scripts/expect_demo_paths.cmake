# Starts scripts/demo from another folder, and from the repository's, with a frame file named from
# there, and checks that the sample host finds it and that the pictures land where they should.
# The demo runs in a copy of the repository's layout whose set-up, build and host are stand-ins:
# set-up and cmake do nothing, and the host is the one just built.
#   -DDEMO=<scripts/demo> -DHOST=<program> -DWORK=<scratch folder> [-DEMULATOR=<runner>]
file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/checkout)
set(caller ${WORK}/elsewhere/caller)
file(MAKE_DIRECTORY ${root}/scripts ${root}/build/host/examples ${WORK}/tools ${caller})
file(COPY ${DEMO} DESTINATION ${root}/scripts)
set(executable FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${WORK}/stand-ins/setup "#!/bin/sh\nexit 0\n")
file(WRITE ${WORK}/stand-ins/cmake "#!/bin/sh\nexit 0\n")
file(WRITE ${WORK}/stand-ins/lumenstack_host "#!/bin/sh\nexec ${EMULATOR} '${HOST}' \"$@\"\n")
file(COPY ${WORK}/stand-ins/setup DESTINATION ${root}/scripts ${executable})
file(COPY ${WORK}/stand-ins/cmake DESTINATION ${WORK}/tools ${executable})
file(COPY ${WORK}/stand-ins/lumenstack_host DESTINATION ${root}/build/host/examples ${executable})
set(ENV{PATH} "${WORK}/tools:$ENV{PATH}")
# With "." in CDPATH a cd to a bare relative name prints where it went: the demo must not take
# that for its own folder.
set(ENV{CDPATH} ".")

# Three 64x48 frames of random bytes, in a folder beside the caller's.
string(RANDOM LENGTH 13824 RANDOM_SEED 3 frames)
file(WRITE ${WORK}/elsewhere/frames/burst.nv21 "${frames}")

# Starts DEMO in FOLDER with the arguments that follow.
function(run_demo folder demo)
  execute_process(COMMAND ${demo} --size 64x48 ${ARGN} WORKING_DIRECTORY ${folder}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT output MATCHES "merged [1-3] of 3 frames of 64x48 ")
    message(FATAL_ERROR "${demo} ${ARGN} from ${folder} merged nothing: ${output}${error}")
  endif()
endfunction()

# By default the pictures go to the repository's build/demo; an --out is named from the caller.
run_demo(${caller} ../../checkout/scripts/demo ../frames/burst.nv21)
file(MAKE_DIRECTORY ${caller}/pictures)
run_demo(${caller} ../../checkout/scripts/demo --out pictures ../frames/burst.nv21)
foreach(picture ${root}/build/demo/base.jpg ${root}/build/demo/result.jpg
        ${caller}/pictures/base.jpg ${caller}/pictures/result.jpg)
  if(NOT EXISTS ${picture})
    message(FATAL_ERROR "the demo wrote no ${picture}")
  endif()
endforeach()
# Started from the repository's folder, as the README shows.
run_demo(${root} scripts/demo ../elsewhere/frames/burst.nv21)
