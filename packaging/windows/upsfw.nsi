; The Windows installer of upsfw: one 64-bit setup program with its uninstaller.
;
; Made by packaging/windows/make-packages, which stages the files and calls
;   makensis -WX -DVERSION=3.72 -DVERSION4=3.72.0.0 -DSTAGE=DIR -DOUTFILE=FILE upsfw.nsi
; STAGE holds the staged files and files.nsh, which lists them (UPSFW_INSTALL_FILES,
; UPSFW_REMOVE_FILES) and defines UPSFW_WINDOW_PROGRAM when upsfw.exe is among them.
;
; Installs for every user of the machine in "$PROGRAMFILES64\upsfw": the programs, the example
; firmware files, the copyright file; a Start-menu entry for the window; the entry in the list
; of installed programs. Optionally puts the install folder on the system PATH, so that
; upsfw-cli runs from any console; the uninstaller takes exactly that entry off again.
;
; Command line (besides NSIS' own /S for silent and /D=FOLDER, which must come last):
;   /PATH=1   selects the PATH section (chosen beforehand in the window, the choice in /S)
;   /PATH=0   leaves it out (the default, except that a reinstall keeps an earlier choice)
; The uninstaller takes /S too. Neither touches the record of upgrades in %LOCALAPPDATA%\upsfw.

!macro UPSFW_NEEDS name
  !ifndef ${name}
    !error "upsfw.nsi needs -D${name} (see make-packages)"
  !endif
!macroend
!insertmacro UPSFW_NEEDS VERSION
!insertmacro UPSFW_NEEDS VERSION4
!insertmacro UPSFW_NEEDS STAGE
!insertmacro UPSFW_NEEDS OUTFILE

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include "${STAGE}/files.nsh"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\upsfw"
!define OWN_KEY "Software\upsfw"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define SHORTCUT_FOLDER "$SMPROGRAMS\upsfw"
!define SHORTCUT "${SHORTCUT_FOLDER}\UPS Firmware Upgrade.lnk"
!define PATH_TOO_LONG "The system PATH is too long to be changed safely here: add $INSTDIR to it by hand."

Name "upsfw ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\upsfw"
InstallDirRegKey HKLM "${OWN_KEY}" "InstallDir"
BrandingText "upsfw ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "upsfw"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "upsfw ${VERSION} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "2026 upsfw developers, MIT licence"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/upsfw-${VERSION}/copyright.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; --- The PATH entry. Windows keeps the system PATH as one REG_EXPAND_SZ value; NSIS strings
; hold NSIS_MAX_STRLEN characters, and a longer value would come back cut short (or empty).
; A PATH that does not fit with a ";" at each end (as the search below has it) is never written
; back: the folder is then left for the user to add or to remove. The entry is added as
; ";FOLDER" (or "FOLDER;" after a PATH that ends in ";", or alone in an empty PATH) and removed
; as exactly that, so that the PATH after the uninstall is the one before the install,
; whatever else it holds.

; FindEntry: the position in $R0 (a PATH) of the entry $R1, compared as Windows compares file
; names (without regard to case); -1 when it is not there. Out: $R2.
!macro UPSFW_FIND_ENTRY prefix
  Function ${prefix}FindEntry
    Push $R3
    Push $R4
    Push $R5
    Push $R6
    StrCpy $R3 ";$R0;"
    StrCpy $R4 ";$R1;"
    StrLen $R5 $R4
    StrCpy $R2 0
    ${Do}
      StrCpy $R6 $R3 $R5 $R2
      ${If} $R6 == ""
      ${OrIf} $R1 == ""
        StrCpy $R2 -1
        ${Break}
      ${EndIf}
      ${If} $R6 == $R4 ; StrCmp: without regard to case
        ${Break}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    Pop $R6
    Pop $R5
    Pop $R4
    Pop $R3
  FunctionEnd
!macroend
!insertmacro UPSFW_FIND_ENTRY ""
!insertmacro UPSFW_FIND_ENTRY "un."

; RemovePathEntry: takes the entry recorded at the install ($R1) off the system PATH. Shared
; by the uninstaller and by a reinstall that leaves the PATH section out.
!macro UPSFW_REMOVE_PATH_ENTRY prefix
  Function ${prefix}RemovePathEntry
    ClearErrors
    ReadRegStr $R0 HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $R2 $R0
    IntOp $R2 $R2 + 2
    ${If} ${Errors}
    ${OrIf} $R2 >= ${NSIS_MAX_STRLEN}
      DetailPrint "The system PATH is too long to be changed safely here: remove $R1 from it by hand."
      Return
    ${EndIf}
    Call ${prefix}FindEntry
    ${If} $R2 < 0
      DetailPrint "$R1 is no longer on the system PATH."
      Return
    ${EndIf}
    ; In ";PATH;", the entry is at $R2: keep what is before it and what follows it (from its
    ; closing ";" on), then drop the two ";" added around PATH.
    StrCpy $R3 ";$R0;"
    StrCpy $R4 $R3 $R2
    StrLen $R5 $R1
    IntOp $R5 $R5 + $R2
    IntOp $R5 $R5 + 1
    StrCpy $R6 $R3 "" $R5
    StrCpy $R3 "$R4$R6"
    StrCpy $R3 $R3 "" 1
    StrCpy $R3 $R3 -1
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $R3
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    DetailPrint "Removed $R1 from the system PATH."
  FunctionEnd
!macroend
!insertmacro UPSFW_REMOVE_PATH_ENTRY ""
!insertmacro UPSFW_REMOVE_PATH_ENTRY "un."

Section "upsfw and upsfw-cli (required)" SecPrograms
  SectionIn RO
  !insertmacro UPSFW_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"

  !ifdef UPSFW_WINDOW_PROGRAM
    SetOutPath "$INSTDIR" ; the shortcut's working folder
    CreateDirectory "${SHORTCUT_FOLDER}"
    CreateShortCut "${SHORTCUT}" "$INSTDIR\upsfw.exe" "" "$INSTDIR\upsfw.exe" 0 \
                   SW_SHOWNORMAL "" "Upgrade the firmware of a UPS over a serial line"
    !define DISPLAY_ICON "$INSTDIR\upsfw.exe,0"
  !else
    !define DISPLAY_ICON "$INSTDIR\upsfw-cli.exe,0"
  !endif

  WriteRegStr HKLM "${OWN_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "upsfw"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "upsfw"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${DISPLAY_ICON}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Put upsfw-cli on the system PATH" SecPath
  ; An earlier install's entry for another folder goes first.
  ClearErrors
  ReadRegStr $R1 HKLM "${OWN_KEY}" "PathEntry"
  ${IfNot} ${Errors}
  ${AndIf} $R1 != "$INSTDIR"
    Call RemovePathEntry
    DeleteRegValue HKLM "${OWN_KEY}" "PathEntry"
  ${EndIf}
  StrCpy $R1 "$INSTDIR"
  ClearErrors
  ReadRegStr $R0 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PATH_TOO_LONG}" /SD IDOK
    Return
  ${EndIf}
  ; The new PATH's length is counted before it is made (a string that would not fit is cut
  ; short without a word), with room for the ";" around it that a search adds and for the
  ; terminating character: the uninstaller must be able to search the PATH that this makes.
  StrLen $R4 $R0
  StrLen $R5 "$INSTDIR"
  IntOp $R4 $R4 + $R5
  IntOp $R4 $R4 + 3
  ${If} $R4 >= ${NSIS_MAX_STRLEN}
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PATH_TOO_LONG}" /SD IDOK
    Return
  ${EndIf}
  Call FindEntry
  ${If} $R2 >= 0
    DetailPrint "$INSTDIR is on the system PATH already."
    Return
  ${EndIf}
  ${If} $R0 == ""
    StrCpy $R3 "$INSTDIR"
  ${Else}
    StrCpy $R4 $R0 "" -1
    ${If} $R4 == ";"
      StrCpy $R3 "$R0$INSTDIR;"
    ${Else}
      StrCpy $R3 "$R0;$INSTDIR"
    ${EndIf}
  ${EndIf}
  WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $R3
  WriteRegStr HKLM "${OWN_KEY}" "PathEntry" "$INSTDIR"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  DetailPrint "Added $INSTDIR to the system PATH."
