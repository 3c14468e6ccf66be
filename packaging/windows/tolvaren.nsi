; The Windows installer: a 64-bit program (the 64-bit Unicode stubs), German throughout,
; installing the program folder for all users (Program Files, with administrator rights) or for
; the user alone (%LOCALAPPDATA%\Programs, without), with a Start-menu entry and an entry in
; "Apps & Features" that uninstalls it. packaging/windows/installer.sh calls makensis twice:
; once with UNINSTALLER_ONLY, which makes the uninstaller alone (with version information of
; its own, as an uninstaller written by the installer would carry the installer's) and keeps
; it as UNINSTALLER; then for the installer, which installs that file. Both with
;   VERSION   the program's version (1.0.0)
;   TEXTS     an include file defining PUBLISHER, COPYRIGHT and HOMEPAGE
;             (packaging/windows/texts.cmake: from LICENSE and the program's homepage)
;   FILES     an include file of "File" lines for that folder, folders first
;   UNFILES   an include file of the matching "Delete" lines
;   UNDIRS    an include file of the "RMDir" lines of its folders, deepest first
;   SIZE_KB   the size of the folder's files in KiB, for Apps & Features
;   ICON      the program's icon (resources/tolvaren.ico)
;   LICENSE   the program's licence, shown on a page of its own
;   OUTFILE   the program to write
;   SIGN      (only for a signed release) the command that signs a program in place,
;             packaging/windows/sign.sh: it signs the uninstaller as it is made, and the
;             installer once it is made
;
; Command line: /S installs silently, for all users; /S /CurrentUser for the user alone.
; Exit status: 0 done, 1 cancelled by the user, 2 failed (EXIT_FAILED), 3 a newer version is
; installed and the user (or a silent run, which cannot ask) declined to replace it.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "WordFunc.nsh"
!include "x64.nsh"
!include "${TEXTS}"

!define NAME "Tolvaren"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvaren"
; Held by every running Tolvaren (ui/toolkit.cpp), in every session.
!define RUNNING_MUTEX "Global\Tolvaren.Running"
; What a script that fails gives back; 1 is a cancel by the user, as NSIS has it.
!define EXIT_FAILED 2
!define EXIT_NEWER_INSTALLED 3
; The directory page's lines for the space needed and the space free (NSIS's own write the
; figures with a decimal point; these are written here, in German).
!define IDC_SPACEREQUIRED 1023
!define IDC_SPACEAVAILABLE 1024

Name "${NAME}"
OutFile "${OUTFILE}"
!ifdef UNINSTALLER_ONLY
    !ifdef SIGN
        !uninstfinalize '"${SIGN}" "%1" && cp "%1" "${UNINSTALLER}"' = 0
    !else
        !uninstfinalize 'cp "%1" "${UNINSTALLER}"' = 0
    !endif
    !define DESCRIPTION "${NAME} ${VERSION} – Deinstallation"
!else
    !ifdef SIGN
        !finalize '"${SIGN}" "%1"' = 0
    !endif
    !define DESCRIPTION "${NAME} ${VERSION} – Installation"
!endif
InstallDir "$PROGRAMFILES64\${NAME}"
; Administrator rights where the user has them (for all users), none where not (the user
; alone): a user without them is never asked for them.
RequestExecutionLevel highest
ManifestDPIAware true
BrandingText "${NAME} ${VERSION}"
SpaceTexts none

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "FileDescription" "${DESCRIPTION}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!ifndef UNINSTALLER_ONLY
; The installer may run elevated, and so would a program it started itself: Explorer, which
; runs as the user who is logged in, starts it instead.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsUser
; An MIT licence asks for no consent: the page says what it is and goes on with Weiter.
!define MUI_LICENSEPAGE_TEXT_TOP "Tolvaren ist freie Software unter dieser Lizenz."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Die Lizenzen von Qt und der Laufzeitbibliotheken, die mit Tolvaren installiert werden, stehen im Programmordner in licenses.txt und im Ordner licenses."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
Page custom ModePageShow ModePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryPageShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!else
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmPageShow
; NSIS's own "Wird entfernt aus:" is cut off beside the folder.
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Ordner:"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!endif
!insertmacro MUI_LANGUAGE "German"

LangString RUNNING ${LANG_GERMAN} "Tolvaren läuft noch. Bitte beenden Sie Tolvaren und klicken Sie dann auf Wiederholen."
LangString NOT_REMOVED ${LANG_GERMAN} "Nicht alle Dateien von Tolvaren konnten entfernt werden. Tolvaren bleibt in der Liste der Apps, damit die Deinstallation wiederholt werden kann."
LangString NOT_WRITTEN ${LANG_GERMAN} "Nicht alle Dateien von Tolvaren konnten geschrieben werden. Bitte beenden Sie Tolvaren und starten Sie die Installation erneut."
LangString OLD_NOT_REMOVED ${LANG_GERMAN} "Die installierte Version von Tolvaren konnte nicht entfernt werden. Bitte beenden Sie Tolvaren und starten Sie die Installation erneut."
LangString NEWER_INSTALLED ${LANG_GERMAN} "Tolvaren $InstalledVersion ist installiert, eine neuere Version als diese (${VERSION}). Soll Tolvaren ${VERSION} die neuere Version ersetzen?"
LangString ALL_USERS_DENIED ${LANG_GERMAN} "Für die Installation für alle Benutzer sind Administratorrechte nötig. Installieren Sie Tolvaren nur für sich (/CurrentUser) oder starten Sie die Installation als Administrator."
LangString MODE_TITLE ${LANG_GERMAN} "Benutzer auswählen"
LangString MODE_SUBTITLE ${LANG_GERMAN} "Für wen soll Tolvaren installiert werden?"
LangString MODE_TEXT ${LANG_GERMAN} "Tolvaren kann für alle Benutzer dieses Computers installiert werden oder nur für Sie. Für Sie allein sind keine Administratorrechte nötig. $_CLICK"
LangString MODE_ALL_USERS ${LANG_GERMAN} "Für &alle Benutzer dieses Computers (im Ordner Programme)"
LangString MODE_CURRENT_USER ${LANG_GERMAN} "Nur für &mich (im eigenen Benutzerordner)"
LangString SPACE_REQUIRED ${LANG_GERMAN} "Benötigter Speicher: "
LangString SPACE_AVAILABLE ${LANG_GERMAN} "Verfügbarer Speicher: "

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

!ifndef UNINSTALLER_ONLY
!insertmacro CHECK_NOT_RUNNING ""

Var IsAdmin          ; 1 where the installer runs with administrator rights
Var AllUsers         ; 1 for all users, 0 for the user alone
Var InstalledVersion ; the version installed for the chosen users, or ""
Var InstalledFolder  ; its folder
Var ModeAllUsers     ; the mode page's two choices
Var ModeCurrentUser
Var DirectoryPage

; For all users: Program Files, the machine's registry and Start menu. For the user alone:
; the user's own programs folder, registry and Start menu. SHCTX below is the one chosen.
Function SetMode
    ${If} $AllUsers = 1
        SetShellVarContext all
        StrCpy $INSTDIR "$PROGRAMFILES64\${NAME}"
    ${Else}
        SetShellVarContext current
        GetKnownFolderPath $INSTDIR {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB} ; UserProgramFiles
        ${If} $INSTDIR == ""
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
        ${EndIf}
        StrCpy $INSTDIR "$INSTDIR\${NAME}"
    ${EndIf}
    ReadRegStr $InstalledVersion SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
    ReadRegStr $InstalledFolder SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $InstalledFolder != ""
        StrCpy $INSTDIR $InstalledFolder
    ${EndIf}
FunctionEnd

; A newer version installed for the chosen users is replaced only when the user says so; a
; silent run cannot ask and leaves it.
Function CheckNotNewer
    ${If} $InstalledVersion == ""
        Return
    ${EndIf}
    ${VersionCompare} $InstalledVersion "${VERSION}" $0
    ${If} $0 = 1
        MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$(NEWER_INSTALLED)" /SD IDNO IDYES replace
        SetErrorLevel ${EXIT_NEWER_INSTALLED}
        Quit
        replace:
    ${EndIf}
FunctionEnd

Function .onInit
    SetRegView 64
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        StrCpy $IsAdmin 1
    ${Else}
        StrCpy $IsAdmin 0
    ${EndIf}
    ; For all users where that is possible, unless Tolvaren is installed for this user alone.
    StrCpy $AllUsers $IsAdmin
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${AndIf} $1 != ""
        StrCpy $AllUsers 0
    ${EndIf}
    ${GetParameters} $2
    ClearErrors
    ${GetOptions} $2 "/CurrentUser" $3
    ${IfNot} ${Errors}
        StrCpy $AllUsers 0
    ${EndIf}
    ClearErrors
    ${GetOptions} $2 "/AllUsers" $3
    ${IfNot} ${Errors}
        ${If} $IsAdmin = 0
            MessageBox MB_OK|MB_ICONSTOP "$(ALL_USERS_DENIED)" /SD IDOK
            SetErrorLevel ${EXIT_FAILED}
            Quit
        ${EndIf}
        StrCpy $AllUsers 1
    ${EndIf}
    Call SetMode
    Call CheckNotRunning
    ${If} ${Silent}
        Call CheckNotNewer
    ${EndIf}
FunctionEnd

; Without administrator rights there is no choice: the page is left out.
Function ModePageShow
    ${If} $IsAdmin = 0
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "$(MODE_TITLE)" "$(MODE_SUBTITLE)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 30u "$(MODE_TEXT)"
    Pop $0
    ${NSD_CreateRadioButton} 10u 40u -10u 12u "$(MODE_ALL_USERS)"
    Pop $ModeAllUsers
    ${NSD_CreateRadioButton} 10u 58u -10u 12u "$(MODE_CURRENT_USER)"
    Pop $ModeCurrentUser
    ${If} $AllUsers = 1
        ${NSD_Check} $ModeAllUsers
    ${Else}
        ${NSD_Check} $ModeCurrentUser
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $ModeAllUsers $0
    ${If} $0 = ${BST_CHECKED}
        StrCpy $AllUsers 1
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call SetMode
FunctionEnd

; A size in KiB ($0) as Windows writes it in German: "812 KB", "24,6 MB", "118,3 GB", cut
; (not rounded) to one decimal, as NSIS's own figures are. The text in $0.
Function SizeText
    ${If} $0 L< 1024
        StrCpy $0 "$0 KB"
        Return
    ${EndIf}
    StrCpy $1 "MB"
    StrCpy $2 1024
    ${If} $0 L>= 1048576
        StrCpy $1 "GB"
        StrCpy $2 1048576
    ${EndIf}
    System::Int64Op $0 * 10
    Pop $3
    System::Int64Op $3 / $2
    Pop $3 ; the size in tenths
    System::Int64Op $3 / 10
    Pop $4
    System::Int64Op $3 % 10
    Pop $5
    StrCpy $0 "$4,$5 $1"
FunctionEnd

; The free space on the drive of the chosen folder, where Windows tells it.
Function ShowSpace
    ${If} $DirectoryPage == ""
        Return
    ${EndIf}
    StrCpy $0 ${SIZE_KB}
    Call SizeText
    GetDlgItem $1 $DirectoryPage ${IDC_SPACEREQUIRED}
    SendMessage $1 ${WM_SETTEXT} 0 "STR:$(SPACE_REQUIRED)$0"
    GetDlgItem $6 $DirectoryPage ${IDC_SPACEAVAILABLE}
    StrCpy $0 $INSTDIR 3
    System::Call 'kernel32::GetDiskFreeSpaceExW(w r0, *l .r7, *l, *l) i .r1'
    ${If} $1 <> 0
        System::Int64Op $7 / 1024
        Pop $0
        Call SizeText
        SendMessage $6 ${WM_SETTEXT} 0 "STR:$(SPACE_AVAILABLE)$0"
    ${Else}
        SendMessage $6 ${WM_SETTEXT} 0 "STR:"
    ${EndIf}
FunctionEnd

Function DirectoryPageShow
    FindWindow $DirectoryPage "#32770" "" $HWNDPARENT
    GetDlgItem $0 $DirectoryPage ${IDC_SPACEREQUIRED}
    ShowWindow $0 ${SW_SHOW}
    GetDlgItem $0 $DirectoryPage ${IDC_SPACEAVAILABLE}
    ShowWindow $0 ${SW_SHOW}
    Call ShowSpace
FunctionEnd

Function .onVerifyInstDir
    Call ShowSpace
FunctionEnd

Function DirectoryPageLeave
    StrCpy $DirectoryPage ""
    Call CheckNotNewer
FunctionEnd

Function RunAsUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\tolvaren.exe"'
FunctionEnd

Section "Tolvaren"
    ; Once more: the program may have been started while the pages were shown.
    Call CheckNotRunning
    ; An upgrade first removes the installed version through its own uninstaller, which knows
    ; its files: a DLL or plugin the new version no longer ships must not stay behind in a
    ; folder Qt scans. _?= runs it in place, so that its exit status is its own.
    ${If} $InstalledFolder != ""
    ${AndIf} ${FileExists} "$InstalledFolder\uninstall.exe"
        DetailPrint "Tolvaren $InstalledVersion wird entfernt: $InstalledFolder"
        ClearErrors
        ExecWait '"$InstalledFolder\uninstall.exe" /S _?=$InstalledFolder' $0
        ${If} ${Errors}
        ${OrIf} $0 <> 0
            MessageBox MB_OK|MB_ICONSTOP "$(OLD_NOT_REMOVED)" /SD IDOK
            SetErrorLevel ${EXIT_FAILED}
            Abort
        ${EndIf}
        Delete "$InstalledFolder\uninstall.exe"
        RMDir "$InstalledFolder"
    ${EndIf}
    ClearErrors
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    File "/oname=uninstall.exe" "${UNINSTALLER}"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(NOT_WRITTEN)" /SD IDOK
        SetErrorLevel ${EXIT_FAILED}
        Abort
    ${EndIf}
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\tolvaren.exe" "" "$INSTDIR\tolvaren.exe" 0

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${HOMEPAGE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\tolvaren.exe$\",0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd
!else
!insertmacro CHECK_NOT_RUNNING "un."

; Made only to be kept (!uninstfinalize above): this installer is never shipped.
Section
    WriteUninstaller "$TEMP\uninstall.exe"
SectionEnd

; Which installation this uninstaller belongs to: the user's own when the user's entry in
; Apps & Features names its folder, else the one for all users.
Function un.onInit
    SetRegView 64
    ; Started from its folder, Windows gives that folder with a backslash at the end.
    StrCpy $0 $INSTDIR "" -1
    StrLen $1 $INSTDIR
    ${If} $0 == "\"
    ${AndIf} $1 > 3
        StrCpy $INSTDIR $INSTDIR -1
    ${EndIf}
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        SetShellVarContext current
    ${Else}
        SetShellVarContext all
    ${EndIf}
    Call un.CheckNotRunning
FunctionEnd

; NSIS's page writes the folder with a backslash at its end: as the user knows it, without.
Function un.ConfirmPageShow
    SendMessage $mui.UnConfirmPage.Directory ${WM_SETTEXT} 0 "STR:$INSTDIR"
FunctionEnd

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
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
!endif
