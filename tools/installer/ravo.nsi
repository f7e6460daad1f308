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
;
; Over a running copy: before anything is replaced, the new ravo.exe, taken
; into the installer's temporary folder, closes the running desktop copies and
; stops the service ("-setup-before"; the installed copy may be older and not
; know how); when that fails, the installer says so and stops.  Afterwards it
; starts the service again ("-setup-after"), and the desktop copy comes back
; through the last page's "start Ravo now" (in silent mode the installer
; starts it itself).  A file that cannot be replaced all the same is offered
; again (Retry); otherwise, and in silent mode, what ran is started again and
; the installer stops with exit code 2.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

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
LangString Closing ${LANG_ENGLISH} "Closing Ravo and stopping its service while the files are replaced..."
LangString Closing ${LANG_TRADCHINESE} "正在關閉 Ravo 並停止它的服務, 以便更換檔案..."
LangString Restarting ${LANG_ENGLISH} "Starting the Ravo service again..."
LangString Restarting ${LANG_TRADCHINESE} "正在重新啟動 Ravo 服務..."
LangString CopiesStillRunning ${LANG_ENGLISH} "Varnel Ravo is still running and could not be closed.  Setup has stopped \
before replacing any files.  Please close Varnel Ravo and run Setup again."
LangString CopiesStillRunning ${LANG_TRADCHINESE} "Varnel Ravo 仍在執行, 無法關閉.  安裝程式已在更換任何檔案之前停止.  \
請關閉 Varnel Ravo 後再執行安裝程式."
LangString ServiceStillRunning ${LANG_ENGLISH} "The Varnel Ravo Service is still running and could not be stopped.  \
Setup has stopped before replacing any files.  Please stop the service and run Setup again."
LangString ServiceStillRunning ${LANG_TRADCHINESE} "Varnel Ravo 服務仍在執行, 無法停止.  安裝程式已在更換任何檔案之前停止.  \
請停止服務後再執行安裝程式."
LangString CheckFailed ${LANG_ENGLISH} "Setup could not find out whether Varnel Ravo is running.  Setup has stopped \
before replacing any files."
LangString CheckFailed ${LANG_TRADCHINESE} "安裝程式無法得知 Varnel Ravo 是否正在執行.  安裝程式已在更換任何檔案之前停止."
LangString NotReplaced ${LANG_ENGLISH} "Setup could not replace the files in $INSTDIR: a file is in use, or the \
folder may not be changed.  Close what uses the file and choose Retry, or choose Cancel to stop Setup."
LangString NotReplaced ${LANG_TRADCHINESE} "安裝程式無法更換 $INSTDIR 中的檔案: 檔案正在使用中, 或資料夾不可更改.  \
請關閉使用該檔案的程式後選擇 [重試], 或選擇 [取消] 停止安裝程式."
LangString NotReplacedStopped ${LANG_ENGLISH} "Setup could not replace the files in $INSTDIR and has stopped; \
Varnel Ravo runs again as it did before."
LangString NotReplacedStopped ${LANG_TRADCHINESE} "安裝程式無法更換 $INSTDIR 中的檔案, 已停止; Varnel Ravo 已照原樣重新執行."
LangString ServiceNotStarted ${LANG_ENGLISH} "Varnel Ravo is installed, but its service could not be started again.  \
Please start the service VarnelRavoService yourself."
LangString ServiceNotStarted ${LANG_TRADCHINESE} "Varnel Ravo 已安裝, 但無法重新啟動它的服務.  請自行啟動服務 VarnelRavoService."

Function .onInit
  ; ravo.exe is a 64-bit program: its registry and its Program Files.
  SetRegView 64
  SetShellVarContext current
  ; An upgrade goes where the program is (its uninstall entry says where),
  ; unless /D= names another folder.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; $R0 := the user's folder of that name ("Programs", "Startup") as the
