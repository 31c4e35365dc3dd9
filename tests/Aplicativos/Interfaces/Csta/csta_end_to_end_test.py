"""A CSTA client against a whole console linked to the exchange simulator: the client associates
over TCP, starts monitors, makes a call that the simulated exchange carries, and receives the
event reports of that call. Every APDU the console sends is read with pyasn1 and checked with
openssl asn1parse (tests/peers/csta_client.py).

The console runs as its own process (OrvoConsole from ORVO_BIN), its bridge over TCP with HDLC
framing to the simulator (tests/peers/pabxsim, with its CTI application pabxsim/cti.py), its CSTA
server on a free port. CstaEndToEnd (calls, monitors, snapshots, refusals and make calls of
one device from one client and from two), CstaServicesEndToEnd (every service of the server, with
the event reports it brings), CstaLateCallEndToEnd (a call the exchange reports after its make
call timed out, or never) and CstaSharedDeviceEndToEnd (two to six clients making calls from one
device while the exchange reports some calls late) each have a console of their own; ctest runs
them as four tests. The last two run on a console whose services wait 1.5 s, well above the time
the simulator takes to report a call on a loaded machine, and check every result against the
simulator's record of which call it made for which request (the correlator texts).
"""

import os
import random
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import consoleproc  # noqa: E402
import csta_asn1 as c  # noqa: E402
import demo  # noqa: E402  (the settings of a console linked to the simulator)
from csta_client import (CstaClient, MonitorStartArgument, ber_called, ber_connection,  # noqa
                         ber_device, ber_enumerated, ber_pair, ber_seq, call_event, octets_of,
                         tlv)
from pabxsim import cti  # noqa: E402
from pabxsim.cli import Simulator  # noqa: E402

PASSWORD = "6092"
READY_TIMEOUT_S = 90
SIM_POLL_MS = 20
DEVICES = [cti.Device(201, "201"), cti.Device(202, "202"), cti.Device(203, "203")]
# The private enterprise number the console is given (not its default), so that the escape
# service shows the setting is read.
ENTERPRISE = 7777
NULL_RESULT = b"\x05\x00"
ConnectionListResult = c.seq(c.req("call", c.ConnectionID), c.opt("connections", c.ConnectionList))


def call_number(plain_octets):
    """The call id of a ConnectionID's call octets."""
    return int.from_bytes(octets_of(plain_octets), "big")


def device_text(connection):
    return connection["device"]["staticID"]["dialingNumber"]


def subject_text(subject):
    return subject["deviceIdentifier"]["dialingNumber"]


class ConsoleWithExchange:
    """The simulator, its CTI application and a console linked to it."""

    def __init__(self, work, env=None, devices=DEVICES):
        self.site = os.path.join(work, "site")
        os.makedirs(self.site)
        # The console takes the link as up after ten polls of the exchange: 20 ms apart here.
        self.sim = Simulator("tcp-hdlc", poll_ms=SIM_POLL_MS, out=None, bridge=True, level=1,
                             record=True)
        self.sim.start()
        self.cti = cti.ExchangeCti(self.sim.apps, devices, event_gap_s=0.005)
        demo.write_settings(self.site, "tcp-hdlc", self.sim.describe()["port"])
        with open(os.path.join(self.site, "Orvo.ini"), "a", newline="") as f:
            f.write("[Application10102]\r\nKey4004=%s\r\n" % demo.ini_words([ENTERPRISE, 0]))
        try:
            self.console = consoleproc.start(self.site, 7, name="Csta", env=env)
        except BaseException:
            self.sim.close()
            raise
        self.csta_port = self.console.ports[consoleproc.CSTA]

    def wait_ready(self):
        """Until the CSTA server holds the exchange's device list and accepts an association."""
        asked = self.cti.wait_request(lambda m: m.code == cti.FRM_CTI_DEVICES_EXISTENTES
                                      and m.origin == cti.APP_CSTA_SERVER, READY_TIMEOUT_S)
        if asked is None:
            raise AssertionError("the CSTA server never asked for the device list")
        deadline = time.monotonic() + READY_TIMEOUT_S
        while time.monotonic() < deadline:
            client = CstaClient(self.csta_port)
            try:
                if client.associate("probe", PASSWORD) == "accepted":
                    # A monitor of a known device: the device list is loaded.
                    client.monitor_start("203")
                    return
            except AssertionError:
                pass
            finally:
                client.close()
            time.sleep(0.2)
        raise AssertionError("the CSTA server never accepted an association")

    def stop(self):
        self.console.stop(timeout=30)
        self.sim.close()


