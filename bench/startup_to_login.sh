#!/usr/bin/env bash
# Start-up to the login dialog on a database of 100 000 students: the whole
# process, from launch until the dialog's window exists, median of 5 runs.
# Needs xvfb-run and xdotool. Usage: bench/startup_to_login.sh [build-dir]
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUILLMERE_PROVIDER=SQLite QUILLMERE_DATA_SOURCE=$work QUILLMERE_INITIAL_CATALOG=Quillmere
export QUILLMERE_LOG=$work/log XDG_RUNTIME_DIR=$work
printf 'bench-pass\n' > "$work/pw"
"$build/bin/quillmere-db" init --password-file "$work/pw" >/dev/null
sqlite3 "$work/Quillmere.db" <<'SQL'
INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('20260101000000100000', '计算机2301班', '0');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex, Birth, Address, Memo)
SELECT printf('2026010100%010d', i), '20260101000000100000', printf('2023%06d', i), '学生' || i, '男', '2005-01-01',
       '江苏省南京市鼓楼区中山路 100 号', '' FROM n;
SQL
cat > "$work/run.sh" <<RUN
#!/usr/bin/env bash
for r in 1 2 3 4 5; do
  start=\$(date +%s%N)
  "$build/bin/quillmere" >/dev/null 2>&1 &
  pid=\$!
  until xdotool search --name '身份验证' >/dev/null 2>&1; do sleep 0.005; done
  end=\$(date +%s%N)
  echo \$(( (end - start) / 1000000 ))
  kill \$pid; wait \$pid 2>/dev/null || true
done
RUN
chmod +x "$work/run.sh"
times=$(xvfb-run -a -s '-screen 0 1366x768x24' "$work/run.sh")
echo "start-up to login (ms):" $times
echo "median: $(printf '%s\n' $times | sort -n | sed -n 3p) ms"
