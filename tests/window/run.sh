#!/usr/bin/env bash
# Runs the window tests under Wine twice: as they are, then the high-DPI tests in the prefix with
# its DPI raised to 144 (a display scaled to 150 %) and, as on Windows, processes starting unaware
# of it (Wine otherwise makes every process aware). Both values are taken out again at the end.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/env.sh"
test_exe=$1
rc=0
wine "$test_exe" || rc=$?
key='HKCU\Control Panel\Desktop'
lower_dpi() {
  wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1
  wine reg delete "$key" /v DpiScalingVer /f >/dev/null 2>&1
}
trap lower_dpi EXIT
wine reg add "$key" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wine reg add "$key" /v DpiScalingVer /t REG_DWORD /d 0x1018 /f >/dev/null 2>&1
wine "$test_exe" --gtest_also_run_disabled_tests --gtest_filter='HighDpi.*' || rc=$?
exit "$rc"
