# Writes the build id that a client's hello carries: the version and the commit checked out now.
# Run at every build, so that a build directory reused across commits never carries an old id;
# the header is rewritten only when the id changed, so nothing recompiles otherwise.
set(id "${VERSION}")
if(OVERRIDE)
  set(id "${OVERRIDE}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
      WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE commit
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND commit)
      set(id "${VERSION}-${commit}")
    endif()
  endif()
endif()
set(text "#define BRIM_BUILD_ID \"${id}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
