#!/bin/sh
# Runs bench_a11ygrid with the AT-SPI bridge on: a session bus of its own, the
# accessibility bus started on it, a listener for the events a screen reader asks
# for (when python3-pyatspi is installed), and the X server in DISPLAY (xvfb-run
# otherwise). Usage: bench/run_a11ygrid.sh build/bin/bench_a11ygrid
set -e
bin=${1:?usage: run_a11ygrid.sh path/to/bench_a11ygrid}
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
inner='dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
listener=
if /usr/bin/python3 -c "import pyatspi" 2>/dev/null; then
    /usr/bin/python3 "$0.listener" & listener=$!
    sleep 2
fi
"$1"; rc=$?
[ -n "$listener" ] && kill "$listener"
exit $rc'
if [ -n "$DISPLAY" ]; then
    exec dbus-run-session -- sh -c "$inner" "$here/run_a11ygrid.sh" "$bin"
fi
exec xvfb-run -a -s '-screen 0 1280x720x24' dbus-run-session -- sh -c "$inner" "$here/run_a11ygrid.sh" "$bin"
