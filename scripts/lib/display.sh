# Sourced by the scripts that need a virtual display.
# start_virtual_display: starts Xvfb on a display number no other X server
# holds (its lock file and its socket are both free), waits for its socket,
# exports DISPLAY and sets XVFB_PID. Two scripts may pick the same free
# number at once: the one whose Xvfb loses ends at once and the next number
# is tried.
start_virtual_display() {
  local n=${1:-100}
  while [ "$n" -lt 1000 ]; do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 "${VIRTUAL_SCREEN:-1280x800x24}" -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      for _ in $(seq 100); do
        if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
          export DISPLAY=":$n"
          return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
      done
      kill "$XVFB_PID" 2>/dev/null || true
    fi
    n=$((n + 1))
  done
  echo "no free X display number for Xvfb" >&2
  return 1
}