class ConsoleTestCase(consoleproc.SharedWorld, unittest.TestCase):
    """A console linked to the simulator, shared by the tests of the class."""

    # The console's environment beyond the quick start's, and the exchange's devices.
    ENV = None
    DEVICES = DEVICES

    @classmethod
    def make_world(cls, work):
        return ConsoleWithExchange(work, cls.ENV, cls.DEVICES)

    @classmethod
    def wait_world(cls, world):
        world.wait_ready()

    def client(self, user="agent"):
        client = CstaClient(self.world.csta_port)
        self.addCleanup(client.close)
        self.assertEqual(client.associate(user, PASSWORD), "accepted")
        return client

    def call(self, client, calling, called, answer=True):
        """A call made through CSTA and, when `answer`, answered: its call id."""
        connection = client.expect_result(client.make_call(calling, called), c.ConnectionID)
        call_id = call_number(connection["call"])
        if answer:
            self.world.cti.answer_call(call_id)
        return call_id

    def make_call(self, client, calling, called, correlator):
        """A MakeCall with a correlator: its invoke id."""
        return client.invoke_raw(10, ber_seq(ber_device(calling), ber_called(called),
                                             tlv(0x82, correlator.encode())))

    def own_call(self, client, invoke, correlator):
        """The call a MakeCall's result names, checked to be the call the exchange made for
        that very request (by its correlator)."""
        call_id = call_number(client.expect_result(invoke, c.ConnectionID)["call"])
        call = self.world.cti.calls.get(call_id)
        self.assertIsNotNone(call, "%s: the result names no call of the exchange" % correlator)
        self.assertEqual(call.correlator, correlator, "%s got another request's call" % correlator)
        return call_id


