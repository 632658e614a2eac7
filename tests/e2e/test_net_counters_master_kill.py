"""Three terminals draw numbers from one counter while the master is killed with -9 at random moments
and started again on its files: no number is ever received twice."""

import collections
import random
import time
import unittest

from net_site import Terminal, free_network, own_network_namespace

ROUNDS = 6


class CountersSurviveAKilledMaster(unittest.TestCase):
    def test_no_number_is_received_twice(self):
        net = free_network()
        folder = None
        received = []
        rng = random.Random()
        for round_number in range(ROUNDS):
            master = Terminal(1, net, "known=2,3,4", folder=folder)
            folder = master.folder
            self.addCleanup(master.stop)
            master.wait_for("ready")
            clients = []
            for terminal in (2, 3, 4):
                client = Terminal(terminal, net, "127.0.0.1")
                self.addCleanup(client.stop)
                client.wait_for("ready")
                client.command("drawloop 1")
                clients.append(client)
            time.sleep(rng.uniform(0.2, 1.2))
            master.kill()
            # The clients lose their master and end; what they printed is what they received.
            for client in clients:
                client.process.wait(timeout=15)
                client.stop()
            master.stop(keep_folder=round_number < ROUNDS - 1)
            numbers = [int(line.split()[1]) for client in clients for line in client.all_lines
                       if line.startswith("number ")]
            self.assertTrue(numbers, f"round {round_number} drew nothing")
            received.extend(numbers)

        twice = [n for n, count in collections.Counter(received).items() if count > 1]
        self.assertEqual(len(twice), 0, f"{twice[:20]} ... received twice, of {len(received)} numbers")
        # Each restart went on from the numbers on disk.
        self.assertGreater(len(received), ROUNDS * 3)


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
