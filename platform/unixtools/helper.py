#!/usr/bin/env python3
"""Linux side of platform/unixtools: runs real Linux programs for the relay under Wine.

The relay (relay.exe, copied under a tool's name) connects over the loopback interface and
sends one request: the token, the tool name, its arguments, working directory and environment
additions (already converted to Unix paths). The helper runs the tool and relays its standard
streams; the last frame carries the exit code.

Frames in both directions: one type byte, a 4-byte little-endian length, the payload.
  relay -> helper   K token, N tool name, A argument, P argument that names a file
                    (prefix, zero byte, Unix path), C working directory, E NAME=VALUE,
                    L NAME=path list (items split by zero bytes), M standard error shares
                    standard output, G start; then I standard input data, i its end
Paths arrive as Wine maps them (through the prefix's dosdevices/c: links); they are resolved,
so that a path list joined with colons stays one.
  helper -> relay   O standard output, R standard error, X exit code (signed 32-bit)

Usage: helper.py --ready FILE [--parent PID]
Listens on 127.0.0.1 with a port of the system's choice and writes "PORT TOKEN" to FILE once it
accepts connections. Ends on SIGTERM, or when the process PID is gone.
"""

import argparse
import hmac
import os
import re
import secrets
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

HEADER = struct.Struct("<cI")
MAX_FRAME = 64 * 1024 * 1024
TOOL_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._+-]*$")

# Tools still running, ended with the helper.
running = set()
running_lock = threading.Lock()


def resolve(path):
    """The path without symbolic links; trailing slashes (kpathsea's "dir//") are kept."""
    body = path.rstrip("/")
    slashes = len(path) - len(body)
    if not body:
        return path
    return os.path.realpath(body) + "/" * slashes


