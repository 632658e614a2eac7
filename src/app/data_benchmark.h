#pragma once
// The record database's timed run (benchmark 6): the product sales of products 60 to 110, grouped,
// named and sorted, 1000 times over the live tables.
void RunQueryBenchmark();
