; Setup of a sample application that calls Ardentix.dll through the System plug-in:
;   makensis -DARDENTIX_DLL=DLL -DFONT_FILE=FONT.TTF [-DTARGET=amd64-unicode]
;            [-DOUTFILE=sample-setup.exe] sample.nsi
; (DLL and FONT.TTF as full paths: makensis reads files relative to this script's folder.) The
; x86-ansi default takes the 32-bit Ardentix.dll, amd64-unicode the 64-bit build's.
; The setup holds back while a listed program runs (CheckApplicationsActive), copies the files,
; applies sample.srg with DoReg, installs a font with Internal007 and records the program's path
; with Internal012; the uninstaller takes the registry entries away with UndoReg. Every string
; goes to the library as ANSI ("m"), in the ANSI and the Unicode installer alike.
; The library's stdcall exports are the System plug-in's default; the two without arguments use
; the C convention ("?c").

!ifndef TARGET
  !define TARGET x86-ansi   ; the shipped library is 32-bit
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
Name "Ardentix Sample"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Ardentix Sample"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

!define REGISTRY_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ardentix Sample"
!define FONT_NAME "Ardentix Sample Sans (TrueType)"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Builds the ScriptContext record in memory: two pointers to ANSI strings, "$0" first, then "$4".
; In: $R0 path0, $R1 path4. Out: $R2 the record, $R3 and $R4 the two strings; free all three
; with System::Free.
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

Section "Sample application"
  InitPluginsDir
  SetOutPath $PLUGINSDIR
  File "/oname=Ardentix.dll" "${ARDENTIX_DLL}"

  ; Retry while a listed program runs; Cancel ends the setup before anything is copied.
  System::Call "$PLUGINSDIR\Ardentix.dll::CheckApplicationsActive() i .r0 ?c"
  DetailPrint "CheckApplicationsActive returned $0"
  ${If} $0 != 1
    Abort "Setup was cancelled while a program that must be closed was running."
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
  !insertmacro MakeScriptContext
  System::Call "$PLUGINSDIR\Ardentix.dll::DoReg(m '$INSTDIR\sample.srg', p R2, i 0) i .r0"
  !insertmacro FreeScriptContext
  DetailPrint "DoReg returned $0"
  ${If} $0 != 1
    SetErrorLevel 3
    Abort "The registry script could not be applied."
  ${EndIf}

  ; The font file goes into the Fonts folder first; the library only registers it.
  SetOutPath $FONTS
  File "/oname=ArdentixSampleSans.ttf" "${FONT_FILE}"
  SetOutPath $PLUGINSDIR
  File fonts.ini
  System::Call "$PLUGINSDIR\Ardentix.dll::Internal007(m '$PLUGINSDIR\fonts.ini', i 0) i .r0"
  DetailPrint "Internal007 returned $0"
  ${If} $0 != 1
    SetErrorLevel 4
    Abort "The font could not be installed."
  ${EndIf}

  ; The last call unloads the library ("?u"), so that the plug-ins folder can be removed.
  System::Call "$PLUGINSDIR\Ardentix.dll::Internal012(m '$INSTDIR', m '$INSTDIR\sample.exe') i .r0 ?u"
  DetailPrint "Internal012 returned $0"
  ${If} $0 != 1
    SetErrorLevel 5
    Abort "The program's path could not be recorded."
  ${EndIf}
SectionEnd

Section "Uninstall"
  InitPluginsDir
  SetOutPath $PLUGINSDIR
  File "/oname=Ardentix.dll" "${ARDENTIX_DLL}"

  StrCpy $R0 "$INSTDIR\"
  StrCpy $R1 "$INSTDIR\Data"
  !insertmacro MakeScriptContext
  System::Call "$PLUGINSDIR\Ardentix.dll::UndoReg(m '$INSTDIR\sample.srg', p R2, i 0) i .r0 ?u"
  !insertmacro FreeScriptContext
  DetailPrint "UndoReg returned $0"
  ${If} $0 != 1
    SetErrorLevel 3
  ${EndIf}

  ; The font: unloaded, its WIN.INI entries and its file removed. A null value deletes the entry.
  System::Call "gdi32::RemoveFontResource(t '$FONTS\ArdentixSampleSans.ttf') i"
  System::Call "kernel32::WriteProfileString(t 'Fonts', t '${FONT_NAME}', p 0) i"
  System::Call "kernel32::WriteProfileString(t 'FontSubstitutes', t 'Ardentix Sample Serif', p 0) i"
  System::Call "user32::SendMessageTimeout(p 0xffff, i 0x1d, p 0, p 0, i 2, i 5000, *p .r1) p"
  Delete "$FONTS\ArdentixSampleSans.ttf"

  Delete "$INSTDIR\sample.srg"
  Delete "$INSTDIR\Folvan32.uni"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\Data"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${REGISTRY_KEY}"
SectionEnd
