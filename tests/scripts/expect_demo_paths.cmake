# Starts scripts/demo from another folder with a frame file named from there, and checks that the
# sample host finds it and that the pictures land where they should. The demo runs in a copy of
# the repository's layout whose set-up, build and host are stand-ins: set-up and cmake do nothing,
# and the host is the one just built.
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

# Three 64x48 frames of random bytes, in a folder beside the caller's.
string(RANDOM LENGTH 13824 RANDOM_SEED 3 frames)
file(WRITE ${WORK}/elsewhere/frames/burst.nv21 "${frames}")

function(run_demo)
  execute_process(COMMAND ../../checkout/scripts/demo --size 64x48 ${ARGN} ../frames/burst.nv21
                  WORKING_DIRECTORY ${caller} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT output MATCHES "merged [1-3] of 3 frames of 64x48 ")
    message(FATAL_ERROR "the demo did not merge ../frames/burst.nv21: ${output}${error}")
  endif()
endfunction()

# By default the pictures go to the repository's build/demo; an --out is named from the caller.
run_demo()
file(MAKE_DIRECTORY ${caller}/pictures)
run_demo(--out pictures)
foreach(picture ${root}/build/demo/base.jpg ${root}/build/demo/result.jpg
        ${caller}/pictures/base.jpg ${caller}/pictures/result.jpg)
  if(NOT EXISTS ${picture})
    message(FATAL_ERROR "the demo wrote no ${picture}")
  endif()
endforeach()
