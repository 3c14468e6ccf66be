; The Windows installer: a 64-bit program (the 64-bit Unicode stubs), German throughout,
; installing the program folder into Program Files with a Start-menu entry and an entry in
; "Apps & Features" that uninstalls it. packaging/windows/installer.sh calls makensis with
;   VERSION   the program's version (1.0.0)
;   FILES     an include file of "File" lines for that folder, folders first
;   UNFILES   an include file of the matching "Delete" lines
;   UNDIRS    an include file of the "RMDir" lines of its folders, deepest first
;   SIZE_KB   the size of the folder's files in KiB, for Apps & Features
;   ICON      the program's icon (resources/tolvaren.ico)
;   LICENSE   the program's licence, shown on a page of its own
;   OUTFILE   the installer to write
;   SIGN      (only for a signed release) the command that signs a program in place,
;             packaging/windows/sign.sh: it signs the uninstaller as it is written into the
;             installer, and the installer once it is made
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "x64.nsh"

!define NAME "Tolvaren"
!define PUBLISHER "Tolvaren"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvaren"
; Held by every running Tolvaren (ui/toolkit.cpp), in every session.
!define RUNNING_MUTEX "Global\Tolvaren.Running"
; What a script that fails gives back; 1 is a cancel by the user, as NSIS has it.
!define EXIT_FAILED 2

Name "${NAME}"
OutFile "${OUTFILE}"
!ifdef SIGN
    !uninstfinalize '"${SIGN}" "%1"' = 0
    !finalize '"${SIGN}" "%1"' = 0
!endif
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "FileDescription" "${NAME} ${VERSION} – Installation"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The installer runs elevated, and so would a program it started itself: Explorer, which runs
; as the user who is logged in, starts it instead.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsUser
; An MIT licence asks for no consent: the page says what it is and goes on with Weiter.
!define MUI_LICENSEPAGE_TEXT_TOP "Tolvaren ist freie Software unter dieser Lizenz."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Die Lizenzen von Qt und der Laufzeitbibliotheken, die mit Tolvaren installiert werden, stehen im Programmordner in licenses.txt und im Ordner licenses."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

LangString RUNNING ${LANG_GERMAN} "Tolvaren läuft noch. Bitte beenden Sie Tolvaren und klicken Sie dann auf Wiederholen."
LangString NOT_REMOVED ${LANG_GERMAN} "Nicht alle Dateien von Tolvaren konnten entfernt werden. Tolvaren bleibt in der Liste der Apps, damit die Deinstallation wiederholt werden kann."
LangString NOT_WRITTEN ${LANG_GERMAN} "Nicht alle Dateien von Tolvaren konnten geschrieben werden. Bitte beenden Sie Tolvaren und starten Sie die Installation erneut."

; Files of a running program cannot be replaced or removed: a running Tolvaren is found before
; anything changes. Interactively the user closes it and retries, or cancels; a silent run
; (/S), which cannot ask, stops with EXIT_FAILED. A program that holds the mutex but is denied
; access to it by another user's rights runs too.
!macro CHECK_NOT_RUNNING un
Function ${un}CheckNotRunning
    retry:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0 ?e'
    Pop $1
    ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 <> 5
        Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_FAILED}
    Quit
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

Function .onInit
    ; Program Files and the registry of the 64-bit side, for every user.
    SetRegView 64
    SetShellVarContext all
    Call CheckNotRunning
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    Call un.CheckNotRunning
FunctionEnd

Function RunAsUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\tolvaren.exe"'
FunctionEnd

Section "Tolvaren"
    ; Once more: the program may have been started while the pages were shown.
    Call CheckNotRunning
    ClearErrors
    !include "${FILES}"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(NOT_WRITTEN)" /SD IDOK
        SetErrorLevel ${EXIT_FAILED}
        Abort
    ${EndIf}
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\tolvaren.exe" "" "$INSTDIR\tolvaren.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\tolvaren.exe$\",0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Call un.CheckNotRunning
    ; Only what the installer put there: a folder chosen for it that held other files keeps
    ; them, and the folder itself stays unless it is empty. The files go first: while one of
    ; them is left, the uninstaller, its entry in Apps & Features and the Start-menu entry
    ; stay, so that the uninstallation can be repeated.
    ClearErrors
    !include "${UNFILES}"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(NOT_REMOVED)" /SD IDOK
        SetErrorLevel ${EXIT_FAILED}
        Abort
    ${EndIf}
    !include "${UNDIRS}"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
