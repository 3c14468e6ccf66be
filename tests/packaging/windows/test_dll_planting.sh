#!/usr/bin/env bash
# No DLL from the folder a program was started from, under Wine in a prefix of its own. A DLL
# that notes each load in C:\planted.log is planted under the names of system DLLs beside the
# installer in a download folder, and in the working folder of the installed program. First a
# careless program in that download folder shows that a planted DLL is loaded where a search
# reaches it; then the installer, silent and with its pages, and the installed program, with
# its window and Windows' file dialog, must load none. The installer's own calls are read from
# Wine's trace as well: it restricts the search to System32 before it loads anything, and then
# loads every DLL by its full path in System32, its plugins from its own temporary folder;
# and so are the program's: once it runs, its loads search its own folder and System32 only.
# Wine itself limits what can be shown beside the installer: its user32.dll imports
# version.dll and loads uxtheme.dll by name while a process starts, before the program runs
# at all, so that Wine loads either lying beside any program (Windows' user32.dll does
# neither). Those two are planted in the program's working folder, and beside the installer
# the other DLLs the installer loads itself. Screenshots in WORK.
# Usage: tests/packaging/windows/test_dll_planting.sh SETUP.exe PLANTED.dll DLLPROBE.exe WORK
set -euo pipefail
setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
planted="$2"
probe="$3"
work="$4"
check="DLL planting"
# shellcheck source-path=SCRIPTDIR source=wine-lib.sh
source "$(dirname "$0")/wine-lib.sh"
# What the installer loads itself, and the two every program loads.
beside_installer=(dwmapi.dll propsys.dll oleacc.dll userenv.dll setupapi.dll apphelp.dll
    cryptbase.dll riched20.dll msftedit.dll)
