; Setup of a sample application that calls Ardentix.dll through the System plug-in:
;   makensis -DARDENTIX_DLL=DLL -DFONT_FILE=FONT.TTF [-DTARGET=amd64-unicode]
;            [-DOUTFILE=sample-setup.exe] sample.nsi
; (DLL and FONT.TTF as full paths: makensis reads files relative to this script's folder.) The
; x86-ansi default takes the 32-bit Ardentix.dll (x86-unicode takes it too), amd64-unicode the
; 64-bit one (x64\Ardentix.dll in the release).
;
; The setup holds back while a listed program runs (CheckApplicationsActive; skipped in a silent
; setup), copies the files, applies sample.srg with DoReg, installs a font with Internal007 and
; records the program's path with Internal012. The uninstaller takes the registry entries away
; with UndoReg and the font by hand: the library has no call that removes one.
;
; What every call here does, and why:
; - Strings reach the library through registers ("m R5"), never written into the call's text: a
;   path such as C:\Bob's Tools\ would end the text at its apostrophe, and the library would then
;   be handed an empty or a wrong argument.
; - Every string goes to the library as ANSI ("m"), in the ANSI and the Unicode installer alike,
;   and every path is checked first: it must name what exists (a missing script or font list is
;   no failure to the library: it returns 1 having done nothing) and survive the conversion to
;   the system's ANSI code page (a character the code page lacks arrives as "?").
; - The library's stdcall exports are the System plug-in's default; the two without arguments
;   use the C convention ("?c"). The last call of each section unloads the library ("?u").
; - /LOG=FILE on the command line sets ARDENTIX_LOG, so the library writes its install log there.

!ifndef TARGET
  !define TARGET x86-ansi   ; the 32-bit library
!endif
!ifndef OUTFILE
  !define OUTFILE sample-setup.exe
!endif
!ifndef ARDENTIX_DLL
  !error "-DARDENTIX_DLL=path of Ardentix.dll is needed"
!endif
!ifndef FONT_FILE
  !error "-DFONT_FILE=path of a TrueType font file is needed"
!endif

Target ${TARGET}
!include LogicLib.nsh
!include FileFunc.nsh
Name "Ardentix Sample"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Ardentix Sample"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

!define REGISTRY_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ardentix Sample"
!define FONT_FILE_NAME "ArdentixSampleSans.ttf"
!define FONT_NAME "Ardentix Sample Sans (TrueType)"
!define FONT_SUBSTITUTE "Ardentix Sample Serif"

Var LogFile   ; the install log asked for with /LOG=, or empty

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Builds the ScriptContext record in memory: two pointers to ANSI strings, "$0" first, then "$4".
; In: $R0 path0, $R1 path4. Out: $R2 the record, $R3 and $R4 the two strings; free all three
; with FreeScriptContext.
!macro MakeScriptContext
  System::Call "*(&m${NSIS_MAX_STRLEN} R0) p .R3"
  System::Call "*(&m${NSIS_MAX_STRLEN} R1) p .R4"
  System::Call "*(p R3, p R4) p .R2"
!macroend

!macro FreeScriptContext
  System::Free $R2
  System::Free $R3
  System::Free $R4
!macroend

; The checks before each call, for the installer and the uninstaller (whose functions are "un.").
!macro DefineChecks UN
  ; Ends the setup unless the path on the stack survives the round trip to the system's ANSI code
  ; page unchanged: written into an ANSI buffer as the library receives it, and read back.
  Function ${UN}CheckAnsiPath
    Exch $R9
    Push $R8
    Push $R7
    System::Call "*(&m${NSIS_MAX_STRLEN} R9) p .R8"
    System::Call "*$R8(&m${NSIS_MAX_STRLEN} .R7)"
    System::Free $R8
    ${If} $R7 S!= $R9
      SetErrorLevel 2
      MessageBox MB_ICONSTOP "This system's code page cannot write the path$\r$\n$R9$\r$\n\
        (the library would receive $R7).$\r$\nPlease choose a folder whose name uses only \
        characters of the system's language." /SD IDOK
      Abort "$R9: a character of the path is not in the system's code page."
    ${EndIf}
    Pop $R7
    Pop $R8
    Pop $R9
  FunctionEnd

  ; Ends the setup unless the file or folder on the stack exists, then checks it as above (the
  ; installer's only: the uninstaller goes on without what is missing).
  !if "${UN}" == ""
  Function CheckExistingPath
    Exch $R9
    ${IfNot} ${FileExists} $R9
      SetErrorLevel 2
      MessageBox MB_ICONSTOP "$R9 does not exist." /SD IDOK
      Abort "$R9 does not exist."
    ${EndIf}
    Push $R9
    Call CheckAnsiPath
    Pop $R9
  FunctionEnd
  !endif

  ; /LOG=FILE: the library appends its install log to FILE. It reads the variable at every call,
  ; so setting it in the setup's own process is enough.
  Function ${UN}UseLogOption
    Push $R9
    ${GetParameters} $R9
    ClearErrors
    ${GetOptions} $R9 "/LOG=" $R9
    ${If} ${Errors}
      StrCpy $LogFile ""
    ${Else}
      StrCpy $LogFile $R9
      Push $R9
      Call ${UN}CheckAnsiPath
      System::Call 'kernel32::SetEnvironmentVariable(t "ARDENTIX_LOG", t R9) i'
    ${EndIf}
    Pop $R9
  FunctionEnd
!macroend
!insertmacro DefineChecks ""
!insertmacro DefineChecks "un."

; CHECK: CheckAnsiPath, or CheckExistingPath (installer only); the uninstaller has its own copy.
!macro Check CHECK PATH
  Push "${PATH}"
  !ifdef __UNINSTALL__
    Call un.${CHECK}
  !else
    Call ${CHECK}
  !endif
!macroend

; Ends the setup with an exit code and a message that says where to look next.
!macro Fail LEVEL MESSAGE
  SetErrorLevel ${LEVEL}
  ${If} $LogFile == ""
    StrCpy $R9 "Run the setup again with /LOG=C:\setup-log.txt to have the library record what it did."
  ${Else}
    StrCpy $R9 "The library recorded what it did in $LogFile."
  ${EndIf}
  MessageBox MB_ICONSTOP "${MESSAGE}$\r$\n$R9" /SD IDOK
  Abort "${MESSAGE} $R9"
!macroend

Function .onInit
  Call UseLogOption
FunctionEnd

Function un.onInit
  Call un.UseLogOption
FunctionEnd

Section "Sample application"
  ; Every path below starts with $INSTDIR: one that the library cannot be given ends the setup
  ; before anything is written.
  !insertmacro Check CheckAnsiPath $INSTDIR

  InitPluginsDir
  SetOutPath $PLUGINSDIR
  File "/oname=Ardentix.dll" "${ARDENTIX_DLL}"

  ; Retry while a listed program runs; Cancel ends the setup before anything is copied. Its
  ; message box waits for an answer, which a silent setup cannot give: it skips the check.
  ${If} ${Silent}
    DetailPrint "Silent setup: CheckApplicationsActive skipped"
  ${Else}
    System::Call "$PLUGINSDIR\Ardentix.dll::CheckApplicationsActive() i .r0 ?c"
    DetailPrint "CheckApplicationsActive returned $0"
    ${If} $0 != 1
      Abort "Setup was cancelled while a program that must be closed was running."
    ${EndIf}
  ${EndIf}

  SetOutPath $INSTDIR
  File sample.srg
  CreateDirectory "$INSTDIR\Data"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${REGISTRY_KEY}" "DisplayName" "Ardentix Sample"
  WriteRegStr HKLM "${REGISTRY_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'

  ; "$0" is the installation folder with its trailing backslash, "$4" the data folder.
  StrCpy $R0 "$INSTDIR\"
  StrCpy $R1 "$INSTDIR\Data"
  StrCpy $R5 "$INSTDIR\sample.srg"
  !insertmacro Check CheckExistingPath $R5
  !insertmacro MakeScriptContext
  System::Call "$PLUGINSDIR\Ardentix.dll::DoReg(m R5, p R2, i 0) i .r0"
  DetailPrint "DoReg returned $0"
  ${If} $0 != 1
    ; Nothing is rolled back: the script's UNINSTALL section takes away what DoReg wrote
    ; before the entry that failed.
    System::Call "$PLUGINSDIR\Ardentix.dll::UndoReg(m R5, p R2, i 0) i .r1 ?u"
    DetailPrint "UndoReg returned $1"
    !insertmacro FreeScriptContext
    !insertmacro Fail 3 "The registry script could not be applied."
  ${EndIf}
  !insertmacro FreeScriptContext

  ; The font file goes into the folder where Internal007 looks for it, FONTS under the Windows
  ; folder: folder code '1' (0x31, a character, not the number 1) into a buffer of the System
  ; plug-in's ("m .R6": NSIS_MAX_STRLEN bytes, more than the 260 the library writes).
  System::Call "$PLUGINSDIR\Ardentix.dll::GetFolder(i 0x31, m .R6) i .r0"
  ${If} $0 != 1
    !insertmacro Fail 4 "The Windows folder could not be had."
  ${EndIf}
  SetOutPath "$R6\FONTS"
  File "/oname=${FONT_FILE_NAME}" "${FONT_FILE}"
  SetOutPath $PLUGINSDIR
  File fonts.ini
  StrCpy $R5 "$PLUGINSDIR\fonts.ini"
  !insertmacro Check CheckExistingPath $R5
  System::Call "$PLUGINSDIR\Ardentix.dll::Internal007(m R5, i 0) i .r0"
  DetailPrint "Internal007 returned $0"
  ${If} $0 != 1
    !insertmacro Fail 4 "The font could not be installed."
  ${EndIf}

  ; The last call unloads the library ("?u"), so that the plug-ins folder can be removed.
  StrCpy $R5 $INSTDIR
  StrCpy $R6 "$INSTDIR\sample.exe"
  !insertmacro Check CheckExistingPath $R5
  System::Call "$PLUGINSDIR\Ardentix.dll::Internal012(m R5, m R6) i .r0 ?u"
  DetailPrint "Internal012 returned $0"
  ${If} $0 != 1
    !insertmacro Fail 5 "The program's path could not be recorded."
  ${EndIf}
SectionEnd

Section "Uninstall"
  InitPluginsDir
  SetOutPath $PLUGINSDIR
  File "/oname=Ardentix.dll" "${ARDENTIX_DLL}"

  StrCpy $R0 "$INSTDIR\"
  StrCpy $R1 "$INSTDIR\Data"
  StrCpy $R5 "$INSTDIR\sample.srg"
  ${If} ${FileExists} $R5
    !insertmacro Check CheckAnsiPath $R5
    !insertmacro MakeScriptContext
    System::Call "$PLUGINSDIR\Ardentix.dll::UndoReg(m R5, p R2, i 0) i .r0"
    !insertmacro FreeScriptContext
    DetailPrint "UndoReg returned $0"
    ${If} $0 != 1
      SetErrorLevel 3
    ${EndIf}
  ${Else}
    ; Without its script UndoReg would answer 1 having removed nothing: say so, and go on.
    DetailPrint "$R5 is missing: the registry entries stay."
    SetErrorLevel 3
  ${EndIf}

  ; The font, as Internal007 installed it: unloaded, its WIN.INI entries removed (a null value
  ; deletes an entry), every window told, the file deleted. The sections' headers stay.
  System::Call "$PLUGINSDIR\Ardentix.dll::GetFolder(i 0x31, m .R6) i .r0 ?u"
  ${If} $0 == 1
    StrCpy $R6 "$R6\FONTS\${FONT_FILE_NAME}"
    System::Call "gdi32::RemoveFontResource(t R6) i"
    System::Call "kernel32::WriteProfileString(t 'Fonts', t '${FONT_NAME}', p 0) i"
    System::Call "kernel32::WriteProfileString(t 'FontSubstitutes', t '${FONT_SUBSTITUTE}', p 0) i"
    System::Call "user32::SendMessageTimeout(p 0xffff, i 0x1d, p 0, p 0, i 2, i 5000, *p .r1) p"
    Delete $R6
  ${Else}
    SetErrorLevel 4
  ${EndIf}

  Delete "$INSTDIR\sample.srg"
  Delete "$INSTDIR\Folvan32.uni"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\Data"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${REGISTRY_KEY}"
SectionEnd
