#!/usr/bin/env bash
# Where a pin page's memory goes: each variant of a pin-sized transparent page (1944x1104, a 1920x1080
# picture in its 12-pixel band) opens in a web process of its own through the empty_view helper, and
# the run prints each process's private dirty memory and PSS beside the blank page's of the same run.
# The variants add one part at a time: a small painted box, the glow as a window-sized element with a
# blurred shadow, the glow as gradients in the band alone (as the pin page draws it over the picture its
# window paints), the picture, the picture with the glow as its own shadow, the picture beside the glow
# element, and the picture loaded from bytes held by the script (as the pin page once loaded it).
# Run it through scripts/desktop:
#
#   scripts/desktop --size 1920x1080x24 -- bash bench/pins/pin_parts.sh build/bench/pins/empty_view
source "$(dirname "$0")/../../tests/e2e/lib.sh"

empty_view=$1
pages=$TOVENIX_RUN_ROOT/pages
mkdir -p "$pages"
convert -size 1920x1080 plasma:fractal -seed 3 "$pages/picture.png" 2>/dev/null ||
  convert -size 1920x1080 gradient:orange-navy "$pages/picture.png"

shadow='0 0 0 1px #3388fff2, 0 0 9px 2px #3388ffb3'
placed='position:absolute;left:50%;top:50%;width:1920px;height:1080px;transform:translate(-50%, -50%) scale(1)'
glow="<div style=\"position:absolute;inset:12px;box-shadow:$shadow\"></div>"
page() {
  printf '<!doctype html><html style="background:transparent"><body style="margin:0;background:transparent">%s</body></html>' \
    "$2" >"$pages/$1.html"
}
page blank ''
page small-box '<div style="position:absolute;left:5px;top:5px;width:10px;height:10px;background:red"></div>'
page glow-element "$glow"
page picture "<img src=\"picture.png\" style=\"$placed\">"
page picture-own-shadow "<img src=\"picture.png\" style=\"$placed;box-shadow:$shadow\">"
page picture-glow-element "$glow<img src=\"picture.png\" style=\"$placed\">"
# The glow as the pin page now draws it: gradients in the band alone, over a picture the window paints.
edge='#3388fff2 0 1px, #3388ffb3 1px, #3388ff40 6px, transparent 12px'
corner='#3388ffb3, #3388ff40 5px, transparent 12px'
page glow-band "<div style=\"position:absolute;inset:0;background:
  radial-gradient(circle at 100% 100%, $corner) left top / 12px 12px no-repeat,
  radial-gradient(circle at 0 100%, $corner) right top / 12px 12px no-repeat,
  radial-gradient(circle at 100% 0, $corner) left bottom / 12px 12px no-repeat,
  radial-gradient(circle at 0 0, $corner) right bottom / 12px 12px no-repeat,
  linear-gradient(to top, $edge) center top / calc(100% - 24px) 12px no-repeat,
  linear-gradient(to bottom, $edge) center bottom / calc(100% - 24px) 12px no-repeat,
  linear-gradient(to left, $edge) left center / 12px calc(100% - 24px) no-repeat,
  linear-gradient(to right, $edge) right center / 12px calc(100% - 24px) no-repeat\"></div>"
# The same glow as four strips along the window's edges, each composited on its own: a layer is backed
# only over its own box, where the band drawn on the page's own layer dirties every tile it crosses.
strip='position:absolute;will-change:transform'
page glow-strips "<div style=\"$strip;left:0;right:0;top:0;height:12px;background:
  radial-gradient(circle at 100% 100%, $corner) left top / 12px 12px no-repeat,
  radial-gradient(circle at 0 100%, $corner) right top / 12px 12px no-repeat,
  linear-gradient(to top, $edge) center / calc(100% - 24px) 12px no-repeat\"></div>
<div style=\"$strip;left:0;right:0;bottom:0;height:12px;background:
  radial-gradient(circle at 100% 0, $corner) left bottom / 12px 12px no-repeat,
  radial-gradient(circle at 0 0, $corner) right bottom / 12px 12px no-repeat,
  linear-gradient(to bottom, $edge) center / calc(100% - 24px) 12px no-repeat\"></div>
<div style=\"$strip;left:0;width:12px;top:12px;bottom:12px;background:linear-gradient(to left, $edge)\"></div>
<div style=\"$strip;right:0;width:12px;top:12px;bottom:12px;background:linear-gradient(to right, $edge)\"></div>"
page picture-from-bytes "<script>
  const request = new XMLHttpRequest();
  request.open('GET', 'picture.png');
  request.responseType = 'arraybuffer';
  request.onload = () => {
    const img = document.createElement('img');
    img.setAttribute('style', '$placed;box-shadow:$shadow');
    img.src = URL.createObjectURL(new Blob([new Uint8Array(request.response)], { type: 'image/png' }));
    document.body.append(img);
  };
  request.send();
</script>"

start_empty_view "$empty_view" 1944 1104
seen=" $(tree_pids "$viewer" | tr '\n' ' ') "
blank_dirty=""
for variant in ${PIN_PARTS:-blank small-box glow-element glow-band glow-strips picture picture-own-shadow picture-glow-element picture-from-bytes}; do
  shown=$(grep -c shown "$TOVENIX_RUN_ROOT/empty-view.out" || true)
  echo "file://$pages/$variant.html" >&3
  for _ in $(seq 300); do [ "$(grep -c shown "$TOVENIX_RUN_ROOT/empty-view.out" || true)" -gt "$shown" ] && break; sleep 0.1; done
  # The page has loaded; its picture decodes and paints a moment later.
  sleep 8
  for pid in $(tree_pids "$viewer"); do
    [[ "$seen" == *" $pid "* ]] && continue
    seen+="$pid "
    read -r pss dirty < <(awk '/^Pss:/ { p = $2 } /^Private_Dirty:/ { d = $2 } END { print p + 0, d + 0 }' \
      /proc/"$pid"/smaps_rollup)
    [ -n "$blank_dirty" ] || { blank_dirty=$dirty; blank_pss=$pss; }
    printf '%-22s private dirty %4d MiB (%+4d beside blank), PSS %4d MiB (%+4d)\n' "$variant" $((dirty / 1024)) \
      $(((dirty - blank_dirty) / 1024)) $((pss / 1024)) $(((pss - blank_pss) / 1024))
  done
done
