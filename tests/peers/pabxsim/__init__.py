"""The exchange simulator: the PABX's side of the console's links, for tests.

Standard library only. Modules:
  hdlc       HDLC-like link (flags C0/C1, escape 7D, CRC-16 CCITT-FALSE, modulo-8 window of 2)
  stuffed    plain TCP link with byte-stuffed frames (flag FF, escape FE)
  transport  a pty pair (the serial line) and a TCP listener
  cli        the command line: JSON lines of commands on stdin, events on stdout

The simulator always plays the answering side of the link: it polls, acknowledges, reassembles,
segments and resends, and it never answers a link reset (SABME) with another one.
"""
