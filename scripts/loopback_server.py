"""Background HTTP servers on 127.0.0.1 for the tests and the demo.

A server script calls publish() once its server is bound; its controller calls start()
to run the script detached and wait until it answers, and stop() to end it. The pid and
the port are kept in files of a state folder, since the port is only known once bound.
"""
import os
import signal
import socket
import subprocess
import sys
import threading
import time

PID_FILE = "http_pid.txt"
PORT_FILE = "http_port.txt"


def publish(server, state, lifetime):
    """Records the bound server's pid and port; the server ends by itself after lifetime
    seconds, so a run that was killed does not leave it behind for long."""
    threading.Timer(lifetime, server.shutdown).start()
    with open(os.path.join(state, PID_FILE), "w") as f:
        f.write(str(os.getpid()))
    port_file = os.path.join(state, PORT_FILE)
    with open(port_file + ".new", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".new", port_file)


def start(command, state, log_path, timeout=60):
    """Runs command detached (its output to log_path); the port once it answers, else None."""
    os.makedirs(state, exist_ok=True)
    stop(state)
    with open(log_path, "w") as log:
        subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    port_file = os.path.join(state, PORT_FILE)
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(port_file):
            port = int(open(port_file).read())
            try:
                socket.create_connection(("127.0.0.1", port), timeout=2).close()
                return port
            except OSError:
                pass
        time.sleep(0.1)
    return None


def stop(state):
    pid_file = os.path.join(state, PID_FILE)
    if os.path.exists(pid_file):
        try:
            os.kill(int(open(pid_file).read()), signal.SIGTERM)
        except (ValueError, ProcessLookupError, PermissionError):
            pass
        os.remove(pid_file)
    for name in (PORT_FILE, PORT_FILE + ".new"):
        if os.path.exists(os.path.join(state, name)):
            os.remove(os.path.join(state, name))
    return 0
