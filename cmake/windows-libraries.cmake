# The Windows build's libraries: FFmpeg, dav1d, zimg, zlib and libpng, cross-
# built from Debian's source packages by scripts/windows-libraries into a
# cache outside the build folder. KESTRIX_WINDOWS_LIBRARIES names that
# prefix; left empty, every configure asks the script which prefix the
# current sources and configuration make (without building anything), so a
# newer FFmpeg is never missed. pkg-config then finds the libraries there
# alone, as the Linux build finds Debian's.
set(KESTRIX_WINDOWS_LIBRARIES "" CACHE PATH
    "The prefix scripts/windows-libraries built (empty: ask the script at each configure)")
set(kestrix_windows_prefix "${KESTRIX_WINDOWS_LIBRARIES}")
if(NOT kestrix_windows_prefix AND (KESTRIX_WITH_FFMPEG OR KESTRIX_BUILD_INSPECT))
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-libraries --prefix
                  OUTPUT_VARIABLE kestrix_windows_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE kestrix_status)
  if(NOT kestrix_status EQUAL 0 OR NOT IS_DIRECTORY "${kestrix_windows_prefix}")
    message(FATAL_ERROR "FFmpeg and libpng for Windows are not built yet: run "
            "scripts/windows-libraries (about ten minutes the first time; the result is "
            "cached), or configure with -DKESTRIX_WITH_FFMPEG=OFF -DKESTRIX_BUILD_INSPECT=OFF.")
  endif()
endif()
if(kestrix_windows_prefix)
  message(STATUS "kestrix: Windows libraries from ${kestrix_windows_prefix}")
  # pkg_check_modules keeps its answers (and the library paths found from
  # them) in the cache and asks again only when its arguments change: with
  # another prefix, those answers name the old one, so they are dropped.
  if(NOT "${kestrix_windows_prefix}" STREQUAL "${KESTRIX_WINDOWS_PREFIX_USED}")
    get_cmake_property(kestrix_cached CACHE_VARIABLES)
    foreach(kestrix_variable IN LISTS kestrix_cached)
      if(kestrix_variable MATCHES "^(__pkg_config_checked_|__pkg_config_arguments_|pkgcfg_lib_)")
        unset(${kestrix_variable} CACHE)
      endif()
    endforeach()
    set(KESTRIX_WINDOWS_PREFIX_USED "${kestrix_windows_prefix}" CACHE INTERNAL
        "The prefix the cached pkg-config answers come from")
  endif()
  set(ENV{PKG_CONFIG_LIBDIR} "${kestrix_windows_prefix}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  list(APPEND CMAKE_FIND_ROOT_PATH "${kestrix_windows_prefix}")
endif()
