# Linux x86-64 with glibc 2.28 or newer (manylinux_2_28: RHEL 8, Debian 11,
# Ubuntu 20.04 and later), compiled by zig's Clang (PyPI's ziglang, installed by
# scripts/setup) against zig's own glibc 2.28 headers and symbol stubs, so that
# nothing newer than glibc 2.28 is asked for. Programs and shared objects get
# zig's libc++ linked statically, so a static library built here links only with
# libc++ users: scripts/wheel builds the Python module with it, and the library
# it hands out with the system compiler. zig has no OpenMP: configure with
# -DCMAKE_DISABLE_FIND_PACKAGE_OpenMP=ON.
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/../zig/c++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu.2.28)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/../zig/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/../zig/ranlib CACHE FILEPATH "")
# glibc's sin and cos for the classic evaluation (zig-linux-libm.h says why).
# nanobind's headers call fprintf(stderr, ...) without including <cstdio>, which
# zig's libc++, unlike GCC's libstdc++, brings in through no other header.
set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/zig-linux-libm.h -include cstdio")
