#!/bin/sh
# Packages a product the way an author outside this tree does: install the
# build into a fresh prefix, write a description, a file list and the files
# into a folder of their own, and run the installed mksetup there with no
# option but the output. Writes OUT_DIR/setup.exe and OUT_DIR/payload_files.txt
# ("payload-path<TAB>source-path", for the robot).
#   package_installed.sh SUPERBUILD_DIR PROGRAM UNINSTALLER OUT_DIR
set -eu
superbuild=$1
program=$2
uninstaller=$3
out=$4

rm -rf "$out"
mkdir -p "$out/prefix" "$out/lumen/docs"
cmake --install "$superbuild" --prefix "$out/prefix" >"$out/install.log"
for installed in bin/mksetup lib/mksetup/setup-engine.exe; do
  if [ ! -f "$out/prefix/$installed" ]; then
    echo "package_installed: the install left no $installed in $out/prefix" >&2
    exit 1
  fi
done

cd "$out/lumen"
cp "$program" lumen.exe
cp "$uninstaller" qxuninst.exe
printf 'Lumen 3.0\r\nA tiny product packaged with the installed mksetup.\r\n' >readme.txt
printf 'Start lumen.exe from the Lumen3 group.\r\n' >docs/guide.txt
cat >lumen.desc <<'DESC'
# Lumen 3.0: running copies are warned about, no Startup question.
groupName = "Lumen3"
displayName = "Lumen 3.0"
settingsFileName = "lumen3.ini"
offerStartup = 0
startupQuestion = "Start Lumen 3.0 with Windows?"
mainProgram = "lumen.exe"
startupArguments = ""
askUserToClose = 1
startupMinimized = 0
DESC
cat >files.list <<'LIST'
lumen.exe       lumen.exe
readme.txt      readme.txt
docs/guide.txt  docs/guide.txt
qxuninst.exe    qxuninst.exe
LIST
"$out/prefix/bin/mksetup" lumen.desc files.list -o "$out/setup.exe"

for file in lumen.exe readme.txt docs/guide.txt qxuninst.exe; do
  printf '%s\t%s\n' "$file" "$out/lumen/$file"
done >"$out/payload_files.txt"
