// The one list of rule families whose SIMD batches simd_kernels.cpp compiles
// once per instruction set: a row per family descriptor (rule_layout.hpp).
// Internal to the core.
#pragma once

#include "classic_expansion.hpp"
#include "gauss_hermite.hpp"
#include "gauss_legendre.hpp"
#include "lobatto_radau.hpp"

#define KAVLOR_BATCH_FAMILIES(X)                                                                             \
    X(ClassicLegendre)                                                                                       \
    X(GaussHermite)                                                                                          \
    X(GaussLegendre)                                                                                         \
    X(GaussLobatto)                                                                                          \
    X(GaussRadau)
