// A small Windows "BBS" for the whole-process tests, run under wine: it
// listens on loopback, and for each caller it accepts writes DOOR32.SYS
// with the accepted socket's handle into that caller's node folder and
// starts the door inheriting the socket, as a Windows BBS does.
//   bbs.exe PORT DOOR HOME NODE_DIR...  one caller per node folder, taken in
//                                       turn; the doors run side by side in
//                                       HOME (the door's files), RBNODE set
//                                       to the node's number, the caller of
//                                       node n named "Node<n> Caller"
// Prints "listening" once the port is open; exits with the first door's
// status once every door has ended.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bbs.exe PORT DOOR HOME NODE_DIR...\n");
    return 2;
  }
  WSADATA w;
  if (WSAStartup(MAKEWORD(2, 2), &w) != 0) return 3;
  // A socket that child processes may inherit (WSASocket without overlapped
  // I/O, as BBSes make theirs for doors).
  SOCKET l = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
  if (bind(l, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(l, 4) != 0) return 4;
  std::printf("listening\n");
  std::fflush(stdout);

  std::vector<PROCESS_INFORMATION> doors;
  std::vector<SOCKET> callers;
  for (int n = 4; n < argc; ++n) {
    SOCKET s = accept(l, nullptr, nullptr);
    if (s == INVALID_SOCKET) return 5;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const std::string node = argv[n];
    const std::string drop = node + "\\DOOR32.SYS";
    FILE* f = std::fopen(drop.c_str(), "wb");
    if (!f) return 6;
    const int node_number = n - 3;
    // Comm type, handle, speed, BBS, user number, real name, alias, level,
    // minutes left, emulation (1 ANSI), node.
    std::fprintf(f, "2\r\n%llu\r\n38400\r\nTest BBS\r\n%d\r\nNode%d Caller\r\nNode%d\r\n10\r\n45\r\n1\r\n%d\r\n",
                 static_cast<unsigned long long>(s), node_number, node_number, node_number, node_number);
    std::fclose(f);
    std::string cmd = "\"" + std::string(argv[2]) + "\" \"" + drop + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    SetEnvironmentVariableA("RBNODE", std::to_string(node_number).c_str());
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, argv[3], &si, &pi)) return 7;
    CloseHandle(pi.hThread);
    doors.push_back(pi);
    callers.push_back(s);
  }
  DWORD first = 0;
  for (size_t i = 0; i < doors.size(); ++i) {
    WaitForSingleObject(doors[i].hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(doors[i].hProcess, &code);
    if (i == 0) first = code;
    CloseHandle(doors[i].hProcess);
    closesocket(callers[i]);  // the BBS hangs up once the door is back
  }
  closesocket(l);
  WSACleanup();
  return static_cast<int>(first);
}
