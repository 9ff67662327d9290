#!/usr/bin/env python3
"""The demo's loopback HTTP server.

  serve.py start <state dir> <folder>   serves <folder> on 127.0.0.1 at a free port in the
                                        background; prints the port once it answers
  serve.py stop <state dir>             ends it

The port is only known once the socket is bound, so it is written to <state dir>/port
and the caller hands it to setup.exe. The server ends by itself after ten minutes, so a
run that was killed does not leave it behind for long.
"""
import functools
import http.server
import os
import signal
import socket
import subprocess
import sys
import threading
import time

LIFETIME = 600


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        # One line per request in the state folder's log: the demo shows what was fetched.
        sys.stderr.write("%s\n" % (format % args))


def serve(state, folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Timer(LIFETIME, server.shutdown).start()
    with open(os.path.join(state, "pid"), "w") as f:
        f.write(str(os.getpid()))
    with open(os.path.join(state, "port.new"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(state, "port.new"), os.path.join(state, "port"))
    server.serve_forever()


def start(state, folder):
    os.makedirs(state, exist_ok=True)
    stop(state)
    with open(os.path.join(state, "requests.log"), "w") as log:
        subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", state, folder],
                         stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    port_file = os.path.join(state, "port")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if os.path.exists(port_file):
            port = int(open(port_file).read())
            try:
                socket.create_connection(("127.0.0.1", port), timeout=2).close()
                print(port)
                return 0
            except OSError:
                pass
        time.sleep(0.1)
    print("the demo's HTTP server did not start", file=sys.stderr)
    return 1


def stop(state):
    pid_file = os.path.join(state, "pid")
    if os.path.exists(pid_file):
        try:
            os.kill(int(open(pid_file).read()), signal.SIGTERM)
        except (ValueError, ProcessLookupError, PermissionError):
            pass
        os.remove(pid_file)
    for name in ("port", "port.new"):
        if os.path.exists(os.path.join(state, name)):
            os.remove(os.path.join(state, name))
    return 0


if __name__ == "__main__":
    action = sys.argv[1]
    if action == "serve":
        serve(sys.argv[2], sys.argv[3])
    elif action == "start":
        sys.exit(start(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(stop(sys.argv[2]))
