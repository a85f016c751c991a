"""The fixture of the tests over both binding modules."""

import pytest


@pytest.fixture(params=["_kavlor", "kavlor"])
def binding(request):
    """The name of each binding module: _kavlor, whose classic rules are built for CPython 3.12
    alone and skipped where it is not installed (as in the wheel's environments), and kavlor."""
    pytest.importorskip(request.param)
    return request.param
