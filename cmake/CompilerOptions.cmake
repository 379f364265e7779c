# Options for everything that this project compiles.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Output bytes depend on every product being rounded before it is added.
add_compile_options(-ffp-contract=off -fno-math-errno)
add_compile_options(-Wall -Wextra -ffunction-sections -fdata-sections)
if(LUMENSTACK_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Notes about calling conventions of long-gone compiler releases.
  add_compile_options(-Wno-psabi)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)")
  set(LUMENSTACK_NATIVE_NEON ON)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(LUMENSTACK_NATIVE_NEON ON)
  add_compile_options(-mfpu=neon)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)")
  add_compile_options(-march=x86-64-v2)
endif()

if(LUMENSTACK_SANITIZERS)
  add_compile_options(-fsanitize=${LUMENSTACK_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${LUMENSTACK_SANITIZERS})
endif()

# The fuzzers steer by the coverage of everything they link; only their own programs take the
# fuzzer's main.
if(LUMENSTACK_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
