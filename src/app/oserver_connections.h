#pragma once
// The API server for programs beside the till: every remote class registers its methods, then the
// server starts (once the screen is up, since its clients draw on it). Stopped by the shutdown.
void StartOServerApi();
void StopOServerApi();
