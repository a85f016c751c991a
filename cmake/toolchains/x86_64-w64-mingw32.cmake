# Windows on x86-64, cross-compiled by Debian's g++-mingw-w64-x86-64-posix (the
# variant with POSIX threads, which GCC's OpenMP runtime needs). The programs
# link the runtime libraries in statically and run under wine64; set
# WINEPREFIX to keep wine's state apart from the user's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The OpenMP runtime's static archive instead of its DLL's import library.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgomp.a OUTPUT_VARIABLE KAVLOR_STATIC_GOMP
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(OpenMP_gomp_LIBRARY ${KAVLOR_STATIC_GOMP} CACHE FILEPATH "The OpenMP runtime, linked statically")
