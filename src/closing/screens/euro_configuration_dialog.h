#pragma once
// "Euro Configuration": prepares the currency changeover (execution date, base currency, document
// configuration file, rounding, and the source and conversion of each price). Everything shown is
// stored when the screen is left.
void EuroConfigurationDialog();
