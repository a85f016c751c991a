# macOS cross-compiled by zig's Clang (PyPI's ziglang, installed by scripts/setup)
# for the architecture in KAVLOR_MACOS_ARCH, set by zig-macos-arm64.cmake or
# zig-macos-x86_64.cmake: zig brings libc++ and macOS's system library stubs,
# so programs link, but nothing here runs them. zig has no OpenMP: configure
# with -DCMAKE_DISABLE_FIND_PACKAGE_OpenMP=ON, as Apple's own compiler needs.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${KAVLOR_MACOS_ARCH})
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/../zig/c++)
set(CMAKE_CXX_COMPILER_TARGET ${KAVLOR_MACOS_ARCH}-macos)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/../zig/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/../zig/ranlib CACHE FILEPATH "")
