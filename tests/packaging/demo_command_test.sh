#!/usr/bin/env bash
# pvtool-demo from an install into a fresh prefix, as the package lays it out: the bench is
# copied into a fresh folder, a folder of earlier runs is used as it is (edits kept, deleted
# files back), and --cli runs pvtool-cli on the simulated bench there.
#   demo_command_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/usr" >/dev/null
demo="$work/usr/bin/pvtool-demo"
export HOME="$work/home"
mkdir "$HOME"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A fresh folder: the bench and an empty fingers.txt; both chips answer.
probe=$("$demo" --cli probe)
[ "$probe" = $'2C\n2E' ] || fail "probe gave: $probe"
for file in PVTool.ini SimBench.ini PV9142.pvreg LoadReg.ini; do
    cmp -s "$HOME/pvtool-demo/$file" "$work/usr/share/pvtool-demo/bench/$file" ||
        fail "$file not copied"
done
[ -f "$HOME/pvtool-demo/fingers.txt" ] && [ ! -s "$HOME/pvtool-demo/fingers.txt" ] ||
    fail "no empty fingers.txt"

# Used again: an edited bench keeps its edits (here a bench of one chip), a deleted file returns.
printf '[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 6\n[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\n' \
    >"$HOME/pvtool-demo/SimBench.ini"
rm "$HOME/pvtool-demo/LoadReg.ini"
probe=$("$demo" --cli probe)
[ "$probe" = "2C" ] || fail "an edited bench was not used as it is: $probe"
[ -f "$HOME/pvtool-demo/LoadReg.ini" ] || fail "a deleted file did not come back"

# --folder: another bench folder; arguments after --cli are pvtool-cli's.
id=$("$demo" --folder "$work/other" --cli id 2E)
[ "$id" = $'9146\n21' ] || fail "id 2E gave: $id"
[ -f "$work/other/PVTool.ini" ] || fail "--folder not used"
status=0
"$demo" --bogus 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "an unknown argument gave status $status"
echo "pvtool-demo: fresh folder, reused folder, --folder and --cli as they should"
