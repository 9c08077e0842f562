# Regression tests of the fuzz targets, for the normal test build (no
# libFuzzer needed): each target's kept inputs in corpus-regressions/NAME
# are replayed through the same LLVMFuzzerTestOneInput, and every run must
# end with status 0 or 1 (and leave nothing allocated, in sanitizer
# builds). Builds without QUIB_FUZZ have no instruction bound, so every
# kept input ends on its own.
set(quib_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(name story restore record)
  if(name STREQUAL "story")
    set(replay fuzz_replay)
  else()
    set(replay fuzz_replay_${name})
  endif()
  add_executable(${replay} ${quib_fuzz_dir}/replay.cpp ${quib_fuzz_dir}/fuzz_${name}.cpp
    ${quib_fuzz_dir}/fuzz_terminal.cpp)
  target_link_libraries(${replay} PRIVATE quibcore)
  target_compile_definitions(${replay} PRIVATE FUZZ_STORY_DIR="${QUIB_STORY_DIR}")
  add_dependencies(${replay} stories)
  add_test(NAME fuzz_regressions_${name}
    COMMAND ${replay} ${quib_fuzz_dir}/corpus-regressions/${name})
  set_tests_properties(fuzz_regressions_${name} PROPERTIES
    ENVIRONMENT "QUIB_FUZZ_WORK=${CMAKE_BINARY_DIR}/testwork/fuzz"
    TIMEOUT 120)
endforeach()
