; The installer of Ravo: ravo.exe and ReadMe.txt into a folder of the user's
; choice, the Programs menu folder "Varnel" with shortcuts to the program and
; to its uninstall command, and the entry in the system's list of installed
; programs.  The program removes itself ("ravo.exe -uninstall"), so the
; installer writes no uninstaller of its own.
;
; Built by the Windows build (tools/installer/CMakeLists.txt):
;   makensis -INPUTCHARSET UTF8 -DVERSION=2.1.5 -DEXE=ravo.exe -DREADME=ReadMe.txt
;            -DICON=program.ico -DOUTFILE=ravo-setup-2.1.5.exe ravo.nsi
; /S installs silently into the default folder (or the one given with /D=).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define PRODUCT "Varnel Ravo"
; The names the program itself uses: the uninstall entry that
; "-uninstall" deletes, the Programs menu folder it removes and the Startup
; shortcut of its start-up registration.
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\VarnelNet Ravo"
!define SHELL_FOLDERS "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
!define MENU_FOLDER "Varnel"
!define STARTUP_LINK "Varnel Ravo.lnk"

Name "${PRODUCT} v${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; The uninstall entry and the default folder belong to the machine.
RequestExecutionLevel admin
ShowInstDetails show
BrandingText "${PRODUCT} v${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "v${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} v${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "Tranmoor"
VIAddVersionKey /LANG=1033 "LegalCopyright" "(c) Tranmoor for Varnel"

!define MUI_ICON "${ICON}"
!define MUI_ABORTWARNING
; The list of what was installed stays until the user goes on.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNow)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartNow
; The finish page's second check box serves the Startup shortcut.
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(StartWithWindows)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION StartWithWindows
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

; The first is the fallback; a Traditional Chinese Windows gets the second.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "TradChinese"

LangString StartNow ${LANG_ENGLISH} "Start Ravo now"
LangString StartNow ${LANG_TRADCHINESE} "立即啟動 Ravo"
LangString StartWithWindows ${LANG_ENGLISH} "Start Ravo with Windows"
LangString StartWithWindows ${LANG_TRADCHINESE} "Windows 啟動時自動啟動 Ravo"

Function .onInit
  ; ravo.exe is a 64-bit program: its registry and its Program Files.
  SetRegView 64
  SetShellVarContext current
FunctionEnd

; $R0 := the user's folder of that name ("Programs", "Startup") as the
; "Shell Folders" key holds it, which is where the program looks; the shell's
; own answer when the key has none.
!macro ShellFolder NAME FALLBACK
  ReadRegStr $R0 HKCU "${SHELL_FOLDERS}" "${NAME}"
  StrCmp $R0 "" 0 +2
    StrCpy $R0 "${FALLBACK}"
!macroend

Section "Ravo"
  SetOutPath "$INSTDIR"
  File "/oname=ravo.exe" "${EXE}"
  File "/oname=ReadMe.txt" "${README}"

  !insertmacro ShellFolder "Programs" "$SMPROGRAMS"
  CreateDirectory "$R0\${MENU_FOLDER}"
  CreateShortcut "$R0\${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\ravo.exe" "" "$INSTDIR\ravo.exe" 0 \
    SW_SHOWNORMAL "" "${PRODUCT}"
  CreateShortcut "$R0\${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\ravo.exe" "-uninstall" \
    "$INSTDIR\ravo.exe" 0 SW_SHOWNORMAL "" "Uninstall ${PRODUCT}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tranmoor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ravo.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "http://www.varnel.net/"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\ravo.exe" -uninstall'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The same shortcut as the program's own start-up registration: target the
; executable, description "Varnel Ravo", no arguments, no icon, no working folder.
Function StartWithWindows
  !insertmacro ShellFolder "Startup" "$SMSTARTUP"
  CreateDirectory "$R0"
  CreateShortcut /NoWorkingDir "$R0\${STARTUP_LINK}" "$INSTDIR\ravo.exe" "" "" "" SW_SHOWNORMAL "" "${PRODUCT}"
FunctionEnd

; Started by the shell that runs the desktop, not by this installer: the
; installer runs with raised rights, and the program would otherwise keep its
; settings for the administrator instead of for the user.
Function StartNow
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\ravo.exe"'
FunctionEnd
