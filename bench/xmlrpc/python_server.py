"""Python's SimpleXMLRPCServer for the XML-RPC benchmark: prints its port, serves an echo method
until its standard input closes. Argument "keep" makes it speak HTTP/1.1 with kept connections;
without it, it speaks HTTP/1.0 and closes after each answer (its default). Argument "threading"
serves each connection on a thread of its own (socketserver.ThreadingMixIn)."""

import socketserver
import sys
import threading
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer


class ThreadingServer(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True


class Http11(SimpleXMLRPCRequestHandler):
    protocol_version = "HTTP/1.1"


handler = Http11 if "keep" in sys.argv[1:] else SimpleXMLRPCRequestHandler
kind = ThreadingServer if "threading" in sys.argv[1:] else SimpleXMLRPCServer
server = kind(("127.0.0.1", 0), requestHandler=handler, logRequests=False)
server.register_function(lambda *args: list(args), "echo")
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
