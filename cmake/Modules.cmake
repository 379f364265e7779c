# lumenstack_add_module(<name> SOURCES <file>... [USES <module>...])
#
# One folder of src/ as the static library lumenstack_<name>. The shared library and the tests link
# the same archives. USES names the folders below it.
function(lumenstack_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;USES")
  list(TRANSFORM ARG_USES PREPEND lumenstack_)
  if(NOT ARG_SOURCES)
    add_library(lumenstack_${name} INTERFACE)
    target_link_libraries(lumenstack_${name} INTERFACE ${ARG_USES})
    return()
  endif()
  add_library(lumenstack_${name} STATIC ${ARG_SOURCES})
  target_include_directories(lumenstack_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumenstack_${name} PUBLIC ${ARG_USES})
endfunction()

# lumenstack_add_tests(<module> SOURCES <file>...)
#
# The program <module>_tests. Its cases carry the module's name as their CTest label.
function(lumenstack_add_tests module)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES")
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${module}_tests ${ARG_SOURCES})
  target_link_libraries(${module}_tests PRIVATE lumenstack_${module} lumenstack_test_support)
  gtest_discover_tests(
    ${module}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${module} TIMEOUT 600)
endfunction()
