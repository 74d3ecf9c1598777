; Setup program of Veltrum: both programs, the template files and the help
; file in one folder, a Start-menu entry for the configuration program, the
; file type "veltrum.pdfdoc" with its first verb and the print verbs, and the registration that
; lets Windows offer Veltrum as a handler for ".pdf".
;
; One script for both architectures; the build passes
;   -DARCH=x86|amd64       x86: the shipped 32-bit programs; amd64: test build
;   -DVERSION=x.y.z        the project version (DisplayVersion, version resource)
;   -DFILEVERSION=a.b.c.d  the same in four numbers (version resource)
;   -DBINDIR=dir           folder of veltrum.exe
;   -DCONFIGDIR=dir        folder of veltrum_config.exe
;   -DDATADIR=dir          folder of the three template files
;   -DHELPFILE=file        veltrum.chm
;   -DOUTFILE=file         the setup program to write
;   -DICON=file            (optional) icon of the setup program and uninstaller

!ifndef ARCH | VERSION | FILEVERSION | BINDIR | CONFIGDIR | DATADIR | HELPFILE | OUTFILE
  !error "ARCH, VERSION, FILEVERSION, BINDIR, CONFIGDIR, DATADIR, HELPFILE and OUTFILE must be defined"
!endif

!if "${ARCH}" == "amd64"
  Target amd64-unicode
!else if "${ARCH}" == "x86"
  Target x86-unicode
!else
  !error "ARCH must be x86 or amd64"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "WinVer.nsh"

!define APPNAME "Veltrum"
!define PUBLISHER "Quorrel Software"
!define COPYRIGHT "Copyright (C) 2026 ${PUBLISHER}"
!define PROGID "veltrum.pdfdoc"
!define CLASSES "SOFTWARE\Classes"
!define SHELLKEY "${CLASSES}\${PROGID}\shell"
!define CAPABILITIES "SOFTWARE\Quorrel Software\veltrum\Capabilities"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrum"
!define STARTMENU_LINK "$SMPROGRAMS\Veltrum Configuration.lnk"

; Verbs of the file type: name, menu caption, arguments after the quoted path
; of veltrum.exe. These are the lines the configuration program writes.
!define VERB_MAIN "veltrum_main"
!define VERB_MAIN_CAPTION "Open no-images version"
!define VERB_MAIN_PARAMS '/in "%1" /tempexec'
!define VERB_REDIRECT "veltrum_redirect"
!define VERB_REDIRECT_PARAMS '/in "%1" /redirect'
!define VERB_CREATE "veltrum_create"
!define VERB_CREATE_PARAMS '/in "%1" '
!define VERB_PRINTNOIMG "veltrum_print"
!define VERB_PRINTNOIMG_PARAMS '/in "%1" /tempexec /print'
; Explorer's standard print verbs, which the configuration program never
; offers nor deletes: without them a PDF of this type could not be printed
; from Explorer or by programs that print through the shell.
!define VERB_PRINT_PARAMS '/in "%1" /print'
!define VERB_PRINTTO_PARAMS '/in "%1" /printto "%2" "%3" "%4"'
; Explorer keeps a verb with this model for a selection of any size (without
; it, for at most 15 files) and starts one veltrum per file.
!define MULTISELECT "MultiSelectModel"
!define MULTISELECT_PLAYER "Player"

Name "${APPNAME}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestSupportedOS all
ManifestDPIAware true
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${APPNAME} ${VERSION}"

VIProductVersion "${FILEVERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APPNAME} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${FILEVERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${FILEVERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING

