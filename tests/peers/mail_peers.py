"""Real mail servers for the mail applications' tests, each in a temporary directory of its own.

    mail_peers.py smtp [--port N]
        Debian's aiosmtpd on 127.0.0.1 (a free port unless N is given). Every message received is
        parsed with Python's email package and reported as one event.
    mail_peers.py pop3 --user U --password P [--dir D] [--intake]
        Debian's dovecot (POP3 only) with a configuration of its own: a passwd-file for the user,
        a maildir in the temporary directory, 127.0.0.1 on a free port, no TLS. With --dir, the
        temporary directory is made inside D (the test's own), else in the system's. dovecot
        never outlives this peer. With --intake, aiosmtpd on a free port takes mail for the
        mailbox as the mailbox's own server does: each message goes into the maildir under the
        Received line that names the address its connection came from.
    mail_peers.py drip [--first TEXT] [--repeat TEXT] [--every S]
        A hand-written server that drips: each connection gets TEXT of --first and then the text
        of --repeat over and over, one byte every S seconds (0.05 unless given), until the
        client closes it (the texts may hold \\r and \\n). Once told "sound", the connections
        after are passed on to a real server.

JSON command lines on stdin, JSON event lines on stdout; every command ends with {"ev": "done"}.
    both:  started                        -> {"ev": "ready", "port": n}
    smtp:  {"cmd": "refuse", "rcpt": a}   RCPT TO a is answered 550 from now on
           {"cmd": "tempfail", "count": n} the next n RCPT TO are answered 451
           a message received              -> {"ev": "message", ...} (see summary below)
    pop3:  {"cmd": "add", "name": s, "data": base64}  a message put into the mailbox
           {"cmd": "deliver", "from_ip": a, "data": base64, "helo": h}  a message mailed to the
                                          intake from the local address a (127.0.0.0/8), greeting
                                          it as h; the ready event names the intake's port
                                          ("intake": n)
           {"cmd": "count"}               -> {"ev": "count", "n": messages in the mailbox}
           {"cmd": "log"}                 -> {"ev": "log", "text": dovecot's log}
    drip:  a connection taken             -> {"ev": "accepted", "n": k} (k counts from 1)
           a dripped connection closed by its client
                                          -> {"ev": "closed", "n": k, "seconds": x, "sent": bytes}
           {"cmd": "sound", "to": n}      the connections after are relayed to 127.0.0.1:n
End of input stops the server and removes the directory.
"""

import argparse
import base64
import email
import email.policy
import email.utils
import json
import os
import pwd
import select
import shutil
import signal
import smtplib
import socket
import subprocess
import sys
import tempfile
import threading
import time

import consoleproc

lock = threading.Lock()


def emit(**ev):
    with lock:
        sys.stdout.write(json.dumps(ev) + "\n")
        sys.stdout.flush()


def free_port():
    # Below the ephemeral range, where the connections of tests running beside this one cannot
    # take the port before the server binds it.
    return consoleproc.free_port()


