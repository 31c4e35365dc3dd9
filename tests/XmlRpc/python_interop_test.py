"""Our XML-RPC transport against real peers: Python's xmlrpc.client and SimpleXMLRPCServer, the
xmlrpc command of xmlrpc-c, and a codec corpus read and written both ways."""

import datetime
import http.client
import shutil
import socket
import subprocess
import unittest
import xmlrpc.client

from xmlrpc_peers import TIMEOUT, OurServer, PythonServer, framed_answers, program, run_call

# One value of every kind our transport carries (texts within ISO-8859-1).
EVERY_KIND = [
    0, 1, -1, 2**31 - 1, -2**31,
    True, False,
    0.0, 1.5, -0.1, 1e-7, 1e300, 5e-324, 123456.789,
    "", "plain", "<&>'\"", "café ÿ Ä", "tab\tline\nreturn\r\nend", "  leading and trailing  ",
    "".join(chr(c) for c in range(0x80, 0x100)),
    datetime.datetime(2024, 1, 2, 3, 4, 5), datetime.datetime(1999, 12, 31, 23, 59, 59),
    b"", b"A", bytes(range(256)), b"x" * 54, b"y" * 55,
    [], [1, "two", [3.5, [False]]],
    {}, {"b": 1, "a": 2, "c&d": "<e>", "née": [1]},
    {"nested": {"deeper": {"list": [{"k": b"\x00"}]}}},
]


# One test server serves every test of a class (each start and clean end of an instrumented build
# costs a good part of a second); it must end cleanly once they are done: exit code 0, which also
# says that it leaked nothing.
def _start_server(cls):
    cls.server = OurServer()


def _end_server(cls):
    code = cls.server.close()
    if code != 0:
        raise AssertionError("the test server ended with %d: %s" % (code, cls.server.stderr))


