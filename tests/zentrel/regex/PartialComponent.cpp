// A component that reports a version but lacks most functions: loading it for matching must fail.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI JreGetVersion() { return PARTIAL_VERSION; }
extern "C" __declspec(dllexport) BOOL WINAPI Jre2Open(void*) { return TRUE; }
