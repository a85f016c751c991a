"""Writing a file whole or not at all: write_whole writes the new contents to a temporary
file beside the file, and renames it over the file only once complete, so that a reader
never sees half a file and a failed or interrupted write leaves the file that was there.

Each temporary file is locked with flock while its run writes it, so that a later run
can tell the files of runs that were killed (and remove them) from those still in use.
"""

from __future__ import annotations

import errno
import fcntl
import os
import re
import secrets
import stat
import sys
from collections.abc import Callable
from pathlib import Path

# A temporary file's name is .NAME.TOKEN.part: NAME the file's name, cut where needed,
# and TOKEN random bytes in lowercase hex.
TOKEN_BYTES = 4
SUFFIX = ".part"


def temporary_stem(target: Path) -> str:
    """The name of target, cut to leave room for the rest of a temporary file's name in
    the longest name the directory allows (NAME_MAX bytes, 255 on Linux). The cut falls
    between characters, so that the name of the temporary file is text as the name was."""
    room = os.pathconf(target.parent, "PC_NAME_MAX") - len(f"..{SUFFIX}") - 2 * TOKEN_BYTES
    stem = target.name
    while len(os.fsencode(stem)) > room:
        stem = stem[:-1]
    return stem


def temporary_pattern(target: Path) -> re.Pattern[str]:
    """Names of the temporary files of writes to target, the names create_temporary gives,
    and no others. Two files whose names are alike in their first 240 bytes (on Linux)
    share them: a run may remove the leftovers of killed runs that wrote the other one."""
    return re.compile(rf"\.{re.escape(temporary_stem(target))}\.[0-9a-f]{{{2 * TOKEN_BYTES}}}{re.escape(SUFFIX)}")


def same_file(path: Path, descriptor: int) -> bool:
    """Whether path still names the file open as descriptor."""
    try:
        return os.path.samestat(os.stat(path, follow_symlinks=False), os.fstat(descriptor))
    except FileNotFoundError:
        return False


def create_temporary(target: Path) -> tuple[int, Path]:
    """A new file beside target, open for writing and locked with flock until it is closed,
    so that remove_stale_temporaries knows it is in use."""
    stem = temporary_stem(target)
    while True:
        temporary = target.with_name(f".{stem}.{secrets.token_hex(TOKEN_BYTES)}{SUFFIX}")
        descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
        fcntl.flock(descriptor, fcntl.LOCK_EX)
        # Another run may have locked the new file before this one did, taken it for a stale
        # one and removed it: then it is made again.
        if same_file(temporary, descriptor):
            return descriptor, temporary
        os.close(descriptor)


