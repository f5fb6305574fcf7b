# One target carries the language standard, the warnings and the defines; every
# target of the project links it. -Werror is CI's business (.ci/run), not ours.
add_library(tavrin_common INTERFACE)
target_compile_features(tavrin_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tavrin_common INTERFACE
    -Wall -Wextra -Wcast-qual -pedantic -Woverloaded-virtual
    -Wold-style-cast -Wnon-virtual-dtor)
endif()

# The logic libraries and the platform's own parts, linked PRIVATE so that
# neither the tests nor a toolkit's headers see it: no silent narrowing or
# change of sign, no name that hides another.
add_library(tavrin_strict INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tavrin_strict INTERFACE -Wshadow -Wconversion -Wsign-conversion)
endif()

if(WIN32)
  target_compile_definitions(tavrin_common INTERFACE
    NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
endif()

target_include_directories(tavrin_common INTERFACE ${PROJECT_SOURCE_DIR})

# Qt only where a back end or main() asks for it; the logic never sees it.
set(CMAKE_AUTOMOC OFF)
