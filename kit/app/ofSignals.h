#pragma once

// Turns SIGINT and SIGTERM into a request to end the frame loop cleanly.
void ofInstallStopSignals();
bool ofStopSignalReceived();
