# The sample game: the player with a game folder beside it, made by the data builder, the art generator and (when
# they are part of the build) the sound and movie generators. The release build's is build/sample/, which `make play`
# and `make tour` use; every other build folder assembles its own inside itself, so that a sanitizer build's player
# never replaces the release one.

if(PROJECT_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/release")
  set(ZOLT_SAMPLE_DIR ${PROJECT_SOURCE_DIR}/build/sample)
else()
  set(ZOLT_SAMPLE_DIR ${PROJECT_BINARY_DIR}/sample)
endif()
# Older build folders kept the choice in their cache, all of them pointing at the release one's.
unset(ZOLT_SAMPLE_DIR CACHE)

function(zolt_add_sample_game)
  set(data ${ZOLT_SAMPLE_DIR}/Data)
  set(generators zolt-build-data zolt-sample-art)
  set(commands COMMAND zolt-build-data ${data} COMMAND zolt-sample-art ${data})
  if(TARGET zolt-sample-sound)
    list(APPEND generators zolt-sample-sound)
    list(APPEND commands COMMAND zolt-sample-sound ${data})
  endif()
  if(TARGET zolt-sample-movie)
    list(APPEND generators zolt-sample-movie)
    list(APPEND commands COMMAND zolt-sample-movie ${data})
  endif()
  # The data folder is made anew each time; Game.ini beside the program is the player's and stays.
  add_custom_target(sample
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${data}
    ${commands}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zolt-player> ${ZOLT_SAMPLE_DIR}/zolt-player
    DEPENDS zolt-player ${generators}
    COMMENT "Assembling the sample game in ${ZOLT_SAMPLE_DIR}"
    VERBATIM)
endfunction()

# Deferred to the end of the tools folder, so that every generator target exists by then.
cmake_language(DEFER CALL zolt_add_sample_game)