!define MUI_FINISHPAGE_TEXT "${APPNAME} is installed.$\r$\n$\r$\nOnly you can choose the program that opens PDF files: choose ${APPNAME} for .pdf in the Default apps settings. Then Veltrum Configuration, in the Start menu, sets what a double click does and which actions the right-click menu offers."
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the Default apps settings now"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenDefaultApps

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The uninstaller's last page: what a user whose choice for ".pdf" was Veltrum
; does next (un.onInit words it).
Var UnFinishText
!define MUI_FINISHPAGE_TITLE "${APPNAME} is removed"
!define MUI_FINISHPAGE_TEXT "$UnFinishText"
!define MUI_FINISHPAGE_TEXT_LARGE
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; Deletes root\key when it holds neither subkeys nor values (not even a
; default value), so keys shared with other programs survive.
!macro DeleteKeyIfEmpty ROOT KEY
  Push $0
  Push $1
  EnumRegKey $0 ${ROOT} "${KEY}" 0
  ClearErrors
  EnumRegValue $1 ${ROOT} "${KEY}" 0
  ${If} ${Errors}
  ${AndIf} $0 == ""
    DeleteRegKey ${ROOT} "${KEY}"
  ${EndIf}
  ClearErrors
  Pop $1
  Pop $0
!macroend

; An existing verb gets its command line pointed at this installation; its
; caption and the choice of verbs stay as the configuration program left them.
!macro RefreshVerbCommand VERB PARAMS
  ClearErrors
  ReadRegStr $1 HKLM "${SHELLKEY}\${VERB}\command" ""
  ${IfNot} ${Errors}
    WriteRegStr HKLM "${SHELLKEY}\${VERB}\command" "" '"$INSTDIR\veltrum.exe" ${PARAMS}'
    WriteRegStr HKLM "${SHELLKEY}\${VERB}" "${MULTISELECT}" "${MULTISELECT_PLAYER}"
  ${EndIf}
  ClearErrors
!macroend

; The print verbs, written on every installation: they are no choice of the
; user's.
!macro WritePrintVerbs
  WriteRegStr HKLM "${SHELLKEY}\print" "${MULTISELECT}" "${MULTISELECT_PLAYER}"
  WriteRegStr HKLM "${SHELLKEY}\print\command" "" '"$INSTDIR\veltrum.exe" ${VERB_PRINT_PARAMS}'
  WriteRegStr HKLM "${SHELLKEY}\printto" "${MULTISELECT}" "${MULTISELECT_PLAYER}"
  WriteRegStr HKLM "${SHELLKEY}\printto\command" "" '"$INSTDIR\veltrum.exe" ${VERB_PRINTTO_PARAMS}'
!macroend

!macro UseNativeRegistryView
!if "${ARCH}" == "x86"
  ; A 32-bit setup on 64-bit Windows writes the machine's keys where 64-bit
  ; Explorer and the Default apps settings read them.
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!endif
!macroend

; The size of the files in the installation folder in KiB, rounded up, into
; $EstimatedKB (what Apps and Features shows as the program's size).
Var EstimatedKB
Function MeasureInstallation
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $EstimatedKB 0
  FindFirst $0 $1 "$INSTDIR\*.*"
  ${DoWhile} $1 != ""
    ${IfNot} ${FileExists} "$INSTDIR\$1\*.*"
      ClearErrors
      FileOpen $2 "$INSTDIR\$1" r
      ${IfNot} ${Errors}
        FileSeek $2 0 END $3
        FileClose $2
        IntOp $EstimatedKB $EstimatedKB + $3
      ${EndIf}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  ClearErrors
  IntOp $EstimatedKB $EstimatedKB + 1023
  IntOp $EstimatedKB $EstimatedKB / 1024
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  !insertmacro UseNativeRegistryView
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "Installing ${APPNAME} needs administrator rights." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Abort
  ${EndIf}
  ; /D= on the command line wins; otherwise a reinstall goes where the
  ; previous installation is, and a first one to the standard folder.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINSTKEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
!if "${ARCH}" == "amd64"
    StrCpy $INSTDIR "$PROGRAMFILES64\${APPNAME}"
!else
    StrCpy $INSTDIR "$PROGRAMFILES\${APPNAME}"
!endif
  ${EndIf}
FunctionEnd

Function OpenDefaultApps
  ; Veltrum opens documents in the reader that is the choice for ".pdf" until
  ; now; /diag records that reader's command before the user switches.
  ExecWait '"$INSTDIR\veltrum.exe" /diag'
  ${If} ${AtLeastWin10}
    ExecShell "open" "ms-settings:defaultapps"
  ${Else}
    Exec '"$WINDIR\system32\control.exe" /name Microsoft.DefaultPrograms /page pageDefaultProgram'
  ${EndIf}
FunctionEnd

; Another installation registered in another folder: its files go, and its
; registration becomes this one's below (the verbs, the user's choice of them
; included, point here then). Its uninstaller is not run, as that would also
; remove the file type with the verbs the user chose.
Function RemoveOtherInstallation
  Push $0
  ClearErrors
  ReadRegStr $0 HKLM "${UNINSTKEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\veltrum.exe"
    Delete "$0\veltrum.exe"
    Delete "$0\veltrum_config.exe"
    Delete "$0\otherimg.dat"
    Delete "$0\othertimg.dat"
    Delete "$0\othertmsk.dat"
    Delete "$0\textfont.ttf"
    Delete "$0\textfont.map"
    Delete "$0\veltrum.chm"
    Delete "$0\uninstall.exe"
    RMDir "$0" ; only when nothing else was put there
  ${EndIf}
  ClearErrors
  Pop $0
