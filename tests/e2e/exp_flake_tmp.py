import sys, queue
sys.path.insert(0, ".")
import unittest
import test_cashmachines_sales as t

class Exp(t.SerialCashGuardSale):
    def test_exp(self):
        try:
            self.test_a_credit_note_goes_on_when_the_machine_gives_no_answer()
        except AssertionError:
            while True:
                try:
                    self.seen.append(self.lines.get(timeout=0.2))
                except queue.Empty:
                    break
            for line in self.seen[-60:]:
                print("LOG", line[:220])
            print("COMMANDS", self.machine.commands[-30:])
            raise

if __name__ == "__main__":
    unittest.main(argv=["x", "Exp.test_exp"])
