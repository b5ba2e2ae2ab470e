// A drag by the pointer rather than the page's drag and drop, so the drop lands on a point of a
// canvas: nothing happens until the pointer has moved 4 pixels, no text gets selected on the
// way, and `done` hears where the button came up when it moved at all.
export function followPointerDrag(
  e: PointerEvent,
  moved: (x: number, y: number) => void,
  done: (x: number, y: number, didMove: boolean) => void,
): void {
  if (e.button !== 0) return;
  const x0 = e.clientX,
    y0 = e.clientY;
  let going = false;
  const move = (ev: PointerEvent) => {
    if (!going && Math.hypot(ev.clientX - x0, ev.clientY - y0) < 4) return;
    if (!going) document.body.classList.add("dragging-media");
    going = true;
    moved(ev.clientX, ev.clientY);
  };
  const up = (ev: PointerEvent) => {
    window.removeEventListener("pointermove", move, true);
    window.removeEventListener("pointerup", up, true);
    document.body.classList.remove("dragging-media");
    window.getSelection()?.removeAllRanges();
    done(ev.clientX, ev.clientY, going);
  };
  window.addEventListener("pointermove", move, true);
  window.addEventListener("pointerup", up, true);
}
