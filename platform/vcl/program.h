#pragma once
// The program's own entry; the backend's platform entry (main, wWinMain) calls it.
int ProgramMain();