class PythonClientAgainstOurServer(unittest.TestCase):
    setUpClass = classmethod(_start_server)
    tearDownClass = classmethod(_end_server)

    def test_every_kind_comes_back_over_kept_and_fresh_connections(self):
        with self.server.proxy() as kept:
            for value in EVERY_KIND:
                self.assertEqual(kept.echo(value), [value], value)
                with self.server.proxy() as fresh:
                    self.assertEqual(fresh.echo.first(value), value, value)
            self.assertEqual(kept.echo(*EVERY_KIND), EVERY_KIND)

    def test_values_written_by_the_server(self):
        with self.server.proxy() as proxy:
            self.assertEqual(proxy.sample(), {
                "boolean": True, "int": -42, "double": 1.5, "string": "café <&> 'x' \"y\"",
                "dateTime": datetime.datetime(2024, 1, 2, 3, 4, 5), "base64": b"A\x00\xff",
                "array": [1, "two"], "struct": {"inner": 3},
            })

    def test_faults_leave_the_server_serving(self):
        proxy = self.server.proxy()
        self.addCleanup(proxy.__exit__)
        nil_proxy = self.server.proxy(allow_none=True)
        self.addCleanup(nil_proxy.__exit__)
        cases = [
            (lambda: proxy.add("x"), -32500, "XmlRpc type error"),
            (lambda: proxy.nosuch(), -1, "method not found"),
            (lambda: proxy.Echo(1), -1, "method not found"),  # names keep their case
            (lambda: nil_proxy.echo(None), -32602,
             "invalid method parameters"),
            (lambda: proxy.echo("€ is beyond ISO-8859-1"), -32602, "invalid method parameters"),
            (lambda: proxy.echo([1, {"a": datetime.datetime(2024, 1, 1)}, "\u0100"]), -32602,
             "invalid method parameters"),
        ]
        for call, code, text in cases:
            with self.assertRaises(xmlrpc.client.Fault) as caught:
                call()
            self.assertEqual((caught.exception.faultCode, caught.exception.faultString),
                             (code, text))
            self.assertEqual(proxy.add(2, 3), 5)
        self.assertEqual(proxy.count(), 0)

    def test_large_answers(self):
        with self.server.proxy() as proxy:
            self.assertEqual(len(proxy.big(1000 * 1000)), 1000 * 1000)

    def _raw(self, headers, body=b"", send_body=True):
        """One request over http.client; answers (status, closed by the server)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=TIMEOUT)
        conn.putrequest("POST", "/RPC2", skip_host=True, skip_accept_encoding=True)
        for name, value in headers:
            conn.putheader(name, value)
        conn.endheaders(body if send_body else None)
        response = conn.getresponse()
        response.read()
        status = response.status
        closed = response.will_close
        conn.close()
        return status, closed

    def test_refusals_leave_the_server_serving(self):
        body = xmlrpc.client.dumps((1, 2), "add").encode()
        port = str(self.server.port)
        good = [("Host", "127.0.0.1:" + port), ("Content-Length", str(len(body)))]
        self.assertEqual(self._raw(good, body), (200, False))
        cases = [
            (good + [("Origin", "http://localhost:" + port)], body, True, 403, "page origin"),
            ([("Host", "attacker.example:" + port), ("Content-Length", str(len(body)))], body,
             True, 403, "rebound name"),
            (good + [("X-Filler", "f" * 9000)], body, True, 431, "header beyond 8 KiB"),
            ([("Host", "localhost:" + port), ("Content-Length", str(2 * 1024 * 1024))], b"",
             False, 413, "body beyond 1 MiB"),
        ]
        proxy = self.server.proxy()
        self.addCleanup(proxy.__exit__)
        for headers, payload, send, status, why in cases:
            self.assertEqual(self._raw(headers, payload, send), (status, True), why)
            self.assertEqual(proxy.add(1, 2), 3, why)

    def test_unknown_types_in_a_raw_request(self):
        for value in ("<i8>5</i8>", "<nil/>", "<i4>4294967296</i4>", "<bogus>1</bogus>"):
            body = ("<?xml version='1.0'?><methodCall><methodName>echo</methodName><params>"
                    "<param><value>%s</value></param></params></methodCall>" % value).encode()
            conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=TIMEOUT)
            conn.request("POST", "/RPC2", body, {"Content-Type": "text/xml"})
            answer = conn.getresponse().read()
            conn.close()
            with self.assertRaises(xmlrpc.client.Fault) as caught:
                xmlrpc.client.loads(answer)
            self.assertEqual(caught.exception.faultCode, -32602, value)


class OurClientAgainstPythonServer(unittest.TestCase):
    @staticmethod
    def _serve(keep_alive):
        server = PythonServer(keep_alive=keep_alive)
        server.register(lambda *args: list(args), "echo")
        server.register(lambda: 1 // 0, "divide")
        return server

    def test_every_kind_over_http10_with_close(self):
        with self._serve(keep_alive=False) as server:
            code, answers = run_call(server.port, "echo", EVERY_KIND, calls=3)
            self.assertEqual(code, 0)
            self.assertEqual(answers, [("OK", EVERY_KIND)] * 3)
            self.assertEqual(server.server.connections, 3)

    def test_kept_connection_over_http11(self):
        with self._serve(keep_alive=True) as server:
            code, answers = run_call(server.port, "echo", [1, "x"], calls=5)
            self.assertEqual(code, 0)
            self.assertEqual(answers, [("OK", [1, "x"])] * 5)
            self.assertEqual(server.server.connections, 1)

    def test_faults_of_the_python_server(self):
        with self._serve(keep_alive=False) as server:
            code, answers = run_call(server.port, "divide", [])
            self.assertEqual(code, 0)
            kind, fault = answers[0]
            self.assertEqual(kind, "FAULT")
            self.assertEqual(fault["faultCode"], 1)
            self.assertIn("ZeroDivisionError", fault["faultString"])
            code, answers = run_call(server.port, "nosuch", [1])
            self.assertEqual(answers[0][0], "FAULT")
            self.assertIn("not supported", answers[0][1]["faultString"])

    def test_no_server_fails_the_call(self):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        code, answers = run_call(port, "echo", [1])
        self.assertEqual((code, answers), (1, [("FAIL", None)]))


@unittest.skipUnless(shutil.which("xmlrpc"), "the xmlrpc command of xmlrpc-c is not installed")
class XmlrpcCAgainstOurServer(unittest.TestCase):
    setUpClass = classmethod(_start_server)
    tearDownClass = classmethod(_end_server)

    def _call(self, *args, host="127.0.0.1"):
        url = "http://%s:%d/RPC2" % (host, self.server.port)
        run = subprocess.run(["xmlrpc", url, *args], capture_output=True, timeout=TIMEOUT)
        return run.returncode, run.stdout.decode("latin-1") + run.stderr.decode("latin-1")

    def test_values_come_back(self):
        code, out = self._call("echo", "i/5", "s/hello <&>", "b/true", "d/1.5", "s/")
        self.assertEqual(code, 0, out)
        for line in ("Array of 5 items", "Index  0 Integer: 5",
                     "Index  1 String: 'hello <&>'", "Index  2 Boolean: TRUE",
                     "Index  3 Floating Point: 1.500000", "Index  4 String: ''"):
            self.assertIn(line, out)
        code, out = self._call("sample", host="localhost")
        self.assertEqual(code, 0, out)
        for line in ("Struct of 8 members", "Integer: -42", "Bit string: 4100ff",
                     "String: 'two'", "Key:   String: 'inner'"):
            self.assertIn(line, out)

    def test_faults_come_back(self):
        cases = [
            (("add", "s/x"), "XmlRpc type error", "-32500"),
            (("nosuch",), "method not found", "code -1"),
            (("echo.first", "n/"), "invalid method parameters", "-32602"),
            (("echo.first", "I/5"), "invalid method parameters", "-32602"),
        ]
        for args, text, code_text in cases:
            code, out = self._call(*args)
            self.assertNotEqual(code, 0, args)
            self.assertIn(text, out, args)
            self.assertIn(code_text, out, args)
        code, out = self._call("add", "i/2", "i/3")
        self.assertEqual(code, 0, out)
        self.assertIn("Integer: 5", out)


class CodecCorpus(unittest.TestCase):
    def _through_our_codec(self, values):
        text = xmlrpc.client.dumps(tuple(values))
        run = subprocess.run([program("xmlrpc_codec")], input=text.encode("utf-8"),
                             capture_output=True, timeout=TIMEOUT)
        return run

    @staticmethod
    def _each_through_our_codec(documents):
        """Every document read and written back on its own, in one run of the codec; answers
        [(ok, text)] in the documents' order."""
        run = subprocess.run([program("xmlrpc_codec"), "--each"],
                             input=b"\0".join(d.encode("utf-8") for d in documents),
                             capture_output=True, timeout=TIMEOUT)
        if run.returncode != 0:
            raise AssertionError("xmlrpc_codec --each failed: %r" % run.stderr)
        return [(kind == "OK", text.decode("utf-8"))
                for kind, text in framed_answers(run.stdout)]

    def test_python_dumps_our_read_and_write_python_loads(self):
        run = self._through_our_codec(EVERY_KIND)
        self.assertEqual(run.returncode, 0, run.stderr)
        doc = "<methodCall><methodName>m</methodName>%s</methodCall>" % run.stdout.decode("utf-8")
        values, _ = xmlrpc.client.loads(doc, use_builtin_types=True)
        self.assertEqual(list(values), EVERY_KIND)

    def test_each_value_alone(self):
        answers = self._each_through_our_codec(
            [xmlrpc.client.dumps((value,)) for value in EVERY_KIND])
        self.assertEqual(len(answers), len(EVERY_KIND))
        for value, (ok, text) in zip(EVERY_KIND, answers):
            self.assertTrue(ok, (value, text))
            doc = "<methodCall><methodName>m</methodName>%s</methodCall>" % text
            (back,), _ = xmlrpc.client.loads(doc, use_builtin_types=True)
            self.assertEqual(back, value)

    def test_values_we_do_not_carry_are_refused(self):
        refused = (None, "\u20ac", ["ok", "\u0100"])
        documents = [xmlrpc.client.dumps((value,), allow_none=True) for value in refused]
        answers = self._each_through_our_codec(documents)
        self.assertEqual(len(answers), len(refused))
        for value, (ok, text) in zip(refused, answers):
            self.assertFalse(ok, (value, text))
        # A refused document alone fails the whole run.
        run = subprocess.run([program("xmlrpc_codec")], input=documents[0].encode("utf-8"),
                             capture_output=True, timeout=TIMEOUT)
        self.assertEqual(run.returncode, 1, run.stderr)


if __name__ == "__main__":
    unittest.main()
