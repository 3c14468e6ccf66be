// A program without any guard against planted DLLs: it loads each DLL named on its command
// line by name alone, as a careless program would, so that the search finds a planted one in
// its own folder first. It shows that a planted DLL is loaded where a search reaches it, and
// so that the checks which find none prove something.
// Usage: dllprobe.exe NAME.dll...
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        if (HMODULE module = LoadLibraryW(argv[i])) {
            FreeLibrary(module);
        }
    }
    return 0;
}