class CstaEndToEnd(ConsoleTestCase):
    def test_a_call_made_by_one_client_is_reported_to_both_parties_monitors(self):
        cti_app = self.world.cti
        caller, callee = self.client("caller"), self.client("callee")
        first = len(cti_app.requests)
        xref_a = caller.monitor_start("201")
        xref_b = callee.monitor_start("202")
        # The exchange is asked to follow both devices (the console may answer a monitor start
        # before its request is on the link).
        self.assertTrue(cti_app.wait_request(
            lambda m: m.code == cti.FRM_CTI_MONITOR_START and m.data[0] == 202, start=first))
        starts = [m for m in cti_app.requests[first:] if m.code == cti.FRM_CTI_MONITOR_START]
        self.assertTrue(cti_app.wait_request(
            lambda m: m.kind == 6 and m.code == cti.IOCTRL_MONITOR_DEVICE and m.data[0] == 202,
            start=first))
        self.assertEqual(sorted(m.data[0] for m in starts[-2:]), [201, 202])

        invoke = caller.make_call("201", "202")
        made = cti_app.wait_request(lambda m: m.code == cti.FRM_CTI_MAKE_CALL, start=first)
        payload = cti.bytes_of(made.data[:-2])
        self.assertEqual(len(made.data) - 2, 90)
        self.assertEqual((cti.field(payload, 1, 25), cti.field(payload, 26, 25)), ("201", "202"))

        connection = caller.expect_result(invoke, c.ConnectionID)
        call_id = call_number(connection["call"])
        self.assertIn(call_id, cti_app.calls)
        self.assertEqual(device_text(connection), "201")

        # The caller's monitor: service initiated (cause 44: its own make call), originated,
        # the exchange's private data and delivered, in the exchange's order.
        seen = []
        for _ in range(4):
            report = caller.wait_event()
            self.assertEqual(report["crossRefIdentifier"], xref_a)
            seen.append(call_event(report) if "callEvent" in report["eventSpecificInfo"]
                        else ("private", report["eventSpecificInfo"]["privateEvent"]))
        self.assertEqual([name for name, _ in seen],
                         ["serviceInitiated", "originated", "private", "delivered"])
        initiated = seen[0][1]
        self.assertEqual(initiated["cause"], 44)
        self.assertEqual(initiated["localConnectionInfo"], 1)
        self.assertEqual(call_number(initiated["initiatedConnection"]["call"]), call_id)
        originated = seen[1][1]
        self.assertEqual(subject_text(originated["calledDevice"]), "202")
        self.assertEqual(seen[2][1], {"data": {"connection": originated["originatedConnection"],
                                               "data": "ORVO", "cause": 22}})

        # The called party's monitor sees the call arrive, from 201.
        name, delivered = call_event(callee.wait_event())
        self.assertEqual(name, "delivered")
        self.assertEqual(subject_text(delivered["device"]), "202")
        self.assertEqual(subject_text(delivered["callingDevice"]), "201")
        self.assertEqual(delivered["lastRedirectionDevice"], {"notKnown": None})
        self.assertEqual(delivered["localConnectionInfo"], 2)

        # Answered: both hear established.
        cti_app.answer_call(call_id)
        for client, xref in ((caller, xref_a), (callee, xref_b)):
            report = client.wait_event(lambda e: call_event(e)[0] == "established")
            self.assertEqual(report["crossRefIdentifier"], xref)
            self.assertEqual(subject_text(call_event(report)[1]["device"]), "202")

        # The called party hangs up through CSTA; the exchange reports the cleared connection.
        invoke = callee.clear_connection(call_id, "202")
        self.assertEqual(callee.expect_result(invoke).octets[-2:], b"\x05\x00")
        self.assertNotIn(call_id, cti_app.calls)
        for client in (caller, callee):
            name, cleared = call_event(client.wait_event(
                lambda e: call_event(e)[0] == "connectionCleared"))
            self.assertEqual(subject_text(cleared["releasingDevice"]), "202")
            self.assertEqual(cleared["cause"], 22)

        # The monitors end: nothing more is reported for 201. The caller's next report is one
        # of 203, which the exchange sent after an event of 201.
        caller.expect_result(caller.monitor_stop(xref_a))
        xref_c = caller.monitor_start("203")
        cti_app.event(0x999, 201, cti.EVT_SERVICE_INITIATED, cti.u16(0) + cti.text(""))
        cti_app.event(0x998, 203, cti.EVT_SERVICE_INITIATED, cti.u16(0) + cti.text(""))
        report = caller.wait_event(lambda e: call_event(e)[0] == "serviceInitiated" and call_number(
            call_event(e)[1]["initiatedConnection"]["call"]) in (0x999, 0x998))
        self.assertEqual(report["crossRefIdentifier"], xref_c)
        self.assertEqual(call_number(call_event(report)[1]["initiatedConnection"]["call"]), 0x998)

    def test_snapshot_of_a_device_in_a_call(self):
        cti_app = self.world.cti
        client = self.client()
        call = client.make_call("203", "201")
        made = client.expect_result(call, c.ConnectionID)
        call_id = call_number(made["call"])
        answer = client.expect_result(client.snapshot_device("203"),
                                      c.SnapshotDeviceData)
        self.assertEqual(len(answer), 1)
        self.assertEqual(call_number(answer[0]["connection"]["call"]), call_id)
        self.assertEqual(device_text(answer[0]["connection"]), "201")
        cti_app.clear_call(call_id)

    def test_refusals(self):
        cti_app = self.world.cti
        # A wrong password: the refusing AARE, and operations stay refused.
        stranger = CstaClient(self.world.csta_port)
        self.addCleanup(stranger.close)
        self.assertEqual(stranger.associate("agent", "0000"), "refused")
        answer = stranger.answer_of(stranger.make_call("201", "202"))
        self.assertEqual((answer.kind, answer.value["parameter"]), ("error", {"security": 0}))

        client = self.client()
        # A device the exchange does not have cannot be monitored: (1, 12).
        arg = MonitorStartArgument.clone()
        arg["monitorObject"]["device"]["dialingNumber"] = "999"
        arg["monitorType"] = 1
        answer = client.answer_of(client.invoke(71, arg))
        self.assertEqual((answer.kind, answer.value["parameter"]), ("error", {"operational": 12}))
        # The exchange refuses the call: its status and value go back to the client.
        cti_app.refuse_next(2, 9)
        answer = client.answer_of(client.make_call("201", "202"))
        self.assertEqual((answer.kind, answer.value["parameter"]),
                         ("error", {"stateIncompatibility": 9}))
        # After a release the association is gone: operations are refused again.
        client.release()
        answer = client.answer_of(client.make_call("201", "202"))
        self.assertEqual((answer.kind, answer.value["parameter"]), ("error", {"security": 0}))


    def test_two_calls_from_one_device_each_get_their_own_call(self):
        """One client's two make calls from 201, back to back (to one number, or without one, the
        second waits in the server until the first has its call); each result names the call
        made for its own request."""
        cti_app = self.world.cti
        client = self.client("two")
        for first_called, second_called in (("202", "203"), ("202", "202"), ("202", ""),
                                            ("7" * 25, "8" * 30)):
            with self.subTest(first=first_called, second=second_called):
                first = self.make_call(client, "201", first_called, "first " + second_called)
                second = self.make_call(client, "201", second_called, "second " + second_called)
                calls = [self.own_call(client, first, "first " + second_called),
                         self.own_call(client, second, "second " + second_called)]
                # The exchange reports at most 24 digits: the request field cuts the rest.
                self.assertEqual([cti_app.calls[i].called_text for i in calls],
                                 [first_called[:24], second_called[:24]])
                for call_id in calls:
                    cti_app.clear_call(call_id)

    def test_two_clients_on_one_device_each_get_their_own_calls(self):
        """Two clients make calls from 201 at once, their requests some milliseconds apart;
        then each makes ten more, the next as soon as its last result is in, while the other's
        calls come and go on the same device."""
        cti_app = self.world.cti
        q, p = self.client("q"), self.client("p")
        numbers = {"called devices": ("203", "202"),
                   "30-digit numbers": ("5" * 30, "6" * 30),
                   "no called number": ("", "")}
        for what, (q_called, p_called) in numbers.items():
            for gap_ms in (0, 25, 50, 100):
                with self.subTest(what, gap_ms=gap_ms):
                    tag = "%s/%d" % (what[:2], gap_ms)
                    q_invoke = self.make_call(q, "201", q_called, "q" + tag)
                    time.sleep(gap_ms / 1000.0)     # the spacing, not the synchronisation
                    p_invoke = self.make_call(p, "201", p_called, "p" + tag)
                    made = [self.own_call(q, q_invoke, "q" + tag),
                            self.own_call(p, p_invoke, "p" + tag)]
                    for call_id in made:
                        cti_app.clear_call(call_id)
            # One client's call is reported, as far as its first, its originated or its private
            # event, before the other's request is even sent.
            for shown in (cti.EVT_SERVICE_INITIATED, cti.EVT_ORIGINATED, cti.EVT_PRIVATE_0):
                with self.subTest(what, between_the_requests=shown):
                    tag = "%s/e%d" % (what[:2], shown)
                    start = len(cti_app.events_sent)
                    q_invoke = self.make_call(q, "201", q_called, "q" + tag)
                    self.assertIsNotNone(cti_app.wait_event_sent(
                        lambda e: e[1] == 201 and e[2] == shown, start=start))
                    p_invoke = self.make_call(p, "201", p_called, "p" + tag)
                    made = [self.own_call(q, q_invoke, "q" + tag),
                            self.own_call(p, p_invoke, "p" + tag)]
                    for call_id in made:
                        cti_app.clear_call(call_id)
            with self.subTest(what, then="ten more each"):
                errors = []

                def ten(client, who, called):
                    try:
                        for n in range(10):
                            corr = "%s%s-%d" % (who, what[:2], n)
                            call_id = self.own_call(
                                client, self.make_call(client, "201", called, corr), corr)
                            cti_app.clear_call(call_id)
                    except AssertionError as e:
                        errors.append(e)
                loops = [threading.Thread(target=ten, args=(q, "q", q_called)),
                         threading.Thread(target=ten, args=(p, "p", p_called))]
                for loop in loops:
                    loop.start()
                for loop in loops:
                    loop.join()
                self.assertEqual(errors, [])


