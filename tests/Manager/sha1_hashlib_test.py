"""Sha1Hash against Python's hashlib on random data fed in random pieces, and HashFile."""

import hashlib
import os
import random
import subprocess
import tempfile
import unittest

TOOL = os.path.join(os.environ.get("ORVO_BIN", "build/asan/bin"), "Sha1Tool")
TIMEOUT = 60
FILE_BLOCK = 8000


class Sha1AgainstHashlib(unittest.TestCase):
    def check(self, data, cuts):
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(data)
            path = f.name
        try:
            run = subprocess.run([TOOL, path, *map(str, cuts)], capture_output=True,
                                 timeout=TIMEOUT, check=True)
        finally:
            os.unlink(path)
        blanks, decimal, plain, from_file = run.stdout.decode().splitlines()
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
        for size in (0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, FILE_BLOCK - 1, FILE_BLOCK,
                     FILE_BLOCK + 1, 2 * FILE_BLOCK):
            self.check(rng.randbytes(size), [])

    def test_random_data_split_at_random_points(self):
        rng = random.Random(20240611)
        for _ in range(60):
            size = rng.choice([rng.randrange(0, 300), rng.randrange(0, 40000)])
            cuts = sorted(rng.randrange(0, size + 1) for _ in range(rng.randrange(0, 12)))
            self.check(rng.randbytes(size), cuts)


if __name__ == "__main__":
    unittest.main()