SectionEnd

; A reinstall without the PATH section takes off the entry that an earlier install made.
Section "-ForgetPath"
  ${IfNot} ${SectionIsSelected} ${SecPath}
    ClearErrors
    ReadRegStr $R1 HKLM "${OWN_KEY}" "PathEntry"
    ${IfNot} ${Errors}
      Call RemovePathEntry
      DeleteRegValue HKLM "${OWN_KEY}" "PathEntry"
    ${EndIf}
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !ifdef UPSFW_WINDOW_PROGRAM
    !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} \
        "The window upsfw, the command line upsfw-cli, the example firmware files."
  !else
    !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} \
        "The command line upsfw-cli and the example firmware files."
  !endif
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} \
      "Adds the install folder to the system PATH, so that upsfw-cli runs from any console."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetShellVarContext all
  SetRegView 64
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "upsfw installs for every user of this computer: run the setup as an administrator." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  ; An earlier install's choice of the PATH section stands unless the command line says.
  ClearErrors
  ReadRegStr $0 HKLM "${OWN_KEY}" "PathEntry"
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "1"
      !insertmacro SelectSection ${SecPath}
    ${ElseIf} $1 == "0"
      !insertmacro UnselectSection ${SecPath}
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "/PATH= takes 1 or 0, not $1." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Takes away what the install made and nothing else: files the user put in the install
; folder keep it, and the record of upgrades (%LOCALAPPDATA%\upsfw) is the user's.
Section "Uninstall"
  ClearErrors
  ReadRegStr $R1 HKLM "${OWN_KEY}" "PathEntry"
  ${IfNot} ${Errors}
    Call un.RemovePathEntry
  ${EndIf}
  Delete "${SHORTCUT}"
  RMDir "${SHORTCUT_FOLDER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${OWN_KEY}"
  ; The install folder last: its end is the uninstall's end, for those who wait for it.
  !insertmacro UPSFW_REMOVE_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
