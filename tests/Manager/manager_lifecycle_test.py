"""One console per site, whatever the administrator asks and how fast: starts asked twice (over
XML-RPC and from the pages), a stop-all followed at once by a start-all, a stop report from a
console that is not the site's, and a refusal line for every site id that names no site."""

import os
import signal
import threading
import unittest
import xmlrpc.client

from managerproc import alive, wait_until
from manager_site_rules_test import ManagerCase

# A stop-all and the start-all right after it end with every site running again within this.
RESTART_SECONDS = 20


class LifecycleCase(ManagerCase):
    # The stand-in consoles go on answering for a while after a stop request, as a console does
    # while it shuts its tasks down.
    linger = 1.0

    def before_start(self):
        self.dir.standin(stop_linger=self.linger)

    def consoles(self, site):
        return [l["pid"] for l in self.dir.launches()
                if "version" not in l["options"] and int(l["options"]["id"]) == site]

    def states(self):
        return self.web.get("orvoStates.html").text

    def running(self):
        """The sites with their one live console, when every site has exactly one."""
        found = {}
        for site in (1, 2):
            live = [pid for pid in self.consoles(site) if alive(pid)]
            if len(live) != 1:
                return None
            found[site] = live[0]
        return found


class OneConsolePerSite(LifecycleCase, unittest.TestCase):
    def test_two_starts_at_once_run_one_console_and_the_site_shows_on(self):
        p = self.proxy
        # Back to back over XML-RPC, then at once from two threads: the one start under way
        # answers; the others are refused with a line, or find the console running.
        self.assertIs(p.StartOrvo(1), True)
        self.assertIs(p.StartOrvo(1), False)
        self.assertTrue(self.manager.wait_line(
            "StartOrvo recusado: id: o site 1 j\u00e1 est\u00e1 sendo iniciado", 5))
        self.assertTrue(wait_until(lambda: self.states().startswith("1,HALF")), self.states())
        answers = []
        url = "http://127.0.0.1:%d/RPC2" % self.dir.rpc_port
        threads = [threading.Thread(
            target=lambda: answers.append(xmlrpc.client.ServerProxy(url).StartOrvo(1)))
            for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(answers, [True] * 4, "the console runs: nothing to start")
        self.assertEqual(len(self.consoles(1)), 1, self.dir.launches())
        self.assertTrue(self.states().startswith("1,HALF"))

    def test_a_double_click_on_start_runs_one_console(self):
        form = {"Id": "2", "btn_start": "1"}
        self.web.post("startOrvo.xml", form)
        self.web.post("startOrvo.xml", form)
        self.assertTrue(wait_until(lambda: self.states() == "1,OFF;2,HALF"), self.states())
        self.assertEqual(len(self.consoles(2)), 1, self.dir.launches())

    def test_a_stop_reported_by_another_console_leaves_the_site_running(self):
        p = self.proxy
        self.assertIs(p.StartOrvo(1), True)
        self.assertTrue(wait_until(lambda: self.states().startswith("1,HALF")), self.states())
        pid = self.consoles(1)[0]
        # The console's own start report is in (the state above may come from the manager's
        # question first): the made-up reports below come after it.
        self.assertTrue(wait_until(lambda: any(
            r["pid"] == pid and r["running"] == 1 and r["taken"] is not None
            for r in self.dir.reports())), self.dir.reports())
        # A second console of the site that could not take its port says why it stops.
        self.assertIs(p.SetOrvoStatus(1, 0, 0, -(pid + 1),
                                      "porta %d indispon\u00edvel" % self.ports[1]), False)
        self.assertTrue(self.manager.wait_line(
            "SetOrvoStatus: o processo %d parou, mas o site Um (1) roda em outro" % (pid + 1), 5))
        self.assertTrue(self.states().startswith("1,HALF"), self.states())
        self.assertNotIn("indispon", self.web.get("index.xml").text)
        # Its own console's stop is the site's. The console ends for real first, as one does
        # before its last report: the manager's own questions after the start (which a loaded
        # machine can delay past this point) find no console either.
        os.kill(pid, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: not alive(pid)))
        self.assertIs(p.SetOrvoStatus(1, 0, 0, -pid), True)
        self.assertTrue(self.states().startswith("1,OFF"), self.states())


