# The training run of the profile-guided build: perft and a printout through the
# instrumented engine, a fixed-depth search of the search benchmark's positions and a
# short evaluation benchmark. It leaves the counts where the optimised compile reads them.
#
# In: COMPILER (GNU or Clang), RAW (the instrumented programs' output directory), PROFILE
# (g++: the directory the compile reads; clang: the merged file), PROFDATA (clang's
# llvm-profdata), ENGINE, SEARCH, EVAL (the instrumented programs), INPUT (the engine's
# console lines), STAMP (written last).

file(REMOVE_RECURSE "${RAW}")
file(MAKE_DIRECTORY "${RAW}")
set(ENV{LLVM_PROFILE_FILE} "${RAW}/%p.profraw")

function(train)
  execute_process(COMMAND ${ARGN} OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "training run failed (${status}): ${ARGN}")
  endif()
endfunction()
execute_process(COMMAND "${ENGINE}" INPUT_FILE "${INPUT}" OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "training run failed (${status}): ${ENGINE} < ${INPUT}")
endif()
train("${SEARCH}" 7)
train("${EVAL}" 200)

if(COMPILER STREQUAL "GNU")
  # The count files keep their names: the optimised objects have the same paths below
  # their tree as the instrumented ones below theirs.
  file(GLOB counts "${RAW}/*.gcda")
  if(NOT counts)
    message(FATAL_ERROR "the training run wrote no profile counts to ${RAW}")
  endif()
  file(REMOVE_RECURSE "${PROFILE}")
  file(RENAME "${RAW}" "${PROFILE}")
else()
  file(GLOB counts "${RAW}/*.profraw")
  if(NOT counts)
    message(FATAL_ERROR "the training run wrote no profile counts to ${RAW}")
  endif()
  execute_process(COMMAND "${PROFDATA}" merge -output=${PROFILE} ${counts} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "llvm-profdata merge failed (${status})")
  endif()
endif()
file(TOUCH "${STAMP}")
