// A DLL planted under a system DLL's name (version.dll, uxtheme.dll) where a program must not
// look for it: loaded, it appends the program's path and its own to C:\planted.log and fails
// its loading, so that the program goes on without it (or fails to start) but the load shows.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID /*reserved*/) {
    if (reason != DLL_PROCESS_ATTACH) {
        return TRUE;
    }
    wchar_t line[2 * MAX_PATH + 4] = {};
    DWORD length = GetModuleFileNameW(nullptr, line, MAX_PATH);
    line[length++] = L' ';
    length += GetModuleFileNameW(self, line + length, MAX_PATH);
    line[length++] = L'\r';
    line[length++] = L'\n';
    HANDLE log =
        CreateFileW(L"C:\\planted.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(log, line, length * sizeof(wchar_t), &written, nullptr);
        CloseHandle(log);
    }
    return FALSE;
}
