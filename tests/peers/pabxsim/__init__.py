"""The exchange simulator: the PABX's side of the console's links, for tests.

Standard library only. Modules:
  hdlc       HDLC-like link (flags C0/C1, escape 7D, CRC-16 CCITT-FALSE, modulo-8 window of 2)
  stuffed    plain TCP link with byte-stuffed frames (flag FF, escape FE)
  transport  a pty pair (the serial line) and a TCP listener
  converte   the bridge's level-2 compression
  bridge     the bridge protocol: password login, levels 0-2, registration, FRM_DATA routing
  apps       the exchange's applications (101, parameter blocks, 899 notices, clock) and scripts
  cli        the command line (JSON lines of commands on stdin, events on stdout) and the
             Python API (Simulator)

The simulator always plays the answering side of the link: it polls, acknowledges, reassembles,
segments and resends, and it never answers a link reset (SABME) with another one.
"""
