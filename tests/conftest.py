"""Fixtures shared by the suites of both modules."""

import itertools
import os
import subprocess
import sys
import textwrap

import pytest

CGROUP_LIMIT = 2 << 30
_cgroup_names = itertools.count()


def own_memory_cgroup():
    """The directory of this process's memory cgroup and the file that limits it, or None:
    cgroup v1 (a hierarchy with the memory controller) or v2 delegating memory to its children."""
    paths = {}
    with open("/proc/self/cgroup") as lines:
        for line in lines:
            hierarchy, controllers, path = line.rstrip("\n").split(":", 2)
            if "memory" in controllers.split(","):
                paths["cgroup"] = path
            elif hierarchy == "0" and not controllers:
                paths["cgroup2"] = path
    with open("/proc/self/mountinfo") as lines:
        for line in lines:
            fields = line.split()
            mount_root, mount_point = fields[3], fields[4]
            kind, options = fields[fields.index("-") + 1], fields[fields.index("-") + 3]
            path = paths.get(kind)
            if path is None or (kind == "cgroup" and "memory" not in options.split(",")):
                continue
            if mount_root != "/" and path != mount_root and not path.startswith(mount_root + "/"):
                continue
            directory = mount_point + path[len(mount_root.rstrip("/")):]
            if kind == "cgroup":
                return directory, "memory.limit_in_bytes"
            try:
                with open(os.path.join(directory, "cgroup.subtree_control")) as control:
                    if "memory" in control.read().split():
                        return directory, "memory.max"
            except OSError:
                pass
    return None


@pytest.fixture
def run_in_memory_cgroup():
    """Runs Python code in a child process inside a new memory cgroup of 2 GiB, made below
    this process's own and removed afterwards; returns the finished process. Skips where
    no cgroup can be made (not root, no memory controller)."""
    found = own_memory_cgroup()
    if found is None:
        pytest.skip("no memory cgroup controller this process can use")
    parent, limit_file = found
    directory = os.path.join(parent, f"kavlor-test-{os.getpid()}-{next(_cgroup_names)}")
    try:
        os.mkdir(directory)
    except OSError as error:
        pytest.skip(f"cannot make a memory cgroup: {error}")
    try:
        with open(os.path.join(directory, limit_file), "w") as limit:
            limit.write(str(CGROUP_LIMIT))

        def run(code):
            # The child joins the cgroup before it loads anything.
            enter = f"import os\nwith open({os.path.join(directory, 'cgroup.procs')!r}, 'w') as procs:\n"
            enter += "    procs.write(str(os.getpid()))\n"
            return subprocess.run(
                [sys.executable, "-c", enter + textwrap.dedent(code)], capture_output=True, text=True, timeout=600
            )

        yield run
    finally:
        os.rmdir(directory)


# After the caller's CALLS (zero-argument functions returning arrays) have run in
# this fresh interpreter, a fork-started pool runs them again in its workers. A
# hung worker fails the wait, and the pool is terminated rather than left behind.
FORKED_POOL = """
import hashlib
import multiprocessing


def digest(index):
    return hashlib.sha256(b"".join(a.tobytes() for a in CALLS[index]())).hexdigest()


if __name__ == "__main__":
    parent = [digest(i) for i in range(len(CALLS))]
    pool = multiprocessing.get_context("fork").Pool(2)
    try:
        children = pool.map_async(digest, range(len(CALLS))).get(timeout=60)
    except multiprocessing.TimeoutError:
        children = "the forked workers hung"
    finally:
        pool.terminate()
    print(children == parent or (parent, children))
"""


@pytest.fixture
def forked_pool_matches(tmp_path):
    """forked_pool_matches(calls): True when a fork-started pool, made after the parent ran
    `calls` (source defining CALLS), gives the parent's bits; else what differed."""
    def run(calls: str):
        script = tmp_path / "fork_after_rules.py"
        script.write_text(textwrap.dedent(calls) + FORKED_POOL)
        result = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=300)
        assert result.returncode == 0, result.stderr
        return result.stdout

    return run
