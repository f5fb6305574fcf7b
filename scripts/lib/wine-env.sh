# Sourced by the scripts that run Tavrin.exe under Wine, so that each of them
# alone sets Wine up as the target systems are: a prefix of its own in the
# build folder ($1), code page 936 and the user locale zh-CN, China's time
# zone.
wine_build_dir=$1
export WINEPREFIX="$PWD/$wine_build_dir/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# zh_CN.UTF-8 gives Wine the ANSI code page 936 and the user locale zh-CN; a
# Linux locale that is not generated gives 1252 without a word.
export LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8
export TZ=Asia/Shanghai
# Wine's first start opens no window and asks for no Mono or Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  echo "the zh_CN.UTF-8 locale is not generated, so Wine would not run in code page 936 (scripts/install-deps)" >&2
  exit 1
fi

# start_wineserver: one persistent wineserver for the prefix (without it
# every program waits about three seconds for Wine's services to let go of
# its output). A server left running in the prefix (an earlier run, a
# program still open) ends first. Start it after the virtual display: a
# server started without one shows no windows.
start_wineserver() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  wine wineboot >/dev/null 2>&1 || true
  export TAVRIN_WINESERVER="$WINEPREFIX"
}
stop_wineserver() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
