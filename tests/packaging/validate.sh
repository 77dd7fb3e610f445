#!/bin/sh
# The desktop entry and the AppStream metadata pass the checks of the tools made for them.
# Skips (77) when the tools are missing.
desktop="$1"
metainfo="$2"
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
status=0
desktop-file-validate "$desktop" || status=1
appstreamcli validate --no-net --explain "$metainfo" || status=1
exit $status