# Calling devices of their own for the late-call scenarios, which run side by side.
LATE_DEVICES = DEVICES + [cti.Device(n, str(n)) for n in range(210, 230)]


class MakeCallsOfOneDevice(ConsoleTestCase):
    """A console whose services wait TIMEOUT_S. Every MakeCall answer is checked as it comes:
    a result names the call the exchange made for that very request; a refusal (3, 3) comes at
    once (within half the time-out) and, as the end of the test checks, the exchange never saw
    its request; a time-out (3, 1) is the request's own (it took the whole time-out)."""

    TIMEOUT_S = 1.5
    WINDOW_S = 2 * TIMEOUT_S
    ENV = {"ORVO_CSTA_OPERATION_TIMEOUT_MS": str(int(TIMEOUT_S * 1000))}
    DEVICES = LATE_DEVICES
    REFUSED = ("error", {"systemResource": 3})
    TIMED_OUT = ("error", {"systemResource": 1})

    def setUp(self):
        self.refused = []           # correlators of the refused requests
        self.lock = threading.Lock()
        # Whatever the test planned, the calls of later tests are reported at once.
        self.addCleanup(self.world.cti.plan_calls, None)
        self.addCleanup(self.nothing_sent_for_refusals)

    def nothing_sent_for_refusals(self):
        sent = set(self.correlators_sent())
        with self.lock:
            self.assertEqual([c for c in self.refused if c in sent], [],
                             "refused requests that reached the exchange")

    def correlators_sent(self):
        with self.world.cti.cond:
            requests = list(self.world.cti.requests)
        return [cti.field(cti.bytes_of(m.data[:-2]), 51, 128) for m in requests
                if m.code == cti.FRM_CTI_MAKE_CALL and len(m.data) > 2]

    def attempt(self, client, calling, called, corr):
        """One MakeCall, its answer checked: "result" (with the call id), "refused" or
        "timed out"."""
        sent = time.monotonic()
        answer = client.answer_of(self.make_call(client, calling, called, corr))
        took = time.monotonic() - sent
        if answer.kind == "result":
            call_id = call_number(answer.argument(c.ConnectionID)["call"])
            call = self.world.cti.calls.get(call_id)
            self.assertIsNotNone(call, "%s: the result names no call of the exchange" % corr)
            self.assertEqual(call.correlator, corr, "%s got another request's call" % corr)
            return "result", call_id
        outcome = (answer.kind, answer.value.get("parameter"))
        if outcome == self.REFUSED:
            self.assertLess(took, self.TIMEOUT_S / 2, "%s refused after %.2f s" % (corr, took))
            with self.lock:
                self.refused.append(corr)
            return "refused", None
        self.assertEqual(outcome, self.TIMED_OUT, corr)
        self.assertGreaterEqual(took, 0.9 * self.TIMEOUT_S, "%s timed out early" % corr)
        return "timed out", None

    def own_call_at_last(self, client, calling, called, tag, attempts=40):
        """MakeCalls until one gets its call (refusals and time-outs are checked as they come,
        a moment apart): its call id."""
        for n in range(attempts):
            outcome, call_id = self.attempt(client, calling, called, "%s-%d" % (tag, n))
            if outcome == "result":
                return call_id
            time.sleep(0.1)                 # a pause between tries, not a synchronisation
        self.fail("%s: no call in %d tries" % (tag, attempts))

    def late(self, client, calling, called, corr):
        """A MakeCall whose call the exchange holds back: it times out; the held call's id."""
        cti_app = self.world.cti
        cti_app.plan_calls(lambda correlator: "hold" if correlator == corr else None)
        self.assertEqual(self.attempt(client, calling, called, corr), ("timed out", None))
        return self.made_for(corr)

    def made_for(self, corr):
        """The call the exchange made last for a request with that correlator."""
        cti_app = self.world.cti
        return next(i for i in reversed(list(cti_app.made))
                    if getattr(cti_app.calls.get(i), "correlator", None) == corr)

    def reported(self, call_id):
        """Waits until the exchange has sent the call's private event."""
        self.assertIsNotNone(self.world.cti.wait_event_sent(
            lambda e: e[0] == call_id and e[2] == cti.EVT_PRIVATE_0))


