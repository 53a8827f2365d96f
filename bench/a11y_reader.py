# Reads the cells of bench_a11ygrid's grid over the accessibility bus, as a screen
# reader would, then creates the file named second so that the grid goes on.
# Usage: a11y_reader.py ROWS FLAGFILE (started beside bench_a11ygrid with
# QM_GRID_WAIT=FLAGFILE, on the same session bus).
import sys, time, pyatspi
rows = int(sys.argv[1]); flag = sys.argv[2]
def find(acc, role, depth=0):
    if acc is None or depth > 12: return None
    try:
        if acc.getRole() == role: return acc
        for i in range(acc.childCount):
            f = find(acc.getChildAtIndex(i), role, depth+1)
            if f: return f
    except Exception: return None
for attempt in range(100):
    desk = pyatspi.Registry.getDesktop(0)
    app = None
    for i in range(desk.childCount):
        a = desk.getChildAtIndex(i)
        if a and 'bench_a11ygrid' in (a.name or ''): app = a
    t = find(app, pyatspi.ROLE_TABLE) if app else None
    if t: break
    time.sleep(0.2)
tab = t.queryTable()
t0=time.time(); n=0
for r in range(min(rows, tab.nRows)):
    for c in range(tab.nColumns):
        cell = tab.getAccessibleAt(r, c); n += 1
        _ = cell.name
print("reader: %d cells over D-Bus in %.1f s" % (n, time.time()-t0), flush=True)
open(flag,'w').write('done')
