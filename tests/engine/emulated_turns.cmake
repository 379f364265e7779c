# Read by CTest on emulated targets once the engine's tests are listed. The emulator keeps some
# 280 KB for every thread that a test program has started, until the program ends, and the roads
# that refuse each allocation of whole bursts start thousands (each burst its pool, each frame its
# team): side by side, as many as the machine has processors, they would need more memory than the
# machine has. They take turns in three lanes instead, one road of a lane at a time, so at most
# three run at once, however many processors CTest is given; every road and refusal still runs.
set(lanes 3)
set(turn 0)
foreach(test IN LISTS engine_tests_TESTS)
  # A road on one core starts no threads, so it need not wait for a lane.
  if(test MATCHES "^Robustness/RefusedAllocation\\." AND NOT test MATCHES "OneCore")
    math(EXPR lane "${turn} % ${lanes}")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK "emulated-refusals-${lane}")
    math(EXPR turn "${turn} + 1")
  endif()
endforeach()
