#pragma once
// The HTTP client's place in start-up and shutdown: the folder of its cookies and image cache is
// made at start-up, and the cookies that outlive the session are written back at shutdown.
void StartHttpClient();
void StopHttpClient();