class StopAllThenStartAll(LifecycleCase, unittest.TestCase):
    def test_every_site_runs_a_new_console_within_twenty_seconds(self):
        p = self.proxy
        self.assertIs(p.StartAllOrvos(), True)
        self.assertTrue(wait_until(lambda: self.states() == "1,HALF;2,HALF"), self.states())
        first = self.running()
        self.assertIsNotNone(first)
        # Both asked at once: the consoles still answer while they stop.
        self.assertIs(p.StopAllOrvos(), True)
        self.assertIs(p.StartAllOrvos(), True)

        def restarted():
            now = self.running()
            return (now is not None and all(now[s] != first[s] for s in now) and
                    self.states() == "1,HALF;2,HALF")
        self.assertTrue(wait_until(restarted, RESTART_SECONDS),
                        (self.states(), [(l["options"]["id"], l["pid"])
                                         for l in self.dir.launches()],
                         self.manager.lines[-40:]))
        self.assertFalse(any(alive(pid) for pid in first.values()))

    def test_after_stop_the_sites_list_drops_the_process(self):
        p = self.proxy
        self.assertIs(p.StartOrvo(1), True)
        self.assertTrue(wait_until(lambda: self.states().startswith("1,HALF")), self.states())
        pid = self.consoles(1)[0]
        self.assertIn(str(pid), self.web.get("index.xml").text)
        self.web.post("stopOrvo.xml", {"Id": "1", "btn_stop": "1"})
        # Recorded OFF once the console has ended, without a report of its own.
        self.assertTrue(wait_until(lambda: self.states().startswith("1,OFF")), self.states())
        self.assertTrue(wait_until(lambda: not alive(pid)))
        self.assertNotIn(str(pid), self.web.get("index.xml").text)


class StopAllWithoutReports(StopAllThenStartAll, unittest.TestCase):
    """Consoles that never report: only the manager's own questions tell their state."""

    def before_start(self):
        self.dir.standin(stop_linger=self.linger, push=False)


class UnknownSites(ManagerCase, unittest.TestCase):
    def test_every_method_given_an_unknown_site_refuses_with_one_line(self):
        p = self.proxy
        cases = [
            # (method, parameters, the line it writes)
            ("StartOrvo", (4242,), "StartOrvo recusado: id: nenhum site tem o id 4242"),
            ("StopOrvo", (4242,), "StopOrvo recusado: id: nenhum site tem o id 4242"),
            ("RemoveOrvo", (4242,), "RemoveOrvo recusado: id: nenhum site tem o id 4242"),
            ("SetOrvoStatus", (4242, 1, 1, -5),
             "SetOrvoStatus recusado: id: nenhum site tem o id 4242"),
        ]
        for method, params, line in cases:
            with self.subTest(method=method, params=params):
                before = self.manager.count(line)
                self.assertIs(getattr(p, method)(*params), False)
                self.assertTrue(wait_until(lambda: self.manager.count(line) == before + 1, 5),
                                self.manager.lines[-5:])
        self.assertEqual(self.site_ids(), ["1", "2"])
        self.assertEqual([l for l in self.dir.launches() if "version" not in l["options"]], [])

    def test_a_parameter_of_another_type_is_a_fault_that_names_the_method_and_parameter(self):
        p = self.proxy
        int_wanted = "informe um n\u00famero inteiro (int)"
        cases = [
            # (method, parameters, the parameter named, what it says)
            ("StartOrvo", ("2",), "par\u00e2metro 1 (id)", int_wanted + ", n\u00e3o string"),
            ("RemoveOrvo", (1.5,), "par\u00e2metro 1 (id)", int_wanted + ", n\u00e3o double"),
            ("StopOrvo", (True,), "par\u00e2metro 1 (id)", int_wanted + ", n\u00e3o boolean"),
            ("SetOrvoStatus", ("2", 0, 0, 0), "par\u00e2metro 1 (id)",
             int_wanted + ", n\u00e3o string"),
            ("SetOrvoStatus", (2, 1, "1", -5), "par\u00e2metro 3 (linkUp)",
             int_wanted + ", n\u00e3o string"),
            ("AddOrvo", ("21", 50021, "Vinte"), "par\u00e2metro 1 (id)",
             int_wanted + ", n\u00e3o string"),
            ("AddOrvo", (21, 50021, 7), "par\u00e2metro 3 (name)",
             "informe um texto (string), n\u00e3o int"),
            ("SetOrvoAutoStart", (1,), "par\u00e2metro 1 (autoStart)",
             "informe um valor l\u00f3gico (boolean), n\u00e3o int"),
        ]
        for method, params, parameter, text in cases:
            with self.subTest(method=method, params=params):
                with self.assertRaises(xmlrpc.client.Fault) as raised:
                    getattr(p, method)(*params)
                self.assertEqual(raised.exception.faultString, "%s: %s" % (parameter, text))
                line = "%s: %s: %s" % (method, parameter, text)
                self.assertTrue(self.manager.wait_line(line, 5), self.manager.lines[-5:])
        # Nothing reached the manager: no site, no state, no setting changed.
        self.assertEqual(self.site_ids(), ["1", "2"])
        self.assertEqual(self.states(), "1,OFF;2,OFF")
        self.assertIs(p.GetOrvoAutoStart(), False)
        self.assertEqual([l for l in self.dir.launches() if "version" not in l["options"]], [])

    def states(self):
        return self.web.get("orvoStates.html").text


if __name__ == "__main__":
    unittest.main()