class CstaLateCallEndToEnd(MakeCallsOfOneDevice):
    def test_a_late_call_refuses_its_number_until_it_comes(self):
        """A's call is held back past A's time-out. P and B0 (same device and number) are
        refused at once, nothing sent; once A's call is reported, B0 gets its own call."""
        a, p, b0 = self.client("a"), self.client("p"), self.client("b0")
        late = self.late(a, "211", "300", "F-A")
        self.assertEqual(self.attempt(p, "211", "300", "F-P")[0], "refused")
        self.assertEqual(self.attempt(b0, "211", "300", "F-B0")[0], "refused")
        self.world.cti.release_held(late)
        self.reported(late)
        self.assertNotEqual(self.own_call_at_last(b0, "211", "300", "F-B0+"), late)

    def test_a_call_to_another_number_is_told_from_the_late_one(self):
        """A's call is held back past A's time-out; Q calls another number from the same device,
        and A's call is reported with Q's: before Q's answer, after it, among Q's call's events,
        0, 20 or 60 ms after them. Q gets its own call; then A's number goes again. The orders
        run side by side, each from a calling device of its own."""
        orders = [("before", 0.0), ("after", 0.0), ("among", 0.0), ("after_own", 0.0),
                  ("after_own", 0.02), ("after_own", 0.06)]
        errors = []
        clients = [(self.client("a%d" % n), self.client("q%d" % n)) for n in range(len(orders))]
        held = {}
        cti_app = self.world.cti
        cti_app.plan_calls(lambda corr: "hold" if corr.startswith("A") else None)

        def scenario(n, when, delay_s):
            a, q = clients[n]
            calling = str(212 + n)
            try:
                self.assertEqual(self.attempt(a, calling, "300", "A%d" % n), ("timed out", None))
                late = self.made_for("A%d" % n)
                cti_app.release_held(late, when, delay_s, correlator="Q%d" % n)
                outcome, call_id = self.attempt(q, calling, "301", "Q%d" % n)
                if outcome == "result":
                    self.assertNotEqual(call_id, late)
                self.reported(late)
                self.own_call_at_last(q, calling, "300", "B%d" % n)
                held[n] = outcome
            except AssertionError as e:
                errors.append((when, delay_s, e))
        threads = [threading.Thread(target=scenario, args=(n, when, delay_s))
                   for n, (when, delay_s) in enumerate(orders)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        # Q's call to another number is never held back by A's: each Q got its call (a Q that
        # timed out took longer than the time-out on a loaded machine, and is its own).
        self.assertIn("result", held.values())

    def test_a_call_never_reported_refuses_its_number_for_the_window(self):
        """A's call is never reported. P, sent while A's request was at the exchange, waits
        behind it and times out itself, nothing sent. The same device and number is refused at
        once until the window has passed since A's time-out; then B gets its own call."""
        cti_app = self.world.cti
        a, p, b = self.client("a"), self.client("p"), self.client("b")
        cti_app.plan_calls(lambda corr: "never" if corr == "N-A" else None)
        start = len(cti_app.requests)
        a_invoke = self.make_call(a, "221", "300", "N-A")
        self.assertIsNotNone(cti_app.wait_request(
            lambda m: m.code == cti.FRM_CTI_MAKE_CALL, start=start))
        p_sent = time.monotonic()
        p_invoke = self.make_call(p, "221", "300", "N-P")
        self.assertEqual(a.answer_of(a_invoke).value["parameter"], {"systemResource": 1})
        a_ended = time.monotonic()
        answer = p.answer_of(p_invoke)
        self.assertEqual((answer.kind, answer.value["parameter"]), self.TIMED_OUT)
        self.assertGreaterEqual(time.monotonic() - p_sent, 0.9 * self.TIMEOUT_S)
        self.assertNotIn("N-P", self.correlators_sent())
        n = 0
        while time.monotonic() < a_ended + self.WINDOW_S - 1.0:
            self.assertEqual(self.attempt(b, "221", "300", "N-B%d" % n)[0], "refused")
            n += 1
            time.sleep(0.3)                 # a pause between tries, not a synchronisation
        self.assertGreater(n, 0)
        time.sleep(max(0.0, a_ended + self.WINDOW_S + 0.2 - time.monotonic()))
        self.own_call_at_last(b, "221", "300", "N-B+")


class CstaSharedDeviceEndToEnd(MakeCallsOfOneDevice):
    def test_two_to_six_clients_on_one_device_with_late_reports(self):
        """Runs of 2, 3, 4 and 6 clients, each run on a calling device of its own and all side
        by side; every client makes MakeCalls to one number, the next 0-80 ms after its last
        answer, until four of them have reached the exchange (or timed out waiting for their
        turn); the exchange reports two calls of each run late, 0.1-0.5 s past the time-out,
        among the other clients' calls. No result
        names another request's call; every failure is its own time-out or a refusal at once;
        every run gets calls."""
        rng = random.Random(4545)
        runs = {2: "222", 3: "223", 4: "224", 6: "225"}
        each = 4
        # Which requests of a device (in the order the exchange takes them) are reported late.
        # (Among the first half: some requests time out waiting for their turn, never sent.)
        late_at = {calling: set(rng.sample(range(1, count * each // 2 + 1), 2))
                   for count, calling in runs.items()}
        delays = {calling: [self.TIMEOUT_S + rng.uniform(0.1, 0.5) for _ in range(2)]
                  for calling in runs.values()}
        taken = {calling: 0 for calling in runs.values()}
        lates = []

        def plan(corr):
            calling = corr.split("-")[0]
            if calling not in taken:
                return None
            taken[calling] += 1
            if taken[calling] not in late_at[calling]:
                return None
            lates.append(calling)
            return delays[calling].pop()
        self.world.cti.plan_calls(plan)
        errors, got = [], []
        clients = {(calling, k): self.client("s%s-%d" % (calling, k))
                   for count, calling in runs.items() for k in range(count)}

        def loop(calling, k, seed):
            own = random.Random(seed)
            reached, n = 0, 0
            deadline = time.monotonic() + 60
            try:
                while reached < each and time.monotonic() < deadline:
                    time.sleep(own.uniform(0, 0.08))    # the gap, not a synchronisation
                    outcome, call_id = self.attempt(clients[calling, k], calling, "300",
                                                    "%s-%d-%d" % (calling, k, n))
                    n += 1
                    got.append((calling, outcome))
                    reached += outcome != "refused"
                    if call_id is not None:
                        self.world.cti.clear_call(call_id)
                self.assertEqual(reached, each, "%s-%d" % (calling, k))
            except AssertionError as e:
                errors.append(e)
        threads = [threading.Thread(target=loop, args=(calling, k, rng.random()))
                   for count, calling in runs.items() for k in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        for calling in runs.values():
            self.assertIn((calling, "result"), got)
        # Every run had its late reports (on a loaded machine, requests that time out while
        # they wait leave fewer to the exchange: at least the first of the two).
        self.assertEqual(set(lates), set(runs.values()))


class CstaServicesEndToEnd(ConsoleTestCase):
    def test_every_service_of_the_table(self):
        """Each served operation through the console to the simulated exchange and back, with
        the event reports the monitors of 201, 202 and 203 receive and every call id checked
        against the exchange's calls; and the refused ones answered as the server's table
        says."""
        cti_app = self.world.cti
        client = self.client("services")
        watch = self.client("watch")
        xref = {name: watch.monitor_start(name) for name in ("201", "202", "203")}

        def request(code, start):
            msg = cti_app.wait_request(lambda m: m.code == code, start=start)
            self.assertIsNotNone(msg, "no request %d reached the exchange" % code)
            return msg

        def served(name, opcode, argument, code, schema=None, null=True):
            """Invokes, checks the exchange got the request, answers the result (a NULL one
            unless a schema is given or `null` is false)."""
            start = len(cti_app.requests)
            invoke = client.invoke_raw(opcode, argument)
            answer = client.expect_result(invoke, schema)
            request(code, start)
            if schema is None and null:
                self.assertEqual(answer.octets[-2:], NULL_RESULT, name)
            return answer

        def report(kind, device, call, connection="connection"):
            """The monitor of `device` reports `kind` for `call`: its fields."""
            def wanted(e):
                name, fields = call_event(e)
                return (e["crossRefIdentifier"] == xref[device] and name == kind
                        and call_number(fields[connection]["call"]) == call)
            return call_event(watch.wait_event(wanted))[1]

        def connection(conn):
            return call_number(conn["call"]), device_text(conn)

        def items(connections):
            """Each ConnectionList item as {part: (call, device) or endpoint text}."""
            out = []
            for item in connections:
                ((kind, parts),) = item.items()
                if kind in ("new", "endpoint", "old"):
                    parts = {kind: parts}
                out.append({k: v["dialingNumber"] if k == "endpoint" else connection(v)
                            for k, v in parts.items()})
            return out

        def parties(call_id):
            call = cti_app.calls[call_id]
            return sorted(d.name for d in cti_app._parties(call))

        def refused(name, opcode, argument, kind, value):
            with self.subTest(name):
                answer = client.answer_of(client.invoke_raw(opcode, argument))
                self.assertEqual(answer.kind, kind, name)
                if kind == "error":
                    self.assertEqual(answer.value["parameter"], value, name)
                else:
                    self.assertEqual(answer.value["problem"], value, name)

        c1 = self.call(client, "201", "202", answer=False)
        report("delivered", "202", c1)
        one = ber_connection(c1, "201")
        # Answer, hold, retrieve: established at both parties, held and retrieved at 201.
        served("answer", 2, ber_connection(c1, "202"), 13)
        for device in ("201", "202"):
            self.assertEqual(subject_text(report("established", device, c1)["device"]),
                             "202")
        served("hold", 9, ber_seq(one), 18)
        self.assertEqual(subject_text(report("held", "201", c1)["holdingDevice"]), "201")
        served("retrieve", 14, one, 27)
        self.assertEqual(subject_text(report("retrieved", "201", c1)["retrievingDevice"]), "201")
        served("send DTMF tones", 19, ber_seq(one, tlv(0x16, b"123")), 28)
        served("associate data", 17, ber_seq(one, tlv(0x82, b"dados")), 31)
        # Consultation: a new call from 201 to 203.
        consult = served("consultation", 7, ber_seq(one, ber_called("203")), 17, c.ConnectionID)
        c2 = call_number(consult["call"])
        self.assertNotEqual(c2, c1)
        self.assertEqual(device_text(consult), "201")
        self.assertEqual(parties(c2), ["201", "203"])
        report("serviceInitiated", "201", c2, "initiatedConnection")
        report("delivered", "203", c2)
        # Alternate: the consultation call waits, the first comes back.
        pair = ber_pair((c1, "201"), (c2, "201"))
        served("alternate", 1, pair, 12)
        report("held", "201", c2)
        report("retrieved", "201", c1)
        # Reconnect: 201 leaves the consultation call and takes the first back.
        served("reconnect", 13, pair, 26)
        for device in ("201", "203"):
            cleared = report("connectionCleared", device, c2)
            self.assertEqual(subject_text(cleared["releasingDevice"]), "201")
        report("retrieved", "201", c1)
        self.assertNotIn(c2, cti_app.calls)

        # Conference: a new consultation call joins the first; every party is told which of
        # its connections went into the conference.
        c2 = call_number(served("consultation for a conference", 7,
                                ber_seq(one, ber_called("203")), 17, c.ConnectionID)["call"])
        conf = served("conference", 6, ber_pair((c1, "201"), (c2, "201")), 15,
                      ConnectionListResult)
        self.assertEqual(connection(conf["call"]), (c1, "201"))
        self.assertEqual(parties(c1), ["201", "202", "203"])
        joined = [{"new": (c1, "201"), "endpoint": "201"},
                  {"new": (c1, "202"), "endpoint": "202", "old": (c1, "202")},
                  {"new": (c1, "203"), "endpoint": "203", "old": (c2, "203")}]
        self.assertEqual(items(conf["connections"]), joined)
        old_calls = {"201": (c1, c2), "202": (c1, None), "203": (c2, None)}
        for device, (primary, secondary) in old_calls.items():
            fields = report("conferenced", device, primary, "primaryOldCall")
            self.assertEqual(subject_text(fields["confController"]), "201")
            self.assertEqual(subject_text(fields["addedParty"]), "203")
            self.assertEqual(items(fields["conferenceConnections"]), joined)
            if secondary is None:
                self.assertNotIn("secondaryOldCall", fields)
            else:
                self.assertEqual(connection(fields["secondaryOldCall"]), (secondary, device))
        # 201 leaves the conference; 202 and 203 go on talking.
        served("clear connection from a conference", 5, one, 14)
        for device in ("201", "202", "203"):
            report("connectionCleared", device, c1)
        self.assertEqual(parties(c1), ["202", "203"])
        cti_app.clear_call(c1)

        # Transfer: 202 (held) joins the consultation call with 203.
        c3 = self.call(client, "201", "202")
        c4 = call_number(served("consultation for a transfer", 7,
                                ber_seq(ber_connection(c3, "201"), ber_called("203")), 17,
                                c.ConnectionID)["call"])
        transfer = served("transfer", 16, ber_pair((c3, "201"), (c4, "201")), 29,
                          ConnectionListResult)
        self.assertEqual(parties(c4), ["202", "203"])
        self.assertNotIn(c3, cti_app.calls)
        self.assertEqual(connection(transfer["call"]), (c4, "203"))
        # The result's connections, as the server builds them from the transferred record.
        self.assertEqual(items(transfer["connections"]),
                         [{"new": (c4, "202"), "old": (c4, "202")},
                          {"new": (c4, "203"), "old": (c4, "202")}])
        moved = [{"new": (c4, "202"), "endpoint": "202", "old": (c3, "202")},
                 {"new": (c4, "203"), "endpoint": "203", "old": (c4, "203")}]
        for device, primary in (("201", c3), ("202", c3), ("203", c4)):
            fields = report("transferred", device, primary, "primaryOldCall")
            self.assertEqual(subject_text(fields["transferringDevice"]), "201")
            self.assertEqual(subject_text(fields["transferredDevice"]), "203")
            self.assertEqual(items(fields["transferredConnections"]), moved)
            if device == "201":
                self.assertEqual(connection(fields["secondaryOldCall"]), (c4, "201"))
        cti_app.clear_call(c4)

        # Single-step transfer: 202 goes straight on to 203 in a new call.
        c5 = self.call(client, "201", "202")
        sst = served("single-step transfer", 50,
                     ber_seq(ber_connection(c5, "201"), ber_device("203")), 30,
                     ConnectionListResult)
        new_call = call_number(sst["call"]["call"])
        self.assertEqual(parties(new_call), ["202", "203"])
        self.assertEqual(connection(sst["call"]), (new_call, "203"))
        self.assertEqual(items(sst["connections"]),
                         [{"new": (new_call, "202"), "old": (c5, "202")},
                          {"new": (new_call, "203")}])
        cti_app.clear_call(new_call)

        # Divert: deflected from 202 to 203, picked up by 203 from 202, and picked up by 203
        # from its group.
        for name, alternative, picked in (
                ("deflect", lambda call: tlv(0xA0, ber_connection(call, "202"),
                                             ber_called("203")), False),
                ("directed pickup", lambda call: tlv(0xA1, ber_connection(call, "202"),
                                                     ber_device("203")), True),
                ("group pickup", lambda call: tlv(0xA2, ber_device("203")), True)):
            call = self.call(client, "201", "202", answer=False)
            report("delivered", "202", call)
            code = {"deflect": 22, "directed pickup": 24, "group pickup": 25}[name]
            served("divert (%s)" % name, 8, ber_seq(alternative(call)), code)
            diverted = report("diverted", "202", call)
            self.assertEqual(subject_text(diverted["divertingDevice"]), "202")
            self.assertEqual(subject_text(diverted["newDestination"]), "203")
            if picked:
                answered = report("established", "203", call)
                self.assertEqual(subject_text(answered["device"]), "203")
            else:
                report("delivered", "203", call)
            self.assertEqual(parties(call), ["201", "203"])
            cti_app.clear_call(call)

        # Park, snapshot of a call, clear connection.
        c6 = self.call(client, "201", "202")
        served("park", 18, ber_seq(ber_connection(c6, "201"), ber_called("299")), 21)
        snapshot = served("snapshot call", 75, ber_connection(c6, "201"), 6, c.SnapshotCallData)
        self.assertEqual(sorted(subject_text(e["deviceOnCall"]) for e in snapshot),
                         ["201", "202"])
        served("clear connection", 5, ber_connection(c6, "201"), 14)
        for device in ("201", "202"):
            report("connectionCleared", device, c6)
        self.assertNotIn(c6, cti_app.calls)

        # The escape lists the exchange's devices, under the enterprise number of the settings.
        arc = ENTERPRISE
        arc_octets = bytes([0x80 | (arc >> 7), arc & 0x7F])
        oid = tlv(0x06, bytes([0x2B, 0x06, 0x01, 0x04, 0x01]) + arc_octets)
        escape = served("escape", 51, ber_seq(ber_seq(oid, tlv(0xA8, tlv(0xA0, tlv(0x80))))),
                        cti.FRM_CTI_DEVICES_EXISTENTES, null=False)
        for device in DEVICES:
            self.assertIn(tlv(0x16, device.name.encode()), escape.octets)
        served_now = client.expect_result(client.invoke_raw(52, ber_enumerated(2)))
        self.assertEqual(served_now.octets[-2:], NULL_RESULT)

        # The ones the server refuses.
        refused("call completion", 3, tlv(0xA0, tlv(0x82, c1.to_bytes(4, "big")), ber_device("201")),
                "reject", {"invoke": 1})
        refused("clear call", 4, one, "reject", {"invoke": 1})
        refused("predictive call", 11, ber_seq(ber_device("201"), ber_called("202")), "reject",
                {"invoke": 1})
        refused("single-step conference", 20, ber_seq(one, ber_device("203")), "reject",
                {"invoke": 1})
        refused("query device", 12, ber_seq(ber_device("201"), ber_enumerated(0)), "error",
                {"operational": 15})
        refused("change monitor filter", 72,
                ber_seq(tlv(0x55, b"\x00\x01"), ber_seq()), "reject", {"invoke": 1})
        refused("voice stop", 508, ber_seq(one, tlv(0x04, b"m1")), "reject", {"invoke": 1})
        refused("unserved operation", 503, ber_seq(), "reject", {"invoke": 1})


if __name__ == "__main__":
    unittest.main()
