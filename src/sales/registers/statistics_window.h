#pragma once
// The "Statistics" window: a day's income, clients and personnel costs by time of day as a chart,
// which can be printed as text.
class DayDocuments;

// Runs the window over the open day until it is left; the chosen period, style and colours are
// remembered for the next time.
void StatisticsWindow(const DayDocuments& day);

// Asks the day ("Day to Consult"), opens it and runs the window; "Registers do not exist." when the
// day has no documents, lines or payments.
void ShowStatistics();
