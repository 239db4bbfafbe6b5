# End-to-end: the kestrix program run over real AVI files.
kestrix_add_test(kestrix_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kestrix_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/track_reference.cpp
  LIBS kestrix_test_movies kestrix_track)
target_compile_definitions(kestrix_e2e_test PRIVATE
  KESTRIX_BINARY="$<TARGET_FILE:kestrix>")
add_dependencies(kestrix_e2e_test kestrix)

kestrix_add_test(ffmpeg_movie_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_movie_test.cpp ${CMAKE_CURRENT_LIST_DIR}/track_reference.cpp
  LIBS kestrix_track)
target_compile_definitions(ffmpeg_movie_test PRIVATE
  KESTRIX_BINARY="$<TARGET_FILE:kestrix>"
  $<$<BOOL:${KESTRIX_WITH_FFMPEG}>:KESTRIX_WITH_FFMPEG=1>)
add_dependencies(ffmpeg_movie_test kestrix)

# Running kestrix from the tests, and what it leaves (kestrix_runner.h).
add_library(kestrix_test_runner STATIC
  ${CMAKE_CURRENT_LIST_DIR}/kestrix_runner.cpp ${CMAKE_CURRENT_LIST_DIR}/track_reference.cpp)
target_include_directories(kestrix_test_runner PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kestrix_test_runner PUBLIC kestrix_test_movies GTest::gtest)
target_compile_definitions(kestrix_test_runner PRIVATE KESTRIX_BINARY="$<TARGET_FILE:kestrix>")
add_dependencies(kestrix_test_runner kestrix)

# Runs cut short, piped or repeated, and the track names.
kestrix_add_test(kestrix_runs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kestrix_runs_test.cpp LIBS kestrix_test_runner)

# Movies whose streams are missing, unreadable, undecodable or doubled.
kestrix_add_test(kestrix_streams_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kestrix_streams_test.cpp LIBS kestrix_test_runner)

# The converting path end to end, over movies ffmpeg makes at test time.
if(KESTRIX_WITH_FFMPEG)
  foreach(test convert_e2e_test convert_sound_test convert_picture_test convert_decoding_test
               convert_clock_test kestrix_discs_test convert_choice_test)
    kestrix_add_test(${test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp LABELS converting)
    target_compile_definitions(${test} PRIVATE KESTRIX_BINARY="$<TARGET_FILE:kestrix>")
    add_dependencies(${test} kestrix kestrix_converter)
  endforeach()

  # Subtitles burnt into the pictures: text, and DVD bitmaps the test
  # writes itself (vobsub_writer.h).
  kestrix_add_test(convert_subtitles_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_subtitles_test.cpp
                   LABELS converting)
  kestrix_add_test(convert_bitmap_subtitles_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_bitmap_subtitles_test.cpp ${CMAKE_CURRENT_LIST_DIR}/vobsub_writer.cpp
    LABELS converting)
  foreach(test convert_subtitles_test convert_bitmap_subtitles_test)
    target_compile_definitions(${test} PRIVATE KESTRIX_BINARY="$<TARGET_FILE:kestrix>")
    add_dependencies(${test} kestrix kestrix_converter)
  endforeach()

  # Memory, threads and their limits on the converting path; the system's
  # threads are limited for a run through LD_PRELOAD.
  add_library(kestrix_thread_limit MODULE ${CMAKE_CURRENT_LIST_DIR}/thread_limit_preload.cpp)
  target_link_libraries(kestrix_thread_limit PRIVATE ${CMAKE_DL_LIBS})
  kestrix_add_test(convert_resources_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_resources_test.cpp
                   LABELS converting)
  target_compile_definitions(convert_resources_test PRIVATE KESTRIX_BINARY="$<TARGET_FILE:kestrix>"
    KESTRIX_THREAD_LIMIT_PRELOAD="$<TARGET_FILE:kestrix_thread_limit>")
  add_dependencies(convert_resources_test kestrix kestrix_converter kestrix_thread_limit)
endif()
