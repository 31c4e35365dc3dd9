"""Memory of a console while one programmer tool floods it: a whole console (OrvoConsole) linked
to the exchange simulator (tests/peers/pabxsim) over TCP with HDLC framing, and one tool that
writes well-formed programming frames as fast as its socket takes them.

    python3 bench/link/tool_flood.py [--bin build/release/bin] [--megabytes 30] [--words 200]

The exchange (in this process) carries far less than the tool writes, so the console's input
from the tool must wait for the link. Reported: the bytes the tool wrote, how long it took, how
long the exchange took to receive every frame, whether they all came in order, and the
console's resident memory (VmRSS) before the flood, at its peak (sampled every 50 ms) and at the
end. Standard library only; stops what it started.
"""

import argparse
import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import consoleproc  # noqa: E402
import demo  # noqa: E402
from pabxsim.cli import Simulator  # noqa: E402
from toolpeer import ToolPeer, frame_bytes  # noqa: E402

UP = "PonteServerStatus TRAP_RUNNING"
USER = (0, "bench", "1234")
PROG_DEST = 118
MARK = 0x4242


def account_words(flag, user, password):
    raw = user.encode("latin-1")[:20].ljust(20, b"\0") + password.encode("latin-1")[:10].ljust(
        10, b"\0")
    return [flag] + [raw[k] | (raw[k + 1] << 8) for k in range(0, 30, 2)]


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bin"))
    parser.add_argument("--megabytes", type=float, default=30.0)
    parser.add_argument("--words", type=int, default=200,
                        help="data words of each programming frame (code 5: a block write)")
    parser.add_argument("--timeout", type=float, default=900.0)
    args = parser.parse_args()
    os.environ["ORVO_BIN"] = args.bin
    consoleproc.BIN = args.bin

    work = tempfile.TemporaryDirectory()
    site = os.path.join(work.name, "site")
    os.makedirs(site)
    sim = Simulator("tcp-hdlc", poll_ms=20, out=None, bridge=True, level=1)
    sim.start()
    seen = {"next": 0, "disorder": 0, "last": None}
    done = threading.Event()
    frames = 0

    def received(msg):
        # Block writes (code 5) of the tool: data [mark, sequence, 5, count, ...].
        if len(msg.data) < 2 or msg.data[0] != MARK:
            return None
        if msg.data[1] != seen["next"] & 0xFFFF:
            seen["disorder"] += 1
        seen["next"] += 1
        if seen["next"] == frames:
            seen["last"] = time.monotonic()
            done.set()
        return []

    sim.apps.on({"dest": PROG_DEST}, received)
    demo.write_settings(site, "tcp-hdlc", sim.describe()["port"])
    with open(os.path.join(site, "Orvo.ini"), "a", newline="") as f:
        f.write("[Application%d]\r\nKey4001=%s\r\n"
                % (consoleproc.PROG, demo.ini_words(account_words(*USER))))
    console = consoleproc.start(site, 11, name="Flood", env={"ORVO_DEBUG": "0"})
    try:
        if not console.wait_line(UP, 120):
            raise SystemExit("the link never came up")
        pid = console.proc.pid
        tool = ToolPeer(console.ports[consoleproc.PROG])
        if tool.login("%s,%s" % USER[1:]) != [6, 0x8003, 1, 0, 0]:
            raise SystemExit("the tool's login was refused")
        time.sleep(1.0)
        before = rss_kib(pid)
        one = len(frame_bytes([3, 5, MARK, 0, args.words] + [0] * args.words))
        frames = int(args.megabytes * 1e6 / one)
        peak = [before]
        sampling = threading.Event()

        def sample():
            while not sampling.wait(0.05):
                peak[0] = max(peak[0], rss_kib(pid))

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        start = time.monotonic()
        batch = []
        for i in range(frames):
            batch.append(frame_bytes([3, 5, MARK, i & 0xFFFF, args.words] +
                                     [(i + k) & 0xFFFF for k in range(args.words)]))
            if len(batch) == 64:
                tool.send_raw(b"".join(batch))
                batch = []
        if batch:
            tool.send_raw(b"".join(batch))
        written = time.monotonic() - start
        complete = done.wait(args.timeout)
        sampling.set()
        sampler.join()
        after = rss_kib(pid)
        print("tool wrote %d frames, %.1f MB, in %.1f s" % (frames, frames * one / 1e6, written))
        if complete:
            print("exchange received all of them in %.1f s, %d out of order"
                  % (seen["last"] - start, seen["disorder"]))
        else:
            print("exchange received %d of them within %.0f s" % (seen["next"], args.timeout))
        print("console VmRSS: before %.1f MB, peak %.1f MB (+%.1f), end %.1f MB"
              % (before / 1024, peak[0] / 1024, (peak[0] - before) / 1024, after / 1024))
        tool.close()
    finally:
        console.stop(timeout=30)
        sim.close()
        work.cleanup()


if __name__ == "__main__":
    main()
