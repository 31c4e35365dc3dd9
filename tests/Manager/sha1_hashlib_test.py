"""Sha1Hash against Python's hashlib on random data fed in random pieces, and HashFile. Every
case of a test goes to one run of the tool."""

import hashlib
import os
import random
import shutil
import subprocess
import tempfile
import unittest

TOOL = os.path.join(os.environ.get("ORVO_BIN", "build/asan/bin"), "Sha1Tool")
TIMEOUT = 60
FILE_BLOCK = 8000


class Sha1AgainstHashlib(unittest.TestCase):
    def check(self, cases):
        """cases: (data, cuts) pairs; all hashed by one run of the tool."""
        work = tempfile.mkdtemp(prefix="orvo-sha1-")
        try:
            lines = []
            for n, (data, cuts) in enumerate(cases):
                path = os.path.join(work, "%d.bin" % n)
                with open(path, "wb") as f:
                    f.write(data)
                lines.append(" ".join([path] + [str(c) for c in cuts]))
            run = subprocess.run([TOOL], input=("\n".join(lines) + "\n").encode(),
                                 capture_output=True, timeout=TIMEOUT, check=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        out = run.stdout.decode().splitlines()
        self.assertEqual(len(out), 4 * len(cases))
        for n, (data, cuts) in enumerate(cases):
            blanks, decimal, plain, from_file = out[4 * n:4 * n + 4]
            digest = hashlib.sha1(data).digest()
            context = f"{len(data)} bytes cut at {cuts}"
            self.assertEqual(plain, digest.hex().upper(), context)
            self.assertEqual(blanks, " ".join(f"{b:02X}" for b in digest), context)
            self.assertEqual(decimal, " ".join(str(b) for b in digest), context)
            self.assertEqual(from_file, plain, context)
            self.assertEqual(len(blanks), 59)
            self.assertEqual(len(plain), 40)

    def test_padding_and_block_boundaries(self):
        rng = random.Random(1)
        self.check([(rng.randbytes(size), []) for size in
                    (0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, FILE_BLOCK - 1, FILE_BLOCK,
                     FILE_BLOCK + 1, 2 * FILE_BLOCK)])

    def test_random_data_split_at_random_points(self):
        rng = random.Random(20240611)
        cases = []
        for _ in range(60):
            size = rng.choice([rng.randrange(0, 300), rng.randrange(0, 40000)])
            cuts = sorted(rng.randrange(0, size + 1) for _ in range(rng.randrange(0, 12)))
            cases.append((rng.randbytes(size), cuts))
        self.check(cases)


if __name__ == "__main__":
    unittest.main()
