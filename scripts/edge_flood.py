#!/usr/bin/env python3
"""Hostile newcomers against a server on loopback, for measuring its edge by hand.

  edge_flood.py PORT MODE SECONDS [--count N] [--rate R] [--addresses A] [--first F]
                [--watch FILE]

MODE silent: holds COUNT connections that never echo their id, each replaced as the server
closes it. MODE churn: RATE connections a second that echo their id and leave at once. Sources
are 127.0.0.F .. 127.0.0.(F+A-1), all loopback. Each second an honest joiner from 127.0.0.1
connects, echoes, pings and waits for the pong; the script prints the longest and median times.
With --watch it stays joined and reports when its "New client" line appears in FILE, and
the bytes a second it received meanwhile (what each player gets).
"""
import argparse
import selectors
import socket
import struct
import threading
import time


def frame(body):
    return struct.pack(">I", len(body)) + body


def honest(port, watch, deadline):
    start = time.monotonic()
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    buf = b""
    while len(buf) < 8:
        buf += s.recv(8 - len(buf))
    s.sendall(buf[:8])
    s.sendall(frame(struct.pack("<Iq", 1, 777)))
    want = frame(struct.pack("<Iq", 2, 777))
    buf = b""
    while want not in buf:
        got = s.recv(4096)
        if not got:
            break
        buf = (buf + got)[-4096:]
    took = time.monotonic() - start
    shown = None
    got_bytes = 0
    if watch:
        needle = ("127.0.0.1:%d" % s.getsockname()[1]).encode()
        s.setblocking(False)
        while time.monotonic() < min(deadline, start + 15):
            try:
                while True:
                    got = len(s.recv(65536))
                    got_bytes += got
                    if not got:
                        break
            except BlockingIOError:
                pass
            if shown is None and any(needle in line and b"New client" in line for line in open(watch, "rb")):
                shown = time.monotonic() - start
            time.sleep(0.1)
        print("honest joiner: %.0f bytes/s over %.1f s" % (got_bytes / (time.monotonic() - start),
                                                          time.monotonic() - start))
    s.close()
    return took, shown


def main():
    a = argparse.ArgumentParser()
    a.add_argument("port", type=int)
    a.add_argument("mode", choices=["silent", "churn"])
    a.add_argument("seconds", type=float)
    a.add_argument("--count", type=int, default=4000)
    a.add_argument("--rate", type=float, default=400)
    a.add_argument("--addresses", type=int, default=250)
    a.add_argument("--first", type=int, default=2)
    a.add_argument("--watch")
    o = a.parse_args()
    if not 0 < o.first <= o.first + o.addresses - 1 < 255:
        a.error("sources must lie within 127.0.0.1 .. 127.0.0.254")
    sel = selectors.DefaultSelector()
    end = time.monotonic() + min(o.seconds, 600)
    made = 0
    live = 0
    times, shown = [], []

    def honest_joiners():
        time.sleep(1)
        while time.monotonic() < end - 1:
            took, seen = honest(o.port, o.watch, end)
            times.append(took)
            shown.append(seen)
            time.sleep(1)

    joiner = threading.Thread(target=honest_joiners)
    joiner.start()

    def open_one():
        nonlocal made, live
        src = "127.0.0.%d" % (o.first + made % o.addresses)
        s = socket.socket()
        s.setblocking(False)
        s.bind((src, 0))
        try:
            s.connect(("127.0.0.1", o.port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return
        made += 1
        live += 1
        sel.register(s, selectors.EVENT_READ, bytearray())

    started = time.monotonic()
    while time.monotonic() < end and made < 2_000_000:
        if o.mode == "silent":
            while live < o.count:
                open_one()
        else:
            due = int((time.monotonic() - started) * o.rate)
            while made < due and live < 1000:
                open_one()
        for key, _ in sel.select(0.005):
            s, buf = key.fileobj, key.data
            try:
                got = s.recv(64)
            except OSError:
                got = b""
            if got and o.mode == "churn":
                buf += got
                if len(buf) >= 8:
                    try:
                        s.send(bytes(buf[:8]))
                    except OSError:
                        pass
                    got = b""
            if not got:
                sel.unregister(s)
                s.close()
                live -= 1
    joiner.join()
    times.sort()
    print("connections made %d; honest joins %d: longest %.3f s, median %.3f s" %
          (made, len(times), times[-1] if times else 0, times[len(times) // 2] if times else 0))
    if o.watch:
        print("New client line shown after: " + ", ".join("%.1f" % x if x is not None else "never" for x in shown))


main()
