#!/usr/bin/env bash
# Gives the Wine prefix in WINEPREFIX (or ~/.wine) the fonts Tarvel's windows draw with:
#   - Marlett, the symbol font of the caption buttons: Debian's Wine ships it in its data folder but
#     does not always pick it up from there, and the buttons then show the letters "0 1 r";
#   - a stand-in for "Courier New", the editor's font, which only Windows itself carries.
# Run with the Wine loader to use in WINELOADER (default: wine). Safe to run again.
set -euo pipefail
loader=${WINELOADER:-wine}
prefix=${WINEPREFIX:-$HOME/.wine}
fonts=/usr/share/wine/fonts
[ -d "$prefix/drive_c/windows/Fonts" ] || exit 0

key='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
if [ -f "$fonts/marlett.ttf" ] && [ ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
  cp "$fonts/marlett.ttf" "$prefix/drive_c/windows/Fonts/"
  "$loader" reg add "$key\\Fonts" /v 'Marlett (TrueType)' /d marlett.ttf /f >/dev/null 2>&1 || true
fi
if ! "$loader" reg query "$key\\FontSubstitutes" /v 'Courier New' >/dev/null 2>&1; then
  mono=Courier
  if fc-list 2>/dev/null | grep -q 'DejaVu Sans Mono'; then mono='DejaVu Sans Mono'; fi
  "$loader" reg add "$key\\FontSubstitutes" /v 'Courier New' /d "$mono" /f >/dev/null 2>&1 || true
fi
