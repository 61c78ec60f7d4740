# libdeflate, the inflater for whole blocks. The host build takes Debian's libdeflate-dev; the
# Windows builds take the static library scripts/deps.sh builds from Debian's source package of
# this very version, one folder per target (its licence lies beside the library).
set(VELKOR_LIBDEFLATE_VERSION 1.14-1)
set(VELKOR_LIBDEFLATE_ROOT /usr/local/lib/velkor-deps)

# Defines the imported target velkor::libdeflate, or stops with a hint when it is missing.
if(NOT TARGET velkor::libdeflate)
  if(WIN32)
    set(_ld_dir ${VELKOR_LIBDEFLATE_ROOT}/libdeflate-${VELKOR_LIBDEFLATE_VERSION})
    set(_ld_dir ${_ld_dir}/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
    find_library(VELKOR_LIBDEFLATE_LIBRARY libdeflate.a PATHS ${_ld_dir}/lib NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
    find_path(VELKOR_LIBDEFLATE_INCLUDE_DIR libdeflate.h PATHS ${_ld_dir}/include NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH)
  else()
    find_library(VELKOR_LIBDEFLATE_LIBRARY deflate)
    find_path(VELKOR_LIBDEFLATE_INCLUDE_DIR libdeflate.h)
  endif()
  if(NOT VELKOR_LIBDEFLATE_LIBRARY OR NOT VELKOR_LIBDEFLATE_INCLUDE_DIR)
    message(FATAL_ERROR "libdeflate ${VELKOR_LIBDEFLATE_VERSION} is missing: run scripts/deps.sh")
  endif()
  add_library(velkor::libdeflate STATIC IMPORTED GLOBAL)
  set_target_properties(velkor::libdeflate PROPERTIES
    IMPORTED_LOCATION ${VELKOR_LIBDEFLATE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VELKOR_LIBDEFLATE_INCLUDE_DIR})
endif()
