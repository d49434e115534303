#!/usr/bin/env python3
"""A new caller with the real telnet client: signs up and waits for the title.
    telnet_title.py PORT NAME PASSWORD
Prints what the caller saw and exits 0 when the title's "Press Any Key" came."""
import os
import pty
import select
import sys
import time

port, name, password = sys.argv[1], sys.argv[2], sys.argv[3]
pid, fd = pty.fork()
if pid == 0:
    os.execvp("telnet", ["telnet", "127.0.0.1", port])

seen = b""


def wait_for(text, seconds=20):
    """Reads until text has come since the last wait, or gives up."""
    global seen
    start = len(seen)
    deadline = time.monotonic() + seconds
    while text not in seen[start:]:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                return False
            if not chunk:
                return False
            seen += chunk
    return True


def send(text):
    os.write(fd, text.encode() + b"\r")


ok = (wait_for(b"Name: ") and (send(name) or True)
      and wait_for(b"Password: ") and (send(password) or True)
      and wait_for(b"again: ") and (send(password) or True)
      and wait_for(b"Any Key"))  # the title, in its colours
sys.stdout.write(seen.decode("utf-8", "replace"))
os.kill(pid, 9)
os.waitpid(pid, 0)
sys.exit(0 if ok else 1)
