"""Slices of Gauss–Legendre rules, computed in parallel without the interpreter lock."""

from typing import Literal, overload

import numpy as np
import numpy.typing as npt

_Array = npt.NDArray[np.float64]

# The result has theta exactly when angles=True or a theta array is given.
@overload
def roots_legendre_slice(
    n: int, start: int, stop: int, *, angles: Literal[False] = ..., x: _Array | None = ..., w: _Array | None = ...,
    theta: None = ...,
) -> tuple[_Array, _Array]: ...
@overload
def roots_legendre_slice(
    n: int, start: int, stop: int, *, angles: Literal[True], x: _Array | None = ..., w: _Array | None = ...,
    theta: _Array | None = ...,
) -> tuple[_Array, _Array, _Array]: ...
@overload
def roots_legendre_slice(
    n: int, start: int, stop: int, *, angles: bool = ..., x: _Array | None = ..., w: _Array | None = ...,
    theta: _Array,
) -> tuple[_Array, _Array, _Array]: ...
@overload
def roots_legendre_slice(
    n: int, start: int, stop: int, *, angles: bool = ..., x: _Array | None = ..., w: _Array | None = ...,
    theta: _Array | None = ...,
) -> tuple[_Array, _Array] | tuple[_Array, _Array, _Array]: ...
