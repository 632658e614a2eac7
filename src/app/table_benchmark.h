#pragma once
// The sales timed run (benchmark 3): table 1 takes four articles and registers them twice, then is
// closed with one payment in method 3, a hundred times over. An error box says why it stopped when
// table 1 is missing or held by another terminal.
void RunTableBenchmark();
