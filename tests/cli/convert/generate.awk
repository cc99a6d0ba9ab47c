# A REGEDIT4 file of 300 string values whose names and texts are made of what the profile reader
# and the engine treat specially: quotes of both kinds, blanks and tabs, backslash runs, ';' and
# '[' at the start of a name, the machine's folder paths, and '=' in texts. Each name ends in its
# number, so none repeats.
BEGIN {
  srand(7)
  n = split("a|Z|%| |\t|\"|\"|'|\\|\\|;|[|]|#|C:\\WINDOWS\\|C:\\WINDOWS\\FONTS\\|C:\\Program Files\\", pool, "|")
  printf "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Meridane\\Generated]\r\n"
  for (i = 1; i <= 300; i++) {
    name = ""
    text = ""
    for (j = int(rand() * 6); j > 0; j--) name = name pool[1 + int(rand() * n)]
    for (j = int(rand() * 10); j > 0; j--) text = text pool[1 + int(rand() * n)]
    if (i % 7 == 0) text = text "=" text
    name = name i
    printf "\"%s\"=\"%s\"\r\n", quoted(name), quoted(text)
  }
}

# Backslashes and double quotes escaped as a registry file writes them.
function quoted(s,    out, k, c) {
  out = ""
  for (k = 1; k <= length(s); k++) {
    c = substr(s, k, 1)
    out = out ((c == "\\" || c == "\"") ? "\\" c : c)
  }
  return out
}
