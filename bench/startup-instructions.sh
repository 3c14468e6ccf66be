#!/usr/bin/env bash
# Where the instructions of one start go, from callgrind's files of the program and of the
# minimal Qt program (benchstartup --instructions): what each stage of a start costs,
# counted inclusively (a stage's callees are in it), side by side.
#
# Usage: bench/startup-instructions.sh PROGRAM.out MINIMAL.out
set -euo pipefail
ours="$1"
base="$2"

# Inclusive counts by function, the largest where a name comes more than once (overloads,
# recursion); and the program's own code, counted by itself, from its own binary.
costs() {
    callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
        awk '/^ *[0-9,]+ \(/ { n = $1; gsub(",", "", n); line = $0; sub(/^ *[0-9,]+ \([ 0-9.]+%\) +/, "", line); print n "\t" line }'
}
own() {  # FILE BINARY: the instructions run in the binary's own code, callees not counted
    awk -v bin="/$2" '
        /^c?ob=/ {  # an object, named in full once and by its number after that
            name = $0; sub(/^c?ob=/, "", name)
            if (match(name, /^\([0-9]+\)/)) {
                id = substr(name, 1, RLENGTH); rest = substr(name, RLENGTH + 2)
                if (rest != "") objects[id] = rest
                name = objects[id]
            }
            if (/^ob=/) inside = substr(name, length(name) - length(bin) + 1) == bin
            next
        }
        /^calls=/ { skip = 1; next }
        /^[+*0-9-]/ { if (skip) { skip = 0; next } if (inside) s += $2; next }
        END { print s + 0 }' "$1"
}
total() {
    awk '/^(summary|totals):/ { print $2; exit }' "$1"
}

# STAGE <TAB> pattern of the function that holds it; "- " marks a part of the stage above.
stages='the loader: libraries and their symbols	rtld.c:_dl_start [
plugins loaded (the X platform, its input)	QFactoryLoader::instance(int)
QApplication set-up (X connection included)	QApplication::QApplication(
Qt font database	QFontconfigDatabase::populateFontDatabase()
- fontconfig set-up	:FcInit [
font engines (faces opened)	QFontDatabasePrivate::loadEngine(
fallback look-ups	QFontconfigDatabase::fallbacksForFamily(
glyph loading	QFontEngineFT::loadGlyph(QFontEngineFT::QGlyphSet*
text shaping	QTextEngine::shapeText(
the program set-up (toolkit::SetUp)	toolkit::SetUp()
- accessibility set-up	toolkit::SetUpAccessibility()
the German texts of Qt (loaded when needed)	toolkit::UseQtTexts()
the main window built (frmMain::frmMain)	frmMain::frmMain()
- its icon	toolkit::ProgramIcon()
ending: QApplication and the X connection	QApplication::~QApplication()'

costs "$ours" >"$ours.costs"
costs "$base" >"$base.costs"
pick() {  # COSTS-FILE PATTERN
    awk -F '\t' -v pattern="$2" 'index($2, pattern) && $1 > best { best = $1 } END { print best + 0 }' "$1"
}
printf '%-46s %10s %10s\n' "instructions (inclusive)" program "minimal Qt"
while IFS=$'\t' read -r stage pattern; do
    [ "${stage#- }" = "$stage" ] || stage="  of which ${stage#- }"
    printf '%-46s %9.2fM %9.2fM\n' "$stage" \
        "$(awk -v n="$(pick "$ours.costs" "$pattern")" 'BEGIN { print n / 1e6 }')" \
        "$(awk -v n="$(pick "$base.costs" "$pattern")" 'BEGIN { print n / 1e6 }')"
done <<<"$stages"
printf '%-46s %9.1fk %9.1fk\n' "own code (the program's binary, by itself)" \
    "$(awk -v n="$(own "$ours" tolvaren)" 'BEGIN { print n / 1e3 }')" \
    "$(awk -v n="$(own "$base" minimalqt)" 'BEGIN { print n / 1e3 }')"
printf '%-46s %9.2fM %9.2fM\n' "everything, exec to exit" \
    "$(awk -v n="$(total "$ours")" 'BEGIN { print n / 1e6 }')" \
    "$(awk -v n="$(total "$base")" 'BEGIN { print n / 1e6 }')"
