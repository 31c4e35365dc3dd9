#!/usr/bin/python3
"""The SNMP agent under bursts of datagrams with a wrong community from many loopback addresses,
beside a manager that must keep being answered and trap destinations that must keep hearing of
the guessing (a console of its own; the site is snmp_agent_test's)."""

import socket
import time
import unittest

import snmp_peer
from snmp_agent_test import SnmpAgentCase

SYSDESCR = "1.3.6.1.2.1.1.1.0"
BURSTS = 12
BURST = 300
# Bursts begin this far apart: about 900 datagrams a second.
BURST_PERIOD_S = BURST / 900.0
# How long the manager waits for each answer; a lost request is never answered.
ANSWER_S = 3.0
GUESSERS = 100


class SnmpBurstTest(SnmpAgentCase, unittest.TestCase):
    def guessers(self):
        sockets = []
        for n in range(1, GUESSERS + 1):
            sockets.append(self.guesser("127.0.3.%d" % n))
        return sockets

    def answer_to(self, s, request_id, deadline):
        while True:
            left = deadline - time.time()
            if left <= 0:
                return False
            s.settimeout(left)
            try:
                _, kind, pdu = snmp_peer.decode_message(s.recvfrom(2048)[0])
            except socket.timeout:
                return False
            if kind == "get-response" and int(pdu["request-id"]) == request_id:
                return True

    def test_a_manager_is_answered_through_bursts_of_wrong_communities(self):
        guessers = self.guessers()
        manager = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(manager.close)
        manager.bind(("127.0.0.1", 0))
        agent = ("127.0.0.1", self.port)
        wrong = snmp_peer.encode_request(0, "guess", SYSDESCR)
        traps_before = len(self.quiet_trapd.lines())
        started = time.time()
        answered = []
        for burst in range(BURSTS):
            begun = time.time()
            for n in range(BURST):
                guessers[(burst * BURST + n) % len(guessers)].sendto(wrong, agent)
            # The right request comes last: it waits behind the whole burst.
            request_id = 5000 + burst
            manager.sendto(snmp_peer.encode_request(0, "public", SYSDESCR,
                                                    request_id=request_id), agent)
            if self.answer_to(manager, request_id, time.time() + ANSWER_S):
                answered.append(burst)
            time.sleep(max(0.0, begun + BURST_PERIOD_S - time.time()))
        flood_s = time.time() - started
        self.assertGreaterEqual(len(answered), BURSTS - 1,
                                "answered after bursts %s" % answered)
        # authenticationFailure traps (generic 4) went to the destination the whole time, at
        # most one a second; the last may still be on its way.
        deadline = time.time() + 5
        while True:
            auth = [t for t in self.quiet_trapd.lines()[traps_before:] if t.split("|")[2] == "4"]
            if len(auth) >= flood_s / 2 or time.time() > deadline:
                break
            time.sleep(0.1)
        self.assertGreaterEqual(len(auth), flood_s / 2, (flood_s, auth))
        self.assertLessEqual(len(auth), time.time() - started + 1, (flood_s, auth))


if __name__ == "__main__":
    unittest.main(verbosity=2)
