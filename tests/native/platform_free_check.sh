#!/usr/bin/env bash
# The platform-free sources of main/ include nothing of main/windows/ and no system header of
# Windows or its graphics interfaces, and they call no back end by name: graphics reaches its back
# ends only through the table of main/mvgraphbackend.h.
set -u
root=${1:?the repository root}
cd "$root/main" || exit 2
status=0
report() {
  while IFS= read -r hit; do
    echo "main/$hit: $1"
    status=1
  done
}
report "includes a header of main/windows/" < <(grep -nE '^\s*#\s*include\s*"(\.\./)*windows/' -- *.cpp *.h)
report "includes a Windows system header" < <(grep -niE '^\s*#\s*include\s*<(windows|winsock2?|ws2tcpip|mmsystem|objbase|d3d[0-9a-z]*|dxgi[0-9]*)\.h>' -- *.cpp *.h)
report "calls a Direct3D 11 function: go through Backend() or the Batch_ and State_ operations" \
  < <(grep -nE '\bBackendD3D11_[A-Za-z]' -- *.cpp *.h)
exit $status
