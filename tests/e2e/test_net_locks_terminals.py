"""Network locks between real terminal processes: a lock held by a terminal that is killed passes to
the one waiting for it, and the master can lock, release and lock again."""

import unittest

from net_site import Terminal, free_network, own_network_namespace


class LocksBetweenProcesses(unittest.TestCase):
    def setUp(self):
        self.net = free_network()
        self.master = self.start(1, "known=2,3")
        self.client2 = self.start(2, "127.0.0.1")
        self.client3 = self.start(3, "127.0.0.1")

    def start(self, terminal, *words):
        process = Terminal(terminal, self.net, *words)
        self.addCleanup(process.stop)
        process.wait_for("ready")
        return process

    def test_a_killed_holder_passes_the_lock_to_the_waiter(self):
        self.client2.command("lock MESA12")
        self.client2.wait_for("locked MESA12")
        self.client3.command("lock mesa12")
        self.assertTrue(self.client3.silent_for("locked", 1.5), "the lock is held by terminal 2")
        # Held for more than a second: a long hold.
        self.client3.command("try MESA12")
        self.assertIn("long", self.client3.wait_for("try MESA12"))

        self.client2.kill()
        self.client3.wait_for("locked mesa12", timeout=10)

    def test_the_master_locks_releases_and_locks_again(self):
        for _ in range(3):
            self.master.command("lock EditDevices")
            self.master.wait_for("locked EditDevices", timeout=5)
            self.master.command("release EditDevices")
            self.master.wait_for("released EditDevices")
        # A client's release and next request in a row also keep their order.
        self.client2.command("lock MESA3")
        self.client2.command("release MESA3")
        self.client2.command("try MESA3")
        self.assertIn("granted", self.client2.wait_for("try MESA3"))


if __name__ == "__main__":
    own_network_namespace(__file__)
    unittest.main()
