#pragma once
// The benchmark window: a window holding twenty buttons, ten edit boxes, a list and a check box,
// shown and hidden a hundred times with a screen refresh after each step, so that the cost of the
// window machinery can be timed (the program's benchmark option runs it).
#include <functional>

// Called after each refresh of the benchmark to wait for the display's vertical retrace; the
// display layer connects it (nothing until then).
void SetVerticalRetraceHook(std::function<void()> hook);

void RunWindowBenchmark();
