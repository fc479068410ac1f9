# Cross-builds velmora.exe for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix: the posix thread model, whose winpthreads is
# linked statically like libstdc++ and libgcc).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

# Libraries and headers come from the MinGW tree only, never from the host's
# /usr/include or /usr/lib; programs (cmake, node) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Boost is header-only for us, so Debian's host headers serve the cross build
# too. They live in /usr/include beside glibc's, which must stay out of sight
# of the cross compiler: a folder in the build tree holds just a link to
# /usr/include/boost and is the one Boost include directory.
set(VELMORA_BOOST_ROOT /usr/include/boost CACHE PATH "Boost headers used by the Windows build")
set(_boost_headers "${CMAKE_BINARY_DIR}/boost-headers")
if(NOT EXISTS "${_boost_headers}/boost/version.hpp")
  file(MAKE_DIRECTORY "${_boost_headers}")
  file(CREATE_LINK "${VELMORA_BOOST_ROOT}" "${_boost_headers}/boost" SYMBOLIC)
endif()
set(Boost_INCLUDE_DIR "${_boost_headers}")
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_NO_SYSTEM_PATHS ON)

# The release executable is handed out as is: no debug symbols in it.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
