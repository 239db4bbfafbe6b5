# The Windows build's libraries: FFmpeg, dav1d, zimg, zlib and libpng, cross-
# built from Debian's source packages by scripts/windows-libraries into a
# cache outside the build folder. KESTRIX_WINDOWS_LIBRARIES is that prefix;
# by default the script names it (without building anything). pkg-config
# then finds the libraries there alone, as the Linux build finds Debian's.
set(KESTRIX_WINDOWS_LIBRARIES "" CACHE PATH
    "The prefix scripts/windows-libraries built (empty: ask the script)")
if(NOT KESTRIX_WINDOWS_LIBRARIES AND (KESTRIX_WITH_FFMPEG OR KESTRIX_BUILD_INSPECT))
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-libraries --prefix
                  OUTPUT_VARIABLE kestrix_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE kestrix_status)
  if(NOT kestrix_status EQUAL 0 OR NOT IS_DIRECTORY "${kestrix_prefix}")
    message(FATAL_ERROR "FFmpeg and libpng for Windows are not built yet: run "
            "scripts/windows-libraries (about ten minutes the first time; the result is "
            "cached), or configure with -DKESTRIX_WITH_FFMPEG=OFF -DKESTRIX_BUILD_INSPECT=OFF.")
  endif()
  set(KESTRIX_WINDOWS_LIBRARIES "${kestrix_prefix}" CACHE PATH
      "The prefix scripts/windows-libraries built (empty: ask the script)" FORCE)
endif()
if(KESTRIX_WINDOWS_LIBRARIES)
  message(STATUS "kestrix: Windows libraries from ${KESTRIX_WINDOWS_LIBRARIES}")
  set(ENV{PKG_CONFIG_LIBDIR} "${KESTRIX_WINDOWS_LIBRARIES}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  list(APPEND CMAKE_FIND_ROOT_PATH "${KESTRIX_WINDOWS_LIBRARIES}")
endif()