def recv_exact(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


def recv_frame(sock):
    header = recv_exact(sock, HEADER.size)
    if header is None:
        return None, None
    kind, length = HEADER.unpack(header)
    if length > MAX_FRAME:
        return None, None
    payload = recv_exact(sock, length) if length else b""
    if payload is None:
        return None, None
    return kind, payload


class Connection:
    def __init__(self, sock, token):
        self.sock = sock
        self.token = token
        self.send_lock = threading.Lock()
        self.input_thread = None

    def send(self, kind, payload=b""):
        with self.send_lock:
            self.sock.sendall(HEADER.pack(kind, len(payload)) + payload)

    def fail(self, message, code=127):
        try:
            self.send(b"R", ("unixtools: " + message + "\n").encode("utf-8", "replace"))
            self.send(b"X", struct.pack("<i", code))
        except OSError:
            pass

    def read_request(self):
        request = {"args": [], "env": {}, "cwd": None, "tool": None, "merge": False, "token": b""}
        while True:
            kind, payload = recv_frame(self.sock)
            if kind is None:
                return None
            if kind == b"K":
                request["token"] = payload
            elif kind == b"N":
                request["tool"] = os.fsdecode(payload)
            elif kind == b"A":
                request["args"].append(os.fsdecode(payload))
            elif kind == b"P":
                prefix, _, path = os.fsdecode(payload).partition("\0")
                request["args"].append(prefix + resolve(path))
            elif kind == b"C":
                request["cwd"] = resolve(os.fsdecode(payload))
            elif kind in (b"E", b"L"):
                name, sep, value = os.fsdecode(payload).partition("=")
                if kind == b"L":
                    value = ":".join(resolve(item) if item.startswith("/") else item
                                     for item in value.split("\0"))
                if sep and name:
                    request["env"][name] = value
            elif kind == b"M":
                request["merge"] = True
            elif kind == b"G":
                return request
            else:
                return None

    def pump_output(self, stream, kind):
        try:
            while True:
                data = stream.read1(65536)
                if not data:
                    break
                self.send(kind, data)
        except OSError:
            pass
        finally:
            stream.close()

    def pump_input(self, child):
        """Standard input frames to the child; a lost connection ends the child."""
        stdin = child.stdin
        try:
            while True:
                kind, payload = recv_frame(self.sock)
                if kind is None:
                    break
                if kind == b"I" and stdin is not None:
                    try:
                        stdin.write(payload)
                        stdin.flush()
                    except OSError:
                        stdin = None
                elif kind == b"i" and stdin is not None:
                    try:
                        stdin.close()
                    except OSError:
                        pass
                    stdin = None
        except OSError:
            pass
        if child.poll() is None:
            # The relay went away (killed on the Windows side): so does the tool.
            kill_group(child)

    def serve(self):
        request = self.read_request()
        if request is None or not hmac.compare_digest(request["token"], self.token):
            return
        tool = request["tool"] or ""
        if not TOOL_NAME.match(tool):
            self.fail("bad tool name %r" % tool)
            return
        program = shutil.which(tool)
        if program is None:
            self.fail("%s: command not found on the Linux side" % tool)
            return
        env = dict(os.environ)
        env.update(request["env"])
        cwd = request["cwd"] if request["cwd"] and os.path.isdir(request["cwd"]) else None
        try:
            child = subprocess.Popen(
                [tool] + request["args"], executable=program, cwd=cwd, env=env,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT if request["merge"] else subprocess.PIPE,
                start_new_session=True)
        except OSError as e:
            self.fail("%s: %s" % (tool, e.strerror or e))
            return
        with running_lock:
            running.add(child)
        pumps = [threading.Thread(target=self.pump_output, args=(child.stdout, b"O"), daemon=True)]
        if child.stderr is not None:
            pumps.append(threading.Thread(target=self.pump_output, args=(child.stderr, b"R"), daemon=True))
        for t in pumps:
            t.start()
        self.input_thread = threading.Thread(target=self.pump_input, args=(child,), daemon=True)
        self.input_thread.start()
        code = child.wait()
        for t in pumps:
            t.join()
        with running_lock:
            running.discard(child)
        if code < 0:
            code = 128 - code  # killed by a signal, as a shell reports it
        try:
            self.send(b"X", struct.pack("<i", code))
        except OSError:
            pass


def kill_group(child):
    try:
        os.killpg(child.pid, signal.SIGTERM)
    except OSError:
        return
    for _ in range(20):
        if child.poll() is not None:
            return
        time.sleep(0.05)
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except OSError:
        pass


def handle(sock, token):
    connection = None
    try:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection = Connection(sock, token)
        connection.serve()
    except OSError:
        pass
    finally:
        # Close gracefully: a socket closed with unread input (the relay's end-of-input frame
        # may come late) is reset, and the reset can destroy the exit code still on its way.
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        reader = connection.input_thread if connection else None
        if reader is not None:
            reader.join(5)
        else:
            drain(sock)
        sock.close()


def drain(sock):
    """Reads what the relay still sends until it closes its end (at most a few seconds)."""
    try:
        sock.settimeout(5)
        while sock.recv(65536):
            pass
    except OSError:
        pass


def stop(*_):
    with running_lock:
        children = list(running)
    for child in children:
        kill_group(child)
    os._exit(0)


def watch_parent(pid):
    while True:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            stop()
        except PermissionError:
            pass
        time.sleep(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ready", required=True, help='file that receives "PORT TOKEN"')
    parser.add_argument("--parent", type=int, help="end when this process is gone")
    options = parser.parse_args()

    signal.signal(signal.SIGTERM, stop)
    token = secrets.token_hex(16)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    port = server.getsockname()[1]
    partial = options.ready + ".part"
    with open(partial, "w") as f:
        f.write("%d %s\n" % (port, token))
    os.replace(partial, options.ready)
    if options.parent:
        threading.Thread(target=watch_parent, args=(options.parent,), daemon=True).start()
    token = token.encode("ascii")
    while True:
        sock, _ = server.accept()
        threading.Thread(target=handle, args=(sock, token), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
