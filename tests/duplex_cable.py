#!/usr/bin/env python3
"""A null-modem cable between two pseudo-terminals whose directions are independent.

    duplex_cable.py LINK_A LINK_B

Makes two pseudo-terminals in raw mode, links their terminal sides to LINK_A and
LINK_B, prints "ready" and carries bytes both ways until it is killed. Unlike socat,
which waits in a write to one end while the other end's bytes wait too, each direction
holds at most a few kilobytes of its own and stops reading its source only when that
is full: a reader that stops on one side holds up the writer on the other side, and
nothing else, as on a real cable.
"""
import os
import select
import sys
import tty

HELD = 4096  # bytes a direction holds before it stops reading its source


def end(link):
    controller, terminal = os.openpty()
    tty.setraw(terminal)
    os.set_blocking(controller, False)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(terminal), link)
    return controller, terminal  # the terminal side stays open: the tools come and go


def main():
    a, _a_terminal = end(sys.argv[1])
    b, _b_terminal = end(sys.argv[2])
    held = {a: bytearray(), b: bytearray()}  # bytes read from that side, for the other
    other = {a: b, b: a}
    print("ready", flush=True)
    while True:
        readable = [fd for fd in (a, b) if len(held[fd]) < HELD]
        writable = [other[fd] for fd in (a, b) if held[fd]]
        r, w, _ = select.select(readable, writable, [])
        for fd in r:
            try:
                held[fd] += os.read(fd, HELD - len(held[fd]))
            except BlockingIOError:
                pass
        for fd in w:
            source = other[fd]
            try:
                n = os.write(fd, held[source])
            except BlockingIOError:
                continue
            del held[source][:n]


if __name__ == "__main__":
    main()
