"""Real mail servers for the mail applications' tests, each in a temporary directory of its own.

    mail_peers.py smtp [--port N]
        Debian's aiosmtpd on 127.0.0.1 (a free port unless N is given). Every message received is
        parsed with Python's email package and reported as one event.
    mail_peers.py pop3 --user U --password P [--dir D]
        Debian's dovecot (POP3 only) with a configuration of its own: a passwd-file for the user,
        a maildir in the temporary directory, 127.0.0.1 on a free port, no TLS. With --dir, the
        temporary directory is made inside D (the test's own), else in the system's. dovecot
        never outlives this peer.

JSON command lines on stdin, JSON event lines on stdout; every command ends with {"ev": "done"}.
    both:  started                        -> {"ev": "ready", "port": n}
    smtp:  {"cmd": "refuse", "rcpt": a}   RCPT TO a is answered 550 from now on
           {"cmd": "tempfail", "count": n} the next n RCPT TO are answered 451
           a message received              -> {"ev": "message", ...} (see summary below)
    pop3:  {"cmd": "add", "name": s, "data": base64}  a message put into the mailbox
           {"cmd": "count"}               -> {"ev": "count", "n": messages in the mailbox}
           {"cmd": "log"}                 -> {"ev": "log", "text": dovecot's log}
End of input stops the server and removes the directory.
"""

import argparse
import base64
import email
import email.policy
import json
import os
import pwd
import shutil
import signal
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
        from aiosmtpd.controller import Controller
        fixed = self.port
        for _ in range(20):
            port = fixed or free_port()
            try:
                controller = Controller(self, hostname="127.0.0.1", port=port)
                controller.start()
            except Exception:
                if fixed:
                    time.sleep(0.2)
                continue
            self.controller, self.port = controller, port
            return True
        return False

    def stop(self):
        if self.controller is not None:
            self.controller.stop()
            self.controller = None


def run_smtp(args):
    server = Smtp(lambda event: emit(**event), args.port)
    if not server.start():
        emit(ev="error", text="smtp server did not start")
        return 1
    emit(ev="ready", port=server.port)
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


def run_pop3(args):
    server = Dovecot(args.user, args.password, args.dir)
    try:
        if not server.start():
            emit(ev="error", text="dovecot did not start", log=server.log())
            return 1
        emit(ev="ready", port=server.port)
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            cmd = json.loads(line)
            if cmd["cmd"] == "add":
                server.add(cmd.get("name", "m"), base64.b64decode(cmd["data"]))
            elif cmd["cmd"] == "count":
                emit(ev="count", n=server.count())
            elif cmd["cmd"] == "log":
                emit(ev="log", text=server.log())
            emit(ev="done")
    finally:
        server.close()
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
    args = parser.parse_args()
    return run_smtp(args) if args.what == "smtp" else run_pop3(args)


if __name__ == "__main__":
    sys.exit(main())