; "Shell Folders" key holds it, which is where the program looks; the shell's
; own answer when the key has none.
!macro ShellFolder NAME FALLBACK
  ReadRegStr $R0 HKCU "${SHELL_FOLDERS}" "${NAME}"
  StrCmp $R0 "" 0 +2
    StrCpy $R0 "${FALLBACK}"
!macroend

; The answers of "ravo.exe -setup-before" (app/SetupSteps.h): what ran, 0 to
; 3 (1 the desktop copy, 2 the service), or a failure; a service that did not
; stop is answered as 32 + what ran, the desktop copy closed by then, and a
; copy that closed but whose process did not end as 16 + 1.
!define SETUP_DESKTOP_RAN 1
!define SETUP_SERVICE_RAN 2
!define SETUP_COPIES_STILL_RUNNING 16
!define SETUP_SERVICE_STILL_RUNNING 32
Var Ran
; 1: StartAgain starts the desktop copy that ran too.
Var StartDesktop

; Stops the installation before anything is replaced, saying why.
!macro StopSetup TEXT
  DetailPrint "${TEXT}"
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel 2
  Abort
!macroend

Section "Ravo"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\ravo.exe" "${EXE}"
  DetailPrint "$(Closing)"
  ClearErrors
  ExecWait '"$PLUGINSDIR\ravo.exe" -setup-before' $Ran
  ${If} ${Errors}
    !insertmacro StopSetup "$(CheckFailed)"
  ${ElseIf} $Ran >= ${SETUP_COPIES_STILL_RUNNING}
  ${AndIf} $Ran <= 17
    ; 17: the copy closed its window but its process did not end; it runs
    ; again, as below.
    Call StartDesktopThatRan
    !insertmacro StopSetup "$(CopiesStillRunning)"
  ${ElseIf} $Ran >= ${SETUP_SERVICE_STILL_RUNNING}
  ${AndIf} $Ran <= 35
    ; Nothing was replaced: the desktop copy that was closed runs again.
    Call StartDesktopThatRan
    !insertmacro StopSetup "$(ServiceStillRunning)"
  ${ElseIf} $Ran < 0
  ${OrIf} $Ran > 3
    !insertmacro StopSetup "$(CheckFailed)"
  ${EndIf}

  ; A file that stays in use (a copy of another user, a scanner) is not
  ; skipped behind the user's back, silent or not: the user may try again, or
  ; the installer starts again what ran and stops, saying so.
  SetOutPath "$INSTDIR"
  SetOverwrite try
  again:
  ClearErrors
  File "/oname=ravo.exe" "${EXE}"
  File "/oname=ReadMe.txt" "${README}"
  ${If} ${Errors}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(NotReplaced)" /SD IDCANCEL IDRETRY again
    StrCpy $StartDesktop 1
    Call StartAgain
    DetailPrint "$(NotReplacedStopped)"
    SetErrorLevel 2
    Abort
  ${EndIf}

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

  ; The last page offers the desktop copy; in silent mode there is none.
  ${If} ${Silent}
    StrCpy $StartDesktop 1
  ${EndIf}
  Call StartAgain
SectionEnd

; Starts again what ran before: the service at once (and an older
; registration gets the failure actions); the desktop copy, with the user's
; rights, when $StartDesktop is 1.
Function StartAgain
  IntOp $0 $Ran & ${SETUP_SERVICE_RAN}
  ${If} $0 != 0
    DetailPrint "$(Restarting)"
  ${EndIf}
  ClearErrors
  ExecWait '"$PLUGINSDIR\ravo.exe" -setup-after $Ran' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    DetailPrint "$(ServiceNotStarted)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(ServiceNotStarted)" /SD IDOK
  ${EndIf}
  ${If} $StartDesktop == 1
    Call StartDesktopThatRan
  ${EndIf}
FunctionEnd

Function StartDesktopThatRan
  IntOp $0 $Ran & ${SETUP_DESKTOP_RAN}
  ${If} $0 != 0
    Call StartNow
  ${EndIf}
FunctionEnd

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