FunctionEnd

Section "Veltrum" SecMain
  SectionIn RO
  SetShellVarContext all
  Call RemoveOtherInstallation

  SetOutPath "$INSTDIR"
  File "${BINDIR}/veltrum.exe"
  File "${CONFIGDIR}/veltrum_config.exe"
  File "${DATADIR}/otherimg.dat"
  File "${DATADIR}/othertimg.dat"
  File "${DATADIR}/othertmsk.dat"
  ; DejaVu Sans Mono, cut down when the programs were built: scanned pages' text
  ; is drawn with it once their pictures are gone (its licence allows this).
  File "${FONTDIR}/textfont.ttf"
  File "${FONTDIR}/textfont.map"
  File "${HELPFILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "${STARTMENU_LINK}" "$INSTDIR\veltrum_config.exe" "" "$INSTDIR\veltrum_config.exe" 0 \
    SW_SHOWNORMAL "" "Choose what Veltrum does with PDF files"

  ; The file type. veltrum_config expects its shell key and manages the verbs.
  WriteRegStr HKLM "${CLASSES}\${PROGID}" "" "PDF Document (${APPNAME})"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\veltrum.exe,0"
  ClearErrors
  ReadRegStr $0 HKLM "${SHELLKEY}" ""
  ${If} $0 == ""
    ; First installation: the default action with its verb, so the type
    ; works before the configuration program has ever run.
    WriteRegStr HKLM "${SHELLKEY}" "" "${VERB_MAIN}"
    WriteRegStr HKLM "${SHELLKEY}\${VERB_MAIN}" "" "${VERB_MAIN_CAPTION}"
    WriteRegStr HKLM "${SHELLKEY}\${VERB_MAIN}" "${MULTISELECT}" "${MULTISELECT_PLAYER}"
    WriteRegStr HKLM "${SHELLKEY}\${VERB_MAIN}\command" "" '"$INSTDIR\veltrum.exe" ${VERB_MAIN_PARAMS}'
  ${Else}
    ; Installed before: keep the user's default action and verbs.
    !insertmacro RefreshVerbCommand "${VERB_MAIN}" '${VERB_MAIN_PARAMS}'
    !insertmacro RefreshVerbCommand "${VERB_REDIRECT}" '${VERB_REDIRECT_PARAMS}'
    !insertmacro RefreshVerbCommand "${VERB_CREATE}" '${VERB_CREATE_PARAMS}'
    !insertmacro RefreshVerbCommand "${VERB_PRINTNOIMG}" '${VERB_PRINTNOIMG_PARAMS}'
  ${EndIf}
  !insertmacro WritePrintVerbs
  WriteRegStr HKLM "${CLASSES}\.pdf\OpenWithProgids" "${PROGID}" ""

  ; Offered among the default apps for ".pdf".
  WriteRegStr HKLM "${CAPABILITIES}" "ApplicationName" "${APPNAME}"
  WriteRegStr HKLM "${CAPABILITIES}" "ApplicationDescription" "Opens PDF documents without their images."
  WriteRegStr HKLM "${CAPABILITIES}\FileAssociations" ".pdf" "${PROGID}"
  WriteRegStr HKLM "SOFTWARE\RegisteredApplications" "${APPNAME}" "${CAPABILITIES}"

  ; Apps and Features.
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\veltrum.exe,0"
  WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
  Call MeasureInstallation
  WriteRegDWORD HKLM "${UNINSTKEY}" "EstimatedSize" $EstimatedKB

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)' ; SHCNE_ASSOCCHANGED
SectionEnd

