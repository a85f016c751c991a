# macOS on Apple silicon, compiled by zig (zig-macos.cmake).
set(KAVLOR_MACOS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
