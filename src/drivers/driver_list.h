#pragma once
// The registry rows of every driver the program has, installed at start-up.
void InstallDrivers();
