"""The package's native module: single nodes in O(1), whole rules and slices of rules in parallel."""

import enum
from typing import Literal, Protocol, overload

import numpy as np
import numpy.typing as npt
from typing_extensions import disjoint_base

_Array = npt.NDArray[np.float64]
# A yes-or-no argument: Python's bool, or NumPy's.
_Flag = bool | np.bool_

@disjoint_base
class Node:
    def __init__(self, x: float, w: float, theta: float) -> None: ...
    @property
    def x(self) -> float: ...
    @property
    def w(self) -> float: ...
    @property
    def theta(self) -> float: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __reduce__(self) -> tuple[type[Node], tuple[float, float, float]]: ...

@disjoint_base
class QuadPair:
    @overload
    def __init__(self, theta: float, weight: float) -> None: ...
    @overload
    def __init__(self) -> None: ...
    @property
    def theta(self) -> float: ...
    @property
    def weight(self) -> float: ...
    def x(self) -> float: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __reduce__(self) -> tuple[type[QuadPair], tuple[float, float]]: ...

def GLPair(n: int, k: int) -> QuadPair: ...
def roots_legendre(n: int) -> tuple[_Array, _Array]: ...
def roots_legendre_brute(n: int) -> tuple[_Array, _Array]: ...

# A slice function: the result has theta exactly when angles=True or a theta array is given.
class _Slice(Protocol):
    @overload
    def __call__(
        self,
        n: int,
        start: int,
        stop: int,
        *,
        angles: Literal[False] = ...,
        x: _Array | None = ...,
        w: _Array | None = ...,
        theta: None = ...,
    ) -> tuple[_Array, _Array]: ...
    @overload
    def __call__(
        self,
        n: int,
        start: int,
        stop: int,
        *,
        angles: Literal[True],
        x: _Array | None = ...,
        w: _Array | None = ...,
        theta: _Array | None = ...,
    ) -> tuple[_Array, _Array, _Array]: ...
    @overload
    def __call__(
        self,
        n: int,
        start: int,
        stop: int,
        *,
        angles: _Flag = ...,
        x: _Array | None = ...,
        w: _Array | None = ...,
        theta: _Array,
    ) -> tuple[_Array, _Array, _Array]: ...
    @overload
    def __call__(
        self,
        n: int,
        start: int,
        stop: int,
        *,
        angles: _Flag = ...,
        x: _Array | None = ...,
        w: _Array | None = ...,
        theta: _Array | None = ...,
    ) -> tuple[_Array, _Array] | tuple[_Array, _Array, _Array]: ...

# The slice function of a family with a fixed end, which takes it as the keyword end.
class _SliceWithEnd(Protocol):
    @overload
    def __call__(
        self,
        n: int,
        start: int,
        stop: int,
        *,
        end: str = ...,
        angles: Literal[False] = ...,
        x: _Array | None = ...,
        w: _Array | None = ...,
        theta: None = ...,
    ) -> tuple[_Array, _Array]: ...
    @overload
    def __call__(
        self,
        n: int,
        start: int,
        stop: int,
        *,
        end: str = ...,
        angles: Literal[True],
        x: _Array | None = ...,
        w: _Array | None = ...,
        theta: _Array | None = ...,
    ) -> tuple[_Array, _Array, _Array]: ...
    @overload
    def __call__(
        self,
        n: int,
        start: int,
        stop: int,
        *,
        end: str = ...,
        angles: _Flag = ...,
        x: _Array | None = ...,
        w: _Array | None = ...,
        theta: _Array,
    ) -> tuple[_Array, _Array, _Array]: ...
    @overload
    def __call__(
        self,
        n: int,
        start: int,
        stop: int,
        *,
        end: str = ...,
        angles: _Flag = ...,
        x: _Array | None = ...,
        w: _Array | None = ...,
        theta: _Array | None = ...,
    ) -> tuple[_Array, _Array] | tuple[_Array, _Array, _Array]: ...

roots_legendre_slice: _Slice

# The faithful families and their facts: (family, name, least order, whether an end is fixed).
class Family(enum.IntEnum):
    LEGENDRE = 0
    LOBATTO = 1
    RADAU = 2

FAMILIES: tuple[tuple[Family, str, int, bool], ...]

def rule_node(family: Family, n: int, k: int, end: str | None = ...) -> Node: ...
def rule_slice(
    family: Family,
    n: int,
    start: int,
    stop: int,
    *,
    end: str | None = ...,
    angles: _Flag = ...,
    nodes: _Flag = ...,
    x: _Array | None = ...,
    w: _Array | None = ...,
    theta: _Array | None = ...,
) -> tuple[_Array, _Array] | tuple[_Array, _Array, _Array]: ...
def barycentric_slice(family: Family, n: int, start: int, stop: int, end: str | None = ...) -> _Array: ...

# Each family's public node and slice functions.
def gauss_legendre_node(n: int, k: int) -> Node: ...
def gauss_lobatto_node(n: int, k: int) -> Node: ...
def gauss_radau_node(n: int, k: int, *, end: str = ...) -> Node: ...

gauss_legendre_slice: _Slice
gauss_lobatto_slice: _Slice
gauss_radau_slice: _SliceWithEnd

# The rules on infinite intervals, with their weights three ways.
@disjoint_base
class WeightedNode:
    def __init__(self, x: float, w: float, w_scaled: float, log_w: float) -> None: ...
    @property
    def x(self) -> float: ...
    @property
    def w(self) -> float: ...
    @property
    def w_scaled(self) -> float: ...
    @property
    def log_w(self) -> float: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __reduce__(self) -> tuple[type[WeightedNode], tuple[float, float, float, float]]: ...

_Weights = Literal["plain", "scaled", "log"]

def gauss_hermite_node(n: int, k: int, *, probabilists: _Flag = ...) -> WeightedNode: ...
def gauss_laguerre_node(n: int, k: int, alpha: float = ...) -> WeightedNode: ...
def gauss_hermite_slice(
    n: int,
    start: int,
    stop: int,
    *,
    probabilists: _Flag = ...,
    weights: _Weights = ...,
    x: _Array | None = ...,
    w: _Array | None = ...,
) -> tuple[_Array, _Array]: ...
def gauss_laguerre_slice(
    n: int,
    start: int,
    stop: int,
    alpha: float = ...,
    *,
    weights: _Weights = ...,
    x: _Array | None = ...,
    w: _Array | None = ...,
) -> tuple[_Array, _Array]: ...
def gauss_hermite_range(n: int, *, probabilists: _Flag = ..., min_weight: float = ...) -> range: ...
def gauss_laguerre_range(n: int, alpha: float = ..., *, min_weight: float = ...) -> range: ...
def require_memory(bytes: int) -> None: ...
