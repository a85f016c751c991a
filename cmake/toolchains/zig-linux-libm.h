/* Included first in every file that the zig-linux-glibc-2.28 toolchain compiles.
 *
 * The classic evaluation takes sin and cos from the platform's libm, and its bits
 * follow glibc's. zig links its compiler runtime into every program that needs
 * one of its helpers (the SIMD dispatch's __builtin_cpu_supports does), and that
 * runtime also defines sin and cos, weakly: a definition in the program wins over
 * libm's, and the classic values would change. Binding the references to glibc's
 * versioned symbols, which only libm defines, keeps glibc's sin and cos. */
__asm__(".symver sin, sin@GLIBC_2.2.5");
__asm__(".symver cos, cos@GLIBC_2.2.5");
