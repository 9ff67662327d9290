#!/usr/bin/env python3
"""The demo's loopback HTTP server.

  serve.py start <state dir> <folder>   serves <folder> on 127.0.0.1 at a free port in the
                                        background; prints the port once it answers
  serve.py stop <state dir>             ends it

The caller hands the port to setup.exe. The server ends by itself after ten minutes, so a
run that was killed does not leave it behind for long.
"""
import functools
import http.server
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import loopback_server  # noqa: E402

LIFETIME = 600


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        # One line per request in the state folder's log: the demo shows what was fetched.
        sys.stderr.write("%s\n" % (format % args))


def serve(state, folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    loopback_server.publish(server, state, LIFETIME)
    server.serve_forever()


def start(state, folder):
    port = loopback_server.start([sys.executable, os.path.abspath(__file__), "serve", state, folder], state,
                                 os.path.join(state, "requests.log"), timeout=30)
    if port is None:
        print("the demo's HTTP server did not start", file=sys.stderr)
        return 1
    print(port)
    return 0


if __name__ == "__main__":
    action = sys.argv[1]
    if action == "serve":
        serve(sys.argv[2], sys.argv[3])
    elif action == "start":
        sys.exit(start(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(loopback_server.stop(sys.argv[2]))
