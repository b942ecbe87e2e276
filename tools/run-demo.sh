#!/usr/bin/env bash
# Starts the simulated ECU on a pseudo-terminal, points COM1 at it and runs
# the program with a settings folder of its own (kept under the build folder,
# so the menu cache survives between demo runs).
set -euo pipefail
cd "$(dirname "$0")/.."
# Usage: tools/run-demo.sh [build folder] [--clean] [simulator options]
# --clean forgets the demo's settings, menu cache and simulated ECU first.
# Any other option goes to the simulated ECU, e.g. --cycle (its engine then
# runs a cycle of its own); "build/simecu --help" lists them.
build=build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  build=$1
  shift
fi
clean=
sim_options=()
for option in "$@"; do
  if [ "$option" = "--clean" ]; then
    clean=1
  else
    sim_options+=("$option")
  fi
done
demo="$PWD/$build/demo"
if [ -n "$clean" ]; then
  rm -rf "$demo"
fi
mkdir -p "$demo/config/Korvanta"
export XDG_CONFIG_HOME="$demo/config"
link="$demo/ttyECU"
rm -f "$link"

# The program ships without the ECU's guard numbers: the demo gives it the
# simulated ECU's.
service_guard=2853
reset_guard=6170
"$build/simecu" --link "$link" --state "$demo/ecu-state.ini" --bench "$demo" \
  --service-guard "$service_guard" --reset-guard "$reset_guard" "${sim_options[@]}" \
  > "$demo/simecu.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
[ -e "$link" ] || { echo "the simulated ECU did not start (see $demo/simecu.log)" >&2; exit 1; }

ini="$XDG_CONFIG_HOME/Korvanta/Korvanta.ini"
if ! grep -q '^\[Ports\]' "$ini" 2>/dev/null; then
  # COM2 to COM4: the bench instruments of the test stand (test mode).
  printf '[Ports]\nCOM1=%s\nCOM2=%s\nCOM3=%s\nCOM4=%s\n\n' "$link" \
    "$demo/ttyForce" "$demo/ttyPressure" "$demo/ttyTorque" >> "$ini"
fi
if ! grep -q '^\[Codes\]' "$ini" 2>/dev/null; then
  # The simulated ECU's unlock secret, so the key-pair unlock can be tried.
  printf '[Codes]\nServiceGuard=%s\nResetGuard=%s\nUnlockSecret=40503\n\n' \
    "$service_guard" "$reset_guard" >> "$ini"
fi
if ! grep -q '^\[Weather\]' "$ini" 2>/dev/null; then
  # A fixed local weather reading for the test stand's corrections.
  printf '[Weather]\nPressure=1005\nTemperature=18\nHumidity=55\n\n' >> "$ini"
fi
"$build/delmora"
