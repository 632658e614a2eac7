#pragma once
// The pricing's seams: the service charge of table totals and the printer of documents without a
// route. Connected before the tables are created.
void ConnectPricing();