def remove_stale_temporaries(target: Path) -> None:
    """Removes the temporary files of writes to target that no live run holds: those of
    runs that were killed before they could remove them."""
    pattern = temporary_pattern(target)
    with os.scandir(target.parent) as entries:
        candidates = [
            entry.path for entry in entries if pattern.fullmatch(entry.name) and entry.is_file(follow_symlinks=False)
        ]
    for candidate in candidates:
        try:
            # Another user may have put a FIFO or a link under the name since the listing:
            # a link is not followed, and a FIFO opened without O_NONBLOCK would wait for a
            # writer forever. What was opened is a candidate only if it is a regular file.
            descriptor = os.open(candidate, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            if not stat.S_ISREG(os.fstat(descriptor).st_mode):
                continue
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            if same_file(Path(candidate), descriptor):
                os.unlink(candidate)
                print(f"kavlor: removed {candidate}, left by a run that did not finish", file=sys.stderr)
        except OSError:  # locked by the run that writes it, or already gone
            pass
        finally:
            os.close(descriptor)


def take_over_metadata(descriptor: int, old: os.stat_result | None) -> int:
    """Gives the new file the mode, owner and group of the file it replaces (of status
    old), or the mode of a newly created file (old None): the temporary file is readable
    by its owner only. Returns the number of hard links of the file replaced (0 for none)."""
    if old is None:
        umask = os.umask(0)
        os.umask(umask)
        os.fchmod(descriptor, 0o666 & ~umask)
        return 0
    # Owner first: changing it clears the set-user-ID and set-group-ID bits.
    for owner in ((old.st_uid, old.st_gid), (-1, old.st_gid)):
        try:
            os.fchown(descriptor, *owner)
            break
        except PermissionError:  # not root, or not a member of that group
            pass
    os.fchmod(descriptor, stat.S_IMODE(old.st_mode))
    return old.st_nlink


# The most symbolic links followed in resolving one path, as on Linux (MAXSYMLINKS).
MOST_LINKS = 40

KINDS = {
    stat.S_IFDIR: "a directory",
    stat.S_IFIFO: "a FIFO",
    stat.S_IFCHR: "a character device",
    stat.S_IFBLK: "a block device",
    stat.S_IFSOCK: "a socket",
    stat.S_IFLNK: "a symbolic link",
}


def may_follow(link: Path, status: os.stat_result) -> bool:
    """Whether the kernel's protected-symlinks rule lets this process follow link (of
    status status): in a sticky world-writable directory, as /tmp, anyone may make a
    link, pointing anywhere, under a name another user's program is about to write, so
    there a link is followed only when it is this process's (effective user's) or the
    directory owner's. The rule holds here even where the kernel does not enforce it."""
    directory = os.stat(link.parent)
    shared = directory.st_mode & stat.S_ISVTX and directory.st_mode & stat.S_IWOTH
    return not shared or status.st_uid in (os.geteuid(), directory.st_uid)


def resolved(path: Path) -> Path:
    """The absolute path of the file path names, with every symbolic link along it
    replaced by what it holds, as os.path.realpath resolves it, but following a link
    only where the kernel's protected-symlinks rule would (may_follow): realpath reads
    links in user space, where the kernel's rule does not apply. A part that cannot be
    looked up (a new file's name, or a missing directory) ends the resolution, the rest
    kept as written, and the kernel reports the error when the file is written."""
    result = Path.cwd() if not path.is_absolute() else Path("/")
    parts = list(reversed(path.parts))
    links = 0
    while parts:
        part = parts.pop()
        if part.startswith("/"):  # the root, where a path or a link's target starts with it
            result = Path("/")
            continue
        if part == "..":
            result = result.parent
            continue
        candidate = result / part
        try:
            status = os.lstat(candidate)
        except OSError:
            return candidate.joinpath(*reversed(parts))
        if not stat.S_ISLNK(status.st_mode):
            result = candidate
            continue
        if not may_follow(candidate, status):
            through = "" if candidate == Path.cwd() / path else f" goes through {candidate}, which"
            raise OSError(
                f"refusing to write {path}: it{through} is a symbolic link of another user (uid "
                f"{status.st_uid}) in a sticky world-writable directory, and may point anywhere"
            )
        links += 1
        if links > MOST_LINKS:
            raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), str(path))
        parts.extend(reversed(Path(os.readlink(candidate)).parts))
    return result


def regular_file_status(target: Path, shown: Path) -> os.stat_result | None:
    """The status of the file target names, None when there is none. An error unless it
    is a regular file: a rename over a FIFO or a device would put a regular file in its
    place (a reader waiting on the FIFO would wait forever), and over a directory fails."""
    try:
        status = os.lstat(target)
    except FileNotFoundError:
        return None
    if stat.S_ISREG(status.st_mode):
        return status
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), str(shown))
    raise OSError(
        f"{shown} is {KINDS[stat.S_IFMT(status.st_mode)]}, not a regular file; only a regular file is replaced"
    )


def write_whole(path: Path, write: Callable[[int], None], size: int | None = None) -> None:
    """Replaces the file path names (through a symbolic link, the file it points to) with
    what write(descriptor) writes into a new file, or creates it. size, when known, is
    the number of bytes write will write, checked against the free space first.

    Only a regular file is replaced, and a link is followed only where the kernel's
    protected-symlinks rule would follow it. The new file takes the mode, owner and
    group of the file it replaces; a file with other hard links becomes a file of its
    own, and a note on stderr says so. An exception, also KeyboardInterrupt, removes the
    new file and leaves the file that was there. Errors name path, not the temporary
    file or the file a link points to."""
    try:
        write_and_replace(resolved(path), path, write, size)
    except OSError as error:
        if error.errno is None or error.filename == str(path):
            raise
        raise OSError(error.errno, error.strerror, str(path)) from None


def write_and_replace(target: Path, shown: Path, write: Callable[[int], None], size: int | None) -> None:
    # Before anything is written: a refusal of the target must not wait for the whole file.
    regular_file_status(target, shown)
    # First, so that the space they took counts as free.
    remove_stale_temporaries(target)
    if size is not None:
        space = os.statvfs(target.parent)
        if size > space.f_bavail * space.f_frsize:
            raise OSError(
                f"{shown} would take {size:,} bytes; its file system has {space.f_bavail * space.f_frsize:,} free"
            )
    descriptor, temporary = create_temporary(target)
    try:
        # The descriptor stays open, and the file locked, until it has its final name.
        write(descriptor)
        # Again, for what may have been put in the file's place while it was written.
        links = take_over_metadata(descriptor, regular_file_status(target, shown))
        os.fsync(descriptor)
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise
    finally:
        os.close(descriptor)
    if links > 1:
        print(
            f"kavlor: note: {shown} had {links} hard links; it is now a file of its own, and the other names "
            "keep the old contents",
            file=sys.stderr,
        )
