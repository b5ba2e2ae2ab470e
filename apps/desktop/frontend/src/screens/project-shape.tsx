// The project's shape in the editor's bar: its name, and a click opens the choice of another
// shape and of how the layers follow it. Each change is one step to undo.
import { useSignal } from "@preact/signals";
import { aspectOf, shapeCall, shapeLabel, type ShapeMove, wholePictureCalls } from "../model/shapes.js";
import { edit, jsonEditCall, project } from "../store.js";
import { ShapeChoice } from "./shape-choice.js";

const MOVES: [ShapeMove, string, string][] = [
  [
    "layout",
    "Lay out again",
    "Titles and graphics from the Add panel are made again for the shape; pictures over the whole canvas stay whole, with bars",
  ],
  ["fit", "Refit, keep all", "Every layer scales around the centre so the whole design shows"],
  ["fill", "Refit, fill", "Every layer scales around the centre so the design covers the canvas"],
];

export function ProjectShape() {
  const open = useSignal(false);
  const move = useSignal<ShapeMove>("layout");
  const p = project.value;
  const aspect = aspectOf(p);

  // Laid out again, the pictures over the whole canvas keep their whole picture: one step with
  // the shape.
  const change = async (to: string) => {
    if (to === aspect) return;
    const call = jsonEditCall(shapeCall(to, move.value));
    const whole = move.value === "layout" ? wholePictureCalls(p).map(jsonEditCall) : [];
    if (whole.length)
      await edit("command_batch", { label: "Change canvas size", calls: [call, ...whole], merge: null });
    else await edit("command_execute", { call, merge: null });
  };

  return (
    <div class="project-shape">
      <button
        class="ghost"
        data-testid="project-shape"
        data-aspect={aspect}
        disabled={!p}
        title="The project's shape"
        aria-expanded={open.value}
        onClick={() => (open.value = !open.value)}
      >
        ▭ {shapeLabel(aspect)}
      </button>
      {open.value && p && (
        <div
          class="project-shape-pop card"
          data-testid="project-shape-pop"
          onKeyDown={(e) => e.key === "Escape" && (open.value = false)}
        >
          <h3>Shape</h3>
          <ShapeChoice name="canvas" value={aspect} onChange={(a) => void change(a)} />
          <fieldset class="project-shape-moves">
            <legend class="muted small">The layers</legend>
            {MOVES.map(([id, label, why]) => (
              <label key={id} title={why}>
                <input
                  type="radio"
                  name="shape-move"
                  data-testid="project-shape-move"
                  value={id}
                  checked={move.value === id}
                  onChange={() => (move.value = id)}
                />
                {label}
              </label>
            ))}
          </fieldset>
          <button
            class="secondary small"
            data-testid="project-shape-done"
            onClick={() => (open.value = false)}
          >
            Done
          </button>
        </div>
      )}
    </div>
  );
}