; True ($0 = 1) when this uninstaller belongs to the registered installation;
; one left in another folder removes only its own files.
Var UnRegistered
Function un.onInit
  !insertmacro UseNativeRegistryView
  StrCpy $UnRegistered 1
  ClearErrors
  ReadRegStr $0 HKLM "${UNINSTKEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    StrCpy $UnRegistered 0
  ${EndIf}
  ; Veltrum was the user's choice for ".pdf": Windows asks again, or the user
  ; chooses a reader in Default apps.
  ReadRegStr $1 HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf\UserChoice" "Progid"
  ${If} $1 == "${PROGID}"
    StrCpy $UnFinishText "${APPNAME} has been removed from your computer.$\r$\n$\r$\nIt was the program that opens your PDF files: choose a PDF reader for .pdf in the Default apps settings (Start, Settings, Apps, Default apps)."
  ${Else}
    StrCpy $UnFinishText "${APPNAME} has been removed from your computer."
  ${EndIf}
  ClearErrors
FunctionEnd

Section "Uninstall"
  SetShellVarContext all

  Delete "$INSTDIR\veltrum.exe"
  Delete "$INSTDIR\veltrum_config.exe"
  Delete "$INSTDIR\otherimg.dat"
  Delete "$INSTDIR\othertimg.dat"
  Delete "$INSTDIR\othertmsk.dat"
  Delete "$INSTDIR\textfont.ttf"
  Delete "$INSTDIR\textfont.map"
  Delete "$INSTDIR\veltrum.chm"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR" ; only when nothing else was put there
  ; The registration belongs to the installation in another folder.
  ${If} $UnRegistered != 1
    Return
  ${EndIf}
  Delete "${STARTMENU_LINK}"

  ; The file type with every verb, and only our entries in shared keys.
  DeleteRegKey HKLM "${CLASSES}\${PROGID}"
  DeleteRegValue HKLM "${CLASSES}\.pdf\OpenWithProgids" "${PROGID}"
  !insertmacro DeleteKeyIfEmpty HKLM "${CLASSES}\.pdf\OpenWithProgids"
  !insertmacro DeleteKeyIfEmpty HKLM "${CLASSES}\.pdf"

  DeleteRegValue HKLM "SOFTWARE\RegisteredApplications" "${APPNAME}"
  !insertmacro DeleteKeyIfEmpty HKLM "SOFTWARE\RegisteredApplications"
  DeleteRegKey HKLM "${CAPABILITIES}"
  !insertmacro DeleteKeyIfEmpty HKLM "SOFTWARE\Quorrel Software\veltrum"
  !insertmacro DeleteKeyIfEmpty HKLM "SOFTWARE\Quorrel Software"

  DeleteRegKey HKLM "${UNINSTKEY}"
  ; The user's settings (current user's "Software\Quorrel Software\veltrum")
  ; stay for a later installation.

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)' ; SHCNE_ASSOCCHANGED
SectionEnd
