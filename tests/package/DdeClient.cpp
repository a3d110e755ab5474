// A DDE client as the editor's macro is one: connects to service and topic "pelbrin_ps" (waiting
// for the server to come up) and sends one execute command.
//   ddeclient COMMAND [WAIT_MS]     exit code 0 when the server took the command
#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HDDEDATA CALLBACK callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ddeclient COMMAND [WAIT_MS]\n");
    return 2;
  }
  const DWORD waitMs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 30000;
  DWORD instance = 0;
  if (DdeInitializeA(&instance, callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    std::fprintf(stderr, "ddeclient: DdeInitialize failed\n");
    return 1;
  }
  HSZ name = DdeCreateStringHandleA(instance, "pelbrin_ps", CP_WINANSI);
  HCONV conversation = nullptr;
  const DWORD start = GetTickCount();
  while (!(conversation = DdeConnect(instance, name, name, nullptr)) && GetTickCount() - start < waitMs) Sleep(100);
  int status = 1;
  if (!conversation) {
    std::fprintf(stderr, "ddeclient: no server answered within %lu ms\n", waitMs);
  } else {
    DWORD result = 0;
    HDDEDATA done = DdeClientTransaction(reinterpret_cast<BYTE*>(argv[1]), static_cast<DWORD>(std::strlen(argv[1]) + 1),
                                         conversation, nullptr, 0, XTYP_EXECUTE, 10000, &result);
    if (done) {
      status = 0;
    } else {
      std::fprintf(stderr, "ddeclient: the execute transaction failed (DDEML error 0x%x)\n", DdeGetLastError(instance));
    }
    DdeDisconnect(conversation);
  }
  DdeFreeStringHandle(instance, name);
  DdeUninitialize(instance);
  return status;
}
