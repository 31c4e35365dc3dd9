"""A scriptable TCP/UDP peer for the socket layer's tests (standard library only).

JSON command lines on stdin, JSON event lines on stdout:
    {"cmd": "tcp_connect", "port": n}        -> {"ev": "connected"} or {"ev": "refused"}
    {"cmd": "tcp_listen"}                    -> {"ev": "listening", "port": n}, later
                                                {"ev": "accepted"}
    {"cmd": "tcp_send", "data": "hex"}       {"cmd": "tcp_close"}
    received TCP bytes                       -> {"ev": "data", "hex": "..."}; {"ev": "closed"}
    {"cmd": "udp_open", "id": k, "bind": "127.0.0.1"} -> {"ev": "udp", "id": k, "port": n}
    {"cmd": "udp_send", "id": k, "port": n, "data": "hex"}
    received datagrams                       -> {"ev": "udp_data", "id": k, "hex": "...",
                                                 "from_port": n}
"""

import json
import socket
import sys
import threading

lock = threading.Lock()


def emit(**ev):
    with lock:
        sys.stdout.write(json.dumps(ev) + "\n")
        sys.stdout.flush()


class Peer:
    def __init__(self):
        self.tcp = None
        self.udp = {}

    def _reader(self, conn):
        while True:
            try:
                data = conn.recv(4096)
            except OSError:
                data = b""
            if not data:
                emit(ev="closed")
                return
            emit(ev="data", hex=data.hex())

    def _acceptor(self, listener):
        conn, _ = listener.accept()
        self.tcp = conn
        emit(ev="accepted")
        self._reader(conn)

    def _udp_reader(self, k, s):
        while True:
            try:
                data, addr = s.recvfrom(65536)
            except OSError:
                return
            emit(ev="udp_data", id=k, hex=data.hex(), from_port=addr[1])

    def command(self, cmd):
        name = cmd["cmd"]
        if name == "tcp_connect":
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                s.connect(("127.0.0.1", int(cmd["port"])))
            except OSError:
                emit(ev="refused")
                return
            self.tcp = s
            emit(ev="connected")
            threading.Thread(target=self._reader, args=(s,), daemon=True).start()
        elif name == "tcp_listen":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            emit(ev="listening", port=listener.getsockname()[1])
            threading.Thread(target=self._acceptor, args=(listener,), daemon=True).start()
        elif name == "tcp_send":
            self.tcp.sendall(bytes.fromhex(cmd["data"]))
        elif name == "tcp_close":
            self.tcp.shutdown(socket.SHUT_RDWR)
            self.tcp.close()
        elif name == "udp_open":
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((cmd.get("bind", "127.0.0.1"), 0))
            k = cmd["id"]
            self.udp[k] = s
            emit(ev="udp", id=k, port=s.getsockname()[1])
            threading.Thread(target=self._udp_reader, args=(k, s), daemon=True).start()
        elif name == "udp_send":
            self.udp[cmd["id"]].sendto(bytes.fromhex(cmd["data"]), ("127.0.0.1", int(cmd["port"])))
        emit(ev="done", cmd=name)


def main():
    peer = Peer()
    for line in sys.stdin:
        line = line.strip()
        if line:
            peer.command(json.loads(line))


if __name__ == "__main__":
    main()
