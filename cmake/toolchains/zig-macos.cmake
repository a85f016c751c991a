# macOS cross-compiled by zig's Clang (PyPI's ziglang, installed by scripts/setup)
# for the architecture in KAVLOR_MACOS_ARCH, set by zig-macos-arm64.cmake or
# zig-macos-x86_64.cmake. zig has no OpenMP: configure with
# -DCMAKE_DISABLE_FIND_PACKAGE_OpenMP=ON, as Apple's own compiler needs.
#
# Nothing here runs macOS programs, so by default they are compiled and not
# linked: linking would first make zig build libc++ for macOS, minutes on a
# fresh machine. With -DKAVLOR_MACOS_LINK=ON they link against zig's libc++
# and macOS's system library stubs.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${KAVLOR_MACOS_ARCH})
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/../zig/c++)
set(CMAKE_CXX_COMPILER_TARGET ${KAVLOR_MACOS_ARCH}-macos)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/../zig/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/../zig/ranlib CACHE FILEPATH "")
if(NOT KAVLOR_MACOS_LINK)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
endif()