def wait_listening(port, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


# ---------------------------------------------------------------------------------------------
# SMTP


def summary(envelope, session):
    """One flat event per message: texts, and lists joined with commas."""
    raw = envelope.original_content or envelope.content
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    lines = raw.split(b"\r\n")
    defects = [type(d).__name__ for d in msg.defects]
    types = []
    text = text_charset = text_encoding = ""
    attachment_name = attachment_data = ""
    for part in msg.walk():
        defects += [type(d).__name__ for d in part.defects]
        if part.is_multipart():
            continue
        types.append(part.get_content_type())
        payload = part.get_payload(decode=True) or b""
        if part.get_content_type() == "text/plain":
            text_charset = part.get_content_charset() or ""
            text_encoding = part.get("Content-Transfer-Encoding") or ""
            text = payload.decode(text_charset or "ascii")
        else:
            attachment_name = part.get_filename() or ""
            attachment_data = base64.b64encode(payload).decode()
    return {
        "ev": "message",
        "helo": session.host_name,
        "mail_from": envelope.mail_from,
        "rcpt_tos": ",".join(envelope.rcpt_tos),
        "from": str(msg["From"]),
        "to": str(msg["To"]),
        "subject": str(msg["Subject"]),
        "subject_headers": len(msg.get_all("Subject") or []),
        "headers": ",".join(msg.keys()),
        "date": msg["Date"] is not None and msg["Date"].datetime is not None,
        "content_type": msg.get_content_type(),
        "defects": ",".join(defects),
        "part_types": ",".join(types),
        "text": text,
        "text_charset": text_charset,
        "text_encoding": text_encoding,
        "attachment_name": attachment_name,
        "attachment_data": attachment_data,
        "bare_lf": b"\n" in raw.replace(b"\r\n", b""),
        "bare_cr": b"\r" in raw.replace(b"\r\n", b""),
        "longest_line": max(len(line) for line in lines) if lines else 0,
        "all_ascii": all(b < 0x80 for b in raw),
    }


def start_controller(handler, fixed=0):
    """aiosmtpd with `handler` on 127.0.0.1, on port `fixed` or a free one: (controller, port),
    or (None, 0)."""
    from aiosmtpd.controller import Controller
    for _ in range(20):
        port = fixed or free_port()
        try:
            controller = Controller(handler, hostname="127.0.0.1", port=port)
            controller.start()
        except Exception:
            if fixed:
                time.sleep(0.2)
            continue
        return controller, port
    return None, 0


class Smtp:
    """aiosmtpd on 127.0.0.1; every message received goes to on_message(summary)."""

    def __init__(self, on_message, port=0):
        self.on_message = on_message
        self.refused = set()
        self.tempfail = 0
        self.port = port
        self.controller = None

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 no such user"
        if self.tempfail > 0:
            self.tempfail -= 1
            return "451 4.3.0 try again later"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        try:
            self.on_message(summary(envelope, session))
        except Exception as e:  # a message the package cannot read is a test failure
            self.on_message({"ev": "message", "error": repr(e)})
        return "250 2.0.0 Message accepted for delivery"

    def start(self):
        self.controller, self.port = start_controller(self, self.port)
        return self.controller is not None

    def stop(self):
        if self.controller is not None:
            self.controller.stop()
            self.controller = None


def run_smtp(args):
    # A message that comes while the server is starting is told after "ready", which the tests
    # wait for before they read messages.
    ready = threading.Event()

    def on_message(event):
        ready.wait()
        emit(**event)

    server = Smtp(on_message, args.port)
    if not server.start():
        emit(ev="error", text="smtp server did not start")
        return 1
    emit(ev="ready", port=server.port)
    ready.set()
    try:
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            cmd = json.loads(line)
            if cmd["cmd"] == "refuse":
                server.refused.add(cmd["rcpt"])
            elif cmd["cmd"] == "tempfail":
                server.tempfail = int(cmd["count"])
            emit(ev="done")
    finally:
        server.stop()
    return 0


# ---------------------------------------------------------------------------------------------
# POP3 (dovecot)

DOVECOT_CONF = """\
base_dir = {dir}/run
state_dir = {dir}/state
log_path = {dir}/dovecot.log
info_log_path = {dir}/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
# A refused password is answered at once (the tests check refusals, not their pace).
auth_failure_delay = 0
mail_location = maildir:{dir}/mail/%u
first_valid_uid = {uid}
{users}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {dir}/passwd
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {dir}/passwd
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
  chroot =
}}
service anvil {{
  chroot =
}}
"""


class Dovecot:
    def __init__(self, user, password, parent=None):
        self.dir = tempfile.mkdtemp(prefix="orvo-pop3-", dir=parent)
        os.chmod(self.dir, 0o755)
        if parent is not None and os.geteuid() == 0:
            # dovecot's own processes run as its system user and must reach the mailbox.
            os.chmod(parent, os.stat(parent).st_mode | 0o111)
        self.user = user
        self.proc = None
        if os.geteuid() == 0:
            # As root, dovecot refuses mail uid 0: the mailbox belongs to its own system user.
            pw = pwd.getpwnam("dovecot")
            self.uid, self.gid = pw.pw_uid, pw.pw_gid
            users = ""
        else:
            self.uid, self.gid = os.getuid(), os.getgid()
            me = pwd.getpwuid(self.uid).pw_name
            users = "default_internal_user = {0}\ndefault_login_user = {0}\n".format(me)
        self.maildir = os.path.join(self.dir, "mail", user)
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(self.maildir, sub))
        with open(os.path.join(self.dir, "passwd"), "w") as f:
            f.write("{}:{{PLAIN}}{}:{}:{}::{}\n".format(user, password, self.uid, self.gid,
                                                       self.maildir))
        os.chmod(os.path.join(self.dir, "passwd"), 0o644)
        self._chown(os.path.join(self.dir, "mail"))
        self.users = users
        self.seq = 0
        self.first_second = int(time.time())
        self.add_lock = threading.Lock()

    def _chown(self, top):
        if os.geteuid() != 0:
            return
        for root, dirs, files in os.walk(top):
            os.chown(root, self.uid, self.gid)
            for name in files:
                os.chown(os.path.join(root, name), self.uid, self.gid)

    def start(self):
        for _ in range(10):
            self.port = free_port()
            conf = os.path.join(self.dir, "dovecot.conf")
            with open(conf, "w") as f:
                f.write(DOVECOT_CONF.format(dir=self.dir, port=self.port, uid=self.uid,
                                            users=self.users))
            # util-linux's setpriv: dovecot gets SIGTERM when its starter ends, however it ends.
            self.proc = subprocess.Popen(["/usr/bin/setpriv", "--pdeathsig", "TERM",
                                          "/usr/sbin/dovecot", "-F", "-c", conf],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
            if wait_listening(self.port):
                return True
            self.stop_process()
        return False

    def add(self, name, data):
        # dovecot numbers new mails in the order of the time that opens their names, and mails of
        # one second in any order: each mail gets a second of its own, in the order of adding.
        with self.add_lock:
            self.seq += 1
            base = "{:010d}.{:04d}_{}.orvo".format(self.first_second + self.seq, self.seq, name)
            tmp = os.path.join(self.maildir, "tmp", base)
            with open(tmp, "wb") as f:
                f.write(data)
            self._chown(tmp)
            os.rename(tmp, os.path.join(self.maildir, "new", base))

    def count(self):
        return sum(len(os.listdir(os.path.join(self.maildir, sub))) for sub in ("new", "cur"))

    def log(self):
        try:
            with open(os.path.join(self.dir, "dovecot.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop_process(self):
        if self.proc is None:
            return
        # The test's dovecot keeps nothing worth an orderly end (its directory goes next), and
        # its own shutdown takes seconds: the whole group ends at once.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        self.proc.wait()
        self.proc = None

    def close(self):
        self.stop_process()
        shutil.rmtree(self.dir, ignore_errors=True)


class Intake:
    """The mailbox's own mail server, as far as the tests need one: every message it takes goes
    into the mailbox under the Received line it writes, which names the address the connection
    came from as the server saw it (no sender can write that line: it goes on top of all)."""

    def __init__(self, mailbox):
        self.mailbox = mailbox
        self.controller = None
        self.port = 0

    async def handle_DATA(self, server, session, envelope):
        helo = session.host_name or "unknown"
        received = ("Received: from {0} (unknown [{1}])\r\n\tby mailbox.test (orvo test intake) "
                    "with SMTP; {2}\r\n").format(helo, session.peer[0], email.utils.formatdate())
        content = envelope.original_content or envelope.content
        self.mailbox.add("intake", received.encode("ascii") + content)
        return "250 2.0.0 delivered"

    def start(self):
        self.controller, self.port = start_controller(self)
        return self.controller is not None

    def deliver(self, from_ip, data, helo):
        """Mails the message to the intake from the local address `from_ip`, greeting it with
        `helo` (whatever the sender likes)."""
        with smtplib.SMTP("127.0.0.1", self.port, local_hostname=helo,
                          source_address=(from_ip, 0), timeout=30) as s:
            s.sendmail("sender@example.net", ["box@mailbox.test"], data)

    def stop(self):
        if self.controller is not None:
            self.controller.stop()
            self.controller = None


def run_pop3(args):
    server = Dovecot(args.user, args.password, args.dir)
    intake = Intake(server) if args.intake else None
    try:
        if not server.start():
            emit(ev="error", text="dovecot did not start", log=server.log())
            return 1
        if intake is not None and not intake.start():
            emit(ev="error", text="the intake did not start")
            return 1
        emit(ev="ready", port=server.port, intake=intake.port if intake else 0)
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            cmd = json.loads(line)
            if cmd["cmd"] == "add":
                server.add(cmd.get("name", "m"), base64.b64decode(cmd["data"]))
            elif cmd["cmd"] == "deliver":
                intake.deliver(cmd["from_ip"], base64.b64decode(cmd["data"]),
                               cmd.get("helo", "sender.example"))
            elif cmd["cmd"] == "count":
                emit(ev="count", n=server.count())
            elif cmd["cmd"] == "log":
                emit(ev="log", text=server.log())
            emit(ev="done")
    finally:
        if intake is not None:
            intake.stop()
        server.close()
    return 0


# ---------------------------------------------------------------------------------------------
# A server that drips


class Drip:
    """Listens on 127.0.0.1; each connection gets `first` and then `repeat` over and over, one
    byte every `every` seconds, until its client closes it. Once `sound` names a port, the
    connections after are relayed to that port instead."""

    def __init__(self, first, repeat, every):
        self.first = first.replace("\\r", "\r").replace("\\n", "\n").encode("latin-1")
        self.repeat = repeat.replace("\\r", "\r").replace("\\n", "\n").encode("latin-1") or b"."
        self.every = every
        self.target = None
        self.count = 0
        self.listener = None
        self.port = 0

    def start(self):
        for _ in range(20):
            port = free_port()
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                listener.bind(("127.0.0.1", port))
            except OSError:
                listener.close()
                continue
            listener.listen(16)
            self.listener, self.port = listener, port
            threading.Thread(target=self.serve, daemon=True).start()
            return True
        return False

    def serve(self):
        while True:
            conn, _ = self.listener.accept()
            with lock:
                self.count += 1
                n = self.count
                target = self.target
            emit(ev="accepted", n=n)
            work = self.drip if target is None else self.relay
            threading.Thread(target=work, args=(conn, n, target), daemon=True).start()

    def drip(self, conn, n, _target):
        start = time.monotonic()
        sent = 0
        data = self.first
        try:
            while True:
                if sent >= len(data):
                    data += self.repeat
                conn.sendall(data[sent:sent + 1])
                sent += 1
                # Waits out the gap, watching for the client's close.
                readable, _, _ = select.select([conn], [], [], self.every)
                if readable and not conn.recv(4096):
                    break
        except OSError:
            pass
        emit(ev="closed", n=n, seconds=round(time.monotonic() - start, 3), sent=sent)
        conn.close()

    def relay(self, conn, n, target):
        try:
            upstream = socket.create_connection(("127.0.0.1", target), timeout=30)
        except OSError:
            conn.close()
            return
        upstream.settimeout(None)

        def pump(src, dst):
            try:
                while True:
                    data = src.recv(65536)
                    if not data:
                        break
                    dst.sendall(data)
            except OSError:
                pass
            try:
                dst.shutdown(socket.SHUT_WR)
            except OSError:
                pass

        back = threading.Thread(target=pump, args=(upstream, conn), daemon=True)
        back.start()
        pump(conn, upstream)
        back.join()
        conn.close()
        upstream.close()


def run_drip(args):
    server = Drip(args.first, args.repeat, args.every)
    if not server.start():
        emit(ev="error", text="no port for the dripping server")
        return 1
    emit(ev="ready", port=server.port)
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        cmd = json.loads(line)
        if cmd["cmd"] == "sound":
            with lock:
                server.target = int(cmd["to"])
        emit(ev="done")
    return 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="what", required=True)
    smtp = sub.add_parser("smtp")
    smtp.add_argument("--port", type=int, default=0)
    pop3 = sub.add_parser("pop3")
    pop3.add_argument("--user", required=True)
    pop3.add_argument("--password", required=True)
    pop3.add_argument("--dir", default=None)
    pop3.add_argument("--intake", action="store_true")
    drip = sub.add_parser("drip")
    drip.add_argument("--first", default="")
    drip.add_argument("--repeat", default=".")
    drip.add_argument("--every", type=float, default=0.05)
    args = parser.parse_args()
    runs = {"smtp": run_smtp, "pop3": run_pop3, "drip": run_drip}
    return runs[args.what](args)


if __name__ == "__main__":
    sys.exit(main())