in_working_folder=(version.dll uxtheme.dll "${beside_installer[@]}")
# Wine prefers its own built-in DLLs to a file of the same name; Windows has no such thing and
# loads the first file its search finds. These are searched for as Windows does.
names="${in_working_folder[*]}"
names="${names//.dll/}"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;${names// /,}=n,b"
log="$drive_c/planted.log"
plant() {  # FOLDER DLL...
    mkdir -p "$1"
    for dll in "${@:2}"; do
        cp "$planted" "$1/$dll"
    done
}
loaded() { iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null | tr -d '\r'; }

downloads="$drive_c/users/$wine_user/Downloads-Test"
plant "$downloads" "${beside_installer[@]}"
cp "$setup" "$downloads/tolvaren-setup.exe"
cp "$probe" "$downloads/dllprobe.exe"
downloads_here="C:\\users\\$wine_user\\Downloads-Test"
setup_here="$downloads_here\\tolvaren-setup.exe"

# The control: a program that loads the two by name, from the download folder.
rm -f "$log"
status_of "$downloads_here\\dllprobe.exe" "${beside_installer[@]}" >/dev/null
echo "a careless program beside the planted DLLs loaded:"
loaded | sed 's/^/  /'
for dll in "${beside_installer[@]}"; do
    loaded | grep -qiF "Downloads-Test\\$dll" ||
        fail "the careless program loaded no planted $dll: this Wine would not show it being loaded"
done

# The installer, silent, from the download folder.
rm -f "$log"
status="$(status_of "$setup_here" /S)"
echo "setup /S from the download folder: exit status $status"
[ "$status" -eq 0 ] || fail "the silent install failed"
[ -f "$machine_folder/tolvaren.exe" ] || fail "the silent install installed nothing"
[ ! -s "$log" ] || fail "the silent installer loaded a planted DLL: $(loaded)"

# The installer's own loads, from Wine's trace of its calls: those of its process (the one
# that loaded it) that return into its image, which Windows maps at 0x140000000.
WINEDEBUG=+pid,+relay,+loaddll wine "$setup_here" /S 2>"$work/relay.log" >/dev/null || true
wineserver -w
pid="$(grep -a -m1 'Loaded L"C:\\\\users\\\\[^"]*\\\\Downloads-Test\\\\tolvaren-setup\.exe"' \
    "$work/relay.log" | cut -d: -f1)"
[ -n "$pid" ] || fail "no process of the installer in Wine's trace"
grep -a "^$pid:[0-9a-f]*:Call KERNEL32\\.\\(SetDefaultDllDirectories\\|LoadLibrary[A-Za-z]*\\)(.* ret=1400[0-9a-f]\\{5\\}\$" \
    "$work/relay.log" | sed 's/^[0-9a-f]*:[0-9a-f]*:Call KERNEL32\.//' >"$work/installer-loads.txt"
rm -f "$work/relay.log"
echo "the installer's own calls:"
sed 's/^/  /' "$work/installer-loads.txt"
head -n 1 "$work/installer-loads.txt" | grep -q '^SetDefaultDllDirectories(00000[89a-f]00)' ||
    fail "the installer does not restrict the search to System32 before its first load"
grep -q 'LoadLibrary' "$work/installer-loads.txt" || fail "no load by the installer in the trace"
if grep 'LoadLibrary' "$work/installer-loads.txt" | grep -viE 'L"C:\\\\windows\\\\system32\\\\[a-z0-9_]+\.dll"|L"C:\\\\users\\\\[^\\]+\\\\Temp\\\\ns[a-z0-9]+\.tmp\\\\[a-z0-9_]+\.dll"'; then
    fail "the installer loads a DLL from elsewhere than System32 or its own folder (above)"
fi

# The installer with its pages (the themed controls of every page), then ended.
wine "$setup_here" >/dev/null 2>&1 &
disown
installer="$(window 'Installation von Tolvaren')"
shot "$installer" installer-from-downloads
xdotool windowfocus --sync "$installer" 2>/dev/null || true
xdotool key --window "$installer" Return
sleep 2
shot "$installer" installer-from-downloads-license
wineserver -k 2>/dev/null || true
wineserver -w
[ ! -s "$log" ] || fail "the installer with its pages loaded a planted DLL: $(loaded)"
echo "the installer, silent and with its pages, loaded no planted DLL"

# The installed program, started in a folder that holds the planted DLLs: its main window,
# and Windows' file dialog with all that it loads.
workdir="$work/Musik"
plant "$workdir" "${in_working_folder[@]}"
(cd "$workdir" && exec wine 'C:\Program Files\Tolvaren\tolvaren.exe' >/dev/null 2>&1) &
disown
main="$(window Tolvaren)"
shot "$main" program-in-planted-folder
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key --window "$main" alt+m
dialog="$(window 'Open|Öffnen')"
shot "$dialog" program-file-dialog
wineserver -k 2>/dev/null || true
wineserver -w
[ ! -s "$log" ] || fail "the program loaded a planted DLL from its working folder: $(loaded)"
echo "the program, started in a folder with planted DLLs, loaded none of them"

# Where the program's loads search once it has started, from Wine's trace: those of Qt's
# platform plugin and of what that loads look in the program's folder and in System32, never
# in the working folder, whatever DLL is asked for.
(cd "$workdir" && WINEDEBUG=+module exec wine 'C:\Program Files\Tolvaren\tolvaren.exe' \
    >/dev/null 2>"$work/program-loads.log") &
disown
# Until the plugin's search is in the trace (it comes before any window), not until a window
# of that title shows: the one of the run before may still be on the X server.
plugin='looking for L"C:\\\\Program Files\\\\Tolvaren\\\\platforms\\\\qwindows\.dll" in L"[^"]*"'
for _ in $(seq 120); do
    grep -aq -- "$plugin" "$work/program-loads.log" && break
    sleep 0.5
done
wineserver -k 2>/dev/null || true
wineserver -w
search="$(grep -a -m1 -o -- "$plugin" "$work/program-loads.log" |
    sed 's/.* in L"//; s/"$//; s/\\\\/\\/g')" || true
rm -f "$work/program-loads.log"
[ -n "$search" ] || fail "no load of Qt's platform plugin in Wine's trace"
echo "the program's loads search: $search"
IFS=';' read -ra folders <<<"$search"
for entry in "${folders[@]}"; do
    case "${entry%\\}" in
    'C:\Program Files\Tolvaren' | 'C:\windows\system32') ;;
    *) fail "the program's loads search $entry too" ;;
    esac
done
echo "DLL planting: passed"
